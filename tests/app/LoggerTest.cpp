// The HTML log, its level filter, write-once ids, images, settings and the embedded catalogue.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestBinary.hpp"
#include "app/CLogger.hpp"
#include "core/Format.hpp"
#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/FullDisk.hpp"
#include "io/TempFolder.hpp"
#include "io/TextReader.hpp"
#include "platform/os/Clock.hpp"
#include "platform/os/Resources.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// The name the head carries: this test binary's base name.
const std::string BinaryName = test::BinaryName();

// Builds the exact bytes a log starts with: the UTF-8 byte order mark, then the page head, with
// the name in both the title and the heading. Any change to the style sheet has to be repeated
// here.
std::string headFor(const std::string& name) {
  return "\xEF\xBB\xBF"
         "<!DOCTYPE html>\n"
         "<html lang=\"ja\">\n"
         "<head>\n"
         "<meta charset=\"UTF-8\" />\n"
         "<title>" +
         name +
         " Log</title>\n"
         "<style>\n"
         "body\t\t{ background-color: #18202A; font-family: 'Segoe UI','メイリオ','Meiryo','ヒラギノ角ゴ Pro W3',"
         "'Hiragino Kaku Gothic Pro','Osaka','ＭＳ Ｐゴシック','MS PGothic','Arial',sans-serif; }\n"
         "h2\t\t\t{ color: #FFEEDD; text-align: center; }\n"
         "p\t\t\t{ margin: 0px 12% 0px; padding: 5px 20px 5px; font-size: 14px; }\n"
         "p.error\t\t{ background: #F03000; color: #000011; }\n"
         "p.fail\t\t{ background: #E08000; color: #001122; }\n"
         "p.warning\t{ background: #D0D020; color: #001133; }\n"
         "p.script\t{ background: #106060; color: #FFEEFF; }\n"
         "p.app\t\t{ background: #202A2A; color: #FFEEDD; }\n"
         "p.info\t\t{ background: #000A0A; color: #FFEEDD; }\n"
         "p.debug\t\t{ background: #001F2F; color: #FFEEDD; }\n"
         "p.c0\t{ color: #FFEEDD; text-align: center; font-size: 20px; }\n"
         "p.c1\t{ color: #FFEEDD; text-align: center; font-size: 12px; }\n"
         "p.c2\t{ color: #AA9988; text-align: center; font-size: 9px; }\n"
         "</style>\n"
         "</head>\n"
         "<body>\n"
         "<h2>" +
         name + " Log</h2>\n";
}

// Moves on by one character after a hit, so overlapping matches count as well: "aa" occurs twice
// in "aaa".
std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
  return n;
}

// A logger on a log file in a temporary folder, with its echo captured.
class LoggerTest : public ::testing::Test {
protected:
  // Starts a fresh logger whose echo goes into echoed. Close the previous log with finish() or
  // body() first: the new logger is built before the old one is released, and both would use the
  // same file.
  void start(CLogger::Options options = {}) {
    // Tests may bring a path of their own; finish() and body() read only the default one.
    if (options.logPath.empty()) options.logPath = folder / "test_log.html";
    options.echo = [this](const String& text) {
      // Entries can be echoed from several threads at once.
      std::lock_guard lock(echoMutex);
      echoed.push_back(ToUTF8(text));
    };
    logger = std::make_unique<CLogger>(std::move(options));
    // Stored and not asserted, because some tests expect init to fail.
    initResult = logger->init();
  }
  // Closes the log and returns the whole file.
  std::string finish() {
    // Destroying the logger writes out the buffer and the closing block.
    logger.reset();
    return folder.contents("test_log.html");
  }
  // Checks the head, then returns what lies between it and the closing block. A raw entry ends in
  // CR LF, and those two characters stay in the result because the marker starts at the line feed
  // after them.
  std::string body() {
    const std::string all = finish();
    const std::string head = headFor(BinaryName);
    EXPECT_EQ(all.substr(0, head.size()), head);
    // Without the closing marker the whole remainder is returned, so a comparison shows what is
    // really there.
    const auto end = all.find("\n<br>\n");
    return all.substr(head.size(), end == std::string::npos ? std::string::npos : end - head.size());
  }

  // Declared ahead of logger, so the folder outlives the log file opened in it.
  test::TempFolder folder;
  std::unique_ptr<CLogger> logger;
  bool initResult = false;
  std::mutex echoMutex;
  std::vector<std::string> echoed;
};

TEST_F(LoggerTest, HeadEntriesAndClosingBlock) {
  start();
  ASSERT_TRUE(initResult);
  logger->write(LogLevel::Error, u"first");
  logger->writeRaw(u"<hr width=\"76%\">");
  const std::string all = finish();
  const std::string head = headFor(BinaryName);
  ASSERT_GE(all.size(), head.size());
  EXPECT_EQ(all.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(all.substr(0, head.size()), head);
  // A paragraph ends in a single line feed and a raw entry in CR LF; the closing block then begins
  // with an empty line.
  EXPECT_TRUE(all.substr(head.size()).starts_with("<p class=\"error\">first</p>\n<hr width=\"76%\">\r\n\n<br>\n"))
      << all.substr(head.size());
  EXPECT_NE(all.find("<p class=\"c0\">Talvo Engine"), std::string::npos);
  // Nothing may follow the closing tag, not even a line break.
  EXPECT_TRUE(all.ends_with("<br>\n</body>\n</html>")) << all.substr(all.size() - 40);
}

TEST_F(LoggerTest, LevelTimesOutputLevel) {
  // For each output level: which of the levels -1, 0 ... 6, 7 reach the file and the echo.
  const struct {
    const char16_t* outputLevel;
    // One digit per level, with index 0 standing for level -1. In "011110000" levels 0 to 3 pass,
    // so error, fail, warning and script get through; output level 1 adds app and info, and 2 adds
    // debug. Levels -1 and 7 are outside the range and never pass.
    const char* written;
  } table[] = {
      {u"0", "011110000"},
      {u"1", "011111100"},
      {u"2", "011111110"},
  };
  // Indexed by level; the same word serves as CSS class in the file and as tag in the echo.
  const char* classes[] = {"error", "fail", "warning", "script", "app", "info", "debug"};
  for (const auto& row : table) {
    SCOPED_TRACE(ToUTF8(row.outputLevel));
    start();
    ASSERT_TRUE(logger->setOutputLevel(row.outputLevel));
    // Drops the echoes of earlier rows and of the start itself, so that the count at the end is
    // exact.
    echoed.clear();
    for (int32 level = -1; level <= 7; ++level) logger->write(static_cast<LogLevel>(level), Format(u"L", level));
    // Copied before body() closes the logger, so only the entries written above are judged.
    std::vector<std::string> echoes = echoed;
    const std::string text = body();
    for (int32 level = -1; level <= 7; ++level) {
      const bool expected = row.written[level + 1] == '1';
      // The closing tag anchors the number, so the search matches the complete entry text.
      const std::string tag = "L" + std::to_string(level) + "</p>";
      EXPECT_EQ(text.find(tag) != std::string::npos, expected) << "level " << level;
      if (level >= 0 && level <= 6 && expected) {
        const std::string paragraph =
            std::string("<p class=\"") + classes[level] + "\">L" + std::to_string(level) + "</p>\n";
        EXPECT_NE(text.find(paragraph), std::string::npos) << paragraph;
        const std::string echo = std::string("[") + classes[level] + "]L" + std::to_string(level) + "\n";
        EXPECT_NE(std::find(echoes.begin(), echoes.end(), echo), echoes.end()) << echo;
      }
    }
    // Rules out extra echoes as well: the first row allows exactly four.
    EXPECT_EQ(echoes.size(), static_cast<std::size_t>(std::count(row.written, row.written + 9, '1')));
  }
}

TEST_F(LoggerTest, DefaultOutputLevelDropsDebugOnly) {
  start();
  EXPECT_EQ(logger->outputLevel(), 1);
  logger->write(LogLevel::Debug, u"dbg");
  logger->write(LogLevel::Info, u"inf");
  logger->write(LogLevel::App, u"app");
  // Echoes keep the order of the calls, and Debug is missing because it needs output level 2.
  EXPECT_EQ(echoed, (std::vector<std::string>{"[info]inf\n", "[app]app\n"}));
  EXPECT_EQ(body(), "<p class=\"info\">inf</p>\n<p class=\"app\">app</p>\n");
}

TEST_F(LoggerTest, EscapedInFileRawInEcho) {
  start();
  // Holds all five characters that the file escapes. The line break passes through unchanged, and
  // the echo gets the text as written.
  logger->write(LogLevel::Warning, u"a<b & \"c\" 'd' >\nnext");
  EXPECT_EQ(echoed, std::vector<std::string>{"[warning]a<b & \"c\" 'd' >\nnext\n"});
  EXPECT_EQ(body(), "<p class=\"warning\">a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;\nnext</p>\n");
}

TEST_F(LoggerTest, WriteOnceUsesUpItsIdEvenWhenFiltered) {
  start();
  logger->writeOnce(LogLevel::Info, u"one", 7);
  logger->writeOnce(LogLevel::Info, u"again", 7);
  // Debug is filtered at the default output level but still claims id 8, so the Error entry after
  // it is dropped although its level would pass.
  logger->writeOnce(LogLevel::Debug, u"filtered", 8);
  logger->writeOnce(LogLevel::Error, u"blocked", 8);
  logger->writeOnce(LogLevel::Error, u"other id", 9);
  EXPECT_EQ(body(), "<p class=\"info\">one</p>\n<p class=\"error\">other id</p>\n");
}

TEST_F(LoggerTest, CatalogueMessagesByNumber) {
  start();
  // Numbers run from 0 to 153. Anything beyond, from 154 up to the largest id, falls back to the
  // text of message 0.
  const struct {
    MessageID id;
    const char16_t* text;
  } table[] = {
      {0, u"TEST{2}_{1}_{0}"},   {2, u"メインスレッドを開始しました。"}, {153, u"ダウンロードスレッドを中断しました。"},
      {154, u"TEST{2}_{1}_{0}"}, {0xFFFFFFFFu, u"TEST{2}_{1}_{0}"},
  };
  for (const auto& row : table) EXPECT_EQ(String(logger->getMessage(row.id)), String(row.text)) << row.id;
  // The texts stay where they are while the logger lives.
  EXPECT_EQ(logger->getMessage(153), logger->getMessage(153));
}

TEST_F(LoggerTest, MissingCatalogueFailsInitAndSaysSo) {
  CLogger::Options options;
  // Names an embedded resource that this binary does not have; the real catalogue is /64000.
  options.cataloguePath = u"/64999";
  start(std::move(options));
  EXPECT_FALSE(initResult);
  logger->write(LogLevel::Error, u"dropped");
  EXPECT_EQ(String(logger->getMessage(0)), String());
  EXPECT_TRUE(echoed.empty());
  // The notice is the only entry. The later Error is dropped, both from the file and from the
  // echo.
  EXPECT_EQ(body(), "<p class=\"error\">Log messages not found</p>\r\n");
}

TEST_F(LoggerTest, UncreatableLogFileStillInitialises) {
  // An ordinary file stands where a folder would be needed, so creating the log below it fails
  // whatever the user's permissions are.
  folder.write("plain-file", "x");
  CLogger::Options options;
  options.logPath = folder / "plain-file/log.html";
  detail::LogRecorder recorder;
  start(std::move(options));
  // Only a missing catalogue makes init fail. A log file that cannot be created is reported as
  // message 27, and message texts stay available.
  EXPECT_TRUE(initResult);
  EXPECT_TRUE(recorder.hasMessage(27));
  EXPECT_EQ(String(logger->getMessage(153)), String(u"ダウンロードスレッドを中断しました。"));
  logger->write(LogLevel::Error, u"nowhere");
  logger->writeRaw(u"<br>");
  // Without a log file, entries are not echoed either.
  EXPECT_TRUE(echoed.empty());
  logger.reset();
  EXPECT_FALSE(std::filesystem::exists(folder.native("plain-file/log.html")));
}

TEST_F(LoggerTest, DefaultFileNameInCurrentFolder) {
  const auto previous = std::filesystem::current_path();
  // The default name is resolved in the current folder, which belongs to the whole process and is
  // put back before the checks.
  std::filesystem::current_path(folder.native());
  logger = std::make_unique<CLogger>();
  // This logger is built without the fixture's echo capture, so its echo is switched off.
  logger->setEchoEnabled(false);
  EXPECT_TRUE(logger->init());
  logger.reset();
  std::filesystem::current_path(previous);
  const std::string all = folder.contents(std::string(BinaryName) + "_log.html");
  EXPECT_TRUE(all.starts_with(headFor(BinaryName)));
}

TEST_F(LoggerTest, ErrorAndFailEntriesReachTheDiskAtOnce) {
  // The fake clock keeps the flusher from writing the other entries out meanwhile.
  platform::FakeClock clock;
  start();
  logger->write(LogLevel::Info, u"buffered");
  // Read while the logger is still open, to show that an Info entry waits in the buffer.
  EXPECT_EQ(folder.contents("test_log.html").find("buffered"), std::string::npos);
  logger->write(LogLevel::Fail, u"failure");
  const std::string now = folder.contents("test_log.html");
  // Flushing the Fail entry takes the waiting Info entry along, and the two keep their order.
  EXPECT_NE(now.find("<p class=\"info\">buffered</p>\n<p class=\"fail\">failure</p>\n"), std::string::npos);
  logger->write(LogLevel::Info, u"later");
  logger->write(LogLevel::Error, u"error");
  EXPECT_NE(folder.contents("test_log.html").find("<p class=\"error\">error</p>\n"), std::string::npos);
}

// Polls (in real time) until `done` holds; false after ten seconds.
template <class F>
bool soonEnough(F done) {
  // 5000 rounds of 2 ms make the ten seconds. The call after the loop gives the condition a last
  // chance after the final pause.
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    platform::PauseMilliseconds(2);
  }
  return done();
}

// Entries below Fail reach the disk a second after the last flush, with no later entry to carry
// them, and whenever the buffer fills, so the log of a quiet, running or killed program can be read.
TEST_F(LoggerTest, OtherEntriesReachTheDiskASecondAfterTheLastFlushAndWhenTheBufferFills) {
  platform::FakeClock clock;
  start();
  // Reads the file anew on each call, while the logger still holds it open.
  const auto onDisk = [&](const std::string& text) {
    return folder.contents("test_log.html").find(text) != std::string::npos;
  };
  // The flusher rests on the clock while entries wait.
  const auto resting = [&] { return soonEnough([&] { return clock.sleepers() == 1; }); };
  const std::string head = headFor(BinaryName);

  // Each step moves the clock, writes the entries (a raw one too) and then looks at the disk.
  const struct {
    // Milliseconds on the fake clock. Entry a, written at 0, appears at 1000. Entries b (at 1000)
    // and c (at 1500) both appear at 2000, so the second counts from the last flush and not from
    // the newest entry. Entry d comes at 7000, long after the flush at 2000, and goes out at once.
    std::uint64_t advance;
    std::vector<const char16_t*> entries;
    // Texts that must be in the file after the step, and texts that must still be missing from it.
    std::vector<std::string> onDisk, pending;
  } steps[] = {
      {0, {u"entry a"}, {}, {"entry a", "<!DOCTYPE"}},
      {999, {}, {}, {"entry a", "<!DOCTYPE"}},
      {1, {}, {head, ">entry a</p>\n"}, {}},
      {0, {u"entry b"}, {}, {"entry b"}},
      {500, {u"raw entry c"}, {}, {"entry b", "entry c"}},
      {499, {}, {}, {"entry b", "entry c"}},
      {1, {}, {">entry b</p>\n", "raw entry c\r\n"}, {}},
      // After a quiet spell a lone entry goes out at once.
      {5000, {u"entry d"}, {">entry d</p>\n"}, {}},
  };
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(n++);
    clock.advance(step.advance);
    for (const char16_t* e : step.entries) {
      // The prefix picks the raw path, which shares the buffer and the timing with ordinary
      // entries.
      if (String(e).starts_with(u"raw"))
        logger->writeRaw(e);
      else
        logger->write(LogLevel::Info, e);
    }
    for (const std::string& text : step.onDisk) EXPECT_TRUE(soonEnough([&] { return onDisk(text); })) << text;
    // With nothing waiting, the flusher does not sleep on the clock, so resting() would time out.
    if (step.pending.empty()) continue;
    ASSERT_TRUE(resting());
    for (const std::string& text : step.pending) EXPECT_FALSE(onDisk(text)) << text;
  }

  // A full buffer is written out without waiting for the clock.
  const String line(100, u'x');
  // Each entry takes 121 bytes, 100 for the text and 21 for the tags and line feed. 700 of them
  // make 84,700 bytes, more than the 64 KiB checked below, while the clock stands still.
  for (int i = 0; i < 700; ++i) logger->write(LogLevel::Info, line);
  EXPECT_GE(folder.contents("test_log.html").size(), 64u * 1024u);
}

// The log keeps writing in place, so what reached the disk before stays; a write the disk refuses
// is reported once (echoed as an error, and by writeFailed), whichever write meets it.
TEST_F(LoggerTest, AWriteTheFullDiskRefusesIsReportedOnce) {
  const std::string report =
      "[error]CLogger: ログファイル \"" + ToUTF8(folder / "test_log.html") + "\" への書き込みに失敗しました。\n";
  // The three places where buffered text goes to the disk: an Error entry, the timed flusher and
  // the closing of the log.
  enum class Meets { ErrorEntry, Flusher, Closing };
  for (const Meets meets : {Meets::ErrorEntry, Meets::Flusher, Meets::Closing}) {
    SCOPED_TRACE(static_cast<int>(meets));
    platform::FakeClock clock;
    start();
    // A Fail entry is flushed at once, so this text is on the disk before the disk fills up.
    logger->write(LogLevel::Fail, u"before");
    ASSERT_NE(folder.contents("test_log.html").find("before"), std::string::npos);
    EXPECT_FALSE(logger->writeFailed());
    {
      // Writes are refused until the end of this block, which has to cover the closing of the
      // logger too.
      test::FullDisk full;
      // Stays in the buffer, since the last flush was just now and the clock has not moved.
      logger->write(LogLevel::Info, u"after");
      switch (meets) {
      case Meets::ErrorEntry: logger->write(LogLevel::Error, u"error"); break;
      // Makes the flusher due; it then fails on its own thread, which is why writeFailed is polled
      // below.
      case Meets::Flusher: clock.advance(1000); break;
      case Meets::Closing: logger.reset(); break;
      }
      // In the Closing case the logger is already gone, and the echo is the only report left to
      // check.
      if (logger) {
        EXPECT_TRUE(soonEnough([&] { return logger->writeFailed(); }));
        // Meets the full disk a second time and must not produce another report.
        logger->write(LogLevel::Error, u"again");
        logger.reset();
      }
    }
    std::lock_guard lock(echoMutex);
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), report), 1);
    const std::string all = folder.contents("test_log.html");
    EXPECT_TRUE(all.starts_with(headFor(BinaryName)));
    EXPECT_NE(all.find("<p class=\"fail\">before</p>\n"), std::string::npos);
    EXPECT_EQ(all.find("after"), std::string::npos);
    // The next pass counts reports again and must not see this one.
    echoed.clear();
  }
}

TEST_F(LoggerTest, SettingSetters) {
  start();
  using Setter = bool (CLogger::*)(const String&);
  using Getter = int32 (CLogger::*)() const;
  // The rows run in order on one logger, so the value of a rejected row is the one left by the row
  // before.
  const struct {
    Setter set;
    Getter get;
    // Read like a C integer literal: blanks in front and text behind are ignored, 0x means
    // hexadecimal and a leading 0 octal, so " 012px" gives 10. Numbers past 32 bits must be
    // refused, not cut: 4294967552 is 2^32 + 256 and would otherwise pass as 256.
    const char16_t* text;
    bool accepted;
    int32 value; // afterwards
  } table[] = {
      {&CLogger::setMaxImageSize, &CLogger::maxImageSize, u"0", false, 256},
      {&CLogger::setMaxImageSize, &CLogger::maxImageSize, u"9000", false, 256},
      {&CLogger::setMaxImageSize, &CLogger::maxImageSize, u"0x100", true, 256},
      {&CLogger::setMaxImageSize, &CLogger::maxImageSize, u"8192", true, 8192},
      {&CLogger::setMaxImageSize, &CLogger::maxImageSize, u"4294967552", false, 8192},
      {&CLogger::setMaxImageSize, &CLogger::maxImageSize, u" 012px", true, 10},
      {&CLogger::setMaxImageSize, &CLogger::maxImageSize, u"px", false, 10},
      {&CLogger::setImageQuality, &CLogger::imageQuality, u"100", true, 100},
      {&CLogger::setImageQuality, &CLogger::imageQuality, u"101", false, 100},
      {&CLogger::setImageQuality, &CLogger::imageQuality, u"-1", false, 100},
      {&CLogger::setImageQuality, &CLogger::imageQuality, u"0", true, 0},
      {&CLogger::setOutputLevel, &CLogger::outputLevel, u"2", true, 2},
      {&CLogger::setOutputLevel, &CLogger::outputLevel, u"3", false, 2},
      {&CLogger::setOutputLevel, &CLogger::outputLevel, u"", false, 2},
      {&CLogger::setOutputLevel, &CLogger::outputLevel, u"+0", true, 0},
      {&CLogger::setOutputLevel, &CLogger::outputLevel, u"4294967298", false, 0},
      {&CLogger::setOutputLevel, &CLogger::outputLevel, u"0x2", true, 2},
  };
  EXPECT_EQ(logger->maxImageSize(), 256);
  EXPECT_EQ(logger->imageQuality(), 75);
  for (const auto& row : table) {
    SCOPED_TRACE(ToUTF8(row.text));
    EXPECT_EQ(((*logger).*row.set)(row.text), row.accepted);
    EXPECT_EQ(((*logger).*row.get)(), row.value);
  }
  // Case and surrounding blanks do not matter, but only known words are taken: "yes" is refused
  // and leaves the setting at false.
  EXPECT_TRUE(logger->setAsciiArt(u" FALSE "));
  EXPECT_FALSE(logger->asciiArt());
  EXPECT_FALSE(logger->setAsciiArt(u"yes"));
  EXPECT_FALSE(logger->asciiArt());
}

TEST_F(LoggerTest, EntriesFromManyThreadsStayWhole) {
  start();
  constexpr int Threads = 4, Entries = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    // The number t is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([this, t] {
      for (int i = 0; i < Entries; ++i) logger->write(LogLevel::Info, Format(u"thread ", t, u" entry ", i));
    });
  }
  // All writers must be done before body() destroys the logger.
  for (auto& th : threads) th.join();
  const std::string text = body();
  // 4 threads with 300 entries each give 1200 opening and 1200 closing tags; a torn or lost entry
  // would upset one of the counts.
  EXPECT_EQ(count(text, "<p class=\"info\">thread "), static_cast<std::size_t>(Threads * Entries));
  EXPECT_EQ(count(text, "</p>\n"), static_cast<std::size_t>(Threads * Entries));
  for (int t = 0; t < Threads; ++t) {
    EXPECT_NE(
        text.find("<p class=\"info\">thread " + std::to_string(t) + " entry " + std::to_string(Entries - 1) + "</p>\n"),
        std::string::npos);
  }
}

TEST_F(LoggerTest, ImageEntries) {
  // Images are shrunk to fit 256 pixels on the longer side, keeping their shape: 1000 x 500
  // becomes 256 x 128 and 300 x 600 becomes 128 x 256. Smaller ones are not enlarged. Quality 75
  // gives a JPEG, and 100 switches to PNG.
  const struct {
    int32 width, height;
    const char16_t* quality;
    const char* format;
    const char* size;
    const char* magic; // Base64 of the encoded file's first bytes
  } table[] = {
      {1000, 500, u"75", "jpeg", "width=\"256\" height=\"128\"", "/9j/"},
      {100, 100, u"75", "jpeg", "width=\"100\" height=\"100\"", "/9j/"},
      {300, 600, u"100", "png", "width=\"128\" height=\"256\"", "iVBORw0KGgo"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.format);
    start();
    // Every start() builds a new logger with default settings, so the quality is set again for
    // each row.
    ASSERT_TRUE(logger->setImageQuality(row.quality));
    logger->writeImage(LogLevel::Info, Image(row.width, row.height, Color(10, 200, 30)), u"pic <1>");
    const std::string text = body();
    const std::string prefix =
        std::string("<p class=\"info\"><img src=\"data:image/") + row.format + ";base64," + row.magic;
    EXPECT_TRUE(text.starts_with(prefix)) << text.substr(0, 80);
    // The caption follows the image inside the same paragraph and is escaped like any other text.
    EXPECT_NE(text.find(std::string("\" ") + row.size + ">pic &lt;1&gt;</p>\n"), std::string::npos);
  }
}

TEST_F(LoggerTest, EmptyImageOnlyEchoes) {
  start();
  logger->writeImage(LogLevel::Info, Image(), u"nothing");
  EXPECT_EQ(echoed, std::vector<std::string>{"[info]nothing\n"});
  // An image without pixels leaves no paragraph at all, so its caption appears in the echo alone.
  EXPECT_EQ(body(), "");
}

TEST_F(LoggerTest, ImageEchoCarriesTheTextPicture) {
  start();
  // Black maps to "#". The 4 x 8 image keeps its 4 columns, and 8 / 2.17 is cut to 3 rows.
  logger->writeImage(LogLevel::Info, Image(4, 8, Color(0, 0, 0)), u"dark");
  ASSERT_TRUE(logger->setAsciiArt(u"false"));
  logger->writeImage(LogLevel::Info, Image(4, 8, Color(0, 0, 0)), u"plain");
  // The picture follows the caption on new lines; with the setting off, only the caption is left.
  EXPECT_EQ(echoed, (std::vector<std::string>{"[info]dark\n####\n####\n####\n\n", "[info]plain\n"}));
}

TEST(AsciiArt, SizeAndRamp) {
  // 320 x 40: scale 0.5 gives 160 columns and 40 * 0.5 / 2.17 = 9 rows.
  const std::string wide = ToUTF8(CLogger::MakeAsciiArt(Image(320, 40, Color(255, 255, 255))));
  EXPECT_EQ(
      wide, "\n" + [] {
        std::string rows;
        for (int i = 0; i < 9; ++i) rows += std::string(160, ' ') + "\n";
        return rows;
      }());
  // Grey 128: (128 * 1001) / 19000 = 6, the "V".
  EXPECT_EQ(ToUTF8(CLogger::MakeAsciiArt(Image(1, 3, Color(128, 128, 128)))), "\nV\n");
}

TEST(Catalogue, EmbeddedResourceForm) {
  const auto bytes = platform::FindResource(CLogger::CatalogueResourceID);
  ASSERT_TRUE(bytes.has_value());
  // Built with an explicit length, because UTF-16 text contains zero bytes that would end a C
  // string.
  std::string raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE");
  // The needle is CR LF in little-endian UTF-16; its length is given since the literal contains
  // zeros. 153 breaks separate 154 lines, as the last line has no break after it.
  EXPECT_EQ(count(raw, std::string("\r\0\n\0", 4)), 153u);
  EXPECT_FALSE(raw.ends_with(std::string("\n\0", 2)));

  TextReader reader(u"/64000");
  ASSERT_TRUE(reader.isOpened());
  std::vector<String> lines;
  for (String line; reader.readLine(line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 154u);
  EXPECT_EQ(lines[0], u"TEST{2}_{1}_{0}");
  EXPECT_EQ(lines[44], u"INIReader \"{}\"({}): error: unmatched '['");
  EXPECT_EQ(lines[153], u"ダウンロードスレッドを中断しました。");
  EXPECT_EQ(lines[107], u"XInput 関数のロードでエラーが発生しました。 コントローラーは使用できません。");
  // An empty text is what a logger without a catalogue returns, so no real message may be empty.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_FALSE(lines[i].empty()) << i;
}

// Without an engine the free functions record, echo and format from the embedded catalogue.
TEST(LogFunctions, WithoutEngine) {
  detail::LogRecorder recorder;
  Logger::WriteMessage(LogLevel::Fail, 41, String(u"a.ini"));
  // The placeholders pick by position, so {2} takes the 7 and the result is TEST7_y_x.
  Logger::WriteMessage(LogLevel::Info, 0, String(u"x"), String(u"y"), 7);
  // The pattern needs two arguments and gets one, so it is recorded unfilled.
  Logger::WriteMessage(LogLevel::Info, 44, String(u"too few"));
  // One past the last number, so the text of message 0 is used, unfilled for lack of arguments.
  Logger::WriteMessage(LogLevel::Info, 154);
  Logger::WriteOnce(LogLevel::Warning, u"once", 123456);
  // The recorder keeps both calls with the same id; it notes the id but does not suppress the
  // repeat.
  Logger::WriteOnce(LogLevel::Warning, 123456, u"once more");
  Logger::WriteRaw(u"<br>");
  const auto entries = recorder.entries();
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[0].text, u"INIReader \"a.ini\" のオープンに失敗しました。");
  EXPECT_EQ(entries[0].message, 41u);
  EXPECT_EQ(entries[0].args, std::vector<String>{u"a.ini"});
  EXPECT_EQ(entries[1].text, u"TEST7_y_x");
  EXPECT_EQ(entries[2].text, u"INIReader \"{}\"({}): error: unmatched '['");
  EXPECT_EQ(entries[3].text, u"TEST{2}_{1}_{0}");
  EXPECT_EQ(entries[4].onceId, 123456);
  EXPECT_EQ(entries[5].onceId, 123456);
  EXPECT_TRUE(entries[6].raw);
  EXPECT_EQ(String(Logger::GetMessageText(3)), String(u"メインスレッドを終了しました。"));
}

TEST(LogFunctions, FormatMessage) {
  // An empty pair takes the next argument, a number picks one, and doubled braces stand for
  // literal ones. If arguments are missing or a brace is unbalanced, the whole pattern comes back
  // unchanged, not half filled: "{} and {}" with one argument stays as it is. Surplus arguments
  // are ignored.
  const struct {
    const char16_t* pattern;
    std::vector<String> args;
    const char16_t* expected;
  } table[] = {
      {u"a {} b {}", {u"1", u"2"}, u"a 1 b 2"},
      {u"{1}{0}", {u"x", u"y"}, u"yx"},
      {u"{{}} {}", {u"v"}, u"{} v"},
      {u"{} and {}", {u"one"}, u"{} and {}"},
      {u"unbalanced {", {}, u"unbalanced {"},
      {u"plain", {u"extra"}, u"plain"},
  };
  for (const auto& row : table) EXPECT_EQ(detail::formatMessage(row.pattern, row.args), String(row.expected));
}

} // namespace
} // namespace tlv
