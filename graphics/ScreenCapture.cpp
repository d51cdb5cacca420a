/*
 * Passes screenshot and recording requests on to the swap chain of the graphics component, which
 * is looked up anew on each call. Without a swap chain a request does nothing, and StartRecording
 * returns false.
 */
#include "graphics/ScreenCapture.hpp"

#include "core/DateTime.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/D3D11SwapChain.hpp"
#include "io/FileSystem.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::ScreenCapture {

namespace {
D3D11SwapChain* swapChain() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  return graphics ? graphics->getSwapChain() : nullptr;
}
} // namespace

// The name comes from the time of the call, so two calls within one step of the time stamp give
// the same path.
String DefaultPath(const String& extension) {
  return FileSystem::InitialPath() + u"/Screenshot/" + DateTime::Now().format(u"yyyyMMdd-HHmmss-SSS") + extension;
}

void SaveCurrentFrame(const String& path) {
  if (D3D11SwapChain* s = swapChain()) s->requestScreenshot(path.empty() ? DefaultPath(u".png") : path);
}

void SaveByKey() { SaveCurrentFrame(String()); }

bool StartRecording(const Size& size) {
  D3D11SwapChain* s = swapChain();
  return s && s->startRecording(DefaultPath(u".mp4"), size);
}

void StopRecording() {
  if (D3D11SwapChain* s = swapChain()) s->stopRecording();
}

} // namespace tlv::ScreenCapture
