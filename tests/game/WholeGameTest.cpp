// The game's real Main on the harness: its first frames and registry, the title frame by frame,
// the result screen behind a probe scene, a whole game under a pointer script with a fixed seed,
// and a close request during a fade.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/WindowProcedure.hpp"
#include "asset/FontAsset.hpp"
#include "asset/SoundAsset.hpp"
#include "asset/TextureAsset.hpp"
#include "game/Assets.hpp"
#include "game/GamePlay.hpp"
#include "game/ResultScene.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/fake/FakeWindowBackend.hpp"
#include "tlv.hpp"

namespace {

using tlv::test::GameHarness;
using tlv::test::GamePlay;
using tlv::test::RecordingAsset;
using Frame = tlv::test::RecordingRenderer2D::Frame;
using Pointer = GamePlay::Pointer;
using tlv::test::ClickFrames;
using tlv::test::Cover;
using tlv::test::Drew;
using tlv::test::DrewGirl;
using tlv::test::TextureId;

// Matches on the whole text: a frame whose text merely contains the wanted one does not count.
bool drewText(const Frame& f, const tlv::String& text) {
  for (const auto& t : f.texts)
    if (t.text == text) return true;
  return false;
}

// The scene a frame is taken to show, told by its pictures and texts alone. Other covers a frame
// with none of the three signs, which the whole-game test skips when it lists the scenes.
enum class Shown { Logo, Girl, ResultTexts, Other };

// The first match wins, so a frame with the logo is Logo whatever else it drew. The cover plays no
// part: a frame under an opaque fade is still told by the scene drawn beneath it.
Shown shown(const Frame& f) {
  if (Drew(f, u"title")) return Shown::Logo;
  if (DrewGirl(f)) return Shown::Girl;
  if (drewText(f, u"酔いから覚めた…")) return Shown::ResultTexts;
  return Shown::Other;
}

// Everything a frame drew, as text, to compare two plays.
std::string describe(const Frame& f) {
  // Each kind of drawing is written as its own block, so the order within a kind counts in a
  // comparison, but not the order between kinds.
  std::ostringstream o;
  // The int() around the color channels makes them print as numbers; a byte-sized channel would go
  // into the stream as a character.
  for (const auto& t : f.textured)
    o << "t" << t.texture << ' ' << t.rect.left << ',' << t.rect.top << ',' << t.rect.right << ',' << t.rect.bottom
      << ' ' << t.uv.left << ',' << t.uv.top << ',' << t.uv.right << ',' << t.uv.bottom << ' ' << int(t.color.r) << ','
      << int(t.color.g) << ',' << int(t.color.b) << ',' << int(t.color.a) << ';';
  for (const auto& r : f.rects)
    o << "r" << r.rect.left << ',' << r.rect.top << ',' << r.rect.right << ',' << r.rect.bottom << ' ' << int(r.color.a)
      << ';';
  for (const auto& c : f.circles) o << "c" << c.center.x << ',' << c.center.y << ',' << c.r << ';';
  for (const auto& t : f.texts)
    o << "s" << t.font << ' ' << tlv::ToUTF8(t.text) << ' ' << t.pos.x << ',' << t.pos.y << ';';
  return o.str();
}

// Clicks (button down from the frame on for ClickFrames frames) at fixed frames; done once
// `last` frames are drawn.
GamePlay::Script clicksAt(std::vector<int> frames, int last, Pointer at = {400, 300, false}) {
  // The closure owns the frame list, so the script can outlive the call that made it. It keeps no
  // state between calls: the pointer follows from m.frame alone.
  return [frames = std::move(frames), last, at](const GamePlay::Moment& m) -> std::optional<Pointer> {
    // Returning no pointer ends the play. The test goes by frames drawn, not by m.frame, which
    // runs ahead of them because a pointer is chosen for a frame still to come.
    if (static_cast<int>(m.drawn.size()) >= last) return std::nullopt;
    Pointer p = at;
    // The button is down if the frame falls in one of the windows [f, f + ClickFrames). With
    // three-frame clicks, a click at 70 is held for frames 70, 71 and 72 and is up again at 73.
    for (const int f : frames) p.down = p.down || (m.frame >= f && m.frame < f + ClickFrames);
    return p;
  };
}

TEST(Main, TitlesAndSizesTheWindowAndRegistersEveryAssetBeforeTheFirstFrame) {
  GamePlay play;
  struct Seen {
    tlv::String title;
    tlv::Rect client;
    std::vector<tlv::uint32> loaded; // texture and sound ids
    bool fontsEmpty = false;
  };
  // Stays empty if the script is never called before a frame is drawn, which the ASSERT after the
  // play then reports.
  std::optional<Seen> beforeFirst;
  // Lists the ids in registration order and passes over the fonts. Two lists are equal only if the
  // same assets still hold the same ids in the same places.
  auto ids = [] {
    std::vector<tlv::uint32> v;
    for (const auto& e : RecordingAsset::entries)
      if (auto* t = dynamic_cast<tlv::TextureAssetData*>(e.asset))
        v.push_back(t->texture.id());
      else if (auto* a = dynamic_cast<tlv::SoundAssetData*>(e.asset))
        v.push_back(a->sound.id());
    return v;
  };
  // Asks the asset data directly rather than through tlv::FontAsset, because this test expects a
  // lookup by name to make the font.
  auto fontsEmpty = [] {
    bool empty = true;
    for (const auto& e : RecordingAsset::entries)
      if (auto* f = dynamic_cast<tlv::FontAssetData*>(e.asset)) empty = empty && f->font.isEmpty();
    return empty;
  };
  ASSERT_TRUE(play.play([&](const GamePlay::Moment& m) -> std::optional<Pointer> {
    // Overwritten at each call while nothing has been drawn, so the state that remains is the last
    // one before the first frame.
    if (m.drawn.empty())
      beforeFirst =
          Seen{play.harness().window().title(), play.harness().window().snapshot().client, ids(), fontsEmpty()};
    if (m.drawn.size() >= 5) return std::nullopt;
    return Pointer{};
  }));
  ASSERT_TRUE(beforeFirst);
  EXPECT_EQ(beforeFirst->title, u"ヌモリ");
  EXPECT_EQ(beforeFirst->client.w, 800);
  EXPECT_EQ(beforeFirst->client.h, 600);
  ASSERT_FALSE(play.frames().empty());
  EXPECT_EQ(Cover(play.frames()[0]), tlv::Color(0, 0, 0, 255)) << "the first frame's cover fills 800 x 600";

  struct Registered {
    const char16_t* type;
    const char16_t* name;
    const char16_t* file; // the typeface's size for a font
  };
  // The rows are in the order of registration, because the loop below compares them with the
  // entries index by index. A new asset needs its row at the matching place, and the count of
  // loaded ids further down changes with it unless it is a font.
  const Registered wanted[] = {
      {u"Texture", u"card1", u"Data/Card1.png"},
      {u"Texture", u"card2", u"Data/Card2.png"},
      {u"Texture", u"card3", u"Data/Card3.png"},
      {u"Texture", u"card4", u"Data/Card4.png"},
      {u"Texture", u"カード裏", u"Data/CardBack.png"},
      {u"Texture", u"enemy1", u"Data/enemy1.png"},
      {u"Texture", u"enemy2", u"Data/enemy2.png"},
      {u"Texture", u"enemy3", u"Data/enemy3.png"},
      {u"Texture", u"enemy4", u"Data/enemy4.png"},
      {u"Texture", u"background1", u"Data/Background.png"},
      {u"Texture", u"foreground1", u"Data/Foreground1.png"},
      {u"Texture", u"foreground2", u"Data/Foreground2.png"},
      {u"Texture", u"cardpanel", u"Data/CardPanel.png"},
      {u"Texture", u"cherrytree", u"Data/CherryTree.png"},
      {u"Texture", u"alcholframe", u"Data/AlcholGaugeFrame.png"},
      {u"Texture", u"alcholgauge", u"Data/AlcholGauge.png"},
      {u"Texture", u"girl0", u"Data/Girl0.png"},
      {u"Texture", u"girl1", u"Data/Girl1.png"},
      {u"Texture", u"girl2", u"Data/Girl2.png"},
      {u"Texture", u"girl3", u"Data/Girl3.png"},
      {u"Texture", u"hp", u"Data/Heart.png"},
      {u"Texture", u"title", u"Data/Logo.png"},
      {u"Texture", u"shop", u"Data/Shop2.png"},
      {u"Texture", u"return", u"Data/Return2.png"},
      {u"Sound", u"bgm", u"Data/luckyBGM.mp3"},
      {u"Sound", u"title", u"Data/title.mp3"},
      {u"Sound", u"enemy1", u"Data/enemy1.mp3"},
      {u"Sound", u"enemy2", u"Data/enemy2.mp3"},
      {u"Sound", u"enemy3", u"Data/enemy3.mp3"},
      {u"Sound", u"enemy4", u"Data/enemy4.mp3"},
      {u"Sound", u"coin", u"Data/coin.mp3"},
      {u"Font", u"24", u"24"},
      {u"Font", u"18", u"18"},
      {u"Font", u"12", u"12"},
  };
  const auto& entries = RecordingAsset::entries;
  // Has to be an ASSERT: the loop runs over the entries and uses the same index into the wanted
  // rows, so a longer registry would read past the table.
  ASSERT_EQ(entries.size(), std::size(wanted));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(tlv::ToUTF8(wanted[i].name));
    EXPECT_EQ(entries[i].type, wanted[i].type);
    EXPECT_EQ(entries[i].name, wanted[i].name);
    // The real type of the asset data decides which fields are checked, while the type name was
    // compared as text above. For a font the third column is its size, so it is compared after
    // ToString.
    if (auto* t = dynamic_cast<tlv::TextureAssetData*>(entries[i].asset)) {
      EXPECT_EQ(t->path, wanted[i].file);
      EXPECT_EQ(t->parameter, tlv::AssetParameter::None);
      EXPECT_TRUE(t->tags.empty());
      EXPECT_EQ(t->desc, tlv::TextureDesc::Mipped);
    } else if (auto* a = dynamic_cast<tlv::SoundAssetData*>(entries[i].asset)) {
      EXPECT_EQ(a->path, wanted[i].file);
      EXPECT_EQ(a->parameter, tlv::AssetParameter::None);
      EXPECT_TRUE(a->tags.empty());
      EXPECT_FALSE(a->loop.loop);
      EXPECT_EQ(a->loop.loopBeginSample, 0u);
      EXPECT_EQ(a->loop.loopEndSample, 0u);
    } else if (auto* f = dynamic_cast<tlv::FontAssetData*>(entries[i].asset)) {
      EXPECT_EQ(tlv::ToString(f->size), wanted[i].file);
      EXPECT_EQ(f->name, u"UmePlus P Gothic");
      EXPECT_EQ(f->style, tlv::FontStyle::Regular);
      EXPECT_EQ(f->parameter, tlv::AssetParameter::None);
    } else {
      ADD_FAILURE() << "not a texture, sound or font asset";
    }
  }

  // Loaded before the first frame, and the same textures and sounds five frames later.
  ASSERT_EQ(beforeFirst->loaded.size(), 31u);
  for (const tlv::uint32 loaded : beforeFirst->loaded) EXPECT_NE(loaded, 0u);
  // Equal ids five frames later show that no texture or sound was loaded anew in between.
  EXPECT_EQ(ids(), beforeFirst->loaded);
  EXPECT_TRUE(beforeFirst->fontsEmpty);
  EXPECT_TRUE(fontsEmpty()) << "no scene of the first frames looks a font up";
  // This lookup makes the font, so it has to come after the checks that the fonts are still empty.
  // The loop below then expects size 24 to be filled and sizes 18 and 12 to be untouched.
  EXPECT_FALSE(tlv::FontAsset(u"24").isEmpty());
  for (const auto& e : entries)
    if (auto* f = dynamic_cast<tlv::FontAssetData*>(e.asset)) {
      EXPECT_EQ(f->font.isEmpty(), f->size != 24) << f->size;
    }
}

class TitleFrames : public ::testing::Test {
protected:
  // What frame n (from 1) drew.
  const Frame& at(int n) { return play.frames().at(static_cast<std::size_t>(n - 1)); }
  GamePlay play;
};

TEST_F(TitleFrames, AClickAfterTheFadeInStartsTheRun240UpdatesLater) {
  // Clicks at 10 (hidden by the fade-in), 70 and 170, each held for three frames.
  ASSERT_TRUE(play.play(clicksAt({10, 70, 170}, 373)));
  ASSERT_EQ(play.frames().size(), 373u);
  // None means that no cover was drawn at all, while Clear is a cover with alpha 0. The difference
  // matters: the first frame of a fade-out looks just like an active one, and only its invisible
  // cover gives it away.
  enum Veil { None, Clear, Partial, Opaque };
  auto coverOf = [](const Frame& f) {
    const auto c = Cover(f);
    if (!c) return None;
    return c->a == 0 ? Clear : c->a == 255 ? Opaque : Partial;
  };
  struct Row {
    int frame;
    Shown scene;
    Veil cover;
  };
  // The rows sit on the edges of the phases. The title's fade-in covers frames 1 to 63. The click
  // at 70 leads to the change at 309, and frames 70 to 309 are 240 updates with both ends counted.
  // The fade-out runs from 309 to 340, and the run's fade-in from 341, fully black, to 372.
  const Row rows[] = {
      {1, Shown::Logo, Opaque},    {10, Shown::Logo, Partial}, {63, Shown::Logo, Partial},  {64, Shown::Logo, None},
      {70, Shown::Logo, None},     {170, Shown::Logo, None},   {308, Shown::Logo, None},    {309, Shown::Logo, Clear},
      {340, Shown::Logo, Partial}, {341, Shown::Girl, Opaque}, {372, Shown::Girl, Partial}, {373, Shown::Girl, None},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(shown(at(r.frame)), r.scene) << "frame " << r.frame;
    EXPECT_EQ(coverOf(at(r.frame)), r.cover) << "frame " << r.frame;
  }
  // The title stays active from 64 to 308: the click at 10 did not start the count, the one at 170 did not restart it.
  for (int n = 64; n <= 308; ++n) ASSERT_EQ(coverOf(at(n)), None) << "frame " << n;
  // Frame 309 is left out since its cover has alpha 0, and 341 since it already belongs to the
  // run.
  for (int n = 310; n <= 340; ++n) ASSERT_EQ(coverOf(at(n)), Partial) << "frame " << n;

  // The jingle at each seen click, not in the frames it is held, the music when the run is built.
  using Call = tlv::test::RecordingSound::Call;
  using Op = tlv::test::RecordingSound::Op;
  tlv::test::RecordingSound& sound = *play.harness().sound();
  const tlv::uint32 title = tlv::SoundAsset(u"title").id(), bgm = tlv::SoundAsset(u"bgm").id();
  // The loop is expected to end at the length of the wave, so the number is read from the sound
  // itself and the test holds for a track of another length. The ASSERT rules out an empty wave,
  // which would make the loop check meaningless.
  const double length = static_cast<double>(sound.getWave(bgm).size());
  ASSERT_GT(length, 0);
  std::vector<Call> calls;
  // Calls after the last frame under test are dropped, so the list does not depend on how far the
  // game gets past frame 373 while it stops.
  for (const Call& c : sound.calls())
    if (c.frame <= 373) calls.push_back(c);
  // The click at 10 is missing from the list because the fade-in hid it. The one at 170 does play
  // the jingle, though it leaves the count alone. The music starts at 341, under the run's still
  // opaque cover.
  EXPECT_EQ(calls, (std::vector<Call>{{Op::Play, title, {0}, 70},
                                      {Op::Play, title, {0}, 170},
                                      {Op::SetLoop, bgm, {1, 0, length}, 341},
                                      {Op::Play, bgm, {0}, 341}}));
}

TEST_F(TitleFrames, WithoutAClickTheTitleWaitsAndDrawsItsSceneryInOrder) {
  ASSERT_TRUE(play.play(clicksAt({}, 5000)));
  ASSERT_EQ(play.frames().size(), 5000u);
  const tlv::Color white(255, 255, 255, 255);
  struct Item {
    const char16_t* texture;
    float x, y;
  };
  const Item items[] = {{u"background1", 0, 0},   {u"cherrytree", 400, 90}, {u"cardpanel", 0, 450},
                        {u"foreground1", 0, 373}, {u"foreground2", 0, 414}, {u"title", 160, 210}};
  // Frame 64 is the first one without a cover, so the scenery is the only thing in it and can be
  // counted exactly.
  const Frame& first = at(64);
  // The items are in drawing order, back to front, and the size is checked first because the loop
  // indexes both lists.
  ASSERT_EQ(first.textured.size(), std::size(items));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    const auto& t = first.textured[i];
    const tlv::Texture texture = tlv::TextureAsset(items[i].texture);
    SCOPED_TRACE(tlv::ToUTF8(items[i].texture));
    EXPECT_EQ(t.texture, texture.id());
    EXPECT_EQ(t.rect.left, items[i].x);
    EXPECT_EQ(t.rect.top, items[i].y);
    // A width equal to the texture's own shows that the picture is not stretched sideways.
    EXPECT_EQ(t.rect.right - t.rect.left, texture.width());
    EXPECT_EQ(t.color, white);
  }
  EXPECT_TRUE(first.rects.empty() && first.texts.empty() && first.circles.empty());
  const std::string still = describe(first);
  // Comparing with frame 64 instead of the frame before also catches a slow drift, and the long
  // wait shows that the title does not move on by itself within 5000 frames.
  for (int n = 65; n <= 5000; ++n) ASSERT_EQ(describe(at(n)), still) << "frame " << n;
}

TEST(Main, WithoutItsDataFilesTheGameStillRunsFromTheTitleIntoTheRun) {
  GamePlay::Options options;
  // The names are collected before the play is built, because its harness takes the options at
  // construction. Only the file name is stored, without the folder.
  for (const auto& e : std::filesystem::directory_iterator(GameHarness::DataFolder()))
    options.harness.withoutFiles.insert(e.path().filename().string());
  GamePlay play(options);
  ASSERT_TRUE(play.play(clicksAt({70}, 373)));
  ASSERT_EQ(play.frames().size(), 373u);
  // Pictures are the empty texture, which draws nothing; the run's card counts still come from the font.
  for (const Frame& f : play.frames()) {
    // Frames with text are left out of this check. The title draws none, so its frames are the
    // ones held to the empty texture.
    if (!f.texts.empty()) continue;
    for (const auto& t : f.textured) ASSERT_EQ(t.texture, 0u);
  }
  std::vector<tlv::String> counts;
  // Index 372 is frame 373, the run's first active one. Its four texts are the card counts, which
  // start at 0.
  for (const auto& t : play.frames()[372].texts) counts.push_back(t.text);
  EXPECT_EQ(counts, (std::vector<tlv::String>{u"0", u"0", u"0", u"0"}));
  // The fades still follow the click: the change at 309, the run's first active frame at 373.
  EXPECT_EQ(Cover(play.frames()[307]), std::nullopt);
  // Indices are one below the frame numbers: 308 is frame 309 with the clear cover, 340 is frame
  // 341 in full black, and 372 is frame 373 with no cover. These are the same frames as with the
  // data files, so the timing does not hang on what was loaded.
  EXPECT_EQ(Cover(play.frames()[308]), tlv::Color(0, 0, 0, 0));
  EXPECT_EQ(Cover(play.frames()[340]), tlv::Color(0, 0, 0, 255));
  EXPECT_EQ(Cover(play.frames()[372]), std::nullopt);
  // The jingle and the music go to the empty sound, which sounds the Null Sound.
  using Op = tlv::test::RecordingSound::Op;
  // Only the operation and its frame are compared; the id is checked on its own, and the arguments
  // are left out because the loop's end depends on the wave.
  std::vector<std::pair<Op, int>> calls;
  for (const auto& c : play.harness().sound()->calls()) {
    EXPECT_EQ(c.id, 0u);
    calls.push_back({c.op, c.frame});
  }
  EXPECT_EQ(calls, (std::vector<std::pair<Op, int>>{{Op::Play, 70}, {Op::SetLoop, 341}, {Op::Play, 341}}));
}

// A start scene that writes the outcome of a run and hands over to "Result" at its first update.
struct Outcome {
  static inline CommonData data;
};
class ProbeStart : public SceneBase {
public:
  // Fills the data shared between the scenes, so that the result finds it as if a run had just
  // ended.
  void init() override { getData() = Outcome::data; }
  void update() override { changeScene(u"Result"); }
  void draw() const override {}
};
// The real result scene with a counter, and a pointer by which the test can reach the instance
// that the manager owns. The pointer is null while there is no such scene, which is how the tests
// see that it has not come in yet or is gone.
class WholeGameResult : public Result {
public:
  static inline WholeGameResult* current = nullptr;
  WholeGameResult() { current = this; }
  ~WholeGameResult() override { current = nullptr; }
  void update() override {
    // Counted before the real update, so the update that asks for the scene change is included.
    // Updates during a fade do not add to it, which makes it the number of active updates.
    ++updates;
    Result::update();
  }
  int updates = 0;
};
// Stands under the name \"Title\", so entering it proves that the result's change went there,
// without running the real title.
class ProbeTitle : public SceneBase {
public:
  static inline bool entered = false;
  void init() override { entered = true; }
  void update() override {}
  void draw() const override {}
};

class ResultScreen : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(harness.ready());
    // The result scene here runs without the game's Main, so the window size and the assets that
    // Main would set up are supplied by hand; the result's texts need font 24 to be registered.
    tlv::Window::Resize(800, 600, true);
    RegisterGameAssets();
  }
  // A new manager whose result has made n active updates; each other frame of its fade-in saw a click.
  void enter(const CommonData& data, int n) {
    Outcome::data = data;
    // The flag is static and survives the manager, so it has to be cleared before each case or an
    // earlier return to the title would count for this one.
    ProbeTitle::entered = false;
    manager = std::make_unique<SceneManager>();
    ASSERT_TRUE(manager->add<ProbeStart>(u"Start"));
    ASSERT_TRUE(manager->add<WholeGameResult>(u"Result"));
    ASSERT_TRUE(manager->add<ProbeTitle>(u"Title"));
    bool down = false;
    // Goes on until the result has made exactly n updates. The limit of 400 frames keeps a result
    // that never comes in, or never becomes active, from hanging the test; the ASSERTs below then
    // report it.
    for (int i = 0; i < 400 && !(WholeGameResult::current && WholeGameResult::current->updates == n); ++i) {
      // Flips the button while the fade-in lasts, so that it goes down afresh every second frame:
      // one long press would be a single click. Outside the fade-in the term is false, which
      // leaves the button up for the active updates.
      down = WholeGameResult::current && manager->transition() == pell::TransitionState::FadeIn && !down;
      harness.mouse(300, 300, down);
      frame();
    }
    ASSERT_NE(WholeGameResult::current, nullptr);
    ASSERT_EQ(WholeGameResult::current->updates, n);
    ASSERT_FALSE(ProbeTitle::entered) << "clicks in the fade-in counted";
  }
  void frame() {
    harness.frame([&] { manager->updateAndDraw(); });
  }
  // Declared before the manager, so it is destroyed after it: the scenes go while the engine they
  // use is still there.
  GameHarness harness;
  std::unique_ptr<SceneManager> manager;
};

// The button goes down for the result's active update `update` and stays down for `held`
// updates: only a click from update 180 on counts, not a press held into it.
TEST_F(ResultScreen, AClickReturnsToTheTitleFromActiveUpdate180OnAndAPressHeldIntoItDoesNot) {
  // The pairs sit on both sides of the limit. A press at 179 held for 4 updates is still down at
  // 180, 181 and 182, yet must not count, since it is the press that matters and not the state of
  // the button.
  const struct {
    int update, held;
    bool changes;
  } cases[] = {{179, 1, false}, {180, 1, true}, {180, 4, true}, {179, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.update) + " held " + std::to_string(c.held));
    // Stops one update short, so that the next frame is the update under test: for 180 the result
    // has made 179 updates when the button goes down.
    enter({0, 0}, c.update - 1);
    harness.mouse(300, 300, true);
    for (int i = 0; i < c.held; ++i) frame();
    harness.mouse(300, 300, false);
    ASSERT_NE(WholeGameResult::current, nullptr);
    // A change ends the active updates at once, so the counter stays at 180 even when the button
    // is held for 4 frames. Without a change each held frame adds one: 179 held for 4 ends at 182.
    EXPECT_EQ(WholeGameResult::current->updates, c.changes ? c.update : c.update + c.held - 1);
    EXPECT_EQ(manager->transition(), c.changes ? pell::TransitionState::FadeOut : pell::TransitionState::Active);
    // Long enough for the fade-out to finish and the title to be entered. In the cases without a
    // change it gives a late reaction the time to show.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(ProbeTitle::entered, c.changes);
    manager.reset();
  }
}

TEST_F(ResultScreen, ShowsTheDistanceAndTheMoneyInFont24) {
  struct Case {
    CommonData data;
    const char16_t* distance;
    const char16_t* money;
  };
  // The second row fixes the price: 7 in the data becomes 21000 yen, so 3000 for each.
  const Case cases[] = {
      {{0, 0}, u"走った距離:0m", u"ガチャで溶かしたお金:0円"},
      {{30284, 7}, u"走った距離:30284m", u"ガチャで溶かしたお金:21000円"},
  };
  const tlv::Color white(255, 255, 255, 255), red(255, 0, 0, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(tlv::ToUTF8(c.distance));
    // One active update is enough, and the last drawn frame then holds the result's texts with the
    // fade-in over.
    enter(c.data, 1);
    const tlv::uint32 font = tlv::FontAsset(u"24").id();
    ASSERT_NE(font, 0u);
    const auto& texts = harness.drawn().texts;
    ASSERT_EQ(texts.size(), 3u);
    const struct {
      const char16_t* text;
      tlv::Vec2 pos;
      tlv::Color color;
    } want[] = {{u"酔いから覚めた…", {100, 150}, white}, {c.distance, {100, 250}, white}, {c.money, {100, 350}, red}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(texts[i].text, want[i].text);
      EXPECT_EQ(texts[i].pos, want[i].pos);
      EXPECT_EQ(texts[i].color, want[i].color);
      EXPECT_EQ(texts[i].font, font);
    }
    manager.reset();
  }
}

} // namespace

namespace {

// The whole game's pointer: clicks the title (once in its fade-in), opens the shop, sweeps the
// five cards of the top row, returns, fires each kind bought, idles to the result, clicks it at
// its active updates 100 and 185, clicks the title again and stops after the second run's first
// active frame. It reads the screen as a player does: what the last drawn frame showed.
class PlayerScript {
public:
  std::optional<Pointer> operator()(const GamePlay::Moment& m) {
    const Frame& last = m.last();
    // A frame without a cover means that the scene is active and takes clicks. Before the first
    // frame there is nothing to judge, so the flag stays false.
    const bool bare = !m.drawn.empty() && !Cover(last);
    // The phase is looked at only when the queued steps have run out. A click is therefore always
    // finished, release included, before the screen is read for the next decision.
    if (queue_.empty()) {
      switch (phase_) {
      case Phase::Title:
        // The first step has x = -1, which keeps the pointer where it is. The second press comes
        // after 8 + 3 + 59 = 70 steps, past the title's fade-in, which ends before frame 64; the
        // first one falls inside it.
        queue_ = {at(-1, -1, false, 8), at(400, 300, true, ClickFrames), at(400, 300, false, 59),
                  at(400, 300, true, ClickFrames), at(400, 300, false)};
        phase_ = Phase::WaitRun;
        break;
      case Phase::WaitRun:
        // Waiting for a bare frame matters, as the girl is already drawn during the fade-in. On
        // the second run this returns no pointer and so ends the play.
        if (bare && DrewGirl(last)) {
          ++runs_;
          if (runs_ == 2) return std::nullopt;
          queue_ = {at(680, 540, true, ClickFrames), at(680, 540, false)};
          phase_ = Phase::WaitShop;
        }
        break;
      case Phase::WaitShop:
        if (Drew(last, u"カード裏")) {
          // The button stays down while the pointer moves from card to card, one frame on each: x
          // is 100, 250, 400, 550 and 700.
          for (int x = 100; x <= 700; x += 150) queue_.push_back(at(x, 130, true));
          queue_.push_back(at(700, 130, false, 2));
          queue_.push_back(at(620, 520, true, ClickFrames));
          queue_.push_back(at(620, 520, false));
          phase_ = Phase::WaitReturn;
        }
        break;
      case Phase::WaitReturn:
        if (DrewGirl(last)) {
          // A count is found by where it is drawn: slot 2 has its text at x = 110 + 280 = 390.
          // Kinds still at 0 are passed over, and the others get one click at the same x further
          // down. The count is noted now, before the shot, in the same order as the kinds.
          for (const auto& t : last.texts)
            for (int slot = 0; slot < 4; ++slot)
              if (t.pos == tlv::Vec2{110.0 + 140 * slot, 440} && t.text != u"0") {
                queue_.push_back(at(110 + 140 * slot, 560, true, ClickFrames));
                queue_.push_back(at(110 + 140 * slot, 560, false, 2));
                fired.push_back(slot + 1);
                countsBefore.push_back(std::stoi(tlv::ToUTF8(t.text)));
              }
          phase_ = Phase::AfterShots;
        }
        break;
      // Reached when the shots are through the queue. The last drawn frame is two behind the
      // pointer, so thanks to the two released frames after each click it lies past the three
      // pressed ones and shows the reduced count. Reading in the order of fired keeps both count
      // lists in step.
      case Phase::AfterShots:
        for (const int kind : fired)
          for (const auto& t : last.texts)
            if (t.pos == tlv::Vec2{110.0 + 140 * (kind - 1), 440})
              countsAfter.push_back(std::stoi(tlv::ToUTF8(t.text)));
        phase_ = Phase::WaitResult;
        break;
      case Phase::WaitResult:
        // The last frame was the result's active update 1, so this pointer is for its update 3.
        if (bare && drewText(last, u"酔いから覚めた…")) {
          // Counting from update 3, 97 idle frames cover updates 3 to 99, so the press falls on
          // 100. It is held through 102, then 185 - 100 - 3 = 82 frames cover 103 to 184, and the
          // second press falls on 185.
          queue_.push_back(at(400, 300, false, 100 - 3));
          queue_.push_back(at(400, 300, true, ClickFrames));
          queue_.push_back(at(400, 300, false, 185 - 100 - ClickFrames));
          queue_.push_back(at(400, 300, true, ClickFrames));
          queue_.push_back(at(400, 300, false));
          phase_ = Phase::WaitTitle;
        }
        break;
      case Phase::WaitTitle:
        if (bare && Drew(last, u"title")) {
          // Going back to WaitRun reuses that phase for the second run, where runs_ reaches 2.
          queue_ = {at(400, 300, true, ClickFrames), at(400, 300, false)};
          phase_ = Phase::WaitRun;
        }
        break;
      }
    }
    // With nothing queued the last pointer is repeated, so the script idles without moving; the
    // queues end with the button up.
    if (queue_.empty()) return pointer_;
    Step& s = queue_.front();
    // A negative x marks a step that only passes time.
    if (s.pointer.x >= 0) pointer_ = s.pointer;
    // A step lasts as many calls as its frames say and leaves the queue on its last one. The
    // pointer was copied out first, as s is gone after the pop.
    if (--s.frames == 0) queue_.pop_front();
    return pointer_;
  }

  std::vector<int> fired;        // kinds fired after the shop
  std::vector<int> countsBefore; // their cards before the shots, and after them
  std::vector<int> countsAfter;

private:
  enum class Phase { Title, WaitRun, WaitShop, WaitReturn, AfterShots, WaitResult, WaitTitle };
  struct Step {
    Pointer pointer;
    int frames;
  };
  static Step at(int x, int y, bool down, int frames = 1) { return {{x, y, down}, frames}; }

  Phase phase_ = Phase::Title;
  std::deque<Step> queue_;
  Pointer pointer_{400, 300, false};
  int runs_ = 0;
};

// Plays the whole game with the seed; the checks read the frames while its engine still runs.
PlayerScript playWholeGame(GamePlay& play, tlv::uint32 seed) {
  PlayerScript script;
  // Seeded before Main starts, so that every draw from the default generator in the play follows
  // from the seed.
  tlv::detail::seedDefaultRNG(seed);
  // The lambda refers to script instead of passing it on, so the counts it records are in the
  // object returned here.
  EXPECT_TRUE(play.play([&](const GamePlay::Moment& m) { return script(m); }));
  for (const auto& e : RecordingAsset::entries)
    if (auto* f = dynamic_cast<tlv::FontAssetData*>(e.asset)) {
      EXPECT_EQ(f->font.isEmpty(), f->size == 18) << "font " << f->size << " is made at its first use only";
    }
  return script;
}

// The speed for the next frame once this distance is reached. The bounds belong to the slower
// band: at 20000 it is still 7, just above it 9, and beyond 200000 it is 18.
double speedAfter(double distance) {
  for (const auto& [upTo, speed] : {std::pair{20000.0, 7.0}, {50000.0, 9.0}, {100000.0, 12.0}, {200000.0, 15.0}})
    if (distance <= upTo) return speed;
  return 18;
}

TEST(WholeGame, PlaysFromTheTitleThroughARunAndTheResultBackToASecondRun) {
  // An optional, so that the first game can be torn down and a second one built in the same place
  // later in the test.
  std::optional<GamePlay> play(std::in_place);
  const PlayerScript played = playWholeGame(*play, 20240601u);
  const std::vector<int>& fired = played.fired;
  const auto& frames = play->frames();
  // The checks inside playWholeGame do not stop the test, so this does, before the frames are
  // picked apart.
  ASSERT_FALSE(HasFailure());
  // The scenes in order, and the frames (from 1) where a run's scene came in.
  std::vector<Shown> order;
  std::vector<int> gameStarts;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Shown s = shown(frames[i]);
    // Frames of no known scene are skipped without ending the current one. A visit to the shop
    // therefore does not split a run in two, and gameStarts gets one entry per run.
    if (s == Shown::Other || (!order.empty() && order.back() == s)) continue;
    order.push_back(s);
    if (s == Shown::Girl) gameStarts.push_back(static_cast<int>(i) + 1);
  }
  EXPECT_EQ(order, (std::vector<Shown>{Shown::Logo, Shown::Girl, Shown::ResultTexts, Shown::Logo, Shown::Girl}));
  ASSERT_EQ(gameStarts.size(), 2u);

  // The music: looped and played at each run's start, stopped in the run's last frame.
  using Call = tlv::test::RecordingSound::Call;
  using Op = tlv::test::RecordingSound::Op;
  tlv::test::RecordingSound& sound = *play->harness().sound();
  const tlv::uint32 bgm = tlv::SoundAsset(u"bgm").id(), coin = tlv::SoundAsset(u"coin").id();
  const double length = static_cast<double>(sound.getWave(bgm).size());
  const std::vector<Call> music = sound.callsOn(bgm);
  ASSERT_EQ(music.size(), 5u);
  // The stop's frame is taken from the recording, as it depends on how long the run lasted. The
  // check of the cover below ties it to the start of the fade-out.
  const int stop = music[2].frame;
  EXPECT_EQ(music, (std::vector<Call>{{Op::SetLoop, bgm, {1, 0, length}, gameStarts[0]},
                                      {Op::Play, bgm, {0}, gameStarts[0]},
                                      {Op::Stop, bgm, {0}, stop},
                                      {Op::SetLoop, bgm, {1, 0, length}, gameStarts[1]},
                                      {Op::Play, bgm, {0}, gameStarts[1]}}));

  // The run: its first active frame up to the one that stopped the music.
  std::size_t runStart = 0;
  while (runStart < frames.size() && !(DrewGirl(frames[runStart]) && !Cover(frames[runStart]))) ++runStart;
  // Sound calls count frames from 1 and the list from 0.
  const std::size_t runEnd = static_cast<std::size_t>(stop - 1);
  ASSERT_LT(runStart, runEnd);
  ASSERT_LT(runEnd, frames.size());
  EXPECT_EQ(Cover(frames[runEnd]), tlv::Color(0, 0, 0, 0)) << "the run's last frame starts the fade-out";
  // Works out the distance a second time from the frames alone. Each frame with the girl adds the
  // current speed, and the new speed holds from the next one: 2857 frames at 7 give 19999, one
  // more gives 20006, and then it is 9. Shop frames do not show her and add nothing.
  double distance = 0, speed = 7;
  for (std::size_t i = runStart; i <= runEnd; ++i)
    if (DrewGirl(frames[i])) {
      distance += speed;
      speed = speedAfter(distance);
    }
  // Flips: the cards the last shop frame shows face up.
  int flips = 0;
  for (std::size_t i = runStart; i <= runEnd; ++i)
    if (Drew(frames[i], u"カード裏")) {
      // Reset at each shop frame, so the count that remains is that of the last one. The limit at
      // y = 450 leaves out the same card pictures in the panel at the bottom of the screen.
      flips = 0;
      for (const auto& t : frames[i].textured)
        for (int k = 1; k <= 4; ++k) flips += t.texture == TextureId(u"card" + tlv::ToString(k)) && t.rect.top < 450;
    }
  EXPECT_EQ(flips, 5) << "the sweep passed five face-down cards";
  int coins = 0;
  for (const Call& c : sound.callsOn(coin)) {
    EXPECT_EQ(c.op, Op::PlayMulti);
    EXPECT_EQ(c.args, (std::vector<double>{1, 1, 1})) << "a new voice at volume 1.0";
    // runStart is an index, so the run's first active frame has the number runStart + 1 and a
    // strict comparison includes it.
    coins += c.frame > static_cast<int>(runStart) && c.frame <= stop;
  }
  EXPECT_EQ(coins, flips);
  EXPECT_FALSE(fired.empty()) << "bought cards were fired";
  std::vector<int> spent;
  // Bounded by the shorter list. If a count was missing after the shots, spent comes out shorter
  // than fired and the comparison below fails.
  for (std::size_t i = 0; i < played.countsAfter.size() && i < played.countsBefore.size(); ++i)
    spent.push_back(played.countsBefore[i] - played.countsAfter[i]);
  EXPECT_EQ(spent, std::vector<int>(fired.size(), 1)) << "a click held for three frames fires one card";

  std::size_t result = runEnd;
  while (result < frames.size() && !drewText(frames[result], u"酔いから覚めた…")) ++result;
  ASSERT_LT(result, frames.size());
  // The result's click at its active update 100 is ignored, the one at 185 starts the fade-out.
  std::size_t active = result;
  while (active < frames.size() && Cover(frames[active])) ++active;
  // Active update 1 is at index active, so update 185 is at active + 184, which has to exist
  // before it is read.
  ASSERT_LT(active + 184, frames.size());
  for (std::size_t i = active; i < active + 184; ++i)
    ASSERT_FALSE(Cover(frames[i])) << "active update " << i - active + 1;
  EXPECT_EQ(Cover(frames[active + 184]), tlv::Color(0, 0, 0, 0));
  std::vector<tlv::String> lines;
  for (const auto& t : frames[result].texts) lines.push_back(t.text);
  // The distance is cut to a whole number, and the money is 3000 for each coin sound heard in the
  // run, so both lines are checked against what was seen and heard.
  EXPECT_EQ(lines, (std::vector<tlv::String>{u"酔いから覚めた…",
                                             u"走った距離:" + tlv::ToString(static_cast<tlv::int32>(distance)) + u"m",
                                             u"ガチャで溶かしたお金:" + tlv::ToString(3000 * coins) + u"円"}));

  // The second run starts afresh.
  std::size_t second = result;
  while (second < frames.size() && !DrewGirl(frames[second])) ++second;
  ASSERT_LT(second, frames.size());
  bool gaugeSeen = false;
  std::vector<tlv::String> counts;
  for (const auto& t : frames[second].texts) counts.push_back(t.text);
  EXPECT_EQ(counts, (std::vector<tlv::String>{u"0", u"0", u"0", u"0"}));
  // The gauge is found by its place on the screen, and the flag makes sure that the width check
  // did run. The expected width works out to 256.
  for (const auto& t : frames[second].textured)
    if (t.rect.left == 79 && t.rect.top == 22) {
      gaugeSeen = true;
      EXPECT_EQ(t.rect.right - t.rect.left, 320 * 8000 / 10000);
    }
  EXPECT_TRUE(gaugeSeen);

  // The same seed and script draw the same frames.
  std::vector<std::string> drawn;
  // Turned into text before the first game goes: frames and sound refer into it and must not be
  // used after the reset. The sound calls are copied for the same reason.
  for (const Frame& f : frames) drawn.push_back(describe(f));
  const std::vector<Call> sounds = sound.calls();
  play.reset();
  play.emplace();
  EXPECT_EQ(playWholeGame(*play, 20240601u).fired, fired);
  EXPECT_EQ(play->harness().sound()->calls(), sounds);
  ASSERT_EQ(play->frames().size(), drawn.size());
  // Compared one by one, so a failure names the first frame that differs.
  for (std::size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(describe(play->frames()[i]), drawn[i]) << "frame " << i + 1;
}

TEST(WholeGame, ACloseRequestDuringAFadeEndsMainAtTheNextUpdate) {
  // The title's fade-in, and its fade-out after a click at 70.
  for (const int closeAt : {30, 320}) {
    SCOPED_TRACE(closeAt);
    GamePlay play;
    int sentIn = 0;
    // The limit is far out of reach, so the play can only end in time through the close request.
    const GamePlay::Script clicks = clicksAt({70}, 100000);
    ASSERT_TRUE(play.play([&](const GamePlay::Moment& m) {
      // This call ends frame m.frame - 2; frame m.frame - 1 is drawn next.
      if (m.frame - 1 == closeAt) {
        sentIn = play.harness().frameCount();
        tlv::detail::MainWindowProc(tlv::platform::window::Event(tlv::platform::window::EventType::Close));
      }
      return clicks(m);
    }));
    // Frame closeAt was drawn, and the update after it ended Main: no step of the add-on ran again.
    EXPECT_EQ(play.harness().frameCount(), sentIn);
    // The frame drawn after the request is not in the play's list, which ends at closeAt - 1, so
    // it is read from the harness instead.
    ASSERT_EQ(play.frames().size(), static_cast<std::size_t>(closeAt - 1));
    const Frame& lastDrawn = play.harness().drawn();
    EXPECT_EQ(shown(lastDrawn), Shown::Logo);
    // Six pictures are the title's scenery drawn once, and the single rectangle is the cover; a
    // second drawing would double them.
    EXPECT_EQ(lastDrawn.textured.size(), 6u) << "one scene drawn after the close, no more";
    EXPECT_EQ(lastDrawn.rects.size(), 1u);
    ASSERT_TRUE(Cover(lastDrawn));
  }
}

} // namespace
