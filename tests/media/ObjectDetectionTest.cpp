// The face detection component on the embedded cascades, against OpenCV's own classifier on the
// same files, and its failures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <opencv2/objdetect.hpp>

#include "GameData.hpp"
#include "ScopedEnv.hpp"
#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/EngineCache.hpp"
#include "media/CObjectDetection.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

namespace fs = std::filesystem;

// The photograph comes from an installed matplotlib, so the tests that use it first assert that it
// loaded.
constexpr const char16_t* Portrait = u"/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
// The message number a failed cascade load is logged under; the tests pick out log entries by it.
constexpr MessageID CascadeLoadFailed = 60;

Image drawnPortrait() {
  const gamedata::Picture p = gamedata::DrawPortrait();
  Image image(p.width, p.height);
  // The copy takes the length from the source, so it relies on both pictures having the same size
  // and four bytes a pixel.
  std::memcpy(image.data(), p.rgba.data(), p.rgba.size());
  return image;
}

// What OpenCV's classifier finds with the component's settings: the pixels as r, g, b.
std::vector<cv::Rect> openCVFaces(const char* file, const Image& image, int32 minNeighbors, Size minSize,
                                  Size maxSize) {
  cv::CascadeClassifier classifier(file);
  // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and cannot
  // stand in a function that returns one.
  EXPECT_FALSE(classifier.empty()) << file;
  cv::Mat rgb(image.height(), image.width(), CV_8UC3);
  for (int32 y = 0; y < image.height(); ++y)
    for (int32 x = 0; x < image.width(); ++x) {
      const Color c = image[y][x];
      // The order matters to the result: OpenCV turns the picture to grey with a different weight
      // for each channel, so swapped channels could give other rectangles than the component's.
      rgb.at<cv::Vec3b>(y, x) = {c.r, c.g, c.b};
    }
  std::vector<cv::Rect> found;
  // Each step enlarges the search window by 1.1. A maximum size of 0 by 0 sets no upper limit,
  // which is what most cases below pass.
  classifier.detectMultiScale(rgb, found, 1.1, minNeighbors, cv::CASCADE_SCALE_IMAGE, {minSize.width, minSize.height},
                              {maxSize.width, maxSize.height});
  return found;
}

// Gives each test an empty cache folder of its own, so that a cascade file found there was put
// there by that test. gtest builds a new fixture object per test, so a detector's loaded or failed
// cascades do not carry over either.
class ObjectDetectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tlv-faces-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    cache_.emplace("XDG_CACHE_HOME", root_.c_str());
    // Drops the remembered directory so that the next lookup reads the variable set just above;
    // the order of the two lines matters.
    detail::resetEngineCacheDirectory();
  }
  void TearDown() override {
    // The variable is restored before the directory is forgotten, so later lookups no longer lead
    // to the folder removed below.
    cache_.reset();
    detail::resetEngineCacheDirectory();
    fs::remove_all(root_);
  }
  // Asks the engine for the directory at each call, so it gives the temporary folder only between
  // SetUp and TearDown.
  fs::path cacheFile(const char* name) const { return fs::path(ToUTF8(detail::getEngineCacheDirectory())) / name; }

  fs::path root_;
  std::optional<test::ScopedEnv> cache_;
  CObjectDetection faces;
};

TEST_F(ObjectDetectionTest, EmptyImageLoadsNothing) {
  detail::LogRecorder log;
  EXPECT_TRUE(faces.detect(Image(), 0, 3, {30, 30}, {0, 0}).empty());
  EXPECT_TRUE(faces.detect(Image(0, 0), 1, 3, {30, 30}, {0, 0}).empty());
  // A cascade is written to the cache when it is first needed, so a missing file shows that the
  // empty image returned before any load.
  EXPECT_FALSE(fs::exists(cacheFile("facePhoto.xml")));
  EXPECT_FALSE(fs::exists(cacheFile("faceAnime.xml")));
  EXPECT_TRUE(log.entries().empty());
}

// Calls in a row, each picture of its own size: the photograph and the drawing, each at two
// sizes, through both cascades.
TEST_F(ObjectDetectionTest, BothCascadesFindWhatOpenCVFindsWithTheirFiles) {
  const Image photo{FilePath(Portrait)};
  ASSERT_FALSE(photo.isEmpty());
  const Image drawing = drawnPortrait();
  struct Case {
    const char* name;
    Image image;
    int32 cascade;
    int32 minNeighbors;
    Size minSize, maxSize;
    Rect face; // the face in the picture; empty: none
  };
  // The boxes scale with the pictures: 130, 80, 270, 270 on the full photograph becomes 65, 40,
  // 135, 135 at half size.
  const Case cases[] = {
      {"photograph, photo cascade", photo, 0, 3, {20, 20}, {0, 0}, {130, 80, 270, 270}},
      {"drawing, anime cascade", drawing, 1, 3, {24, 24}, {0, 0}, {20, 30, 120, 120}},
      {"half the photograph", photo.scaled(256, 300), 0, 3, {20, 20}, {0, 0}, {65, 40, 135, 135}},
      {"the drawing twice as large", drawing.scaled(320, 320), 1, 5, {24, 24}, {400, 400}, {40, 60, 240, 240}},
      {"drawing, photo cascade", drawing, 0, 3, {20, 20}, {0, 0}, {}},
      {"photograph, a minimum size above the face", photo, 0, 3, {400, 400}, {0, 0}, {}},
      {"a flat picture", Image(320, 240, Color(128, 128, 128)), 1, 3, {24, 24}, {0, 0}, {}},
  };
  detail::LogRecorder log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Array<Rect> found = faces.detect(c.image, c.cascade, c.minNeighbors, c.minSize, c.maxSize);
    const std::vector<cv::Rect> expected = openCVFaces(c.cascade == 0 ? TLV_PHOTO_CASCADE : TLV_ANIME_CASCADE, c.image,
                                                       c.minNeighbors, c.minSize, c.maxSize);
    // Fatal, because the loop below indexes the expected list by the positions of the found one.
    // The order of the rectangles has to agree too.
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i)
      EXPECT_EQ(found[i], (Rect{expected[i].x, expected[i].y, expected[i].width, expected[i].height})) << i;
    if (c.face.w == 0) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    const Rect r = found[0];
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    // The face must lie inside the box and be wider than half of it. For the full photograph that
    // means x from 130, a right edge up to 400 and a width above 135.
    EXPECT_GE(r.x, c.face.x);
    EXPECT_GE(r.y, c.face.y);
    EXPECT_LE(r.x + r.w, c.face.x + c.face.w);
    EXPECT_LE(r.y + r.h, c.face.y + c.face.h);
    EXPECT_GT(r.w, c.face.w / 2);
  }
  EXPECT_FALSE(log.hasMessage(CascadeLoadFailed));
  EXPECT_TRUE(fs::exists(cacheFile("facePhoto.xml")));
  EXPECT_TRUE(fs::exists(cacheFile("faceAnime.xml")));
}

// The cached anime cascade is no cascade: its load fails once and stays failed.
TEST_F(ObjectDetectionTest, AnUnreadableCascadeIsReportedOnceAndOtherIndicesGiveNothing) {
  const Image photo{FilePath(Portrait)};
  ASSERT_FALSE(photo.isEmpty());
  const Image drawing = drawnPortrait();
  fs::create_directories(cacheFile("faceAnime.xml").parent_path());
  // Written before the first detect, since the component takes a file already in the cache as it
  // is instead of replacing it with the embedded cascade.
  std::ofstream(cacheFile("faceAnime.xml")) << "<opencv_storage><cascade>\n";
  detail::LogRecorder log;
  EXPECT_TRUE(faces.detect(drawing, 1, 3, {24, 24}, {0, 0}).empty());
  // The second call gives nothing again and must add no second report, which the count of one
  // below checks.
  EXPECT_TRUE(faces.detect(drawing, 1, 3, {24, 24}, {0, 0}).empty());
  std::vector<detail::LogRecorder::Entry> reports;
  for (const auto& e : log.entries())
    if (e.message && *e.message == CascadeLoadFailed) reports.push_back(e);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].level, LogLevel::Fail);
  EXPECT_EQ(reports[0].args, std::vector<String>{FromUTF8(cacheFile("faceAnime.xml").string())});
  // Emptied so that the last check covers the unknown indices alone: they give no faces and log
  // nothing.
  log.clear();
  for (const int32 index : {2, -1, 64}) EXPECT_TRUE(faces.detect(photo, index, 3, {20, 20}, {0, 0}).empty());
  EXPECT_TRUE(log.entries().empty());
  // Cascade 0 still works beside the failed one.
  EXPECT_EQ(faces.detect(photo, 0, 3, {20, 20}, {0, 0}).size(), 1u);
}

} // namespace
} // namespace tlv
