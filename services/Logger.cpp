/*
 * Takes each log call, records it for the living LogRecorders, then passes it to the engine's
 * logger component or, where there is none, to standard error. Catalogue messages are first turned
 * into text by writeMessage; the other calls hand over their text as it is. Recording comes before
 * delivery, so recorders also see entries that are later filtered or dropped as repeats. Without a
 * logger, a catalogue and a set of used write-once ids, both created on first use, stand in for
 * it.
 */
#include "services/Logger.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include <fmt/xchar.h>

#include "core/TextConversion.hpp"
#include "platform/os/Resources.hpp"
#include "services/ITalvoLogger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// Guards the list below. Where a recorder's own mutex_ is needed too, this one is taken first;
// keep that order to avoid a deadlock.
std::mutex recorderMutex;
std::vector<detail::LogRecorder*> recorders;

// Indexed by the value of LogLevel, so the order must follow the enum: LogLevel::Script is 3 and
// gives "[script]".
constexpr const char16_t* Prefixes[] = {u"[error]", u"[fail]", u"[warning]", u"[script]",
                                        u"[app]",   u"[info]", u"[debug]"};

// The bound 6 is the last index of Prefixes and must move with it. A level outside the range has
// an empty prefix and is not written by emitFallback.
bool validLevel(LogLevel level) {
  const auto l = static_cast<int32>(level);
  return l >= 0 && l <= 6;
}

// Asked anew on each call, because the logger can appear or go between two calls.
ITalvoLogger* engineLogger() { return TalvoEngine::GetLogger(); }

// Without a logger component: the entry goes to standard error, like the component's echo.
void emitFallback(LogLevel level, const String& text) {
  if (!validLevel(level)) return;
  // The whole line goes out in one fwrite, so that output of other threads does not land between
  // prefix, text and newline.
  const std::string line = ToUTF8(ITalvoLogger::EchoPrefix(level) + text + u'\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The binary's embedded catalogue, read straight from the resource (no logging on the way).
class FallbackCatalogue {
public:
  // Leaves lines_ empty when the resource is absent or shorter than one UTF-16 unit; loaded() then
  // reports false.
  FallbackCatalogue() {
    const auto bytes = platform::FindResource(ITalvoLogger::CatalogueResourceID);
    if (!bytes || bytes->size() < 2) return;
    String text;
    text.reserve(bytes->size() / 2);
    // Low byte first: the bytes 41 00 (hex) become u'A'. An odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
      text.std::u16string::push_back(static_cast<char16_t>(std::to_integer<unsigned>((*bytes)[i]) |
                                                           (std::to_integer<unsigned>((*bytes)[i + 1]) << 8)));
    }
    // A byte order mark would otherwise become part of message 0.
    if (!text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);
    String line;
    for (const char16_t c : text) {
      if (c == u'\n') {
        lines_.push_back(line);
        line.clear();
      } else if (c != u'\r') {
        line.std::u16string::push_back(c);
      }
    }
    // The text after the last line feed counts as a line, even when empty, so lines_ has at least
    // one entry once the resource was read.
    lines_.push_back(line);
  }

  bool loaded() const { return !lines_.empty(); }

  // The pointer stays valid as long as the catalogue, whose lines do not change after
  // construction.
  const char16_t* get(MessageID id) const {
    if (lines_.empty()) return u"";
    return id < lines_.size() ? lines_[id].c_str() : lines_[0].c_str();
  }

private:
  std::vector<String> lines_;
};

// Read on first use; the language makes the initialisation of a local static thread-safe.
const FallbackCatalogue& fallbackCatalogue() {
  static const FallbackCatalogue catalogue;
  return catalogue;
}

// Write-once ids seen without a logger component.
bool firstFallbackUse(int32 id) {
  static std::mutex m;
  static std::set<int32> seen;
  std::lock_guard lock(m);
  // True only for a new id: passing 5 twice gives true, then false.
  return seen.insert(id).second;
}

using FormatContext = fmt::buffer_context<char16_t>;
using FormatView = fmt::basic_string_view<char16_t>;

} // namespace

String ITalvoLogger::EchoPrefix(LogLevel level) {
  return validLevel(level) ? String(Prefixes[static_cast<int32>(level)]) : String();
}

namespace detail {

// A null pattern counts as empty. The views in v refer to the strings in args, which must outlive
// the call.
String formatMessage(const char16_t* pattern, const std::vector<String>& args) {
  const String tpl = pattern ? pattern : u"";
  std::vector<FormatView> v;
  for (const auto& a : args) v.emplace_back(a.data(), a.size());
  const FormatView f(tpl.data(), tpl.size());
  try {
    // fmt needs the number of arguments at compile time, hence one case per count; with more than
    // three, only the first three are offered.
    switch (v.size()) {
    case 0: return String(fmt::vformat(f, fmt::make_format_args<FormatContext>()));
    case 1: return String(fmt::vformat(f, fmt::make_format_args<FormatContext>(v[0])));
    case 2: return String(fmt::vformat(f, fmt::make_format_args<FormatContext>(v[0], v[1])));
    default: return String(fmt::vformat(f, fmt::make_format_args<FormatContext>(v[0], v[1], v[2])));
    }
  } catch (const fmt::format_error&) {
    // For example "{} of {}" with a single argument throws and comes back with its braces
    // unfilled.
    return tpl;
  }
}

LogRecorder::LogRecorder() {
  std::lock_guard lock(recorderMutex);
  recorders.push_back(this);
}

// Waits for a running record() to finish, so no entry is added to a recorder that is already gone.
LogRecorder::~LogRecorder() {
  std::lock_guard lock(recorderMutex);
  recorders.erase(std::remove(recorders.begin(), recorders.end(), this), recorders.end());
}

// Returns a copy, so the caller can walk it while other threads go on logging.
std::vector<LogRecorder::Entry> LogRecorder::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool LogRecorder::hasMessage(MessageID id) const {
  std::lock_guard lock(mutex_);
  // An entry without a message number compares unequal to every id, 0 included.
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.message == id; });
}

bool LogRecorder::hasText(const String& text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.text == text; });
}

void LogRecorder::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// Holds the list's lock throughout, which keeps the recorders alive during the loop; each gets its
// own copy of the entry.
void LogRecorder::record(Entry entry) {
  std::lock_guard lock(recorderMutex);
  for (auto* r : recorders) {
    std::lock_guard inner(r->mutex_);
    r->entries_.push_back(entry);
  }
}

// The template comes from the logger, else from the embedded catalogue; with neither, the number
// and the arguments are written out plainly.
void writeMessage(LogLevel level, MessageID id, std::initializer_list<String> args) {
  std::vector<String> list(args);
  String text;
  if (ITalvoLogger* logger = engineLogger()) {
    text = formatMessage(logger->getMessage(id), list);
  } else if (fallbackCatalogue().loaded()) {
    text = formatMessage(fallbackCatalogue().get(id), list);
  } else {
    // Message 12 with the arguments "a" and "b" reads "message 12 a b".
    text = Format(u"message ", id);
    for (const auto& a : list) text += u" " + a;
  }
  LogRecorder::record({level, text, id, list, std::nullopt});
  if (ITalvoLogger* logger = engineLogger())
    logger->write(level, text);
  else
    emitFallback(level, text);
}

} // namespace detail

namespace Logger {

void Write(LogLevel level, const String& text) {
  detail::LogRecorder::record({level, text, std::nullopt, {}, std::nullopt});
  if (ITalvoLogger* logger = engineLogger())
    logger->write(level, text);
  else
    emitFallback(level, text);
}

void WriteOnce(LogLevel level, const String& text, int32 id) {
  // Recorded on every call, repeats included; the once-only rule applies further down.
  detail::LogRecorder::record({level, text, std::nullopt, {}, id});
  if (ITalvoLogger* logger = engineLogger()) {
    logger->writeOnce(level, text, id);
    return;
  }
  if (firstFallbackUse(id)) emitFallback(level, text);
}

void WriteRaw(const String& text) {
  detail::LogRecorder::record({LogLevel::Info, text, std::nullopt, {}, std::nullopt, true});
  if (ITalvoLogger* logger = engineLogger()) {
    logger->writeRaw(text);
  } else {
    // No prefix and no level test here, unlike emitFallback.
    const std::string line = ToUTF8(text + u'\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void WriteImage(LogLevel level, const Image& image, const String& text) {
  detail::LogRecorder::record({level, text, std::nullopt, {}, std::nullopt, false, true});
  if (ITalvoLogger* logger = engineLogger())
    logger->writeImage(level, image, text);
  else
    emitFallback(level, text);
}

// Without a logger, the ids are shared with WriteOnce: an id used by one of the two functions
// silences the other.
void WriteImageOnce(LogLevel level, const Image& image, const String& text, int32 id) {
  detail::LogRecorder::record({level, text, std::nullopt, {}, id, false, true});
  if (ITalvoLogger* logger = engineLogger())
    logger->writeImageOnce(level, image, text, id);
  else if (firstFallbackUse(id))
    emitFallback(level, text);
}

// Without a logger and without a catalogue the result is an empty string, not null.
const char16_t* GetMessageText(MessageID id) {
  if (ITalvoLogger* logger = engineLogger()) return logger->getMessage(id);
  return fallbackCatalogue().get(id);
}

} // namespace Logger

} // namespace tlv
