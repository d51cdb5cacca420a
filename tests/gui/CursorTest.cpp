// The cursor component on the fake window back end: the system cursor each style asks for, the
// custom image at the cursor frame after frame, warps only while active; the cursor ray; the
// composition window's place when a composition starts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "GUIFixture.hpp"
#include "app/WindowProcedure.hpp"
#include "image/Image.hpp"
#include "input/CursorRay.hpp"
#include "platform/window/Events.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"

namespace tlv::test {
namespace {

using platform::window::Event;
using platform::window::EventType;

class CursorFrames : public ::testing::Test {
protected:
  void SetUp() override {
    env_ = std::make_unique<OverlayFrames>();
    ASSERT_TRUE(env_->ready);
    env_->window().clearCalls();
  }
  void TearDown() override { env_.reset(); }
  std::vector<std::string> calls() {
    const auto all = env_->window().calls();
    env_->window().clearCalls();
    return all;
  }

  std::unique_ptr<OverlayFrames> env_;
};

TEST_F(CursorFrames, EachStyleSetsItsSystemCursorAtOnceAndWhenTheCursorComesOverTheClientArea) {
  EXPECT_EQ(env_->cursor().getStyle(), CursorStyle::Arrow);
  const struct {
    CursorStyle style;
    const char* call;
  } cases[] = {
      {CursorStyle::Hand, "setSystemCursor hand"},
      {CursorStyle::Custom, "setSystemCursor hidden"},
      {CursorStyle::Arrow, "setSystemCursor arrow"},
      {static_cast<CursorStyle>(7), "setSystemCursor hidden"},
  };
  for (const auto& c : cases) {
    env_->cursor().setStyle({c.style, {}, {}});
    EXPECT_EQ(calls(), (std::vector<std::string>{c.call}));
    detail::MainWindowProc(Event(EventType::CursorOnClient));
    detail::MainWindowProc(Event(EventType::CursorOnClient));
    EXPECT_EQ(calls(), (std::vector<std::string>{c.call, c.call}));
  }
}

TEST_F(CursorFrames, ACustomImageIsDrawnAtTheCursorLessItsHotSpot) {
  const Texture texture(Array<Image>{Image(32, 32, Color(255, 0, 0))}, TextureDesc::Unmipped);
  ASSERT_FALSE(texture.isEmpty());
  env_->cursor().setStyle({CursorStyle::Custom, texture(0, 0, 32, 32), {16, 16}});
  const Point path[] = {{100, 80}, {101, 80}, {0, 0}, {639, 479}};
  for (const Point& p : path) {
    env_->frame(OverlayFrames::mouse(p.x, p.y, false));
    ASSERT_EQ(TexturedRectsRenderer2D::quads.size(), 1u);
    const auto& q = TexturedRectsRenderer2D::quads[0];
    EXPECT_EQ(q.texture, texture.id());
    EXPECT_EQ(q.rect, (FloatRect{p.x - 16.0f, p.y - 16.0f, p.x + 16.0f, p.y + 16.0f}));
    EXPECT_EQ(q.uv, (FloatRect{0, 0, 1, 1}));
    EXPECT_EQ(q.color, Color(255, 255, 255, 255));
  }
  // The system cursors draw nothing.
  env_->cursor().setStyle({CursorStyle::Hand, texture(0, 0, 32, 32), {16, 16}});
  env_->frame();
  EXPECT_TRUE(TexturedRectsRenderer2D::quads.empty());
}

TEST_F(CursorFrames, SetPosWarpsOnlyWhileTheWindowIsActive) {
  env_->frame([](auto& s) { s.focused = false; });
  env_->cursor().setPos({5, 6});
  EXPECT_TRUE(calls().empty());
  env_->frame([](auto& s) { s.focused = true; });
  env_->cursor().setPos({5, 6});
  EXPECT_EQ(calls(), (std::vector<std::string>{"warpCursor 5,6"}));
}

TEST_F(CursorFrames, TheCompositionWindowTakesThePositionSetBeforeItsStart) {
  const auto start = [] { detail::MainWindowProc(Event(EventType::CompositionStart)); };
  EXPECT_EQ(env_->ime().getCompositionPos(), (Point{0, 0}));
  start();
  EXPECT_EQ(calls(), (std::vector<std::string>{"setCompositionPoint 0,0"}));
  // Set during the composition: applied at the next start only.
  env_->ime().setCompositionPos({30, 40});
  EXPECT_TRUE(calls().empty());
  start();
  EXPECT_EQ(calls(), (std::vector<std::string>{"setCompositionPoint 30,40"}));
  // Text input off: no input context, nothing placed.
  env_->window().setTextInputActive(false);
  env_->ime().setCompositionPos({1, 2});
  start();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(env_->ime().getCompositionPos(), (Point{1, 2}));
}

TEST_F(CursorFrames, TheDefaultCameraAndTheCursorAtTheSceneCentreLookAlongTheViewingDirection) {
  auto* deferred = dynamic_cast<CD3D11DeferredRenderer*>(TalvoEngine::GetDeferredRenderer());
  ASSERT_NE(deferred, nullptr);
  const Camera camera;
  deferred->setCamera(camera);
  const Size scene = env_->graphics().getRenderTarget()->sceneSize();
  const Vec3 forward = camera.focus - camera.eye;
  const Vec3 along = forward * (1.0 / std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z));
  for (int i = 0; i < 3; ++i) {
    env_->frame(OverlayFrames::mouse(scene.width / 2, scene.height / 2, false));
    const Ray& ray = TalvoEngine::GetInput()->getCursorState().ray;
    EXPECT_NEAR(ray.origin.y, 4.0, 1e-6);
    EXPECT_NEAR(ray.origin.z, -16.0, 1e-6);
    EXPECT_NEAR(ray.direction.x, along.x, 1e-3);
    EXPECT_NEAR(ray.direction.y, along.y, 1e-3);
    EXPECT_NEAR(ray.direction.z, along.z, 1e-3);
  }
  // Off the centre the ray turns with the cursor.
  env_->frame(OverlayFrames::mouse(0, scene.height / 2, false));
  EXPECT_LT(TalvoEngine::GetInput()->getCursorState().ray.direction.x, -0.1);
}

// A scale of 2, 3 and 10 with w 2: the far point under ndc (x, y) is (x, 1.5 y, 5).
constexpr RowMajor4x4 Scale{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 10, 0, 0, 0, 0, 2};

Vec3 normalised(const Vec3& v) { return v * (1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); }

void expectRay(const Optional<Ray>& ray, const Vec3& origin, const Vec3& direction) {
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray->origin, origin);
  EXPECT_NEAR(ray->direction.x, direction.x, 1e-6);
  EXPECT_NEAR(ray->direction.y, direction.y, 1e-6);
  EXPECT_NEAR(ray->direction.z, direction.z, 1e-6);
}

TEST(CursorRay, FromTheEyeThroughTheFarPointUnderTheCursor) {
  const Size scene{800, 600};
  const Vec3 eye{0.0, 0.0, 0.0};
  const struct {
    Vec2 client;
    Vec3 far;
  } cases[] = {
      {{400, 300}, {0, 0, 5}},      // the centre: straight along the view
      {{0, 0}, {-1, 1.5, 5}},       // top-left: ndc (-1, +1)
      {{800, 600}, {1, -1.5, 5}},   // bottom-right: ndc (+1, -1)
      {{600, 150}, {0.5, 0.75, 5}}, // a quarter in from the right and the top
  };
  for (const auto& c : cases) expectRay(ScreenPointToRay(c.client, scene, Scale, eye), eye, normalised(c.far));

  // From an eye elsewhere the direction runs from it to the far point.
  const Vec3 off{0.0, 4.0, -16.0};
  expectRay(ScreenPointToRay({400, 300}, scene, Scale, off), off, normalised(Vec3{0, -4, 21}));
}

TEST(CursorRay, NoSceneOrNoDirectionGivesNoRay) {
  EXPECT_FALSE(ScreenPointToRay({400, 300}, {0, 0}, Scale, {}));
  EXPECT_FALSE(ScreenPointToRay({400, 300}, {800, 0}, Scale, {}));
  EXPECT_FALSE(ScreenPointToRay({400, 300}, {800, 600}, Scale, {0, 0, 5})); // the eye is the far point
  RowMajor4x4 flat = Scale;
  flat[15] = 0; // w 0: the point is at infinity
  EXPECT_FALSE(ScreenPointToRay({400, 300}, {800, 600}, flat, {}));
}

// From the first frame on, before any resize or camera, the ray runs from the default camera's
// eye through the cursor's place on its view: along the view at the centre, out to the edges of
// its 45-degree field at the corners.
TEST_F(CursorFrames, TheRayFollowsTheDefaultCameraFromTheFirstFrame) {
  const Vec3 eye{0, 4, -16}, focus{0, 1, 0}, up{0, 1, 0};
  const auto cross = [](const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  const Vec3 forward = normalised(focus - eye), right = normalised(cross(up, forward)), above = cross(forward, right);
  const double t = std::tan(std::numbers::pi / 8), aspect = 640.0 / 480.0;
  const struct {
    Point client;
    double ndcX, ndcY;
  } cases[] = {{{320, 240}, 0, 0}, {{0, 0}, -1, 1}, {{640, 480}, 1, -1}, {{480, 120}, 0.5, 0.5}, {{320, 240}, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.client.x << "," << c.client.y);
    env_->frame(OverlayFrames::mouse(c.client.x, c.client.y, false));
    const Ray& ray = TalvoEngine::GetInput()->getCursorState().ray;
    const Vec3 want = normalised(forward + right * (c.ndcX * t * aspect) + above * (c.ndcY * t));
    EXPECT_NEAR(ray.origin.x, eye.x, 1e-5);
    EXPECT_NEAR(ray.origin.y, eye.y, 1e-5);
    EXPECT_NEAR(ray.origin.z, eye.z, 1e-5);
    EXPECT_NEAR(ray.direction.x, want.x, 1e-4);
    EXPECT_NEAR(ray.direction.y, want.y, 1e-4);
    EXPECT_NEAR(ray.direction.z, want.z, 1e-4);
  }
}

// A renderer that offers its camera and matrix block, as the deferred renderer does.
struct CameraRenderer {
  struct Camera {
    Vec3 eye;
  };
  std::array<Mat4x4, 2> matrices{};
  Camera camera;
  const std::array<Mat4x4, 2>& getMatrices() const { return matrices; }
  const Camera& getCamera() const { return camera; }
};

TEST(CursorRay, TheRayGoesThroughTheRenderersCamera) {
  CameraRenderer r;
  for (int i = 0; i < 4; ++i) r.matrices[1].r[i] = {Scale[i * 4], Scale[i * 4 + 1], Scale[i * 4 + 2], Scale[i * 4 + 3]};
  r.camera.eye = {0, 0, 0};
  expectRay(detail::rayThroughCamera(&r, {0, 0}, {800, 600}), {}, normalised(Vec3{-1, 1.5, 5}));
  EXPECT_FALSE(detail::rayThroughCamera(static_cast<const CameraRenderer*>(nullptr), {0, 0}, {800, 600}));
}

} // namespace
} // namespace tlv::test
