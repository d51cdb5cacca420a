#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "ScopedEnv.hpp"
#include "app/Logger.hpp"
#include "image/Image.hpp"
#include "io/EngineCache.hpp"
#include "media/CObjectDetection.hpp"

namespace tlv {
namespace {

namespace fs = std::filesystem;

constexpr const char16_t* Portrait = u"/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
constexpr MessageID CascadeLoadFailed = 60;

class ObjectDetectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/tlv-faces-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    cache_.emplace("XDG_CACHE_HOME", root_.c_str());
    detail::resetEngineCacheDirectory();
  }
  void TearDown() override {
    cache_.reset();
    detail::resetEngineCacheDirectory();
    fs::remove_all(root_);
  }
  bool cascadeUnpacked() const { return fs::exists(root_ / "Talvo" / "20160812" / "x86" / "facePhoto.xml"); }

  fs::path root_;
  std::optional<test::ScopedEnv> cache_;
  CObjectDetection faces;
};

TEST_F(ObjectDetectionTest, EmptyImageLoadsNothing) {
  detail::LogRecorder log;
  EXPECT_TRUE(faces.detect(Image(), 0, 3, {30, 30}, {0, 0}).empty());
  EXPECT_TRUE(faces.detect(Image(0, 0), 1, 3, {30, 30}, {0, 0}).empty());
  EXPECT_FALSE(cascadeUnpacked());
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ObjectDetectionTest, FindsThePortraitsFaceAtTwoSizesInARow) {
  const Image portrait{FilePath(Portrait)};
  ASSERT_FALSE(portrait.isEmpty());
  // Her face, below the cap, in the 512 x 600 picture.
  const Rect face{130, 80, 270, 270};
  for (const double scale : {1.0, 0.5}) {
    SCOPED_TRACE(scale);
    const Image image = scale == 1.0 ? portrait
                                     : portrait.scaled(static_cast<int32>(portrait.width() * scale),
                                                       static_cast<int32>(portrait.height() * scale));
    const Array<Rect> found = faces.detect(image, 0, 3, {20, 20}, {0, 0});
    ASSERT_EQ(found.size(), 1u);
    const Rect r = found[0];
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    EXPECT_GE(r.x, face.x * scale);
    EXPECT_GE(r.y, face.y * scale);
    EXPECT_LE(r.x + r.w, (face.x + face.w) * scale);
    EXPECT_LE(r.y + r.h, (face.y + face.h) * scale);
    EXPECT_GT(r.w, 150 * scale);
  }
  EXPECT_TRUE(cascadeUnpacked());
  // A minimum size above the face finds nothing.
  EXPECT_TRUE(faces.detect(portrait, 0, 3, {400, 400}, {0, 0}).empty());
  // Nothing face-like in a flat picture.
  EXPECT_TRUE(faces.detect(Image(320, 240, Color(128, 128, 128)), 0, 3, {20, 20}, {0, 0}).empty());
}

TEST_F(ObjectDetectionTest, MissingCascadeIsReportedOnceAndOtherIndicesGiveNothing) {
  const Image portrait{FilePath(Portrait)};
  ASSERT_FALSE(portrait.isEmpty());
  detail::LogRecorder log;
  EXPECT_TRUE(faces.detect(portrait, 1, 3, {20, 20}, {0, 0}).empty());
  EXPECT_TRUE(faces.detect(portrait, 1, 3, {20, 20}, {0, 0}).empty());
  int reports = 0;
  for (const auto& e : log.entries()) {
    if (e.message && *e.message == CascadeLoadFailed) {
      EXPECT_EQ(e.level, LogLevel::Fail);
      ++reports;
    }
  }
  EXPECT_EQ(reports, 1);
  log.clear();
  for (const int32 index : {2, -1, 64}) EXPECT_TRUE(faces.detect(portrait, index, 3, {20, 20}, {0, 0}).empty());
  EXPECT_TRUE(log.entries().empty());
  // Cascade 0 still works beside the failed one.
  EXPECT_EQ(faces.detect(portrait, 0, 3, {20, 20}, {0, 0}).size(), 1u);
}

} // namespace
} // namespace tlv
