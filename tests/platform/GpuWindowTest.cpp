// The OpenGL back end drawing straight into a window (X server, as under Xvfb): frames read back
// exactly as the same frames drawn on a headless device, during the frame and after the present.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/GpuTestShaders.hpp"
#include "platform/gpu/Formats.hpp"
#include "platform/gpu/gl/GLObjects.hpp"
#include "platform/window/sdl/SdlWindow.hpp"

namespace tlv::gpu {
namespace {

using gputest::ColorVertex;

constexpr uint32 kWidth = 64, kHeight = 48;

// One device and the frames it draws; with a window, the target is its swap chain's buffer.
class Painter {
public:
  Painter(Backend& gl, SDL_Window* window) {
    device_ = gputest::MakeDevice(gl);
    if (!device_) return;
    if (window) {
      // The swap chain comes first: the device moves onto the window while it holds nothing.
      SwapChainDesc desc;
      desc.width = kWidth;
      desc.height = kHeight;
      desc.outputWindow = window;
      if (gl.createSwapChain(device_, desc, &chain_) != Result::Ok) return;
      chain_->setPacing(false);
      chain_->getBuffer(0, &back_);
    } else {
      back_ = texture(Format::R8G8B8A8_Unorm, BindFlag::RenderTarget | BindFlag::ShaderResource);
    }
    other_ = texture(Format::R8G8B8A8_Unorm, BindFlag::RenderTarget);
    Ref<Texture2D> depth = texture(Format::D24_Unorm_S8_Uint, BindFlag::DepthStencil);
    if (!back_ || !other_ || !depth) return;
    device_->createRenderTargetView(back_, nullptr, &backRtv_);
    device_->createShaderResourceView(back_, nullptr, &backSrv_);
    device_->createRenderTargetView(other_, nullptr, &otherRtv_);
    device_->createDepthStencilView(depth, nullptr, &dsv_);
    const auto colorVs = gputest::ColorVS(), colorPs = gputest::ColorPS(), fullVs = gputest::FullScreenVS(),
               copyPs = gputest::CopyPS(), positionPs = gputest::PositionPS();
    device_->createVertexShader(colorVs.data(), colorVs.size(), &colorVs_);
    device_->createPixelShader(colorPs.data(), colorPs.size(), &colorPs_);
    device_->createVertexShader(fullVs.data(), fullVs.size(), &fullVs_);
    device_->createPixelShader(copyPs.data(), copyPs.size(), &copyPs_);
    device_->createPixelShader(positionPs.data(), positionPs.size(), &positionPs_);
    const auto elements = gputest::ColorLayout();
    device_->createInputLayout(elements.data(), 2, colorVs.data(), colorVs.size(), &layout_);
    BlendDesc bd;
    // The colour weighted by the alpha already in the target, which the window must keep too.
    bd.renderTarget[0] = {true,        Blend::DestAlpha, Blend::InvDestAlpha, BlendOp::Add,
                          Blend::Zero, Blend::One,       BlendOp::Add,        ColorWrite::All};
    device_->createBlendState(bd, &destAlpha_);
    RasterizerDesc rd;
    rd.cullMode = CullMode::Back;
    rd.scissorEnable = true;
    device_->createRasterizerState(rd, &cullScissor_);
    DepthStencilDesc dd;
    dd.depthEnable = true;
    dd.depthFunc = Comparison::Less;
    device_->createDepthStencilState(dd, &depthTest_);
    dd.depthEnable = false;
    device_->createDepthStencilState(dd, &noDepth_);
    BufferDesc vb;
    vb.byteWidth = 64 * sizeof(ColorVertex);
    vb.usage = Usage::Dynamic;
    vb.bindFlags = BindFlag::VertexBuffer;
    vb.cpuAccessFlags = CpuAccess::Write;
    device_->createBuffer(vb, nullptr, &vertices_);
    ready_ = backRtv_ && backSrv_ && otherRtv_ && dsv_ && colorVs_ && colorPs_ && fullVs_ && copyPs_ && positionPs_ &&
             layout_ && destAlpha_ && cullScissor_ && depthTest_ && noDepth_ && vertices_;
    // A thread holds one current context at a time, of one kind (the window's or a headless one).
    device_->releaseCurrent();
  }

  // The objects go with the device's context current; the device releases it.
  ~Painter() {
    if (device_) device_->makeCurrent();
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool ready() const { return ready_; }
  // Whether the buffer's newest content sits in the window (drawn there straight).
  bool inWindow() const { return chain_ && static_cast<gl::GLTexture*>(back_.get())->inWindow; }

  struct Reads {
    std::vector<uint8> duringFrame, sampled, afterPresent;
    bool wentIntoWindow = false;
  };

  // Frame f: a clear, draws the window can take and draws it cannot (a depth test, a program
  // that reads its window position), a read, the buffer sampled into another target, one more
  // draw, the present. An odd frame clears to half alpha.
  Reads frame(int f, bool clearOnly) {
    const Current current(*device_);
    Context& c = device_->immediateContext();
    Reads out;
    const float clear[4] = {0.1f * static_cast<float>(f), 0.2f, 0.3f, f % 2 ? 0.5f : 1.0f};
    c.clearRenderTargetView(backRtv_, clear);
    c.clearDepthStencilView(dsv_, ClearFlag::Depth, 1.0f, 0);
    if (!clearOnly) {
      c.omSetRenderTargets(1, &backRtv_, dsv_);
      const Viewport vp{3, 4, 50, 38, 0, 1};
      c.rsSetViewports(1, &vp);
      const ScissorRect band{0, 5, static_cast<int32>(kWidth), 30};
      c.rsSetScissorRects(1, &band);
      c.rsSetState(cullScissor_);
      c.omSetDepthStencilState(noDepth_, 0);
      c.omSetBlendState(destAlpha_, nullptr, 0xFFFFFFFF);
      bindColor();
      // Clockwise on screen, its top and bottom edges through pixel centres of the viewport:
      // drawn. The same quad counter-clockwise: culled.
      const float red[4] = {1, 0.25f, 0, 1}, green[4] = {0, 1, 0, 1};
      quad(-0.7f, 1.0f - 13.0f / 38.0f, 0.9f, -0.6f, red, 0.5f, true);
      quad(-1, 1, 1, -1, green, 0.5f, false);
      out.wentIntoWindow = inWindow();
      // A depth test needs the depth target beside the buffer.
      c.omSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
      c.omSetDepthStencilState(depthTest_, 0);
      const float blue[4] = {0, 0, 1, 1};
      quad(-0.2f, 0.8f, 0.4f, -0.9f, blue, 0.25f, true);
      c.omSetDepthStencilState(noDepth_, 0);
      // A program that reads its window position, in rows 20 to 29.
      const ScissorRect rows{10, 20, 40, 30};
      c.rsSetScissorRects(1, &rows);
      c.vsSetShader(fullVs_);
      c.psSetShader(positionPs_);
      c.iaSetInputLayout(nullptr);
      c.draw(3, 0);
      c.rsSetScissorRects(1, &band);
      bindColor();
      const float yellow[4] = {1, 1, 0, 0.5f};
      quad(0.3f, 0.3f, 0.8f, -0.2f, yellow, 0.5f, true);
    }
    out.duringFrame = read(back_);
    if (!clearOnly) {
      // The buffer sampled: copied into another target through a program.
      c.omSetRenderTargets(1, &otherRtv_, nullptr);
      const Viewport whole{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
      c.rsSetViewports(1, &whole);
      c.rsSetState(nullptr);
      c.vsSetShader(fullVs_);
      c.psSetShader(copyPs_);
      c.psSetShaderResources(0, 1, &backSrv_);
      c.iaSetInputLayout(nullptr);
      c.draw(3, 0);
      out.sampled = read(other_);
      const Ref<ShaderResourceView> none;
      c.psSetShaderResources(0, 1, &none);
      // One more draw into the buffer after it was read.
      c.omSetRenderTargets(1, &backRtv_, dsv_);
      c.rsSetViewports(1, &whole);
      bindColor();
      const float white[4] = {1, 1, 1, 1};
      quad(-1, -0.5f, -0.5f, -1, white, 0.5f, true);
    }
    if (chain_) {
      EXPECT_EQ(chain_->present(0, 0), Result::Ok);
    }
    out.afterPresent = read(back_);
    return out;
  }

  // Frame f: the buffer cleared and drawn over whole (the window takes the draw), then three
  // rectangles of it cleared (one at the top left, one on the bottom rows, one moving with f)
  // while the window holds its content, a draw across the moving one, the present.
  Reads rectClears(int f) {
    const Current current(*device_);
    Context& c = device_->immediateContext();
    Reads out;
    const float red[4] = {1, 0.25f, 0, 1}, blue[4] = {0, 0, 1, 1};
    startBlackFrame(c);
    quad(-1, 1, 1, -1, red, 0.5f, true);
    const int32 h = static_cast<int32>(kHeight), x = 10 + 4 * f;
    const ScissorRect rects[] = {{0, 0, 9, 7}, {5, h - 3, 40, h}, {x, 12, x + 20, 20}};
    const float grey[4] = {0.2f + 0.1f * static_cast<float>(f), 0.5f, 0.7f, 1};
    EXPECT_TRUE(c.clearRenderTargetViewRects(backRtv_, grey, rects, 3));
    out.wentIntoWindow = inWindow();
    quad(-0.2f, 0.5f, 0.2f, -0.2f, blue, 0.5f, true);
    readAndPresent(out);
    return out;
  }

  // Frame f of many 2 x 2 quads, each its own colour, later ones over earlier ones: one draw by
  // index from an offset and a base vertex, one that starts with a lone triangle, one without
  // indices. Each is long enough to go in several pieces where the window takes it.
  Reads quads(int f) {
    constexpr uint32 Indexed = 1500, AfterTriangle = 400, Listed = 800, Columns = kWidth / 2;
    // Each draw in a band of its own: rows of cells 0-11, 12-17 and 18-23, each cell drawn over
    // two to four times.
    constexpr uint32 FirstRow[3] = {0, 12, 18}, Rows[3] = {12, 6, 6};
    std::vector<ColorVertex> corners(2), listed(6);
    std::vector<uint32> indices(6);
    const auto cell = [&](uint32 q, int draw, float(&box)[4], float(&k)[4]) {
      const uint32 at = (q * 7 + static_cast<uint32>(f * 5)) % (Rows[draw] * Columns) + FirstRow[draw] * Columns;
      const float x = static_cast<float>(at % Columns * 2), y = static_cast<float>(at / Columns * 2);
      box[0] = x / kWidth * 2 - 1;
      box[1] = 1 - y / kHeight * 2;
      box[2] = (x + 2) / kWidth * 2 - 1;
      box[3] = 1 - (y + 2) / kHeight * 2;
      k[0] = static_cast<float>(q & 255) / 255;
      k[1] = static_cast<float>((q >> 8) * 40 + static_cast<uint32>(draw) * 80) / 255;
      k[2] = static_cast<float>(f * 60) / 255;
      k[3] = 1;
    };
    const auto corner = [](const float(&b)[4], const float(&k)[4], int i) {
      return ColorVertex{b[i & 1 ? 2 : 0], b[i & 2 ? 3 : 1], 0.5f, k[0], k[1], k[2], k[3]};
    };
    for (int draw = 0; draw < 2; ++draw) {
      if (draw == 1) {
        const uint32 first = static_cast<uint32>(corners.size()) - 2;
        indices.insert(indices.end(), {first, first + 1, first + 2});
      }
      for (uint32 q = 0; q < (draw ? AfterTriangle : Indexed); ++q) {
        float box[4], k[4];
        cell(q, draw, box, k);
        const uint32 base = static_cast<uint32>(corners.size()) - 2;
        for (int i = 0; i < 4; ++i) corners.push_back(corner(box, k, i));
        indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
      }
    }
    for (uint32 q = 0; q < Listed; ++q) {
      float box[4], k[4];
      cell(q, 2, box, k);
      for (int i : {0, 1, 2, 2, 1, 3}) listed.push_back(corner(box, k, i));
    }
    const Current current(*device_);
    Context& c = device_->immediateContext();
    const Ref<Buffer> cornerBuffer =
        buffer(corners.data(), corners.size() * sizeof(ColorVertex), BindFlag::VertexBuffer);
    const Ref<Buffer> listedBuffer = buffer(listed.data(), listed.size() * sizeof(ColorVertex), BindFlag::VertexBuffer);
    const Ref<Buffer> indexBuffer = buffer(indices.data(), indices.size() * sizeof(uint32), BindFlag::IndexBuffer);
    Reads out;
    if (!cornerBuffer || !listedBuffer || !indexBuffer) return out;
    startBlackFrame(c);
    const uint32 stride = sizeof(ColorVertex), offset = 0;
    c.iaSetVertexBuffers(0, 1, &cornerBuffer, &stride, &offset);
    c.iaSetIndexBuffer(indexBuffer, Format::R32_Uint, 0);
    c.drawIndexed(Indexed * 6, 6, 2);
    c.drawIndexed(3 + AfterTriangle * 6, 6 + Indexed * 6, 2);
    c.iaSetVertexBuffers(0, 1, &listedBuffer, &stride, &offset);
    c.draw(Listed * 6, 6);
    out.wentIntoWindow = inWindow();
    readAndPresent(out);
    return out;
  }

private:
  // The buffer cleared to black and bound whole, with default states and the colour program.
  void startBlackFrame(Context& c) {
    const float black[4] = {0, 0, 0, 1};
    c.clearRenderTargetView(backRtv_, black);
    c.omSetRenderTargets(1, &backRtv_, nullptr);
    const Viewport whole{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
    c.rsSetViewports(1, &whole);
    c.rsSetState(nullptr);
    c.omSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    c.omSetDepthStencilState(noDepth_, 0);
    bindColor();
  }
  // The buffer read during the frame, the present, and the buffer read after it.
  void readAndPresent(Reads& out) {
    out.duringFrame = read(back_);
    if (chain_) {
      EXPECT_EQ(chain_->present(0, 0), Result::Ok);
    }
    out.afterPresent = read(back_);
  }

  struct Current {
    explicit Current(Device& d) : device(d) { device.makeCurrent(); }
    ~Current() { device.releaseCurrent(); }
    Device& device;
  };
  Ref<Texture2D> texture(Format format, uint32 bind) {
    Texture2DDesc d;
    d.width = kWidth;
    d.height = kHeight;
    d.format = format;
    d.bindFlags = bind;
    Ref<Texture2D> t;
    device_->createTexture2D(d, nullptr, &t);
    return t;
  }
  void bindColor() {
    Context& c = device_->immediateContext();
    c.vsSetShader(colorVs_);
    c.psSetShader(colorPs_);
    c.iaSetInputLayout(layout_);
    c.iaSetPrimitiveTopology(Topology::TriangleList);
    const uint32 stride = sizeof(ColorVertex), offset = 0;
    c.iaSetVertexBuffers(0, 1, &vertices_, &stride, &offset);
  }
  // A quad in clip space (top above bottom), clockwise on screen or not.
  void quad(float left, float top, float right, float bottom, const float k[4], float z, bool clockwise) {
    ColorVertex v[6] = {
        {left, top, z, k[0], k[1], k[2], k[3]},    {right, top, z, k[0], k[1], k[2], k[3]},
        {left, bottom, z, k[0], k[1], k[2], k[3]}, {left, bottom, z, k[0], k[1], k[2], k[3]},
        {right, top, z, k[0], k[1], k[2], k[3]},   {right, bottom, z, k[0], k[1], k[2], k[3]},
    };
    if (!clockwise) {
      std::swap(v[1], v[2]);
      std::swap(v[4], v[5]);
    }
    Context& c = device_->immediateContext();
    MappedSubresource m;
    ASSERT_EQ(c.map(vertices_.get(), 0, MapType::WriteDiscard, 0, &m), Result::Ok);
    std::memcpy(m.data, v, sizeof v);
    c.unmap(vertices_.get(), 0);
    c.draw(6, 0);
  }
  Ref<Buffer> buffer(const void* data, size_t bytes, uint32 bind) {
    BufferDesc d;
    d.byteWidth = static_cast<uint32>(bytes);
    d.usage = Usage::Immutable;
    d.bindFlags = bind;
    const SubresourceData init{data, 0, 0};
    Ref<Buffer> b;
    device_->createBuffer(d, &init, &b);
    return b;
  }
  std::vector<uint8> read(const Ref<Texture2D>& from) {
    Texture2DDesc d = from->desc();
    d.usage = Usage::Staging;
    d.bindFlags = 0;
    d.cpuAccessFlags = CpuAccess::Read;
    Ref<Texture2D> staging;
    if (device_->createTexture2D(d, nullptr, &staging) != Result::Ok) return {};
    Context& c = device_->immediateContext();
    c.copyResource(staging.get(), from.get());
    MappedSubresource m;
    if (c.map(staging.get(), 0, MapType::Read, 0, &m) != Result::Ok) return {};
    std::vector<uint8> bytes(static_cast<size_t>(kWidth) * kHeight * 4);
    for (uint32 y = 0; y < kHeight; ++y)
      std::memcpy(&bytes[static_cast<size_t>(y) * kWidth * 4], static_cast<uint8*>(m.data) + y * m.rowPitch,
                  kWidth * 4);
    c.unmap(staging.get(), 0);
    return bytes;
  }

  bool ready_ = false;
  Ref<Device> device_;
  Ref<SwapChain> chain_;
  Ref<Texture2D> back_, other_;
  Ref<RenderTargetView> backRtv_, otherRtv_;
  Ref<ShaderResourceView> backSrv_;
  Ref<DepthStencilView> dsv_;
  Ref<VertexShader> colorVs_, fullVs_;
  Ref<PixelShader> colorPs_, copyPs_, positionPs_;
  Ref<InputLayout> layout_;
  Ref<BlendState> destAlpha_;
  Ref<RasterizerState> cullScissor_;
  Ref<DepthStencilState> depthTest_, noDepth_;
  Ref<Buffer> vertices_;
};

// The first differing pixel, for the failure message.
std::string firstDifference(const std::vector<uint8>& a, const std::vector<uint8>& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      const size_t p = i / 4;
      return "pixel (" + std::to_string(p % kWidth) + ", " + std::to_string(p / kWidth) + ") channel " +
             std::to_string(i % 4) + ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
    }
  return "none";
}

// A shown SDL window with the framebuffer the engine's own windows ask for; SDL ends with it.
class TestWindow {
public:
  TestWindow(const char* title, int x, int y) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    platform::window::AskForWindowFramebuffer();
    window_ = SDL_CreateWindow(title, x, y, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  }
  ~TestWindow() {
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  SDL_Window* get() const { return window_; }

private:
  SDL_Window* window_ = nullptr;
};

// Paced frames end on a grid one period apart: a frame that is done early waits for the grid
// point, a sleep that overshoots it takes nothing from the next frame, a late frame starts the
// grid again.
TEST(GpuPacing, FramesEndOnAGridOnePeriodApart) {
  using namespace std::chrono;
  using gl::PacedFrameEnd;
  using Time = steady_clock::time_point;
  const auto period = milliseconds(16);
  const Time t0 = Time() + seconds(100);
  EXPECT_EQ(PacedFrameEnd(Time(), t0, period), t0) << "the first frame";
  Time end = t0;
  for (int frame = 1; frame <= 5; ++frame) {
    // 5 ms of work after the last end, which the sleep overshot by 1 ms.
    const Time done = end + milliseconds(6);
    end = PacedFrameEnd(end, done, period);
    EXPECT_EQ(end, t0 + frame * period) << "frame " << frame;
  }
  const Time late = end + milliseconds(20);
  EXPECT_EQ(PacedFrameEnd(end, late, period), late) << "a late frame ends at once";
  EXPECT_EQ(PacedFrameEnd(late, late + milliseconds(3), period), late + period) << "and the grid starts from it";
  EXPECT_EQ(PacedFrameEnd(end, end + period, period), end + period) << "exactly on the grid point";
}

// A window with two painters: one draws into it, the other the same frames on a headless device.
class GpuWindowFrames : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    Backend* gl = BackendNamed("gl");
    if (!gl) GTEST_SKIP() << "no OpenGL";
    window_.emplace("direct", 1200, 940);
    ASSERT_NE(window_->get(), nullptr) << SDL_GetError();
    windowed_.emplace(*gl, window_->get());
    headless_.emplace(*gl, nullptr);
    ASSERT_TRUE(windowed_->ready());
    ASSERT_TRUE(headless_->ready());
  }

  static void expectSame(const Painter::Reads& w, const Painter::Reads& h) {
    EXPECT_TRUE(w.duringFrame == h.duringFrame) << "duringFrame: " << firstDifference(w.duringFrame, h.duringFrame);
    EXPECT_TRUE(w.sampled == h.sampled) << "sampled: " << firstDifference(w.sampled, h.sampled);
    EXPECT_TRUE(w.afterPresent == h.afterPresent)
        << "afterPresent: " << firstDifference(w.afterPresent, h.afterPresent);
  }

  // The painters go before the window.
  std::optional<TestWindow> window_;
  std::optional<Painter> windowed_, headless_;
};

TEST_F(GpuWindowFrames, FramesDrawnIntoTheWindowReadBackAsOnAHeadlessDevice) {
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const bool clearOnly = f == 3;
    const Painter::Reads w = windowed_->frame(f, clearOnly), h = headless_->frame(f, clearOnly);
    if (!clearOnly) {
      EXPECT_TRUE(w.wentIntoWindow) << "the window's framebuffer did not take the draws";
      EXPECT_NE(w.duringFrame, w.afterPresent) << "the draw after the read is missing";
    }
    expectSame(w, h);
  }
}

// Long triangle lists drawn straight into the window, which may take them in pieces: every quad
// in its place and order, frame after frame, as on a headless device.
TEST_F(GpuWindowFrames, LongTriangleListsInTheWindowDrawAsOnAHeadlessDevice) {
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Painter::Reads w = windowed_->quads(f), h = headless_->quads(f);
    ASSERT_FALSE(h.duringFrame.empty());
    EXPECT_TRUE(w.wentIntoWindow) << "the window's framebuffer did not take the draws";
    expectSame(w, h);
  }
}

// Rectangle clears while the window holds the buffer's content go into the window, rows counted
// from the bottom there, frame after frame, as on a headless device.
TEST_F(GpuWindowFrames, RectangleClearsOfTheBufferInTheWindowReadBackAsOnAHeadlessDevice) {
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Painter::Reads w = windowed_->rectClears(f), h = headless_->rectClears(f);
    ASSERT_FALSE(h.duringFrame.empty());
    EXPECT_TRUE(w.wentIntoWindow) << "the rectangles were not cleared in the window";
    expectSame(w, h);
  }
}

// Two swap chains of one window: the window's back buffer holds one buffer's frame at a time, and
// the other keeps its own.
TEST(GpuWindow, TwoBuffersOfOneWindowKeepTheirOwnFrames) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  Backend* gl = BackendNamed("gl");
  if (!gl) GTEST_SKIP() << "no OpenGL";
  const TestWindow testWindow("two", 1200, 860);
  SDL_Window* window = testWindow.get();
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    Ref<Device> device = gputest::MakeDevice(*gl);
    ASSERT_TRUE(device);
    SwapChainDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.outputWindow = window;
    Ref<SwapChain> chains[2];
    Ref<Texture2D> buffers[2];
    Ref<RenderTargetView> views[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(gl->createSwapChain(device, desc, &chains[i]), Result::Ok);
      ASSERT_EQ(chains[i]->getBuffer(0, &buffers[i]), Result::Ok);
      ASSERT_EQ(device->createRenderTargetView(buffers[i], nullptr, &views[i]), Result::Ok);
    }
    const auto colorVs = gputest::ColorVS(), colorPs = gputest::ColorPS();
    Ref<VertexShader> vs;
    Ref<PixelShader> ps;
    ASSERT_EQ(device->createVertexShader(colorVs.data(), colorVs.size(), &vs), Result::Ok);
    ASSERT_EQ(device->createPixelShader(colorPs.data(), colorPs.size(), &ps), Result::Ok);
    const auto elements = gputest::ColorLayout();
    Ref<InputLayout> layout;
    ASSERT_EQ(device->createInputLayout(elements.data(), 2, colorVs.data(), colorVs.size(), &layout), Result::Ok);
    // A triangle over the top-left half, in each buffer's own colour, over a grey clear.
    const ColorVertex triangles[2][3] = {{{-1, 1, 0, 1, 0, 0, 1}, {1, 1, 0, 1, 0, 0, 1}, {-1, -1, 0, 1, 0, 0, 1}},
                                         {{-1, 1, 0, 0, 0, 1, 1}, {1, 1, 0, 0, 0, 1, 1}, {-1, -1, 0, 0, 0, 1, 1}}};
    Ref<Buffer> vertices[2];
    for (int i = 0; i < 2; ++i) {
      BufferDesc bd;
      bd.byteWidth = sizeof triangles[i];
      bd.usage = Usage::Immutable;
      bd.bindFlags = BindFlag::VertexBuffer;
      const SubresourceData init{triangles[i], 0, 0};
      ASSERT_EQ(device->createBuffer(bd, &init, &vertices[i]), Result::Ok);
    }
    Context& c = device->immediateContext();
    const Viewport vp{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
    c.rsSetViewports(1, &vp);
    c.vsSetShader(vs);
    c.psSetShader(ps);
    c.iaSetInputLayout(layout);
    c.iaSetPrimitiveTopology(Topology::TriangleList);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int i = 0; i < 2; ++i) {
      c.clearRenderTargetView(views[i], grey);
      c.omSetRenderTargets(1, &views[i], nullptr);
      const uint32 stride = sizeof(ColorVertex), offset = 0;
      c.iaSetVertexBuffers(0, 1, &vertices[i], &stride, &offset);
      c.draw(3, 0);
      EXPECT_TRUE(static_cast<gl::GLTexture*>(buffers[i].get())->inWindow) << "buffer " << i;
    }
    for (int frame = 0; frame < 2; ++frame) {
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("frame " + std::to_string(frame) + ", buffer " + std::to_string(i));
        Texture2DDesc d = buffers[i]->desc();
        d.usage = Usage::Staging;
        d.bindFlags = 0;
        d.cpuAccessFlags = CpuAccess::Read;
        Ref<Texture2D> staging;
        ASSERT_EQ(device->createTexture2D(d, nullptr, &staging), Result::Ok);
        c.copyResource(staging.get(), buffers[i].get());
        MappedSubresource m;
        ASSERT_EQ(c.map(staging.get(), 0, MapType::Read, 0, &m), Result::Ok);
        const auto* top = static_cast<const uint8*>(m.data);
        const auto* bottom = top + (kHeight - 1) * m.rowPitch + (kWidth - 1) * 4;
        EXPECT_EQ(top[0], i == 0 ? 255 : 0);
        EXPECT_EQ(top[2], i == 0 ? 0 : 255);
        EXPECT_EQ(bottom[0], 128);
        EXPECT_EQ(bottom[2], 128);
        c.unmap(staging.get(), 0);
        EXPECT_EQ(chains[i]->present(0, 0), Result::Ok);
      }
    }
  }
}

} // namespace
} // namespace tlv::gpu
