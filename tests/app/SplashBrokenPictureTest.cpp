/*
 * Runs a splash whose picture cannot be loaded and, once it is destroyed, expects a single Fail
 * entry in the log.
 */
#include <gtest/gtest.h>

#include "app/CSplash.hpp"
#include "services/Logger.hpp"

using namespace tlv;

TEST(SplashBrokenPicture, LogsThatThePictureDidNotLoad) {
  detail::LogRecorder log;
  {
    CSplash splash;
    splash.start();
  } // the destructor waits for the thread
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].level, LogLevel::Fail);
  EXPECT_EQ(log.entries()[0].text, u"スプラッシュ画像のロードに失敗しました。");
}
