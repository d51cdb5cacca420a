// tlv::Image: the size rule, buffer operations, resampling, half reduction and saving.
#include <gtest/gtest.h>

#include <filesystem>

#include "ImageFixtures.hpp"
#include "image/Image.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using test::MakeNoise;
using test::SamePixels;

// The expected sides are 0 x 0 where the requested ones are refused.
struct SizeCase {
  int32 width, height;
  int32 expectedWidth, expectedHeight;
};

class ImageSizeRule : public ::testing::TestWithParam<SizeCase> {};

// Sends the same sides through the plain constructor, the filling constructor and resize, which
// must agree. A negative side or one above 8192 gives 0 x 0, but a zero side is kept: 0 x 5 stays
// 0 x 5 and simply holds no pixels.
TEST_P(ImageSizeRule, ConstructorsKeepOrRefuseTheSides) {
  const SizeCase c = GetParam();
  const std::size_t pixels = static_cast<std::size_t>(c.expectedWidth) * static_cast<std::size_t>(c.expectedHeight);
  const Image plain(c.width, c.height);
  EXPECT_EQ(plain.width(), c.expectedWidth);
  EXPECT_EQ(plain.height(), c.expectedHeight);
  ASSERT_EQ(plain.numPixels(), pixels);
  EXPECT_EQ(plain.isEmpty(), pixels == 0);

  const Color red(255, 0, 0, 255);
  const Image filled(c.width, c.height, red);
  EXPECT_EQ(filled.size(), (Size{c.expectedWidth, c.expectedHeight}));
  ASSERT_EQ(filled.numPixels(), pixels);
  // Without pixels the index pixels - 1 would wrap round, so the contents are checked only when
  // there are some.
  if (pixels > 0) {
    EXPECT_EQ(filled.data()[0], red);
    EXPECT_EQ(filled.data()[pixels - 1], red);
    EXPECT_EQ(plain.data()[pixels - 1], Color());
  }

  // Starts from 4 x 4 to show that a refused resize empties the picture and does not keep the old
  // one.
  Image resized(4, 4);
  resized.resize(c.width, c.height);
  EXPECT_EQ(resized.size(), (Size{c.expectedWidth, c.expectedHeight}));
  EXPECT_EQ(resized.numPixels(), pixels);
}

// 8192 is the last side accepted and 8193 the first refused, tried for width and height apart.
INSTANTIATE_TEST_SUITE_P(Sides, ImageSizeRule,
                         ::testing::Values(SizeCase{3, 2, 3, 2}, SizeCase{8192, 1, 8192, 1}, SizeCase{1, 8192, 1, 8192},
                                           SizeCase{8193, 1, 0, 0}, SizeCase{1, 8193, 0, 0}, SizeCase{-1, 10, 0, 0},
                                           SizeCase{10, -1, 0, 0}, SizeCase{0, 5, 0, 5}, SizeCase{5, 0, 5, 0},
                                           SizeCase{0, 0, 0, 0}));

// The limit holds for each side alone; there is no further limit on the area, so 8192 * 8192 =
// 67108864 pixels must fit.
TEST(Image, LargestImageHoldsEveryPixel) {
  const Image image(8192, 8192);
  EXPECT_EQ(image.numPixels(), 67108864u);
  EXPECT_EQ(image.size(), (Size{8192, 8192}));
}

TEST(Image, CopyCopiesAndMoveEmptiesTheSource) {
  Image source = MakeNoise(3, 2);
  const Image copy = source;
  EXPECT_TRUE(SamePixels(copy, source));

  Image moved = std::move(source);
  EXPECT_TRUE(SamePixels(moved, copy));
  // Reading a moved-from picture is intended here: its sides must drop to 0 with its buffer, or
  // width and height would promise pixels that are gone.
  EXPECT_TRUE(source.isEmpty());
  EXPECT_EQ(source.size(), (Size{0, 0}));

  Image target(1, 1);
  target = std::move(moved);
  EXPECT_TRUE(SamePixels(target, copy));
  EXPECT_EQ(moved.size(), (Size{0, 0}));
  EXPECT_TRUE(moved.isEmpty());
}

// Resize neither crops nor scales. The buffer keeps its order and only the row length changes:
// going from 2 x 3 to 3 x 2, index 2 moves from image[1][0] to image[0][2]. Growing from 4 to 16
// pixels keeps the first four and gives the rest the default colour.
TEST(ImageResize, KeepsElementsInBufferOrder) {
  Image image = MakeNoise(2, 3);
  const Image before = image;
  image.resize(3, 2);
  ASSERT_EQ(image.size(), (Size{3, 2}));
  EXPECT_TRUE(std::equal(before.data(), before.data() + 6, image.data()));

  Image small = MakeNoise(2, 2);
  const Image original = small;
  small.resize(4, 4);
  ASSERT_EQ(small.numPixels(), 16u);
  EXPECT_TRUE(std::equal(original.data(), original.data() + 4, small.data()));
  for (std::size_t i = 4; i < 16; ++i) EXPECT_EQ(small.data()[i], Color()) << i;
}

// With an unchanged size the colour is ignored and the pixels stay. With a new size every pixel
// takes the colour, unlike the plain resize, which keeps the old ones.
TEST(ImageResize, WithColourRefillsOnlyWhenTheSizeChanges) {
  const Color blue(0, 0, 255, 255);
  Image image = MakeNoise(4, 3);
  const Image before = image;
  image.resize(4, 3, blue);
  EXPECT_TRUE(SamePixels(image, before));

  image.resize(2, 2, blue);
  EXPECT_EQ(image.size(), (Size{2, 2}));
  for (std::size_t i = 0; i < image.numPixels(); ++i) EXPECT_EQ(image.data()[i], blue);

  // 9000 is above the side limit, so the picture is emptied and not filled.
  image.resize(9000, 2, blue);
  EXPECT_TRUE(image.isEmpty());
  EXPECT_EQ(image.size(), (Size{0, 0}));
}

TEST(Image, SwapRBExchangesRedAndBlue) {
  Image image(2, 1);
  image[0][0] = Color(1, 2, 3, 4);
  image[0][1] = Color(250, 0, 7, 255);
  const Image original = image;
  image.swapRB();
  EXPECT_EQ(image[0][0], Color(3, 2, 1, 4));
  EXPECT_EQ(image[0][1], Color(7, 0, 250, 255));
  // A second swap restores the picture, so green and alpha must come through untouched.
  image.swapRB();
  EXPECT_TRUE(SamePixels(image, original));
}

// Scaling pulls each side into 1 to 8192 by itself, where the constructors refuse the whole size:
// 0 becomes 1 and 100000 becomes 8192, while the other side keeps its value.
TEST(ImageScale, ClampsEachSide) {
  const Image image = MakeNoise(10, 10);
  EXPECT_EQ(image.scaled(0, 0).size(), (Size{1, 1}));
  EXPECT_EQ(image.scaled(100000, 5).size(), (Size{8192, 5}));
  EXPECT_EQ(image.scaled(Size{-3, 20}, Interpolation::Nearest).size(), (Size{1, 20}));
  // An unchanged size must give the pixels back exactly, with no filtering.
  EXPECT_TRUE(SamePixels(image.scaled(10, 10, Interpolation::Cubic), image));
}

// There is nothing to sample from. scaled and scale keep the source's own 0 x 5, whereas scaleTo
// empties its destination to 0 x 0, so that old pixels are not mistaken for a result.
TEST(ImageScale, EmptySourceGivesEmptyResults) {
  const Image flat(0, 5);
  const Image copy = flat.scaled(20, 20);
  EXPECT_TRUE(copy.isEmpty());
  EXPECT_EQ(copy.size(), (Size{0, 5}));

  Image dst = MakeNoise(3, 3);
  flat.scaleTo(dst, 8, 8, Interpolation::Linear);
  EXPECT_TRUE(dst.isEmpty());
  EXPECT_EQ(dst.size(), (Size{0, 0}));

  Image same(0, 5);
  same.scale(7, 7);
  EXPECT_EQ(same.size(), (Size{0, 5}));
  EXPECT_TRUE(Image().fitted(10, 10).isEmpty());
}

// 37 x 23 to 50 x 11 enlarges one side and shrinks the other, so both directions are covered in
// one pass.
TEST(ImageScale, ScaleToAndScaleAgreeWithScaled) {
  const Image source = MakeNoise(37, 23);
  const Image expected = source.scaled(50, 11, Interpolation::Cubic);

  Image dst;
  source.scaleTo(dst, Size{50, 11}, Interpolation::Cubic);
  EXPECT_TRUE(SamePixels(dst, expected));

  Image inPlace = source;
  inPlace.scale(50, 11, Interpolation::Cubic);
  EXPECT_TRUE(SamePixels(inPlace, expected));

  Image self = source;
  // Source and destination are the same object, so the source pixels must not be overwritten
  // before they are used.
  self.scaleTo(self, 50, 11, Interpolation::Cubic);
  EXPECT_TRUE(SamePixels(self, expected));
}

// Each source pixel has its own red value, so a corner taken from the wrong row or column, or a
// blend of two pixels, shows at once.
TEST(ImageScale, NearestPicksSourcePixels) {
  Image source(2, 2);
  source[0][0] = Color(10, 0, 0, 255);
  source[0][1] = Color(20, 0, 0, 255);
  source[1][0] = Color(30, 0, 0, 255);
  source[1][1] = Color(40, 0, 0, 255);
  const Image big = source.scaled(4, 4, Interpolation::Nearest);
  ASSERT_EQ(big.size(), (Size{4, 4}));
  EXPECT_EQ(big[0][0], source[0][0]);
  EXPECT_EQ(big[0][3], source[0][1]);
  EXPECT_EQ(big[3][0], source[1][0]);
  EXPECT_EQ(big[3][3], source[1][1]);
}

struct AutoCase {
  int32 srcWidth, srcHeight, width, height;
  Interpolation expected;
};

class ImageAutoInterpolation : public ::testing::TestWithParam<AutoCase> {};

// The chosen mode is not visible from outside, so the automatic result is compared with both
// candidates.
TEST_P(ImageAutoInterpolation, ChoosesLanczosDownToHalfElseArea) {
  const AutoCase c = GetParam();
  const Image source = MakeNoise(c.srcWidth, c.srcHeight, 7);
  const Image automatic = source.scaled(c.width, c.height, Interpolation::Auto);
  const Image lanczos = source.scaled(c.width, c.height, Interpolation::Lanczos);
  const Image area = source.scaled(c.width, c.height, Interpolation::Area);
  // If both modes gave the same picture, the next check would pass whatever had been chosen.
  ASSERT_FALSE(SamePixels(lanczos, area));
  EXPECT_TRUE(SamePixels(automatic, c.expected == Interpolation::Lanczos ? lanczos : area));
}

// Lanczos needs both sides to be at least half the source, with the half rounded down: 101 to 50
// still counts, 100 to 49 does not. One side below half is enough for Area, even when the other
// grows, as in 200 x 10.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageAutoInterpolation,
                         ::testing::Values(AutoCase{100, 100, 50, 50, Interpolation::Lanczos},
                                           AutoCase{100, 100, 49, 50, Interpolation::Area},
                                           AutoCase{100, 100, 200, 10, Interpolation::Area},
                                           AutoCase{100, 100, 200, 200, Interpolation::Lanczos},
                                           AutoCase{101, 101, 50, 50, Interpolation::Lanczos}));

struct FitCase {
  int32 width, height, maxWidth, maxHeight;
  bool allowScaleUp;
  int32 expectedWidth, expectedHeight;
};

class ImageFitted : public ::testing::TestWithParam<FitCase> {};

// The tighter side sets the scale: 1000 x 500 in 256 x 256 uses 256 / 1000, giving 256 x 128.
TEST_P(ImageFitted, KeepsTheAspectRatioInsideTheBox) {
  const FitCase c = GetParam();
  const Image fitted = MakeNoise(c.width, c.height).fitted(c.maxWidth, c.maxHeight, c.allowScaleUp);
  EXPECT_EQ(fitted.size(), (Size{c.expectedWidth, c.expectedHeight}));
}

// 1 x 1000 in a box of 100 would be 0.1 wide and is held at 1. Without allowScaleUp a picture that
// already fits, 100 x 50, keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ImageFitted,
    ::testing::Values(FitCase{1000, 500, 256, 256, true, 256, 128}, FitCase{100, 50, 256, 256, true, 256, 128},
                      FitCase{100, 50, 256, 256, false, 100, 50}, FitCase{1, 1000, 100, 100, true, 1, 100},
                      FitCase{500, 1000, 256, 256, true, 128, 256}, FitCase{300, 300, 100, 200, true, 100, 100}));

// Sides are halved rounding down, but not below 1. Four columns to two gives a step of (4 - 1) /
// (2 - 1) = 3, so columns 0 and 3 are taken unblended; a single output pixel takes the first
// source pixel.
TEST(ImageDownsampleHalf, SmallSourcesMapCornersOntoCorners) {
  const Image one = MakeNoise(1, 1);
  const Image half = detail::DownsampleHalf(one);
  EXPECT_TRUE(SamePixels(half, one));

  const Image row = MakeNoise(3, 1);
  const Image fromRow = detail::DownsampleHalf(row);
  ASSERT_EQ(fromRow.size(), (Size{1, 1}));
  EXPECT_EQ(fromRow[0][0], row[0][0]);

  const Image square = MakeNoise(4, 4);
  const Image quarter = detail::DownsampleHalf(square);
  ASSERT_EQ(quarter.size(), (Size{2, 2}));
  EXPECT_EQ(quarter[0][0], square[0][0]);
  EXPECT_EQ(quarter[0][1], square[0][3]);
  EXPECT_EQ(quarter[1][0], square[3][0]);
  EXPECT_EQ(quarter[1][1], square[3][3]);

  EXPECT_TRUE(detail::DownsampleHalf(Image()).isEmpty());
}

TEST(ImageDownsampleHalf, BlendsBetweenColumnsAndTruncates) {
  // 6 x 1 to 3 x 1: step 2.5, so column 1 lies halfway between source columns 2 and 3.
  Image row(6, 1, Color(0, 0, 0, 0));
  row[0][2] = Color(10, 100, 0, 255);
  row[0][3] = Color(21, 201, 255, 0);
  const Image half = detail::DownsampleHalf(row);
  ASSERT_EQ(half.size(), (Size{3, 1}));
  // Halves are cut off, not rounded: (10 + 21) / 2 = 15.5 gives 15, (100 + 201) / 2 = 150.5 gives
  // 150, and 127.5 gives 127. Alpha is blended like the colours.
  EXPECT_EQ(half[0][1], Color(15, 150, 127, 127));
}

class ImageSave : public ::testing::Test {
protected:
  test::TempDir dir_;
};

// An empty picture is refused before a file is created, with or without a format given. The first
// log entry belongs to the first save and carries the method's name and the path.
TEST_F(ImageSave, EmptyImageIsRefusedAndLogged) {
  detail::LogRecorder log;
  const String path = dir_.string("empty.png");
  EXPECT_FALSE(Image().save(path));
  EXPECT_FALSE(Image(0, 4).save(path, ImageFormat::PNG));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("empty.png")));
  const auto entries = log.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].level, LogLevel::Fail);
  EXPECT_EQ(entries[0].message, MessageID{85});
  ASSERT_EQ(entries[0].args.size(), 2u);
  EXPECT_EQ(entries[0].args[0], u"Image::save");
  EXPECT_EQ(entries[0].args[1], path);
}

// Three ways to have no usable format: an extension outside the table, no extension, and a given
// value that is no known format. None may leave a file behind.
TEST_F(ImageSave, UnknownExtensionIsRefused) {
  const Image image = MakeNoise(4, 4);
  EXPECT_FALSE(image.save(dir_.string("picture.jpe")));
  EXPECT_FALSE(image.save(dir_.string("picture")));
  EXPECT_FALSE(image.save(dir_.string("picture.raw"), static_cast<ImageFormat>(11)));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(ImageSave, FileThatCannotBeCreatedIsAFailure) {
  // A file in the folder's place blocks the path for every user, which missing write permission
  // might not. Each encoder has to report the failed open as false.
  test::WriteFile(dir_.file("plain"), {1, 2, 3});
  const Image image = MakeNoise(8, 8);
  // A regular file stands where the folder should be.
  for (const char* extension : {"png", "jpg", "jp2", "webp", "bmp", "tga", "ppm", "dds", "gif", "tif"}) {
    const String path = dir_.string(std::string("plain/sub/picture.") + extension);
    EXPECT_FALSE(image.save(path)) << extension;
  }
}

// A picture with one zero side counts as empty too, so 3 x 0 is refused like 0 x 0.
TEST(ImageEncode, EmptyImageGivesAnUnopenedArray) {
  EXPECT_FALSE(Image().encodePNG(248).isOpened());
  EXPECT_FALSE(Image(3, 0).encodeJPEG(90).isOpened());
  const ByteArray png = MakeNoise(2, 2).encodePNG();
  EXPECT_TRUE(png.isOpened());
  // The PNG signature alone takes 8 bytes, so anything longer holds more than the signature.
  EXPECT_GT(png.size(), 8);
}

} // namespace
} // namespace tlv
