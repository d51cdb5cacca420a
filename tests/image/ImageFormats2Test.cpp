#include <gtest/gtest.h>

#include "Codecs2Fixtures.hpp"
#include "image/CGDIPlus.hpp"
#include "io/BinaryReader.hpp"

namespace tlv {
namespace {

using namespace test2;

// Few opaque colours, so that every format (GIF's palette, BMP's and PPM's lack of alpha)
// gives the picture back exactly.
Image FewColours() {
  Image image(9, 5, Color(200, 30, 40));
  for (int32 x = 0; x < 9; ++x) image[2][x] = Color(10, 220, 90);
  image[4][8] = Color(0, 0, 255);
  return image;
}

TEST(ImageFormats2, SavedFilesLoadBackThroughTheImage) {
  TempFolder folder;
  const Image image = FewColours();
  for (const char* name : {"a.dds", "b.BMP", "c.tga", "d.ppm", "e.gif"}) {
    ASSERT_TRUE(image.save(folder.file(name))) << name;
    EXPECT_TRUE(SameImage(Image(folder.file(name)), image)) << name;
  }
  CGDIPlus imaging;
  ASSERT_TRUE(imaging.init());
  ASSERT_TRUE(imaging.saveTIFF(folder.file("f.tiff"), image));
  EXPECT_TRUE(SameImage(Image(folder.file("f.tiff")), image));
}

TEST(ImageFormats2, ReadersDecodeByContentOrByFormat) {
  TempFolder folder;
  const Image image = FewColours();
  for (const char* name : {"a.dds", "b.bmp", "c.gif", "d.ppm"}) {
    ASSERT_TRUE(image.save(folder.file(name))) << name;
    BinaryReader reader(folder.file(name));
    EXPECT_TRUE(SameImage(Image(reader), image)) << name;
  }
  // A TGA has no signature: from a reader it needs its format.
  ASSERT_TRUE(image.save(folder.file("e.tga")));
  BinaryReader tga(folder.file("e.tga"));
  EXPECT_TRUE(Image(tga).isEmpty());
  tga.setPos(0);
  EXPECT_TRUE(SameImage(Image(tga, ImageFormat::TGA), image));
}

TEST(ImageFormats2, SavesToUnwritablePathsFail) {
  TempFolder folder;
  { std::ofstream(folder.path() / "plain"); }
  const Image image = FewColours();
  for (const char* name : {"plain/a.dds", "plain/b.bmp", "plain/c.tga", "plain/d.ppm", "plain/e.gif"})
    EXPECT_FALSE(image.save(folder.file(name))) << name;
}

} // namespace
} // namespace tlv
