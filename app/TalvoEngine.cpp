/*
 * Creates the engine's components, owns them and destroys them. A Factories table holds one maker
 * per interface; the constructor runs the makers in ascending slot order and stores the raw
 * pointers in slots_, and only then publishes the engine through instance_. The destructor runs
 * the slots in descending order and clears instance_ last. A component can therefore use those in
 * lower slots for its whole life, but must expect the higher ones to be absent while it is built
 * or torn down.
 */
#include "app/TalvoEngine.hpp"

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
#include "asset/CAsset.hpp"
#include "audio/CFFT.hpp"
#include "audio/CMP3.hpp"
#include "audio/CMidi.hpp"
#include "audio/CSoundTouch.hpp"
#include "audio/CSpeech.hpp"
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
#include "render3d/EngineFramePasses.hpp"
#include "text/CFont.hpp"

namespace tlv {

namespace {

// Stores a maker that allocates an Impl and returns it as I. Nothing is allocated until the engine
// calls the maker.
template <class I, class Impl>
void use(TalvoEngine::Factories& factories) {
  factories.set<I>([]() -> I* { return new Impl; });
}

} // namespace

// A default-made table is already complete, so a caller replaces single entries with set and
// leaves the rest as they are. The order of these lines has no effect on construction, which
// follows the slot numbers.
TalvoEngine::Factories::Factories() {
  use<ITalvoCommandLine, CCommandLine>(*this);
  use<ITalvoConfig, CConfig>(*this);
  use<ITalvoLogger, CLogger>(*this);
  use<ITalvoSystem, CSystem>(*this);
  use<ITalvoSplash, CSplash>(*this);
  use<ITalvoFileMonitor, CFileMonitor>(*this);
  use<ITalvoSIMD, CSIMD>(*this);
  use<ITalvoGDIPlus, CGDIPlus>(*this);
  use<ITalvoObjectDetection, CObjectDetection>(*this);
  use<ITalvoQR, CQR>(*this);
  use<ITalvoSoundTouch, CSoundTouch>(*this);
  use<ITalvoMF, CMF>(*this);
  use<ITalvoMP3, CMP3>(*this);
  use<ITalvoFFT, CFFT>(*this);
  use<ITalvoInternet, CInternet>(*this);
  use<ITalvoNetwork, CNetwork>(*this);
  use<ITalvoMidi, CMidi>(*this);
  use<ITalvoWindow, CWindow>(*this);
  use<ITalvoNotifier, CNotifier>(*this);
  use<ITalvoMessageBox, CMessageBox>(*this);
  use<ITalvoClipboard, CClipboard>(*this);
  use<ITalvoDragdrop, CDragdrop>(*this);
  use<ITalvoDialog, CDialog>(*this);
  use<ITalvoProfiler, CProfiler>(*this);
  use<ITalvoSpeech, CSpeech>(*this);
  use<ITalvoIME, CIME>(*this);
  use<ITalvoInput, CInput>(*this);
  use<ITalvoKinectV1, CKinectV1>(*this);
  use<ITalvoKinectV2, CKinectV2>(*this);
  use<ITalvoTobiiEyeX, CTobiiEyeX>(*this);
  set<ITalvoSound>([] { return detail::createSoundComponent(); });
  use<ITalvoMediaPlayer, CMediaPlayer>(*this);
  // The graphics flush drives the 3D renderers, the full-screen passes and the post effect
  // through the passes handed in here.
  set<ITalvoGraphics>([]() -> ITalvoGraphics* {
    // The passes are set on the concrete class before the pointer is returned as the interface, so
    // they are in place by the time the slot is filled.
    auto* graphics = new CD3D11;
    graphics->setPasses(MakeEngineFramePasses());
    return graphics;
  });
  use<ITalvoTexture, CTextureD3D11>(*this);
  use<ITalvoShader, CD3D11Shader>(*this);
  use<ITalvoInputLayout, CD3D11InputLayout>(*this);
  use<ITalvoRenderer2D, CD3D11Renderer2D>(*this);
  use<ITalvoFullScreenTriangle, CFullScreenTriangle>(*this);
  use<ITalvoFont, CFont>(*this);
  use<ITalvoGUI, CGUI>(*this);
  use<ITalvoCursor, CCursor>(*this);
  use<ITalvoWebcam, CWebcam>(*this);
  use<ITalvoMesh, CMeshD3D11>(*this);
  use<ITalvoPrimitive, CPrimitive>(*this);
  use<ITalvoModel, CModel>(*this);
  use<IDeferredRenderer, CD3D11DeferredRenderer>(*this);
  use<IForwardRenderer, CD3D11ForwardRenderer>(*this);
  use<IShadowRenderer, CD3D11ShadowRenderer>(*this);
  use<ITalvoPostEffect, CPostEffect>(*this);
  use<ITalvoEffect, CEffect>(*this);
  use<ITalvoAsset, CAsset>(*this);
  use<ITalvoApplicationUtility, CApplicationUtility>(*this);
  use<ITalvoAddon, CAddon>(*this);
}

TalvoEngine::TalvoEngine() : TalvoEngine(Factories()) {}

TalvoEngine::TalvoEngine(const Factories& factories) {
  // Copied because the destructor needs the callback long after the caller's table may be gone.
  afterDelete_ = factories.afterDelete;
  construct(factories, std::make_index_sequence<ComponentCount>());
  // The release store comes after all slots are written, so a thread that reads the pointer with
  // acquire also sees the filled slots. Until this line instance_ does not point to this engine,
  // so component constructors cannot reach it that way.
  instance_.store(this, std::memory_order_release);
}

TalvoEngine::~TalvoEngine() {
  // Runs before instance_ is cleared, so component destructors can still find the engine and the
  // slots that remain.
  destroy(std::make_index_sequence<ComponentCount>());
  instance_.store(nullptr, std::memory_order_release);
}

// The comma fold evaluates from left to right: slot 0 is made and stored before the maker of slot
// 1 runs.
template <std::size_t... N>
void TalvoEngine::construct(const Factories& factories, std::index_sequence<N...>) {
  ((std::get<N>(slots_) = factories.get<InterfaceAt<N>>()()), ...);
}

// The slot number travels as a type because std::get needs it at compile time. With 53 slots, N =
// 0 gives 53 - 1 - 0 = 52 and N = 52 gives slot 0.
template <std::size_t... N>
void TalvoEngine::destroy(std::index_sequence<N...>) {
  // Slot 52 first; a slot reads null right after its component is gone.
  const auto release = [this]<std::size_t Slot>(std::integral_constant<std::size_t, Slot>) {
    auto& slot = std::get<Slot>(slots_);
    // The slot still holds the pointer while the destructor runs and becomes null only afterwards.
    // Deleting a null slot does nothing.
    delete slot;
    slot = nullptr;
    // Called after the slot is cleared, with the slot's number; an empty callback is skipped.
    if (afterDelete_) afterDelete_(Slot);
  };
  (release(std::integral_constant<std::size_t, ComponentCount - 1 - N>()), ...);
}

} // namespace tlv
