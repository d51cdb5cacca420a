/*
 * Checks the two ways data enters from other programs: files dropped on the window and the
 * clipboard. Drops collect in CDragdrop until they are taken, cleared or refused. The clipboard
 * tests write through the component or straight into the fake's memory, which stands for another
 * program, and read back through the component.
 */
#include <gtest/gtest.h>

#include "ScopedEnv.hpp"
#include "app/CClipboard.hpp"
#include "app/CDragdrop.hpp"
#include "platform/ui/fake/FakeBackend.hpp"

namespace tlv {
namespace {

TEST(Dragdrop, TwoDropsAreTakenTogetherFirstDropFirstWithTheLastPoint) {
  CDragdrop d;
  EXPECT_TRUE(d.isAccepting());
  EXPECT_FALSE(d.hasNewFilePaths());
  d.onDropFiles({u"/tmp/a.png", u"/tmp/b.png"}, {10, 20});
  // A second drop before the first is taken adds to the list; its ".." is resolved, giving
  // /tmp/c.txt.
  d.onDropFiles({u"/tmp/x/../c.txt"}, {30, 40});
  EXPECT_TRUE(d.hasNewFilePaths());
  // Only one point is kept, so the later drop's replaces the first.
  EXPECT_EQ(d.getDropPosition(), (Point{30, 40}));
  EXPECT_EQ(d.takeFilePaths(), (Array<FilePath>{u"/tmp/a.png", u"/tmp/b.png", u"/tmp/c.txt"}));
  EXPECT_FALSE(d.hasNewFilePaths());
  // Taking empties the list, so a second take returns nothing.
  EXPECT_TRUE(d.takeFilePaths().empty());
}

TEST(Dragdrop, RefusingDiscardsPendingFilesAndFurtherDrops) {
  CDragdrop d;
  d.onDropFiles({u"/tmp/a.png"}, {1, 2});
  // Refusing also throws away what was already waiting, not just later drops.
  d.setAccepting(false);
  EXPECT_FALSE(d.isAccepting());
  EXPECT_FALSE(d.hasNewFilePaths());
  d.onDropFiles({u"/tmp/b.png"}, {3, 4});
  EXPECT_FALSE(d.hasNewFilePaths());
  // Accepting again does not bring back the drops discarded before; the next one is new and needs
  // clear().
  d.setAccepting(true);
  d.onDropFiles({u"/tmp/c.png"}, {5, 6});
  d.clear();
  EXPECT_FALSE(d.hasNewFilePaths());
}

TEST(Dragdrop, LongPathsAreKeptWhole) {
  CDragdrop d;
  // Grown to 300 characters or more, so that a path cut to a fixed length would show.
  String path = u"/tmp";
  while (path.size() < 300) path += u"/長いフォルダー名";
  d.onDropFiles({path}, {0, 0});
  EXPECT_EQ(d.takeFilePaths().at(0), path);
}

// The clipboard component over the fake ui back end's clipboard.
class ClipboardTest : public ::testing::Test {
protected:
  // Runs after the members below are built, so init() finds the fake back end already chosen and
  // fresh.
  ClipboardTest() { clipboard_->init(); }
  test::ScopedEnv uiBackend_{"TLV_UI_BACKEND", "fake"};
  platform::ui::FakeClipboard* memory_ = &platform::ui::FakeBackend::Fresh().clipboard();
  std::unique_ptr<CClipboard> clipboard_ = std::make_unique<CClipboard>();
};

TEST_F(ClipboardTest, JapaneseTextRoundTripsAndOtherCharactersAreSubstituted) {
  EXPECT_EQ(clipboard_->getContentKind(), ClipboardContent::Empty);
  clipboard_->setText(u"ヌモリの日本語テキスト");
  EXPECT_EQ(clipboard_->getContentKind(), ClipboardContent::Text);
  EXPECT_EQ(clipboard_->getText(), String(u"ヌモリの日本語テキスト"));
  // One character outside the basic plane, written as two UTF-16 units; it must become a single
  // "?", not two.
  clipboard_->setText(u"a\xD83D\xDE00");
  EXPECT_EQ(clipboard_->getText(), String(u"a?"));
}

TEST_F(ClipboardTest, HasChangedAnswersOncePerChange) {
  // The state found at init is no change.
  EXPECT_FALSE(clipboard_->hasChanged());
  clipboard_->setText(u"x");
  EXPECT_TRUE(clipboard_->hasChanged());
  EXPECT_FALSE(clipboard_->hasChanged());
  // Written behind the component's back. Together with the clear() below that makes two changes
  // between questions, which still give one true.
  memory_->setFilePaths({u"/tmp/a"}); // another program copies
  clipboard_->clear();
  EXPECT_TRUE(clipboard_->hasChanged());
  EXPECT_FALSE(clipboard_->hasChanged());
  EXPECT_EQ(clipboard_->getContentKind(), ClipboardContent::Empty);
}

TEST_F(ClipboardTest, ImagesComeBackOpaqueAndFileListsAsFullPaths) {
  Image image(3, 2, Color(10, 20, 30, 40));
  // Row 1, column 2, the last pixel of the 3 by 2 image. With alpha 0 it shows that the colour
  // survives when alpha is forced to 255.
  image[1][2] = Color(1, 2, 3, 0);
  clipboard_->setImage(image);
  EXPECT_EQ(clipboard_->getContentKind(), ClipboardContent::Image);
  const Image back = clipboard_->getImage();
  ASSERT_EQ(back.size(), (Size{3, 2}));
  EXPECT_EQ(back[0][0], Color(10, 20, 30, 255));
  EXPECT_EQ(back[1][2], Color(1, 2, 3, 255));
  // Reading a kind that is not there gives an empty value.
  EXPECT_TRUE(clipboard_->getText().empty());

  memory_->setFilePaths({u"/tmp/x/../a.png", u"/tmp/b"});
  EXPECT_EQ(clipboard_->getContentKind(), ClipboardContent::FilePaths);
  EXPECT_EQ(clipboard_->getFilePaths(), (Array<FilePath>{u"/tmp/a.png", u"/tmp/b"}));
  EXPECT_TRUE(clipboard_->getImage().isEmpty());
}

TEST(Clipboard, ABackEndWithoutAClipboardAnswersEmptyAndNeverChanges) {
  test::ScopedEnv uiBackend("TLV_UI_BACKEND", "null");
  CClipboard clipboard;
  ASSERT_TRUE(clipboard.init());
  // Repeated so that a setText() of an earlier frame cannot show up as a change in a later one.
  for (int frame = 0; frame < 3; ++frame) {
    clipboard.setText(u"x");
    EXPECT_EQ(clipboard.getContentKind(), ClipboardContent::Empty);
    EXPECT_TRUE(clipboard.getText().empty());
    EXPECT_FALSE(clipboard.hasChanged());
  }
}

} // namespace
} // namespace tlv
