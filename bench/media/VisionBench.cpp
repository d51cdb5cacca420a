/*
 * Times the engine's QR reading and face detection, each beside a direct use of OpenCV. Both QR
 * rows work on the same generated picture and both face rows on the same portrait file. Pictures,
 * conversions and detectors are prepared before the timing loop, so an iteration covers little
 * more than the detection or decoding call. The engine's rows check one untimed result first.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

#include <opencv2/objdetect.hpp>

#include "image/Image.hpp"
#include "media/CObjectDetection.hpp"
#include "media/CQR.hpp"

namespace {

using namespace tlv;

constexpr const char16_t* Portrait = u"/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
constexpr const char* BareCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml";

// A version-10 symbol, 9 pixels a module with a 4-module margin, on 600 x 600 white.
Image symbolPicture(CQR& qr) {
  const Image symbol = qr.encode(u"https://example.org/a/version/ten/symbol/for/timing", 2, 1, 10);
  Image picture(600, 600, Color(255, 255, 255));
  // Each module becomes a 9 x 9 block after a margin of 4 x 9 = 36 pixels. Version 10 has 57
  // modules a side, so the symbol covers 513 pixels, from 36 to 548, inside the 600.
  for (int32 y = 0; y < symbol.height(); ++y)
    for (int32 x = 0; x < symbol.width(); ++x)
      for (int32 dy = 0; dy < 9; ++dy)
        for (int32 dx = 0; dx < 9; ++dx) picture[36 + y * 9 + dy][36 + x * 9 + dx] = symbol[y][x];
  return picture;
}

void BM_QRDecode(benchmark::State& state) {
  CQR qr;
  const Image picture = symbolPicture(qr);
  QRContent content;
  // SkipWithError does not return, but after it the timing loop runs no iterations.
  if (!qr.decode(picture, content)) state.SkipWithError("not read");
  for (auto _ : state) benchmark::DoNotOptimize(qr.decode(picture, content));
}
BENCHMARK(BM_QRDecode)->Unit(benchmark::kMillisecond);

void BM_QRLocatorAlone(benchmark::State& state) {
  CQR qr;
  const Image picture = symbolPicture(qr);
  cv::Mat grey(picture.height(), picture.width(), CV_8UC1);
  for (int32 y = 0; y < picture.height(); ++y)
    for (int32 x = 0; x < picture.width(); ++x) grey.at<uint8>(y, x) = picture[y][x].r;
  cv::QRCodeDetector detector;
  std::vector<cv::Point2f> points;
  // detect finds the corners and decodes nothing, so this row shows the cost of locating alone.
  for (auto _ : state) benchmark::DoNotOptimize(detector.detect(grey, points));
}
BENCHMARK(BM_QRLocatorAlone)->Unit(benchmark::kMillisecond);

void BM_FaceDetect(benchmark::State& state) {
  // One cache folder for the process: the engine keeps the first one it computes.
  static const std::filesystem::path folder = [] {
    // mkdtemp writes the name into this array; a failure gives an empty path, which ends the run
    // below.
    char pattern[] = "/tmp/tlv-bench-XXXXXX";
    return std::filesystem::path(::mkdtemp(pattern) ? pattern : "");
  }();
  if (folder.empty()) return state.SkipWithError("no folder");
  ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  const Image portrait{FilePath(Portrait)};
  CObjectDetection faces;
  // The call before the loop keeps first-use work, such as unpacking the cascade, out of the
  // timing.
  if (faces.detect(portrait, 0, 3, {20, 20}, {0, 0}).size() != 1) state.SkipWithError("no face");
  for (auto _ : state) benchmark::DoNotOptimize(faces.detect(portrait, 0, 3, {20, 20}, {0, 0}));
  // The next run unpacks the cascade again into a fresh chain.
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FaceDetect)->Unit(benchmark::kMillisecond);

void BM_BareDetectMultiScale(benchmark::State& state) {
  const Image portrait{FilePath(Portrait)};
  cv::Mat picture(portrait.height(), portrait.width(), CV_8UC3);
  for (int32 y = 0; y < portrait.height(); ++y)
    for (int32 x = 0; x < portrait.width(); ++x) {
      const Color c = portrait[y][x];
      picture.at<cv::Vec3b>(y, x) = {c.r, c.g, c.b};
    }
  cv::CascadeClassifier cascade(BareCascade);
  std::vector<cv::Rect> found;
  for (auto _ : state) {
    // The scale grows by 1.1 a step (1, 1.1, 1.21), and the empty last size sets no upper limit.
    cascade.detectMultiScale(picture, found, 1.1, 3, cv::CASCADE_SCALE_IMAGE, cv::Size(20, 20), cv::Size());
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_BareDetectMultiScale)->Unit(benchmark::kMillisecond);

} // namespace
