// The media player component and its session over the scripted back end: the edge cases of
// open, play, pause, stop, volume and the end, and the records its thread posts to the window
// thread (an earlier player's, an unqueued one, a failed status).
#include <gtest/gtest.h>

#include <algorithm>

#include "io/TempFolder.hpp"
#include "media/MediaFixtures.hpp"
#include "media/PlayerFixtures.hpp"

namespace tlv {
namespace {

namespace pm = platform::media;
using test::WindowThreadStandIn;

// A component whose players run on fake back ends; `fake()` is the latest one made.
struct FakeSession {
  // The script is stored after all members exist and before a case calls open, so it shapes
  // players made from then on. An empty one leaves a player that never reports ready by itself.
  explicit FakeSession(std::function<void(pm::FakePlayer&)> script = {}) { media.setScript(std::move(script)); }

  // With no back-end player made yet this gives an empty list, so counting a call yields 0 instead
  // of dereferencing null.
  std::vector<std::string> calls() const { return fake() ? fake()->calls() : std::vector<std::string>{}; }
  // Closed covers two situations here: the component holds no player, or the player it holds says
  // so itself.
  PlayerState state() const { return player.player() ? player.player()->state() : PlayerState::Closed; }
  pm::FakePlayer* fake() const { return media.latest(); }
  int made() const { return media.made(); }

  // Declaration order matters. The back end is installed before the player component, and the
  // window comes last because it refers to that component. Destruction runs backwards: the
  // window's thread is joined first, so no handleEvent can reach a destroyed player, and the
  // player goes while its back end is still installed.
  pm::FakeMedia media;
  platform::ScopedBackend<pm::Backend> installed{media};
  CMediaPlayer player;
  WindowThreadStandIn window{player};
};

// Ready on open: a 320 x 240 video, with sound unless said otherwise.
std::function<void(pm::FakePlayer&)> readyOnOpen(bool audio = true) {
  // Two steps: the script runs on a fake player and installs the onOpen hook, and the hook then
  // reports ready. Both lambdas copy the flag, since they run after this function has returned.
  return [audio](pm::FakePlayer& f) { f.onOpen = [audio](pm::FakePlayer& p) { p.ready(320, 240, audio); }; };
}

// Compares whole strings, so an entry counts only when it equals the name exactly.
long count(const std::vector<std::string>& calls, const char* call) {
  return std::count(calls.begin(), calls.end(), call);
}

// Runs each row in a fresh session with its own log, so neither states, call counts nor logged
// lines carry over from one case to the next.
TEST(MediaPlayerOnFake, EdgeCasesOfOpenPlayPauseStopVolumeAndTheEnd) {
  test::TempFolder folder;
  struct Case {
    const char* what;
    const char* file;
    std::function<void(pm::FakePlayer&)> script;
    // A plain function pointer, so the rows' lambdas can't capture; what they need arrives through
    // the parameters.
    void (*run)(FakeSession& s, const FilePath& path, test::FailLines& log);
  };
  const Case cases[] = {
      {"an extension in capitals is accepted", "clip.MP4", readyOnOpen(),
       [](FakeSession& s, const FilePath& path, test::FailLines& log) {
         EXPECT_TRUE(s.player.open(path));
         EXPECT_TRUE(s.player.isOpened());
         EXPECT_TRUE(s.player.hasAudio());
         EXPECT_EQ(s.player.videoSize(), (Size{320, 240}));
         EXPECT_DOUBLE_EQ(s.player.lengthSec(), 2.0);
         // Opened and ready still reads as OpenPending: the state leaves it with play, and until
         // then the player isn't active.
         EXPECT_EQ(s.state(), PlayerState::OpenPending);
         EXPECT_FALSE(s.player.isActive());
         EXPECT_TRUE(log.lines().empty());
       }},
      {"mkv is refused with its text before the layer is touched", "clip.mkv", readyOnOpen(),
       [](FakeSession& s, const FilePath& path, test::FailLines& log) {
         EXPECT_FALSE(s.player.open(path));
         EXPECT_EQ(s.made(), 0);
         // Compared before the play below, so that a line logged by that call could not disturb
         // the exact match.
         EXPECT_EQ(log.lines(),
                   std::vector<String>{u"failed: CMediaPlayer::open() 対応していない拡張子のファイルです。"});
         EXPECT_FALSE(s.player.play());
       }},
      {"play before ready fails with the setRegion text",
       "clip.avi",
       {},
       [](FakeSession& s, const FilePath& path, test::FailLines& log) {
         EXPECT_TRUE(s.player.open(path)) << "open does not wait for more than its polls";
         EXPECT_FALSE(s.player.isOpened());
         EXPECT_FALSE(s.player.play());
         // The inner failure is logged first, then play's own. The region is set before the start,
         // which is why no start reaches the back end.
         EXPECT_EQ(log.lines(), (std::vector<String>{u"CPlayer::setRegion() : !m_pVideoDisplay",
                                                     u"CPlayer::play(): failed: setRegion()"}));
         EXPECT_EQ(count(s.calls(), "start"), 0);
         // Readiness arriving later lets play succeed.
         s.fake()->ready(64, 48, false);
         // Readiness takes effect when the window thread handles its record, so play has to wait
         // for the queue to empty.
         s.window.drain();
         EXPECT_TRUE(s.player.play());
         // Without a rectangle, play uses the video's own size at the origin.
         EXPECT_EQ(s.player.player()->region(), (Rect{0, 0, 64, 48}));
       }},
      {"a second play while started keeps the region", "clip.wmv", readyOnOpen(),
       [](FakeSession& s, const FilePath& path, test::FailLines&) {
         ASSERT_TRUE(s.player.open(path));
         EXPECT_TRUE(s.player.play(Rect{10, 20, 100, 50}));
         // Succeeds without acting: the new rectangle is dropped and the back end still sees a
         // single start.
         EXPECT_TRUE(s.player.play(Rect{0, 0, 5, 5}));
         EXPECT_EQ(s.player.player()->region(), (Rect{10, 20, 100, 50}));
         EXPECT_EQ(count(s.calls(), "start"), 1);
         EXPECT_TRUE(s.player.isActive());
       }},
      {"pause while paused does nothing", "clip.mov", readyOnOpen(),
       [](FakeSession& s, const FilePath& path, test::FailLines&) {
         ASSERT_TRUE(s.player.open(path));
         s.player.pause();
         EXPECT_EQ(count(s.calls(), "pause"), 0) << "not started yet";
         ASSERT_TRUE(s.player.play());
         s.player.pause();
         s.player.pause();
         EXPECT_EQ(count(s.calls(), "pause"), 1);
         EXPECT_EQ(s.state(), PlayerState::Paused);
         EXPECT_TRUE(s.player.isActive());
       }},
      {"stop from paused gives stopped, and play starts again", "clip.mp4", readyOnOpen(),
       [](FakeSession& s, const FilePath& path, test::FailLines&) {
         ASSERT_TRUE(s.player.open(path));
         ASSERT_TRUE(s.player.play());
         s.player.pause();
         s.player.stop();
         EXPECT_EQ(s.state(), PlayerState::Stopped);
         EXPECT_FALSE(s.player.isActive());
         // Already stopped, so this call isn't passed on and the count stays at 1.
         s.player.stop();
         EXPECT_EQ(count(s.calls(), "stop"), 1) << "stop only from started or paused";
         EXPECT_TRUE(s.player.play());
         EXPECT_EQ(count(s.calls(), "start"), 2);
       }},
      {"volume 0 mutes, 0.5 unmutes, 2.0 stores 1.0", "clip.mp4", readyOnOpen(),
       [](FakeSession& s, const FilePath& path, test::FailLines&) {
         ASSERT_TRUE(s.player.open(path));
         s.player.setVolume(0.0);
         EXPECT_TRUE(s.fake()->muted());
         EXPECT_DOUBLE_EQ(s.player.getVolume(), 0.0);
         s.player.setVolume(0.5);
         EXPECT_FALSE(s.fake()->muted());
         EXPECT_FLOAT_EQ(s.fake()->volume(), 0.5f);
         // Out of range on purpose: 2.0 is limited to 1.0 before it is stored and handed to the
         // back end.
         s.player.setVolume(2.0);
         EXPECT_DOUBLE_EQ(s.player.getVolume(), 1.0);
         EXPECT_FLOAT_EQ(s.fake()->volume(), 1.0f);
         EXPECT_FALSE(s.fake()->muted());
       }},
      {"a video without sound keeps its volume", "clip.mp4", readyOnOpen(false),
       [](FakeSession& s, const FilePath& path, test::FailLines&) {
         ASSERT_TRUE(s.player.open(path));
         EXPECT_FALSE(s.player.hasAudio());
         s.player.setVolume(0.0);
         // 1.0 is the volume from before the call; without sound the 0.0 is neither stored nor
         // turned into a mute.
         EXPECT_DOUBLE_EQ(s.player.getVolume(), 1.0);
         EXPECT_FALSE(s.fake()->muted());
       }},
      {"the end gives stopped and the frame loop presents again", "clip.mp4", readyOnOpen(),
       [](FakeSession& s, const FilePath& path, test::FailLines&) {
         ASSERT_TRUE(s.player.open(path));
         ASSERT_TRUE(s.player.play());
         // The clock runs at 1,000,000 units a second, so 1500000 reads as 1.5 s.
         s.fake()->setClock(1500000);
         EXPECT_DOUBLE_EQ(s.player.positionSec(), 1.5);
         EXPECT_TRUE(s.player.isActive());
         s.fake()->end();
         // The state changes in handleEvent on the window thread; checking without the drain would
         // race with it.
         s.window.drain();
         EXPECT_EQ(s.state(), PlayerState::Stopped);
         EXPECT_FALSE(s.player.isActive());
       }},
      {"a file without audio or video fails to open", "clip.mp4",
       [](pm::FakePlayer& f) { f.openStatus = pm::PlayerUnsupported; },
       [](FakeSession& s, const FilePath& path, test::FailLines&) {
         // The extension passes here, so the refusal comes from the back end's open status.
         EXPECT_FALSE(s.player.open(path));
         EXPECT_FALSE(s.player.isOpened());
         EXPECT_EQ(s.state(), PlayerState::Closed);
         EXPECT_FALSE(s.player.play());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The content is irrelevant: open succeeds on this text whenever the script reports ready.
    const FilePath path = folder.write(c.file, "not a video");
    // Declared before the session, so it outlives it and is still there while the session is torn
    // down.
    test::FailLines log;
    FakeSession session(c.script);
    c.run(session, path, log);
  }
}

TEST(MediaPlayerOnFake, OnlyTheCurrentPlayersQueuedRecordsCountAndEveryRecordIsFreed) {
  test::TempFolder folder;
  const FilePath path = folder.write("a.mp4", "x");
  FakeSession s(readyOnOpen());
  ASSERT_TRUE(s.player.open(path));
  // Opening the same path again makes a new player with another serial, which is how a late record
  // is told from a current one.
  const uint64 earlier = s.player.player()->serial();
  ASSERT_TRUE(s.player.open(path));
  ASSERT_NE(s.player.player()->serial(), earlier);
  ASSERT_TRUE(s.player.play());

  // A record of the earlier player, as if it had waited in the queue: freed, ignored.
  auto stale =
      std::make_unique<PlayerEventRecord>(PlayerEventRecord{pm::PlayerEventKind::EndOfPresentation, 0, earlier});
  // Called directly on the test's thread, so handled() doesn't count it. Kind and status would
  // stop a started player; only the serial differs.
  s.player.handleEvent(reinterpret_cast<std::uintptr_t>(stale.release()));
  EXPECT_EQ(s.state(), PlayerState::Started);

  // The window thread refuses a record: the poster frees it, nothing changes.
  s.window.setQueueing(false);
  // This end is lost for good, not delayed: turning queueing back on doesn't bring it back, so the
  // player stays started until the later end.
  s.fake()->end();
  EXPECT_EQ(s.state(), PlayerState::Started);
  s.window.setQueueing(true);

  // A failed status changes nothing, even for the end.
  s.window.drain();
  // Read after a drain, so that the ready records of the two opens are already in the count and
  // the next step accounts for exactly one more.
  const int before = s.window.handled();
  s.fake()->fail(pm::PlayerFailed);
  s.window.drain();
  // The count proves that the failure was delivered and handled, so the unchanged state below
  // isn't just a record still waiting.
  EXPECT_EQ(s.window.handled(), before + 1);
  EXPECT_EQ(s.state(), PlayerState::Started);
  EXPECT_TRUE(s.player.isActive());

  s.fake()->end();
  s.window.drain();
  EXPECT_EQ(s.state(), PlayerState::Stopped);
  // Nothing is posted while the player closes (the fake reports Closed from close()).
  const int beforeClose = s.window.handled();
  // Opening again closes the stopped player first. A record posted for that closing would raise
  // the count by 2 instead of 1.
  ASSERT_TRUE(s.player.open(path));
  s.window.drain();
  EXPECT_EQ(s.window.handled(), beforeClose + 1) << "only the new player's ready record";
}

} // namespace
} // namespace tlv
