/*
 * Checks the message box and the file, folder, colour and font dialogs against a fake ui back end.
 * A test queues the answer first, asks from the test thread, and then reads the requests the fake
 * recorded. Meanwhile a second thread serves the window thread's mailbox, which has to run for as
 * long as a test may ask. For files and fonts an empty queue acts as a cancel.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ScopedEnv.hpp"
#include "app/CDialog.hpp"
#include "app/CMessageBox.hpp"
#include "app/EngineEntry.hpp"
#include "app/EngineFactories.hpp"
#include "core/TextConversion.hpp"
#include "io/FileSystem.hpp"
#include "platform/ui/MessageBox.hpp"
#include "platform/ui/fake/FakeBackend.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

using platform::ui::FileFilter;
using platform::ui::FontChoice;

// An engine whose window thread serves the mailbox while the test thread asks, as Main would.
class DialogTest : public ::testing::Test {
protected:
  // Started here rather than in the constructor, so every member the loop relies on exists. The
  // loop polls and yields, and sees stop_ within one pass.
  void SetUp() override {
    windowThread_ = std::thread([this] {
      while (!stop_) {
        detail::serveWindowThreadRequest();
        std::this_thread::yield();
      }
    });
  }
  // The thread must be joined before the fixture's members go: destroying a joinable std::thread
  // ends the program.
  void TearDown() override {
    stop_ = true;
    windowThread_.join();
  }

  TalvoEngine engine_{EngineFactories()};
  // Declared ahead of ui_, as members are built in this order: the back end is chosen before a
  // fresh fake is taken.
  test::ScopedEnv uiBackend_{"TLV_UI_BACKEND", "fake"};
  platform::ui::FakeBackend& ui_ = platform::ui::FakeBackend::Fresh();
  std::atomic<bool> stop_{false};
  std::thread windowThread_;
};

TEST_F(DialogTest, AMessageBoxAnswersTheButtonPressed) {
  // Nothing is queued, so the fake answers IDOK by itself; the queued IDNO serves the next box.
  EXPECT_EQ(MessageBox::Show(u"続けますか？", u"確認", platform::ui::MB_OK), platform::ui::IDOK);
  ui_.queueResult(platform::ui::IDNO);
  EXPECT_EQ(MessageBox::Show(u"保存しますか？", u"ヌモリ", platform::ui::MB_YESNO), platform::ui::IDNO);
  const auto requests = ui_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].text, String(u"保存しますか？"));
  EXPECT_EQ(requests[1].caption, String(u"ヌモリ"));
  EXPECT_EQ(requests[1].style, platform::ui::MB_YESNO);
}

TEST_F(DialogTest, FileRequestsCarryTheirFiltersAndAnswerFullPaths) {
  // The current directory as a full path, which the request without a directory is expected to
  // carry.
  const String dir = FileSystem::FullPath(u"");
  ui_.queuePath(String(u"/tmp/画像/a.png"));
  const auto opened = Dialog::GetOpenFileName(u"PNG\n*.png", u"開く", u"/tmp");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, String(u"/tmp/画像/a.png"));

  // Cancelled; an empty directory starts in the current one.
  EXPECT_FALSE(Dialog::GetSaveFileName(u"テキスト\n*.txt\nすべて\n*.*\n", u"保存").has_value());

  const auto requests = ui_.fileRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The filter text alternates names and patterns by line: "PNG\n*.png" becomes one pair. The save
  // request below ends in a newline, which must not add an empty pair.
  EXPECT_EQ(requests[0].filters, (std::vector<FileFilter>{{u"PNG", u"*.png"}}));
  EXPECT_EQ(requests[0].title, String(u"開く"));
  EXPECT_EQ(requests[0].directory, String(u"/tmp"));
  EXPECT_FALSE(requests[0].confirmOverwrite);
  EXPECT_EQ(requests[1].filters, (std::vector<FileFilter>{{u"テキスト", u"*.txt"}, {u"すべて", u"*.*"}}));
  EXPECT_EQ(requests[1].directory, dir);
  // Only the save request asks before overwriting; the open request above does not.
  EXPECT_TRUE(requests[1].confirmOverwrite);
}

TEST_F(DialogTest, LongPathsComeBackWhole) {
  String longPath = u"/tmp";
  while (longPath.size() < 400) longPath += u"/フォルダー名";
  // The path is over 400 characters long, so a result cut to a fixed length would show.
  ui_.queuePath(longPath + u"/a.png");
  const auto opened = Dialog::GetOpenFileName(u"PNG\n*.png");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, longPath + u"/a.png");
}

TEST_F(DialogTest, AFolderRequestStartsInItsFolder) {
  ui_.queuePath(String(u"/tmp/選んだ"));
  const auto folder = Dialog::GetFolder(u"/tmp/x/../y");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, String(u"/tmp/選んだ"));
  ASSERT_EQ(ui_.folderRequests().size(), 1u);
  // The ".." is resolved before the request is made, so the dialog gets a full path.
  EXPECT_EQ(ui_.folderRequests()[0].directory, FileSystem::FullPath(u"/tmp/x/../y"));
}

TEST_F(DialogTest, ColoursHaveFullAlphaAndACancelEmptiesTheResult) {
  ui_.queueColor(0x00332211u);
  const auto chosen = Dialog::GetColor();
  ASSERT_TRUE(chosen.has_value());
  // The queued value holds red in its lowest byte: 0x00332211 is red 0x11, green 0x22, blue 0x33.
  // It has no alpha, so the result is given 255.
  EXPECT_EQ(*chosen, Color(0x11, 0x22, 0x33, 255));
  ui_.queueColor(std::nullopt);
  EXPECT_FALSE(Dialog::GetColor().has_value());

  const auto requests = ui_.colorRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The first dialog starts from white, in the initial colour and in every custom one.
  EXPECT_EQ(requests[0].initial, 0x00FFFFFFu);
  for (const uint32 c : requests[0].customColors) EXPECT_EQ(c, 0x00FFFFFFu);
  // The custom colours persist from one dialog to the next.
  EXPECT_EQ(requests[1].customColors[0], 0x00332211u);
}

TEST_F(DialogTest, FontResultsTakePointsAndStyleFromTheChoice) {
  // The choice's size is in tenths of a point and is cut, not rounded: 129 gives 12 and 105 gives
  // 10. Bold begins at weight 700, so 699 is still regular, and italic combines with either.
  const struct {
    FontChoice choice;
    int32 size;
    FontStyle style;
  } cases[] = {
      {{u"UmePlus P Gothic", 120, 700, true}, 12, FontStyle::BoldItalic},
      {{u"UmePlus P Gothic", 129, 699, false}, 12, FontStyle::Regular},
      {{u"Noto Sans CJK JP", 105, 400, true}, 10, FontStyle::Italic},
      {{u"Noto Sans CJK JP", 240, 900, false}, 24, FontStyle::Bold},
  };
  for (const auto& c : cases) {
    ui_.queueFont(c.choice);
    const auto font = Dialog::GetFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->name, c.choice.face);
    EXPECT_EQ(font->size, c.size);
    EXPECT_EQ(font->style, c.style);
  }
  // The queue is used up, so this request counts as cancelled.
  EXPECT_FALSE(Dialog::GetFont().has_value());
  EXPECT_EQ(ui_.fontRequests().at(0).face, String(u"メイリオ"));
  EXPECT_EQ(ui_.fontRequests().at(0).pointSize, 12);
}

} // namespace
} // namespace tlv
