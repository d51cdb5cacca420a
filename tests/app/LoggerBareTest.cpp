// The log in a binary that carries no catalogue.
#include <gtest/gtest.h>

#include "TestBinary.hpp"
#include "app/CLogger.hpp"
#include "io/TempFolder.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// A missing catalogue fails init, yet the file is still created with its head, one error paragraph
// and the closing block.
TEST(LoggerWithoutCatalogue, InitFailsAndTheLogSaysSo) {
  test::TempFolder folder;
  CLogger::Options options;
  options.logPath = folder / "bare_log.html";
  options.echoEnabled = false;
  {
    CLogger logger(options);
    EXPECT_FALSE(logger.init());
    EXPECT_EQ(String(logger.getMessage(3)), String());
    // Dropped because init failed, even though Error passes any output level.
    logger.write(LogLevel::Error, u"dropped");
  }
  // Read after the inner scope has closed the logger, so the closing block is there.
  const std::string all = folder.contents("bare_log.html");
  EXPECT_NE(
      all.find("<h2>" + test::BinaryName() + " Log</h2>\n<p class=\"error\">Log messages not found</p>\r\n\n<br>\n"),
      std::string::npos);
  EXPECT_EQ(all.find("dropped"), std::string::npos);
}

TEST(LoggerWithoutCatalogue, LogFunctionsFallBackToPlainTexts) {
  detail::LogRecorder recorder;
  Logger::WriteMessage(LogLevel::Fail, 41, String(u"a.ini"), 3);
  const auto entries = recorder.entries();
  ASSERT_EQ(entries.size(), 1u);
  // The fallback joins "message", the number and the arguments with blanks.
  EXPECT_EQ(entries[0].text, u"message 41 a.ini 3");
  EXPECT_EQ(String(Logger::GetMessageText(41)), String());
}

} // namespace
} // namespace tlv
