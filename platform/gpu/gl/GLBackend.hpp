#pragma once
// The OpenGL 4.5 core back end of the GPU layer.
//
// Conventions: clip control upper-left and depth 0..1, so memory row 0 is the top of every
// texture and target; framebuffer sRGB encoding on; the back buffer is an offscreen RGBA8
// texture that present blits flipped onto the window. Headless, devices run on EGL
// (surfaceless, or an enumerated EGL device); with a main window, on a GLX context of it.
#include <memory>

#include "platform/gpu/Backend.hpp"

namespace tlv::gpu {

namespace gl {
// The "gl" entry of the back-end table: null when EGL cannot be loaded.
std::unique_ptr<Backend> CreateBackend();

// Sets what the GL drivers read once, when they first load (PrepareDrivers).
void PrepareDriver();
} // namespace gl

// A hardware request normally fails on a software renderer (so the software device, with one
// sample, is used). True lets hardware requests accept it; TLV_GPU_SOFTWARE_AS_HARDWARE=1 in the
// environment sets it at start.
void SetSoftwareCountsAsHardware(bool enabled);

} // namespace tlv::gpu
