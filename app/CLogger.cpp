/*
 * Writes the log as an HTML page and echoes entries to standard error or to a supplied function.
 * init applies the settings, opens the file, writes the page head, starts the flusher thread and
 * loads the message catalogue; until that has loaded, write and writeImage refuse everything.
 * Entries are filtered by passes, echoed, then appended under mutex_. Errors and failures are
 * flushed at once, while other entries mark the file dirty for the flusher. close ends the page,
 * after which nothing more is written.
 */
#include "app/CLogger.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <boost/version.hpp>
#include <fmt/core.h>

#include "app/CConfig.hpp"
#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/Base64.hpp"
#include "io/TextReader.hpp"
#include "platform/os/Clock.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// Indexed by the numeric LogLevel, so the order must follow that enumeration; the class names
// match the style rules below.
constexpr const char16_t* Openers[] = {
    u"<p class=\"error\">", u"<p class=\"fail\">", u"<p class=\"warning\">", u"<p class=\"script\">",
    u"<p class=\"app\">",   u"<p class=\"info\">", u"<p class=\"debug\">",
};

constexpr const char16_t* StyleRules =
    u"body\t\t{ background-color: #18202A; font-family: 'Segoe UI','メイリオ','Meiryo','ヒラギノ角ゴ Pro "
    u"W3','Hiragino Kaku Gothic Pro','Osaka','ＭＳ Ｐゴシック','MS PGothic','Arial',sans-serif; }\n"
    u"h2\t\t\t{ color: #FFEEDD; text-align: center; }\n"
    u"p\t\t\t{ margin: 0px 12% 0px; padding: 5px 20px 5px; font-size: 14px; }\n"
    u"p.error\t\t{ background: #F03000; color: #000011; }\n"
    u"p.fail\t\t{ background: #E08000; color: #001122; }\n"
    u"p.warning\t{ background: #D0D020; color: #001133; }\n"
    u"p.script\t{ background: #106060; color: #FFEEFF; }\n"
    u"p.app\t\t{ background: #202A2A; color: #FFEEDD; }\n"
    u"p.info\t\t{ background: #000A0A; color: #FFEEDD; }\n"
    u"p.debug\t\t{ background: #001F2F; color: #FFEEDD; }\n"
    u"p.c0\t{ color: #FFEEDD; text-align: center; font-size: 20px; }\n"
    u"p.c1\t{ color: #FFEEDD; text-align: center; font-size: 12px; }\n"
    u"p.c2\t{ color: #AA9988; text-align: center; font-size: 9px; }\n";

constexpr const char16_t* CatalogueMissing = u"<p class=\"error\">Log messages not found</p>";

// The ramp of the text picture, darkest first.
constexpr char16_t AsciiRamp[] = u"#$%&03V|/:\".^ ";

// A component (name and version) and the lines of its notice in the closing block.
struct Notice {
  String title;
  std::vector<String> lines;
};

// The versions are unpacked from the libraries' packed macros: an FMT_VERSION of 10203 reads as
// 1.2.3, and a BOOST_VERSION of 100200 as 1.2.
std::vector<Notice> notices() {
  return {
      {u"Talvo Engine version August 2016 v2", {u"Talvo Engine"}},
      {Format(u"{fmt} ", FMT_VERSION / 10000, u'.', FMT_VERSION / 100 % 100, u'.', FMT_VERSION % 100),
       {u"Copyright (c) 2012 - present, Victor Zverovich and {fmt} contributors"}},
      {Format(u"Boost.Container ", BOOST_VERSION / 100000, u'.', BOOST_VERSION / 100 % 1000),
       {u"Distributed under the Boost Software License, Version 1.0"}},
  };
}

// Guards the index into Openers, which has entries 0 to 6.
bool validLevel(LogLevel level) {
  const auto l = static_cast<int32>(level);
  return l >= 0 && l <= 6;
}

Optional<int32> parseInRange(const String& text, int32 low, int32 high) {
  const auto value = detail::parseInt32Base0(text);
  if (!value || *value < low || *value > high) return none;
  return value;
}

void echoToStandardError(const String& text) {
  const std::string bytes = ToUTF8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

} // namespace

// The log file: UTF-8 through a 64 KiB buffer, written out whenever it fills, on request and
// when closed. The first write the disk refuses (or takes only in part) marks the file failed;
// later writes go nowhere.
class CLogger::LogFile {
public:
  explicit LogFile(const FilePath& path) {
    // The buffer is set before the file is opened, because a standard library may ignore it
    // afterwards.
    stream_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    const std::string utf8 = ToUTF8(path);
    // The path is built from char8_t so that its bytes are read as UTF-8 rather than in the
    // system's narrow encoding. Opening truncates, so an earlier log at this path is replaced.
    stream_.open(std::filesystem::path(std::u8string(utf8.begin(), utf8.end())),
                 std::ios::binary | std::ios::trunc | std::ios::out);
  }

  bool isOpen() const { return stream_.is_open() && stream_.good(); }
  bool failed() const { return stream_.bad(); }

  void write(const String& text) {
    const std::string bytes = ToUTF8(text);
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  void flush() { stream_.flush(); }

private:
  // Declared before the stream and so destroyed after it: the stream still writes from this buffer
  // while closing.
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
  std::ofstream stream_;
};

CLogger::CLogger() = default;

CLogger::CLogger(Options options) : options_(std::move(options)), echoEnabled_(options_.echoEnabled) {}

CLogger::~CLogger() {
  // From here on passes turns new entries away.
  catalogueLoaded_ = false;
  {
    // Set under the mutex, so the flusher cannot miss it between testing stopping_ and going to
    // sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  flushWake_.notify_all();
  // The flusher uses file_, so it must have ended before the file goes. It is not joinable when
  // the log could not be opened.
  if (flusher_.joinable()) flusher_.join();
  close();
  file_.reset();
}

// Safe to repeat: closed_ makes later calls return, so the closing block is written once.
void CLogger::close() {
  std::lock_guard lock(mutex_);
  if (!file_ || closed_) return;
  closed_ = true;
  writeClosing();
  flushLocked();
}

bool CLogger::init() {
  // With a configuration, registering a key passes its default to the setter; without one, the
  // same defaults are applied directly.
  if (ITalvoConfig* config = TalvoEngine::GetConfig()) {
    registerSettings(*config);
  } else {
    setMaxImageSize(u"256");
    setImageQuality(u"75");
    setOutputLevel(u"1");
    setAsciiArt(u"true");
  }

  const FilePath baseName = FileSystem::BaseName(FileSystem::ModulePath());
  logPath_ = options_.logPath.empty() ? baseName + u"_log.html" : options_.logPath;
  {
    auto file = std::make_unique<LogFile>(logPath_);
    if (file->isOpen()) {
      file_ = std::move(file);
      std::lock_guard lock(mutex_);
      // The byte order mark, written as the bytes EF BB BF, has to come first in the file.
      file_->write(u"\uFEFF");
      writeHead(baseName.xmlEscaped());
      lastFlush_ = platform::NowMilliseconds();
      wroteLocked(false);
      // Started while the mutex is held, so the thread's first look at the state waits until this
      // block ends.
      flusher_ = std::thread([this] { flushEverySecond(); });
    } else {
      Logger::WriteMessage(LogLevel::Fail, 27, logPath_);
    }
  }

  if (!loadCatalogue()) {
    // Sent through writeRaw because write refuses entries while no catalogue is loaded.
    writeRaw(CatalogueMissing);
    return false;
  }
  return true;
}

// The setters capture this, so the configuration must not call them once the logger is gone.
void CLogger::registerSettings(ITalvoConfig& config) {
  config.registerKey(u"Logger.MaxImageSize", u"256", [this](const String& t) { return setMaxImageSize(t); });
  config.registerKey(u"Logger.ImageQuality", u"75", [this](const String& t) { return setImageQuality(t); });
  config.registerKey(u"Logger.OutputLevel", u"1", [this](const String& t) { return setOutputLevel(t); });
  config.registerKey(u"Logger.bAsciiArt", u"true", [this](const String& t) { return setAsciiArt(t); });
}

// As in the other setters, a refused text returns false and leaves the value alone: "9000" is
// above 8192 and changes nothing.
bool CLogger::setMaxImageSize(const String& text) {
  const auto value = parseInRange(text, 1, 8192);
  if (value) maxImageSize_ = *value;
  return value.has_value();
}

bool CLogger::setImageQuality(const String& text) {
  const auto value = parseInRange(text, 0, 100);
  if (value) imageQuality_ = *value;
  return value.has_value();
}

bool CLogger::setOutputLevel(const String& text) {
  const auto value = parseInRange(text, 0, 2);
  if (value) outputLevel_ = *value;
  return value.has_value();
}

bool CLogger::setAsciiArt(const String& text) {
  const auto value = ParseBool(text);
  if (value) asciiArt_ = *value;
  return value.has_value();
}

// Expects a name that is already escaped, and the mutex held.
void CLogger::writeHead(const String& name) {
  String head = u"<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\" />\n";
  head += u"<title>" + name + u" Log</title>\n<style>\n";
  head += StyleRules;
  head += u"</style>\n</head>\n<body>\n";
  head += u"<h2>" + name + u" Log</h2>\n";
  file_->write(head);
}

void CLogger::writeClosing() {
  String text = u"\n<br>\n";
  for (const Notice& notice : notices()) {
    text += u"<p class=\"c0\">" + notice.title.xmlEscaped() + u"</p>\n";
    for (const String& line : notice.lines) text += u"<p class=\"c1\">" + line.xmlEscaped() + u"</p>\n";
    text += u"<br>\n";
  }
  text += u"</body>\n</html>";
  file_->write(text);
}

// Stores the lines end to end, each closed by a NUL, with their starts in offsets_. The lines "ab"
// and "c" take up six units, and the offsets are 0, 3 and 5; the last one marks the end and
// belongs to no message.
bool CLogger::loadCatalogue() {
  TextReader reader(options_.cataloguePath);
  if (!reader.isOpened()) return false;
  catalogue_.clear();
  offsets_.clear();
  catalogue_.reserve(8192);
  String line;
  while (reader.readLine(line)) {
    offsets_.push_back(static_cast<uint32>(catalogue_.size()));
    for (const char16_t c : line) {
      if (c != u'\r') catalogue_.std::u16string::push_back(c);
    }
    catalogue_.std::u16string::push_back(u'\0');
  }
  catalogue_.std::u16string::push_back(u'\0');
  offsets_.push_back(static_cast<uint32>(catalogue_.size() - 1));
  catalogueLoaded_ = true;
  return true;
}

const char16_t* CLogger::getMessage(MessageID id) const {
  if (static_cast<uint64>(id) + 1 < offsets_.size()) return catalogue_.data() + offsets_[id];
  return catalogue_.c_str();
}

bool CLogger::passes(LogLevel level) const {
  if (!file_ || closed_ || !catalogueLoaded_ || !validLevel(level)) return false;
  const auto l = static_cast<int32>(level);
  // Setting 0 lets levels 0 to 3 through, 1 adds 4 and 5, and 2 adds 6.
  switch (outputLevel_.load()) {
  case 0: return l < 4;
  case 1: return l < 6;
  default: return true;
  }
}

void CLogger::echo(const String& text) const {
  if (!echoEnabled_) return;
  if (options_.echo)
    options_.echo(text);
  else
    echoToStandardError(text);
}

void CLogger::write(LogLevel level, const String& text) {
  if (!passes(level)) return;
  const auto l = static_cast<int32>(level);
  // Echoed before the lock is taken, so a slow echo does not hold up other threads' file writes.
  echo(EchoPrefix(level) + text + u'\n');
  std::lock_guard lock(mutex_);
  // Tested again because close may have run since passes looked.
  if (closed_) return;
  file_->write(Openers[l]);
  file_->write(text.xmlEscaped());
  file_->write(u"</p>\n");
  wroteLocked(level == LogLevel::Error || level == LogLevel::Fail);
}

void CLogger::writeImage(LogLevel level, const Image& image, const String& text) {
  if (!passes(level)) return;
  const auto l = static_cast<int32>(level);
  const bool art = asciiArt_ && !image.isEmpty();
  echo(EchoPrefix(level) + text + (art ? MakeAsciiArt(image) : String()) + u'\n');
  // An empty image leaves its text in the echo but no entry in the file.
  if (image.isEmpty()) return;

  // Read once, so both sides are compared with the same limit even if the setting changes
  // meanwhile.
  const int32 maxSide = maxImageSize_;
  const Image fitted =
      image.width() > maxSide || image.height() > maxSide ? image.fitted(maxSide, maxSide, true) : image;
  // One reading decides both the encoder and the type named in the data URL, which must agree: 100
  // selects PNG, anything lower JPEG at that quality.
  const int32 quality = imageQuality_;
  const ByteArray bytes = quality == 100 ? fitted.encodePNG(248) : fitted.encodeJPEG(quality);
  String entry = Openers[l];
  entry += u"<img src=\"data:image/";
  entry += quality == 100 ? u"png" : u"jpeg";
  entry += u";base64,";
  entry += Base64::Encode(bytes);
  entry += Format(u"\" width=\"", fitted.width(), u"\" height=\"", fitted.height(), u"\">");
  entry += text.xmlEscaped();
  entry += u"</p>\n";

  std::lock_guard lock(mutex_);
  if (closed_) return;
  file_->write(entry);
  wroteLocked(level == LogLevel::Error || level == LogLevel::Fail);
}

// Writes markup as it stands, with no escaping, level test or echo, and works without a catalogue.
void CLogger::writeRaw(const String& text) {
  if (!file_) return;
  std::lock_guard lock(mutex_);
  if (closed_) return;
  file_->write(text + u"\r\n");
  wroteLocked(false);
}

// Called with mutex_ held after every entry. Only the change from clean to dirty wakes the
// flusher; later writes are covered by the flush already due.
void CLogger::wroteLocked(bool flushNow) {
  if (flushNow) {
    flushLocked();
    return;
  }
  reportFailureLocked();
  if (!dirty_) {
    dirty_ = true;
    flushWake_.notify_all();
  }
}

void CLogger::flushLocked() {
  file_->flush();
  dirty_ = false;
  lastFlush_ = platform::NowMilliseconds();
  reportFailureLocked();
}

// Reports the first failure only, and to the echo, since the file no longer takes text. mutex_ is
// held here, so the echo function must not log in turn.
void CLogger::reportFailureLocked() {
  if (writeFailed_ || !file_->failed()) return;
  writeFailed_ = true;
  echo(EchoPrefix(LogLevel::Error) + Format(u"CLogger: ログファイル \"", logPath_, u"\" への書き込みに失敗しました。") +
       u'\n');
}

void CLogger::flushEverySecond() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!dirty_) {
      // With nothing to flush the thread sleeps without a time limit until a write or the
      // destructor wakes it.
      flushWake_.wait(lock);
      continue;
    }
    const uint64 now = platform::NowMilliseconds();
    // A fake clock that came or went: count the second from now.
    if (now < lastFlush_) lastFlush_ = now;
    // Unsigned, so without the correction above a clock set back would give a huge value.
    const uint64 elapsed = now - lastFlush_;
    if (elapsed < FlushInterval) {
      // Waits out the rest of the interval; the predicate ends it early only for shutdown. The
      // loop then checks the time again, and what is unwritten at shutdown is left to close.
      platform::WaitMilliseconds(flushWake_, lock, static_cast<uint32>(FlushInterval - elapsed),
                                 [this] { return stopping_; });
      continue;
    }
    flushLocked();
  }
}

bool CLogger::firstUse(int32 id) {
  // Ids have their own mutex and one set for texts and images together, so an id used for a text
  // also silences an image. It is used up even if passes then refuses the entry.
  std::lock_guard lock(onceMutex_);
  return onceIds_.insert(id).second;
}

void CLogger::writeOnce(LogLevel level, const String& text, int32 id) {
  if (firstUse(id)) write(level, text);
}

void CLogger::writeImageOnce(LogLevel level, const Image& image, const String& text, int32 id) {
  if (firstUse(id)) writeImage(level, image, text);
}

String CLogger::MakeAsciiArt(const Image& image) {
  String art = u"\n";
  if (image.isEmpty()) return art;
  const double w = image.width(), h = image.height();
  // The smallest factor wins: at most 160 columns, no enlargement, at most 40 rows. Heights are
  // divided by 2.17 because characters are taller than wide. An image of 1600 by 400 gets the
  // factor 0.1, giving 160 columns and 18 rows.
  const double s = std::min({160.0 / w, 1.0, (40.0 / h) * 2.17});
  const Image small = image.scaled(static_cast<int32>(w * s), static_cast<int32>(h * s / 2.17));
  for (int32 y = 0; y < small.height(); ++y) {
    const Color* row = small[y];
    for (int32 x = 0; x < small.width(); ++x) {
      // Weighted brightness scaled to the ramp's 14 characters: black gives 0, a grey of 128 gives
      // 128128 / 19000 = 6, and white gives 255255 / 19000 = 13, the final space. A smaller
      // divisor could run past the end.
      const int32 index = (row[x].r * 299 + row[x].g * 587 + row[x].b * 115) / 19000;
      art.std::u16string::push_back(AsciiRamp[index]);
    }
    art.std::u16string::push_back(u'\n');
  }
  return art;
}

} // namespace tlv
