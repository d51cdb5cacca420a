// The post effect: its queue of constant data over frames on the recording fake (what apply
// binds and uploads, in order), and on llvmpipe an inverting pixel shader of the application's
// turning the read-back frame into the inverse of the same frame drawn without it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "image/Image.hpp"
#include "io/TempFolder.hpp"
#include "platform/gpu/ShaderContainer.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CPostEffect.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

using gpu::FakeCall;

// |amount - texel| per channel, from constant-buffer slot 2: amount 1 inverts the frame.
constexpr const char* InvertSource = R"(#version 450
layout(binding = 16) uniform sampler2D texture0;
layout(std140, binding = 18) uniform Amount { vec4 amount; };
layout(location = 0) in vec2 vTexcoord;
layout(location = 1) in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(abs(amount.rgb - texture(texture0, vTexcoord).rgb), 1.0); }
)";

// writeInvertShader maps this slot to binding 16 + 2 = 18, where InvertSource declares its Amount
// block, so the constant, the container entry and the GLSL have to change together.
constexpr uint32 AmountSlot = 2;

// The application's shader, packed as the build packs ours, in a file of the folder.
String writeInvertShader(const TempFolder& folder) {
  gpu::ShaderContainer c;
  c.stage = gpu::ShaderStage::Pixel;
  c.constantBuffers = {{AmountSlot, 16 + AmountSlot}};
  c.textures = {{0, 0, gpu::TextureKind::Texture2D, 16}};
  c.outputCount = 1;
  c.source = InvertSource;
  // The string is built from an iterator range, so zero bytes inside the binary container do not
  // cut it short.
  const std::vector<uint8> bytes = gpu::WriteShaderContainer(c);
  return folder.write("invert.tlsh", std::string(bytes.begin(), bytes.end()));
}

// Each row is 16 bytes, so with the struct aligned to 16 the address of every v[i] is aligned too
// and can be handed to setConstant directly.
struct alignas(16) Vectors {
  float v[8][4];
};

// Both casts rely on the engine having been made with these concrete classes, and the references
// are good only while that engine exists.
CPostEffect& postEffect() { return *static_cast<CPostEffect*>(TalvoEngine::GetPostEffect()); }
CD3D11Shader& shaderComponent() { return *static_cast<CD3D11Shader*>(TalvoEngine::GetShader()); }

// The two buffers hold one vector (16 bytes) and two vectors (32 bytes), so a test can match or
// miss a buffer's size by the vector count alone. env is declared first and so destroyed last: the
// engine outlives the shader and the buffers made on it.
class PostEffectOnFake : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    shader = PixelShader(writeInvertShader(folder), true);
    ASSERT_FALSE(shader.isEmpty());
    ASSERT_TRUE(amount.init(16));
    ASSERT_TRUE(pair.init(32));
  }
  // Runs before the fixture's members are destroyed, so the effect is ended while its shader and
  // the engine still exist.
  void TearDown() override { postEffect().end(); }

  // One frame through the graphics component's flush; the calls it made.
  std::vector<FakeCall> frame() {
    // The fake keeps recording from call to call; clearing first limits the result to this flush.
    // The vector is returned by value, so a later clear does not touch it.
    env.fakeContext().clearCalls();
    EXPECT_TRUE(env.graphics().flush());
    return env.fakeContext().calls();
  }
  // Yields an empty vector when there is no GPU buffer or the read-back fails, which then compares
  // unequal to the expected contents.
  std::vector<uint8> bytesOf(ConstantBufferBase& buffer) {
    const gpu::Ref<gpu::Buffer>* b = buffer.getBuffer();
    return b && *b ? readBuffer(env.device(), env.context(), *b) : std::vector<uint8>{};
  }
  static std::vector<uint8> bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8*>(data);
    return {p, p + size};
  }

  Render3DEngine env{Render3DEngine::Backend::Fake};
  TempFolder folder;
  PixelShader shader;
  ConstantBufferBase amount, pair;
  // Only the first four rows are given, the other four are zero. Row i starts with 4 * i + 1, so
  // the rows can be told apart after an upload: row 2 is 9, 10, 11, 12.
  Vectors data{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
};

// The constant-buffer binds and buffer writes of a frame, in order: "bind <slot>" or "upload".
std::vector<std::string> uploads(const std::vector<FakeCall>& calls, const void* buffer) {
  std::vector<std::string> out;
  for (const FakeCall& c : calls) {
    // Only the first object is compared, so calls on other buffers, such as the staging buffer of
    // a read-back, drop out.
    if (c.name == "PSSetConstantBuffers" && !c.objects.empty() && c.objects[0] == buffer)
      out.push_back("bind " + std::to_string(c.values[0]));
    // A write is counted at its Unmap, so an upload refused before it maps the buffer leaves no
    // entry.
    if (c.name == "Unmap" && !c.objects.empty() && c.objects[0] == buffer) out.push_back("upload");
  }
  return out;
}

// The rows share one effect and one buffer and run in order: a row without contents of its own
// expects what the row before it left behind.
TEST_F(PostEffectOnFake, TheQueueOfAFrameIsBoundAndUploadedByItsFlushOnly) {
  const void* amountBuffer = amount.getBuffer()->get();
  const std::vector<uint8> untouched = bytesOf(amount);
  struct Case {
    const char* what;
    std::function<void(PostEffectOnFake&)> give;
    size_t queued;
    std::vector<std::string> calls;
    std::vector<uint8> contents; // the buffer after the frame; empty: unchanged
  };
  // Four bytes past an address aligned to 16, so alignment is the only thing wrong with this
  // argument.
  const auto* misaligned = reinterpret_cast<const uint8*>(&data) + 4;
  // Aligned, so that the count alone is out of range: 4097 vectors of 16 bytes are 65552 bytes.
  // Being static keeps them off the stack and lets the lambda below use them without a capture.
  static struct alignas(16) { float v[CPostEffect::MaxVectors + 1][4]; } big;
  const Case cases[] = {
      {"stage 0 queues nothing",
       [](auto& t) { postEffect().setConstant(0, AmountSlot, t.amount, &t.data, 1); },
       0,
       {},
       {}},
      {"data not aligned to 16 bytes queue nothing",
       [&](auto& t) { postEffect().setConstant(1, AmountSlot, t.amount, misaligned, 1); },
       0,
       {},
       {}},
      {"4097 vectors queue nothing",
       [](auto& t) { postEffect().setConstant(1, AmountSlot, t.amount, big.v, CPostEffect::MaxVectors + 1); },
       0,
       {},
       {}},
      {"one vector is bound, then uploaded",
       [](auto& t) { postEffect().setConstant(1, AmountSlot, t.amount, &t.data.v[2], 1); },
       1,
       {"bind 2", "upload"},
       bytes(&data.v[2], 16)},
      {"two bindings of one slot apply in order, the second landing last",
       [](auto& t) {
         // Same slot and same buffer, different data: the queue must hold both entries instead of
         // merging them, and row 3 (13 to 16) is what remains in the buffer.
         postEffect().setConstant(1, AmountSlot, t.amount, &t.data.v[0], 1);
         postEffect().setConstant(1, AmountSlot, t.amount, &t.data.v[3], 1);
       },
       2,
       {"bind 2", "upload", "bind 2", "upload"},
       bytes(&data.v[3], 16)},
      {"a size other than the buffer's is bound but its upload refused",
       [](auto& t) { postEffect().setConstant(1, AmountSlot, t.amount, &t.data.v[0], 2); },
       1,
       {"bind 2"},
       {}},
      {"nothing given: the next frame binds nothing", [](auto&) {}, 0, {}, {}},
  };
  // Called once, before the loop, because begin discards queued data; the effect then stays active
  // through all the rows.
  postEffect().begin(shader);
  // The contents expected so far: untouched for the three refused rows, then 9 to 12, then 13 to
  // 16, which the refused 32-byte upload and the empty frame leave in place.
  std::vector<uint8> last = untouched;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.give(*this);
    // Has to be read before frame(), whose flush empties the queue.
    EXPECT_EQ(postEffect().pending().size(), c.queued);
    const std::vector<FakeCall> calls = frame();
    EXPECT_EQ(uploads(calls, amountBuffer), c.calls);
    if (!c.contents.empty()) last = c.contents;
    EXPECT_EQ(bytesOf(amount), last);
    EXPECT_TRUE(postEffect().pending().empty()) << "apply consumes the queue";
    EXPECT_TRUE(postEffect().constants().empty());
    EXPECT_EQ(shaderComponent().currentPS(), shader.id()) << "the application's shader drew the frame";
    // endFrame also moves the counters on to a new frame, so it is called once per row to keep the
    // passes of one frame out of the next count.
    EXPECT_EQ(env.endFrame()[3], 2) << "scene to post-effect source, post effect";
  }
}

TEST_F(PostEffectOnFake, BeginDiscardsEarlierDataAndAfterEndTheFrameGoesStraightToTheBackBuffer) {
  const void* amountBuffer = amount.getBuffer()->get();
  const void* pairBuffer = pair.getBuffer()->get();
  // Given before begin: dropped by it.
  postEffect().setConstant(1, AmountSlot, amount, &data.v[1], 1);
  // Data can be queued while no effect is active; it is begin that drops it, not setConstant that
  // refuses it.
  EXPECT_EQ(postEffect().pending().size(), 1u);
  EXPECT_FALSE(postEffect().isActive());
  postEffect().begin(shader);
  EXPECT_TRUE(postEffect().isActive());
  EXPECT_TRUE(postEffect().pending().empty());
  // InvertSource declares no buffer at slot 5. The bind is expected all the same, since it follows
  // from the queue and not from what the shader reads.
  postEffect().setConstant(1, 5, pair, &data.v[0], 2);
  std::vector<FakeCall> calls = frame();
  EXPECT_TRUE(uploads(calls, amountBuffer).empty());
  EXPECT_EQ(uploads(calls, pairBuffer), (std::vector<std::string>{"bind 5", "upload"}));
  EXPECT_EQ(bytesOf(pair), bytes(&data.v[0], 32));
  EXPECT_EQ(env.endFrame()[3], 2);

  // Given, then end: nothing of it reaches a frame, which takes the plain resolve.
  postEffect().setConstant(1, 5, pair, &data.v[2], 2);
  postEffect().end();
  EXPECT_FALSE(postEffect().isActive());
  // Two frames, so that data surviving end would also be noticed if it arrived one frame late.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    calls = frame();
    EXPECT_TRUE(uploads(calls, pairBuffer).empty());
    // Still rows 0 and 1 from the frame with the effect; rows 2 and 3, queued just before end,
    // never arrive.
    EXPECT_EQ(bytesOf(pair), bytes(&data.v[0], 32));
    EXPECT_EQ(env.endFrame()[3], 1) << "scene to back buffer only";
    EXPECT_EQ(env.fakeContext().renderTarget(0).get(), detail::textureRTV(env.targets().backBuffer().id()).get());
    EXPECT_NE(shaderComponent().currentPS(), shader.id());
  }

  // begin with an empty shader leaves it inactive.
  postEffect().begin(PixelShader());
  EXPECT_FALSE(postEffect().isActive());
}

// On llvmpipe: a 2D rectangle over a cube drawn by the forward or by the deferred renderer,
// drawn without the effect, with the inverting shader (amount 1, then 0.5), and without it again
// after end. The passes: the deferred renderer's lighting and composition, then 3D straight into
// the back buffer, or 3D to scene, the copy to the post effect's source and the effect.
TEST(PostEffectOnGL, AnInvertingShaderTurnsTheFrameIntoItsInverse) {
  Render3DEngine env(Render3DEngine::Backend::GL, {.size = {800, 600}, .window = true});
  ASSERT_TRUE(env.ready);
  TempFolder folder;
  const PixelShader invert(writeInvertShader(folder), true);
  ASSERT_FALSE(invert.isEmpty());
  ConstantBufferBase amountBuffer;
  ASSERT_TRUE(amountBuffer.init(16));
  auto& forward = *static_cast<CD3D11ForwardRenderer*>(TalvoEngine::GetForwardRenderer());
  IDeferredRenderer& deferred = *TalvoEngine::GetDeferredRenderer();
  auto& r2d = *static_cast<CD3D11Renderer2D*>(TalvoEngine::GetRenderer2D());
  const Camera camera = Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);
  forward.setCamera(camera);
  deferred.setCamera(camera);
  const Mesh cube{MeshData::Box(1.5, false)};

  // The pass count adds to that of the 3D renderer: with the effect 0 + 3 = 3 for forward and 2 +
  // 3 = 5 for deferred, without it 1 and 3.
  struct Frame {
    const char* what;
    bool active;
    float amount;
    int32 passesAfter3D;
  };
  // The order matters: the first row supplies the reference image for the others, and the last one
  // shows that end restores it.
  const Frame frames[] = {
      {"without the effect", false, 0, 1},
      {"inverted", true, 1.0f, 3},
      {"half amount", true, 0.5f, 3},
      {"after end", false, 0, 1},
  };
  // The frame's centre, where the camera looks at the cube, one point inside the rectangle at
  // (130, 480), and three on the background.
  const Point probes[] = {{400, 300}, {100, 100}, {130, 480}, {700, 500}, {10, 590}};
  for (const bool isDeferred : {false, true}) {
    SCOPED_TRACE(isDeferred ? "deferred" : "forward");
    const int32 passesOf3D = isDeferred ? 2 : 0;
    // Declared inside the loop, so each renderer is compared with its own plain frame and not with
    // the other's.
    Image plain;
    for (const Frame& f : frames) {
      SCOPED_TRACE(f.what);
      if (f.active) {
        postEffect().begin(invert);
        // The array is gone before the flush, so the test relies on setConstant keeping a copy. It
        // is aligned because other data would be refused; the fourth value is not read by the
        // shader.
        alignas(16) const float amount[4] = {f.amount, f.amount, f.amount, 0};
        postEffect().setConstant(1, AmountSlot, amountBuffer, amount, 1);
      } else {
        postEffect().end();
      }
      ASSERT_TRUE(env.graphics().clear());
      const ColorF colour(0.8, 0.3, 0.1, 1);
      if (isDeferred)
        deferred.drawMesh(cube, 0, cube.indexCount(), none, Mat4x4::Identity(), colour);
      else
        forward.drawMesh(cube, 0, cube.indexCount(), none, Mat4x4::Identity(), colour);
      // Drawn by the 2D renderer, so the probe inside it shows that the effect covers 2D content
      // as well as 3D.
      r2d.addRect({60, 420, 200, 540}, Color(30, 180, 250));
      ASSERT_TRUE(env.graphics().flush());
      EXPECT_EQ(env.endFrame()[3], passesOf3D + f.passesAfter3D);
      ASSERT_TRUE(env.graphics().present());
      ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
      const Image& shot = env.graphics().getSwapChain()->capturedImage();
      ASSERT_EQ(shot.size(), (Size{800, 600}));
      // True only for the first row of each renderer. The image is copied, as shot merely refers
      // to the swap chain's own.
      if (plain.isEmpty()) {
        plain = shot;
        // Without these two checks an empty frame could pass, since every probe would then compare
        // background with background.
        ASSERT_NE(plain[300][400], plain[590][10]) << "the cube is in the frame";
        ASSERT_NE(plain[480][130], plain[590][10]) << "the rectangle is in the frame";
        continue;
      }
      for (const Point p : probes) {
        SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
        const Color& was = plain[p.y][p.x];
        const Color& now = shot[p.y][p.x];
        // The shader's formula on the 0 to 255 scale: a channel of 200 becomes |255 - 200| = 55 at
        // amount 1 and |127.5 - 200| = 72.5 at 0.5. Without the effect the channel must stay as it
        // was.
        const auto expected = [&](uint8 c) {
          return f.active ? std::abs(255.0 * f.amount - c) : static_cast<double>(c);
        };
        // The tolerance of 2 absorbs rounding to 8 bits, in the plain frame and again after the
        // shader.
        EXPECT_NEAR(now.r, expected(was.r), 2.0);
        EXPECT_NEAR(now.g, expected(was.g), 2.0);
        EXPECT_NEAR(now.b, expected(was.b), 2.0);
      }
    }
  }
  postEffect().end();
}

} // namespace
} // namespace tlv::test
