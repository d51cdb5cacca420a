#pragma once
// Screenshots and screen recording of the presented frame, through the graphics component's
// swap chain.
#include "core/Geometry.hpp"
#include "core/String.hpp"

namespace tlv::ScreenCapture {

// Saves the next presented frame at `path`, or at the default ".png" path when it is empty.
void SaveCurrentFrame(const String& path);
void SaveByKey();
bool StartRecording(const Size& size);
void StopRecording();

// "Screenshot/" under the initial folder, named by the local time "yyyyMMdd-HHmmss-SSS", with
// the extension (".png" or ".mp4").
String DefaultPath(const String& extension);

} // namespace tlv::ScreenCapture
