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
}

GLSwapChain::~GLSwapChain() {
  if (device_->shared()->alive) glDeleteFramebuffers(1, &readFbo_);
}

Result GLSwapChain::getBuffer(uint32 index, Ref<Texture2D>* buffer) {
  if (!buffer || index != 0) return Result::InvalidArg;
  *buffer = buffer_;
  return Result::Ok;
}

void GLSwapChain::pace() {
  // A frame ends no sooner than one period after the end of the previous present.
  if (pacing_ && presented_.time_since_epoch().count() != 0) std::this_thread::sleep_until(presented_ + kFrame);
  presented_ = std::chrono::steady_clock::now();
}

void GLSwapChain::makeWindowOpaque() {
  if (windowAlphaBits_ < 0) {
    windowAlphaBits_ = 0;
    glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                               &windowAlphaBits_);
  }
  if (windowAlphaBits_ <= 0) return;
  const float one[4] = {0, 0, 0, 1};
  glColorMaski(0, GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearNamedFramebufferfv(0, GL_COLOR, 0, one);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

Result GLSwapChain::present(uint32 /*syncInterval*/, uint32 /*flags*/) {
  device_->checkThread();
  ContextHost& host = device_->host();
  if (host.hasWindow()) {
    if (host.occluded()) return Result::Occluded;
    int w = 0, h = 0;
    host.drawableSize(w, h);
    if (w > 0 && h > 0) {
      const auto bw = static_cast<GLint>(desc_.width), bh = static_cast<GLint>(desc_.height);
      glDisable(GL_FRAMEBUFFER_SRGB);
      glDisable(GL_SCISSOR_TEST);
      glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      if (buffer_->uniform) {
        // One colour throughout: the window gets it by a clear, the same pixels as the copy.
        const float* c = buffer_->uniformColor;
        const float colour[4] = {c[0], c[1], c[2], opaque_ ? 1.0f : c[3]};
        glClearNamedFramebufferfv(0, GL_COLOR, 0, colour);
      } else {
        device_->context().clearPending(*buffer_);
        // Memory row 0 is the top of the back buffer and the bottom of the window: flip.
        glBlitNamedFramebuffer(readFbo_, 0, 0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                               bw == w && bh == h ? GL_NEAREST : GL_LINEAR);
        if (opaque_) makeWindowOpaque();
      }
      glEnable(GL_FRAMEBUFFER_SRGB);
      device_->context().invalidateGlobalState();
    }
    const auto before = std::chrono::steady_clock::now();
    host.swap();
    // A swap that waited for the display already paced the frame.
    if (std::chrono::steady_clock::now() - before > kFrame / 2) {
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
  return Result::Ok;
}

Result GLSwapChain::resizeTarget(uint32 width, uint32 height) {
  // The window component owns the window's size; the target follows it.
  if (width == 0 || height == 0) return Result::InvalidArg;
  return Result::Ok;
}

Result GLSwapChain::setFullscreenState(bool fullscreen) { return fullscreen ? Result::Unsupported : Result::Ok; }

} // namespace tlv::gpu::gl
