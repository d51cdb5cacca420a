// Pictures that Debian packages ship, decoded through tlv::Image and compared with the
// libraries' own decoders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <turbojpeg.h>

#include "ImageFixtures.hpp"
#include "core/TextConversion.hpp"
#include "image/Image.hpp"

namespace tlv {
namespace {

// libpng's simplified reader, 8-bit RGBA.
Image ReferencePng(const std::string& path) {
  png_image png{};
  // The structure is otherwise zeroed, and libpng refuses to read unless the version is filled in
  // first.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
  png.format = PNG_FORMAT_RGBA;
  // The begin call has filled in the width and height, so the image can be allocated before any
  // pixel is decoded.
  Image image(static_cast<int32>(png.width), static_cast<int32>(png.height));
  // Row stride 0 means tightly packed rows, so this relies on Image storing four bytes a pixel in
  // r, g, b, a order. The call releases libpng's reader whether it succeeds or not.
  if (!png_image_finish_read(&png, nullptr, image.data(), 0, nullptr)) return {};
  return image;
}

Image ReferenceJpeg(const std::string& path) {
  const auto bytes = test::ReadFile(path);
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  Image image;
  // Reading the header first gives the size needed for the buffer. A failure here leaves the image
  // empty.
  if (tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) == 0) {
    image = Image(width, height);
    if (tjDecompress2(handle, bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(image.data()), width,
                      width * 4, height, TJPF_RGBA, 0) != 0) {
      // Drops a partly decoded picture, so that a failed reference shows up as a size mismatch in
      // the test.
      image = Image();
    }
  }
  tjDestroy(handle);
  return image;
}

// The name becomes the suffix of the test's name, so it must be unique and use only letters,
// digits and underscores.
struct RealFile {
  const char* name;
  const char* path;
  Image (*reference)(const std::string&);
  int tolerance; // the reference applies gamma its own way
  Size size;
};

class RealFiles : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, DecodeLikeTheLibrary) {
  const RealFile& f = GetParam();
  ASSERT_TRUE(std::filesystem::exists(f.path)) << f.path << " (see tools/packages/image.txt)";
  const Image reference = f.reference(f.path);
  // The reference is checked against the fixed size first, which separates a changed or unreadable
  // file from a fault in the decoder under test.
  ASSERT_EQ(reference.size(), f.size);
  const Image image(FromUTF8(f.path));
  ASSERT_EQ(image.size(), f.size);
  // Tolerance 0 demands identical pixels; only the picture with gamma is allowed a difference of
  // 2.
  EXPECT_LE(test::MaxDifference(image, reference), f.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RealFiles,
    ::testing::Values(
        RealFile{"png_rgba",
                 "/usr/share/matplotlib/mpl-data/sample_data/Minduka_Present_Blue_Pack.png",
                 ReferencePng,
                 0,
                 {128, 128}},
        RealFile{"png_wide", "/usr/share/matplotlib/mpl-data/sample_data/logo2.png", ReferencePng, 0, {560, 120}},
        RealFile{"png_icon", "/usr/share/icons/Adwaita/48x48/legacy/edit-copy.png", ReferencePng, 0, {48, 48}},
        RealFile{
            "png_interlaced_with_gamma", "/usr/share/doc/libpng-dev/examples/pngtest.png", ReferencePng, 2, {91, 69}},
        RealFile{
            "jpeg_photo", "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", ReferenceJpeg, 0, {512, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tlv
