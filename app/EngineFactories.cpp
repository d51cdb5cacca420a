/*
 * Builds the table that tells the engine how to make each of its components, pairing every
 * interface with the class that implements it. No component is created here: each entry is a
 * function that allocates one when called. TalvoEngine's constructor calls the entries slot by
 * slot and keeps the pointers, and its destructor deletes them. All pairs go through one small
 * template except sound and graphics, which need more than a plain new.
 */
#include "app/EngineFactories.hpp"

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
#include "media/SwapChainRecorders.hpp"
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

template <class I, class Impl>
void use(TalvoEngine::Factories& factories) {
  factories.set<I>([]() -> I* { return new Impl; });
}

} // namespace

// The order of the lines below does not decide the order of construction. Entries are filed by
// interface, and the engine asks for them by slot number, so a component that relies on an earlier
// one depends on the slot order and not on its place here.
TalvoEngine::Factories EngineFactories() {
  TalvoEngine::Factories factories;
  use<ITalvoCommandLine, CCommandLine>(factories);
  use<ITalvoConfig, CConfig>(factories);
  use<ITalvoLogger, CLogger>(factories);
  use<ITalvoSystem, CSystem>(factories);
  use<ITalvoSplash, CSplash>(factories);
  use<ITalvoFileMonitor, CFileMonitor>(factories);
  use<ITalvoSIMD, CSIMD>(factories);
  use<ITalvoGDIPlus, CGDIPlus>(factories);
  use<ITalvoObjectDetection, CObjectDetection>(factories);
  use<ITalvoQR, CQR>(factories);
  use<ITalvoSoundTouch, CSoundTouch>(factories);
  use<ITalvoMF, CMF>(factories);
  use<ITalvoMP3, CMP3>(factories);
  use<ITalvoFFT, CFFT>(factories);
  use<ITalvoInternet, CInternet>(factories);
  use<ITalvoNetwork, CNetwork>(factories);
  use<ITalvoMidi, CMidi>(factories);
  use<ITalvoWindow, CWindow>(factories);
  use<ITalvoNotifier, CNotifier>(factories);
  use<ITalvoMessageBox, CMessageBox>(factories);
  use<ITalvoClipboard, CClipboard>(factories);
  use<ITalvoDragdrop, CDragdrop>(factories);
  use<ITalvoDialog, CDialog>(factories);
  use<ITalvoProfiler, CProfiler>(factories);
  use<ITalvoSpeech, CSpeech>(factories);
  use<ITalvoIME, CIME>(factories);
  use<ITalvoInput, CInput>(factories);
  use<ITalvoKinectV1, CKinectV1>(factories);
  use<ITalvoKinectV2, CKinectV2>(factories);
  use<ITalvoTobiiEyeX, CTobiiEyeX>(factories);
  // The concrete sound class is not named here; createSoundComponent makes it and the entry just
  // passes its pointer on.
  factories.set<ITalvoSound>([] { return detail::createSoundComponent(); });
  use<ITalvoMediaPlayer, CMediaPlayer>(factories);
  // The graphics flush drives the 3D renderers, the full-screen passes and the post effect
  // through the passes handed in here.
  factories.set<ITalvoGraphics>([]() -> ITalvoGraphics* {
    // Held as a CD3D11 pointer because the passes and recorders are set on the concrete class.
    // Both are handed over before the return, so the engine never stores a graphics component
    // without them. Each call of this factory makes its own set.
    auto* graphics = new CD3D11;
    graphics->setPasses(MakeEngineFramePasses());
    graphics->setRecorders(MakeSwapChainRecorders());
    return graphics;
  });
  use<ITalvoTexture, CTextureD3D11>(factories);
  use<ITalvoShader, CD3D11Shader>(factories);
  use<ITalvoInputLayout, CD3D11InputLayout>(factories);
  use<ITalvoRenderer2D, CD3D11Renderer2D>(factories);
  use<ITalvoFullScreenTriangle, CFullScreenTriangle>(factories);
  use<ITalvoFont, CFont>(factories);
  use<ITalvoGUI, CGUI>(factories);
  use<ITalvoCursor, CCursor>(factories);
  use<ITalvoWebcam, CWebcam>(factories);
  use<ITalvoMesh, CMeshD3D11>(factories);
  use<ITalvoPrimitive, CPrimitive>(factories);
  use<ITalvoModel, CModel>(factories);
  use<IDeferredRenderer, CD3D11DeferredRenderer>(factories);
  use<IForwardRenderer, CD3D11ForwardRenderer>(factories);
  use<IShadowRenderer, CD3D11ShadowRenderer>(factories);
  use<ITalvoPostEffect, CPostEffect>(factories);
  use<ITalvoEffect, CEffect>(factories);
  use<ITalvoAsset, CAsset>(factories);
  use<ITalvoApplicationUtility, CApplicationUtility>(factories);
  use<ITalvoAddon, CAddon>(factories);
  return factories;
}

} // namespace tlv
