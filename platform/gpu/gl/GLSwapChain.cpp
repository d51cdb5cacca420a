// The OpenGL back end: the swap chain over an offscreen back buffer.
#include <thread>

#include "platform/gpu/gl/GLObjects.hpp"

namespace tlv::gpu::gl {

namespace {
constexpr auto kFrame = std::chrono::nanoseconds(16'666'667);
}

GLSwapChain::GLSwapChain(Ref<GLDevice> device, const SwapChainDesc& desc, Ref<GLTexture> buffer)
    : device_(std::move(device)), desc_(desc), buffer_(std::move(buffer)) {
  glCreateFramebuffers(1, &readFbo_);
  glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, buffer_->name, 0);
  glNamedFramebufferReadBuffer(readFbo_, GL_COLOR_ATTACHMENT0);
  direct_ = windowTakesDraws();
  followWindow();
}

bool GLSwapChain::windowTakesDraws() {
  ContextHost& host = device_->host();
  // The software rasteriser's swap copies the back buffer out and keeps it; a window whose alpha
  // cannot be seen, with 8 bits a channel and sRGB writes, then holds the same pixels as the
  // buffer would.
  if (!host.hasWindow() || !host.softwareDevice() || host.windowShowsAlpha()) return false;
  GLint bits[4] = {}, encoding = 0;
  const GLenum sizes[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                           GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
  for (int i = 0; i < 4; ++i) glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, sizes[i], &bits[i]);
  glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
  if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8 || bits[3] != 8 || encoding != GL_SRGB) return false;
  // Whether the back buffer keeps what was presented: alpha only, which the screen does not show.
  device_->context().takeWindow(nullptr);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  bool kept = true;
  for (const float alpha : {0.0f, 1.0f, 0.0f}) {
    const float colour[4] = {0, 0, 0, alpha};
    glClearNamedFramebufferfv(0, GL_COLOR, 0, colour);
    if (!host.swap()) return false;
    uint8 pixel[4] = {};
    glReadnPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof pixel, pixel);
    kept = kept && pixel[3] == (alpha > 0 ? 255 : 0);
  }
  glEnable(GL_FRAMEBUFFER_SRGB);
  device_->context().invalidateGlobalState();
  return kept;
}

void GLSwapChain::followWindow() {
  int w = 0, h = 0;
  device_->host().drawableSize(w, h);
  const bool fits = static_cast<uint32>(w) == desc_.width && static_cast<uint32>(h) == desc_.height;
  buffer_->windowBacked = direct_ && fits && !readBack_;
}

void GLSwapChain::setReadBack(bool on) {
  device_->checkThread();
  if (!device_->usable()) return;
  readBack_ = on;
  // What was drawn into the window so far comes back into the buffer: the window's own buffer
  // is lost when the window changes size.
  if (on && buffer_->inWindow) device_->context().clearPending(*buffer_);
  followWindow();
}

GLSwapChain::~GLSwapChain() {
  if (device_->usable()) glDeleteFramebuffers(1, &readFbo_);
}

Result GLSwapChain::getBuffer(uint32 index, Ref<Texture2D>* buffer) {
  if (!buffer || index != 0) return Result::InvalidArg;
  *buffer = buffer_;
  return Result::Ok;
}

std::chrono::steady_clock::time_point PacedFrameEnd(std::chrono::steady_clock::time_point previousEnd,
                                                    std::chrono::steady_clock::time_point now,
                                                    std::chrono::steady_clock::duration period) {
  const auto next = previousEnd + period;
  return previousEnd.time_since_epoch().count() != 0 && next > now ? next : now;
}

void GLSwapChain::pace() {
  const auto now = std::chrono::steady_clock::now();
  if (!pacing_) {
    presented_ = now;
    return;
  }
  presented_ = PacedFrameEnd(presented_, now, kFrame);
  if (presented_ > now) std::this_thread::sleep_until(presented_);
}

void GLSwapChain::makeWindowOpaque() {
  if (windowAlphaBits_ < 0) {
    windowAlphaBits_ = 0;
    glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                               &windowAlphaBits_);
  }
  if (windowAlphaBits_ <= 0 || !device_->host().windowShowsAlpha()) return;
  const float one[4] = {0, 0, 0, 1};
  glColorMaski(0, GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearNamedFramebufferfv(0, GL_COLOR, 0, one);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

Result GLSwapChain::present(uint32 /*syncInterval*/, uint32 /*flags*/) {
  device_->checkThread();
  if (!device_->usable()) return Result::DeviceRemoved;
  ContextHost& host = device_->host();
  if (host.hasWindow()) {
    if (host.occluded()) return Result::Occluded;
    int w = 0, h = 0;
    host.drawableSize(w, h);
    if (w > 0 && h > 0) {
      const auto bw = static_cast<GLint>(desc_.width), bh = static_cast<GLint>(desc_.height);
      const bool fits = bw == w && bh == h;
      // Drawn straight into a window that has since changed size: the buffer takes the frame
      // back and is shown scaled.
      if (buffer_->inWindow && !fits) device_->context().clearPending(*buffer_);
      const bool shown = buffer_->inWindow || (fits && buffer_->windowCopy && !buffer_->pendingColor);
      if (!shown) {
        device_->context().takeWindow(buffer_);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (buffer_->uniform) {
          // One colour throughout: the window gets it by a clear, the same pixels as the copy.
          const float* c = buffer_->uniformColor;
          const float colour[4] = {c[0], c[1], c[2], opaque_ ? 1.0f : c[3]};
          glClearNamedFramebufferfv(0, GL_COLOR, 0, colour);
          buffer_->windowCopy = fits && colour[3] == c[3];
        } else {
          device_->context().clearPending(*buffer_);
          // Memory row 0 is the top of the back buffer and the bottom of the window: flip.
          glBlitNamedFramebuffer(readFbo_, 0, 0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                                 fits ? GL_NEAREST : GL_LINEAR);
          buffer_->windowCopy = fits;
          if (opaque_ && device_->host().windowShowsAlpha()) {
            makeWindowOpaque();
            buffer_->windowCopy = false;
          }
        }
        glEnable(GL_FRAMEBUFFER_SRGB);
        device_->context().invalidateGlobalState();
      }
    }
    const auto before = std::chrono::steady_clock::now();
    if (!host.swap()) return Result::DeviceRemoved;
    followWindow();
    // A swap that waited for the display already paced the frame. Without a swap interval a slow
    // swap is only slow, and pacing goes on.
    if (host.swapWaitsForDisplay() && std::chrono::steady_clock::now() - before > kFrame / 2) {
      presented_ = std::chrono::steady_clock::now();
      return Result::Ok;
    }
  } else {
    glFlush();
  }
  pace();
  return Result::Ok;
}

Result GLSwapChain::resizeBuffers(uint32 bufferCount, uint32 width, uint32 height, Format format, uint32 flags) {
  if (!device_->usable()) return Result::DeviceRemoved;
  if (buffer_.use_count() > 1) return Result::InvalidCall;
  if (width == 0 || height == 0) {
    int w = 0, h = 0;
    device_->host().drawableSize(w, h);
    width = width ? width : static_cast<uint32>(std::max(w, 8));
    height = height ? height : static_cast<uint32>(std::max(h, 8));
  }
  if (format == Format::Unknown) format = desc_.format;
  Texture2DDesc td;
  td.width = width;
  td.height = height;
  td.format = format;
  td.bindFlags = BindFlag::RenderTarget | BindFlag::ShaderResource;
  Ref<GLTexture> next;
  if (Result r = ValidateTexture2DDesc(td, nullptr); Failed(r)) return r;
  if (Result r = device_->makeTexture(td, nullptr, &next); Failed(r)) return r;
  buffer_ = std::move(next);
  glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, buffer_->name, 0);
  if (bufferCount) desc_.bufferCount = bufferCount;
  desc_.width = width;
  desc_.height = height;
  desc_.format = format;
  desc_.flags = flags;
  followWindow();
  return Result::Ok;
}

Result GLSwapChain::resizeTarget(uint32 width, uint32 height) {
  // The window component owns the window's size; the target follows it.
  if (width == 0 || height == 0) return Result::InvalidArg;
  return Result::Ok;
}

Result GLSwapChain::setFullscreenState(bool fullscreen) { return fullscreen ? Result::Unsupported : Result::Ok; }

} // namespace tlv::gpu::gl
