/*
 * Drives a whole TalvoEngine through construction and destruction and checks what its slots hold
 * at each point. Slots are filled in ascending order before the engine is published through
 * Instance(), and emptied in descending order, with a slot cleared only after its component has
 * been deleted. The tests start from EngineFactories(), wrap or replace single factories, and let
 * the engine's scope end to trigger the shutdown they inspect. Instance and slots are static
 * state, so an engine must be gone before the next test builds one.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/CAddon.hpp"
#include "app/CApplicationUtility.hpp"
#include "app/CClipboard.hpp"
#include "app/CCommandLine.hpp"
#include "app/CConfig.hpp"
#include "app/CDialog.hpp"
#include "app/CDragdrop.hpp"
#include "app/CLogger.hpp"
#include "app/CMessageBox.hpp"
#include "app/CNotifier.hpp"
#include "app/CProfiler.hpp"
#include "app/CSIMD.hpp"
#include "app/CSplash.hpp"
#include "app/CSystem.hpp"
#include "app/CWindow.hpp"
#include "app/EngineFactories.hpp"
#include "asset/CAsset.hpp"
#include "audio/CFFT.hpp"
#include "audio/CMP3.hpp"
#include "audio/CMidi.hpp"
#include "audio/CSoundTouch.hpp"
#include "audio/CSpeech.hpp"
#include "audio/CXAudio27.hpp"
#include "audio/CXAudio28.hpp"
#include "audio/ITalvoSound.hpp"
#include "devices/CKinectV1.hpp"
#include "devices/CKinectV2.hpp"
#include "devices/CTobiiEyeX.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "gui/CGUI.hpp"
#include "image/CGDIPlus.hpp"
#include "input/CCursor.hpp"
#include "input/CIME.hpp"
#include "input/CInput.hpp"
#include "io/CFileMonitor.hpp"
#include "media/CMF.hpp"
#include "media/CMediaPlayer.hpp"
#include "media/CObjectDetection.hpp"
#include "media/CQR.hpp"
#include "media/CWebcam.hpp"
#include "net/CInternet.hpp"
#include "net/CNetwork.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/CEffect.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/CModel.hpp"
#include "render3d/CPostEffect.hpp"
#include "render3d/CPrimitive.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

namespace tlv {
namespace {

// Which slots are set right now, read through the typed accessors.
template <std::size_t... N>
std::vector<bool> slotsSet(std::index_sequence<N...>) {
  // The braces evaluate the expanded comparisons from left to right, so element N of the result
  // answers for slot N.
  return {(TalvoEngine::Get<TalvoEngine::InterfaceAt<N>>() != nullptr)...};
}
// Supplies the indices 0 to ComponentCount - 1, so callers get one flag for every slot.
std::vector<bool> slotsSet() { return slotsSet(std::make_index_sequence<TalvoEngine::ComponentCount>()); }

// Wraps every factory so that it records its slot and whether the engine was published yet (a
// factory set for a slot deletes as its interface: every interface is included above).
template <std::size_t... N>
void recordConstruction(TalvoEngine::Factories& f, std::vector<std::pair<std::size_t, bool>>& log,
                        std::index_sequence<N...>) {
  (
      [&] {
        using I = TalvoEngine::InterfaceAt<N>;
        // The init capture copies the present factory before set replaces it, so the wrapper calls
        // the original and not itself. The log is held by reference and has to outlive the
        // factories.
        f.set<I>([inner = f.get<I>(), &log]() -> I* {
          // Logged before the inner factory runs, so the flag shows whether the engine was visible
          // while this slot was still being built.
          log.emplace_back(N, TalvoEngine::Instance() != nullptr);
          return inner();
        });
      }(),
      ...);
}

TEST(TalvoEngine, CreatesSlotsInOrderAndDeletesThemInReverse) {
  std::vector<std::pair<std::size_t, bool>> constructed;
  std::vector<std::size_t> deleted;
  std::vector<std::vector<bool>> seenAfterDelete;

  TalvoEngine::Factories factories = EngineFactories();
  recordConstruction(factories, constructed, std::make_index_sequence<TalvoEngine::ComponentCount>());
  // Called from inside the engine's shutdown; the snapshot pairs with the slot number at the same
  // index in deleted.
  factories.afterDelete = [&](std::size_t slot) {
    deleted.push_back(slot);
    seenAfterDelete.push_back(slotsSet());
  };

  {
    // The inner scope ends the engine's life, so both deletion lists are complete before they are
    // checked.
    TalvoEngine engine(factories);
    EXPECT_EQ(TalvoEngine::Instance(), &engine);
    EXPECT_EQ(slotsSet(), std::vector<bool>(TalvoEngine::ComponentCount, true));
  }

  // A fatal check, because a short log would let the loop below pass without covering every slot.
  ASSERT_EQ(constructed.size(), TalvoEngine::ComponentCount);
  for (std::size_t i = 0; i < constructed.size(); ++i) {
    EXPECT_EQ(constructed[i].first, i);
    EXPECT_FALSE(constructed[i].second) << "published before slot " << i << " was constructed";
  }
  ASSERT_EQ(deleted.size(), TalvoEngine::ComponentCount);
  for (std::size_t i = 0; i < deleted.size(); ++i) {
    // Mirrors the index: with 53 components, i = 0 expects slot 52 and i = 52 expects slot 0.
    const std::size_t slot = TalvoEngine::ComponentCount - 1 - i;
    EXPECT_EQ(deleted[i], slot);
    // After slot 52 goes, slots 0 to 51 must still be set and 52 itself must already read null, so
    // clearing comes before the afterDelete call.
    for (std::size_t other = 0; other < TalvoEngine::ComponentCount; ++other)
      EXPECT_EQ(seenAfterDelete[i][other], other < slot) << "slot " << other << " after deleting " << slot;
  }
  EXPECT_EQ(TalvoEngine::Instance(), nullptr);
  EXPECT_EQ(TalvoEngine::GetLogger(), nullptr);
}

// A destructor runs while the lower slots still exist and the higher ones are gone.
struct InputWatchingNeighbours : CInput {
  // Runs ahead of the CInput destructor, while the engine is still working through its slots.
  ~InputWatchingNeighbours() override {
    below = TalvoEngine::GetIME() != nullptr && TalvoEngine::GetCommandLine() != nullptr;
    above = TalvoEngine::GetKinectV1() != nullptr || TalvoEngine::GetAddon() != nullptr;
    self = TalvoEngine::GetInput() != nullptr;
  }
  // Static, since the object is gone when the test reads them. The first two start at the opposite
  // of the expected result, so a destructor that never ran would fail the test.
  static inline bool below = false, above = true, self = true;
};

TEST(TalvoEngine, ADestructorSeesTheLowerSlotsOnly) {
  TalvoEngine::Factories factories = EngineFactories();
  // Replaces the factory of this one slot; the neighbours still come from EngineFactories().
  factories.set<ITalvoInput>([]() -> ITalvoInput* { return new InputWatchingNeighbours; });
  { TalvoEngine engine(factories); }
  EXPECT_TRUE(InputWatchingNeighbours::below);
  EXPECT_FALSE(InputWatchingNeighbours::above);
  EXPECT_TRUE(InputWatchingNeighbours::self); // its own slot is cleared only after it is deleted
}

TEST(TalvoEngine, AccessorsNameTheirSlots) {
  // Checked at compile time: inserting, removing or moving an interface breaks the build here
  // until the numbers are updated.
  static_assert(TalvoEngine::SlotOf<ITalvoCommandLine> == 0);
  static_assert(TalvoEngine::SlotOf<ITalvoLogger> == 2);
  static_assert(TalvoEngine::SlotOf<ITalvoSystem> == 3);
  static_assert(TalvoEngine::SlotOf<ITalvoWindow> == 17);
  static_assert(TalvoEngine::SlotOf<ITalvoSound> == 30);
  static_assert(TalvoEngine::SlotOf<ITalvoGraphics> == 32);
  static_assert(TalvoEngine::SlotOf<IDeferredRenderer> == 45);
  static_assert(TalvoEngine::SlotOf<ITalvoAddon> == 52);
  static_assert(TalvoEngine::ComponentCount == 53);
  EXPECT_EQ(TalvoEngine::GetGraphics(), nullptr); // no engine
}

TEST(TalvoEngine, SoundSlotFollowsTheMixerProbe) {
  // The factory returns a raw owning pointer, so the test takes ownership without any engine.
  std::unique_ptr<ITalvoSound> newer(detail::createSoundComponent(true));
  std::unique_ptr<ITalvoSound> older(detail::createSoundComponent(false));
  EXPECT_NE(dynamic_cast<CXAudio28*>(newer.get()), nullptr);
  EXPECT_NE(dynamic_cast<CXAudio27*>(older.get()), nullptr);

  TalvoEngine engine{EngineFactories()};
  const bool probe = detail::newerMixerAvailable();
  // Compared with the probe's own answer, so the test holds on machines with either mixer.
  EXPECT_EQ(dynamic_cast<CXAudio28*>(TalvoEngine::GetSound()) != nullptr, probe);
  EXPECT_EQ(detail::newerMixerAvailable(), probe); // the probe left nothing behind
}

} // namespace
} // namespace tlv
