/*
 * Runs the game's Main() to its end while a script steers the mouse from inside the loop, and
 * offers checks on the frames recorded. Main() keeps control throughout; the harness's onStep
 * callback is where each ended frame is copied and the script asked for the next pointer. The
 * checks look for an asset's texture id or an exact rectangle in such a frame.
 */
#include "game/GamePlay.hpp"

#include <gtest/gtest.h>

#include "app/System.hpp"
#include "asset/TextureAsset.hpp"

void Main();

namespace tlv::test {

bool RecordingAsset::registerAsset(const String& type, const String& name, std::unique_ptr<IAsset>&& asset,
                                   bool preloadNow) {
  // The raw pointer is taken before the move empties asset, and fresh is read before the base call
  // registers the name; a name registered twice thus gets one entry.
  IAsset* kept = asset.get();
  const bool fresh = !isRegistered(type, name);
  const bool result = CAsset::registerAsset(type, name, std::move(asset), preloadNow);
  if (fresh) entries.push_back({type, name, kept});
  return result;
}

uint32 TextureId(const String& asset) { return TextureAsset(asset).id(); }

bool Drew(const RecordingRenderer2D::Frame& f, const String& asset) {
  const uint32 wanted = TextureId(asset);
  for (const auto& t : f.textured)
    if (t.texture == wanted) return true;
  return false;
}

bool DrewGirl(const RecordingRenderer2D::Frame& f) {
  for (const char16_t* g : {u"girl0", u"girl1", u"girl2", u"girl3"})
    if (Drew(f, g)) return true;
  return false;
}

std::optional<Color> Cover(const RecordingRenderer2D::Frame& f) {
  for (const auto& r : f.rects)
    if (r.rect.left == 0 && r.rect.top == 0 && r.rect.right == 800 && r.rect.bottom == 600) return r.color;
  return std::nullopt;
}

const RecordingRenderer2D::Frame& GamePlay::Moment::last() const {
  // Static, so the reference returned for an empty list stays valid.
  static const RecordingRenderer2D::Frame none;
  return drawn.empty() ? none : drawn.back();
}

GameHarness::Options GamePlay::withRecorders(GameHarness::Options options) {
  // Moved out before factories is overwritten, then run last, so the caller's choice wins over the
  // recording registry.
  auto more = std::move(options.factories);
  options.factories = [more = std::move(more)](TalvoEngine::Factories& f) {
    f.set<ITalvoAsset>([]() -> ITalvoAsset* { return new RecordingAsset; });
    if (more) more(f);
  };
  return options;
}

GamePlay::GamePlay() : GamePlay(Options{}) {}

GamePlay::GamePlay(Options options) : options_(std::move(options)), harness_(withRecorders(options_.harness)) {}

bool GamePlay::play(const Script& script) {
  if (!harness_.ready()) return false;
  frames_.clear();
  capped_ = false;
  int calls = 0;
  bool done = false;
  // Matches a released button at (0, 0): a script that begins with that sends no mouse call.
  std::optional<Pointer> pointer = Pointer{};
  harness_.onStep = [&]() -> bool {
    // Call n ends frame n - 1 (none in the first call); its input step has read the pointer of frame n.
    ++calls;
    // Call 1 stores nothing and asks for frame 2; call 2 stores frame 1 and asks for frame 3.
    if (calls > 1) frames_.push_back(harness_.drawn());
    // With a cap of 2000, call 2001 stores frame 2000 and then stops the loop.
    if (calls > options_.frameCap) {
      capped_ = true;
      ADD_FAILURE() << "the game still ran after " << options_.frameCap << " frames";
      return false;
    }
    // Once the script is done, further steps still store frames but no longer ask it.
    if (done) return true;
    const std::optional<Pointer> next = script(Moment{calls + 1, frames_});
    if (!next) {
      done = true;
      System::Exit();
      return true;
    }
    if (next != pointer) harness_.mouse(next->x, next->y, next->down);
    pointer = next;
    return true;
  };
  Main();
  // The callback refers to locals of this method, so it must not outlive the call.
  harness_.onStep = {};
  return !capped_;
}

} // namespace tlv::test
