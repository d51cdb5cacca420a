/*
 * Checks tiffIO by writing small TIFF files with libtiff and comparing the decoded pixels with the
 * function that produced the samples. A TiffSpec describes layout and content, WriteTiff turns it
 * into the bytes of a file, and DecodeTiffBytes passes those to the decoder. Because the expected
 * colours come from the same spec, a test can change the depth, planes, tiles or compression
 * without listing pixels. The tests tell three outcomes apart: correct pixels, an image of the
 * right size in transparent black, and an empty image for a refused file.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <functional>
#include <vector>

#include "Codecs2Fixtures.hpp"
#include "image/TiffIO.hpp"

namespace tlv {
namespace {

using namespace test2;

// The defaults describe a 2 by 2 picture of interleaved 8-bit RGB, uncompressed and in strips, so
// a test sets only what it varies.
struct TiffSpec {
  uint32 width = 2;
  uint32 height = 2;
  uint16 samples = 3;
  uint16 bits = 8;
  uint16 planar = PLANARCONFIG_CONTIG;
  uint16 photometric = PHOTOMETRIC_RGB;
  uint16 compression = COMPRESSION_NONE;
  uint32 tileSide = 0; // 0: strips
  // Sample value of channel s at (x, y).
  std::function<uint8(uint32 x, uint32 y, uint16 s)> sample = [](uint32 x, uint32 y, uint16 s) {
    // The sum wraps at 256, so larger pictures still get varied values: x 4, y 2, s 3 gives 450,
    // stored as 194.
    return uint8(x * 50 + y * 20 + s * 70);
  };
};

// The palette of the palette fixtures.
Color PaletteColour(uint8 index) { return Color(index, uint8(255 - index), uint8(index * 7), 255); }

// Writes the file with the library itself, as other programs do.
Bytes WriteTiff(const TiffSpec& spec) {
  // TIFFOpen works on a path, so the file goes through a temporary folder and is read back once it
  // is closed.
  TempFolder folder;
  const std::string path = (folder.path() / "fixture.tif").string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  // The tags come before any pixel data, because libtiff derives its scanline and tile sizes from
  // them and fixes the layout at the first write.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, spec.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, spec.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, spec.bits);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, spec.planar);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spec.photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, spec.compression);
  // Tells whether there is a sample beyond the colour channels. Four samples mean alpha for RGB,
  // but for CMYK the fourth is black ink and alpha would be the fifth. The last branch covers grey
  // and palette.
  const bool withAlpha = spec.photometric == PHOTOMETRIC_SEPARATED ? spec.samples > 4
                         : spec.photometric == PHOTOMETRIC_RGB     ? spec.samples == 4
                                                                   : spec.samples == 2;
  if (withAlpha) {
    // Unassociated alpha declares that the colours are not premultiplied, which matches the raw
    // values that sample returns.
    const uint16 extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (spec.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  if (spec.photometric == PHOTOMETRIC_PALETTE) {
    // libtiff reads 2 to the power of bits entries from each of the three arrays, 256 for an 8-bit
    // palette, so they must have that length.
    std::vector<uint16> red(std::size_t{1} << spec.bits), green(red.size()), blue(red.size());
    for (std::size_t i = 0; i < red.size(); ++i) {
      const Color c = PaletteColour(uint8(i));
      // Colour map entries have 16 bits. Multiplying by 257 repeats the byte in both halves, so
      // 255 becomes 65535 and the high byte gives back the original.
      red[i] = uint16(c.r * 257);
      green[i] = uint16(c.g * 257);
      blue[i] = uint16(c.b * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // These tags belong to the JPEG codec and exist only once the compression has been set. RGB mode
  // lets the caller pass RGB rows while libtiff converts them to YCbCr for the file.
  if (spec.compression == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  if (spec.tileSide > 0) {
    // Interleaved samples in square tiles; the parts of edge tiles outside the image stay 0.
    TIFFSetField(t, TIFFTAG_TILEWIDTH, spec.tileSide);
    TIFFSetField(t, TIFFTAG_TILELENGTH, spec.tileSide);
    // The tile size depends on the tile sides, samples and depth, so it can only be asked for
    // after those tags are set.
    std::vector<uint8> tile(std::size_t(TIFFTileSize(t)));
    const std::size_t bytesPerSample = spec.bits / 8;
    for (uint32 ty = 0; ty < spec.height; ty += spec.tileSide) {
      for (uint32 tx = 0; tx < spec.width; tx += spec.tileSide) {
        std::fill(tile.begin(), tile.end(), uint8(0));
        // The limits keep sample from being called outside the picture: at width 20 and side 16,
        // the second tile column covers only x 16 to 19.
        for (uint32 y = ty; y < std::min(spec.height, ty + spec.tileSide); ++y)
          for (uint32 x = tx; x < std::min(spec.width, tx + spec.tileSide); ++x)
            for (uint16 c = 0; c < spec.samples; ++c) {
              // Offset inside the tile, not the image. For 16-bit RGB, channel 2 of pixel (17, 1)
              // lies in the tile starting at x 16, at ((1 * 16 + 1) * 3 + 2) * 2 = 106.
              const std::size_t at =
                  ((std::size_t(y - ty) * spec.tileSide + (x - tx)) * spec.samples + c) * bytesPerSample;
              // A 16-bit sample gets the same byte twice, so its value does not depend on the byte
              // order and its high byte equals the 8-bit sample.
              for (std::size_t b = 0; b < bytesPerSample; ++b) tile[at + b] = spec.sample(x, y, c);
            }
        TIFFWriteEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), tile.data(), tmsize_t(tile.size()));
      }
    }
    // Closing writes the directory, without which the file cannot be decoded, so it must come
    // before the read.
    TIFFClose(t);
    return ReadFileBytes(folder.path() / "fixture.tif");
  }
  // Puts all rows into a single strip, or one strip for each plane when the planes are separate.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, spec.height);
  // Separate planes are written one after another with one sample a pixel; interleaved data is a
  // single pass with all samples together.
  const uint16 planes = spec.planar == PLANARCONFIG_SEPARATE ? spec.samples : 1;
  const uint16 perPlane = spec.planar == PLANARCONFIG_SEPARATE ? 1 : spec.samples;
  std::vector<uint8> row(std::size_t(TIFFScanlineSize(t)) + 16);
  for (uint16 plane = 0; plane < planes; ++plane) {
    for (uint32 y = 0; y < spec.height; ++y) {
      // The 1-bit branch below only sets bits, so what the previous row left must be cleared
      // first.
      std::fill(row.begin(), row.end(), uint8(0));
      for (uint32 x = 0; x < spec.width; ++x) {
        for (uint16 s = 0; s < perPlane; ++s) {
          const uint8 v = spec.sample(x, y, uint16(plane + s));
          const std::size_t index = std::size_t(x) * perPlane + s;
          // One-bit samples are packed from the high bit down: index 10 goes to byte 1 with mask
          // 0x20, and is set when the sample is 128 or more. Depths other than 1, 8 and 16 match
          // no branch and leave the row at zero.
          if (spec.bits == 8)
            row[index] = v;
          else if (spec.bits == 16)
            row[2 * index] = row[2 * index + 1] = v;
          else if (spec.bits == 1 && (v & 0x80))
            row[index / 8] |= uint8(0x80 >> (index % 8));
        }
      }
      // Rows are written in ascending order within a plane, as the compressed formats require. For
      // interleaved data plane is 0.
      TIFFWriteScanline(t, row.data(), y, plane);
    }
  }
  TIFFClose(t);
  return ReadFileBytes(folder.path() / "fixture.tif");
}

Image DecodeTiffBytes(const Bytes& bytes) {
  ByteArray source = Source(bytes);
  return tiffIO::Decode(source);
}

class TiffIO : public ::testing::Test {
protected:
  // libtiff keeps these handlers for the whole process, so setting them once is enough, and they
  // stay silenced for whatever runs afterwards.
  static void SetUpTestSuite() {
    // The fixture writer's own messages stay out of the test output.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }
};

TEST_F(TiffIO, ReadsEightBitRgbAndRgbaInEveryLosslessCompression) {
  for (uint16 compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
    for (uint16 samples : {3, 4}) {
      TiffSpec spec;
      spec.width = 5;
      spec.height = 3;
      spec.samples = samples;
      spec.compression = compression;
      const Image image = DecodeTiffBytes(WriteTiff(spec));
      ASSERT_EQ(image.size(), (Size{5, 3})) << compression << " " << samples;
      for (uint32 y = 0; y < 3; ++y)
        for (uint32 x = 0; x < 5; ++x) {
          // The compressions are lossless, so the pixels must match exactly. Three-sample files
          // have no alpha and must decode as opaque.
          const Color expected(spec.sample(x, y, 0), spec.sample(x, y, 1), spec.sample(x, y, 2),
                               samples == 4 ? spec.sample(x, y, 3) : 255);
          ASSERT_EQ(image[int32(y)][x], expected) << compression << " " << samples << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(TiffIO, ReadsJpegCompressedData) {
  TiffSpec spec;
  spec.width = 16;
  spec.height = 16;
  spec.photometric = PHOTOMETRIC_YCBCR;
  spec.compression = COMPRESSION_JPEG;
  // The samples are RGB although the file stores YCbCr. A single flat colour keeps the JPEG loss
  // small, so one pixel in the middle, compared within 6 steps, is enough.
  spec.sample = [](uint32, uint32, uint16 s) { return uint8(s == 0 ? 200 : s == 1 ? 100 : 50); };
  const Image image = DecodeTiffBytes(WriteTiff(spec));
  ASSERT_EQ(image.size(), (Size{16, 16}));
  const Color c = image[8][8];
  EXPECT_NEAR(c.r, 200, 6);
  EXPECT_NEAR(c.g, 100, 6);
  EXPECT_NEAR(c.b, 50, 6);
  EXPECT_EQ(c.a, 255);
}

TEST_F(TiffIO, ReadsSeparatePlanes) {
  TiffSpec spec;
  spec.width = 3;
  spec.planar = PLANARCONFIG_SEPARATE;
  const Image image = DecodeTiffBytes(WriteTiff(spec));
  ASSERT_EQ(image.size(), (Size{3, 2}));
  // The last pixel of the last row needs the right offset in each of the three planes. Its
  // channels are 120, 190 and 260, which wraps to 4, so mixed-up planes would show.
  EXPECT_EQ(image[1][2], Color(spec.sample(2, 1, 0), spec.sample(2, 1, 1), spec.sample(2, 1, 2), 255));
}

// What is not 8-bit RGB(A) in strips: the library's own reader gives the pixels.
TEST_F(TiffIO, OtherDepthsTilesGreyPalettesAndCMYKAreConverted) {
  // Alpha stays at 128 or above because dividing it out enlarges the rounding error by 255 /
  // alpha. At 128 that about doubles half a step, which still fits the tolerance of one; a low
  // alpha would not.
  const auto alphaFrom128 = [](uint32 x, uint32 y, uint16 s) {
    return s == 3 ? uint8(128 + (x * 13 + y * 7) % 128) : uint8(x * 50 + y * 20 + s * 70);
  };
  const auto straight = [](const TiffSpec& spec, uint32 x, uint32 y) {
    return Color(spec.sample(x, y, 0), spec.sample(x, y, 1), spec.sample(x, y, 2),
                 spec.samples == 4 ? spec.sample(x, y, 3) : 255);
  };
  const auto grey = [](const TiffSpec& spec, uint32 x, uint32 y) {
    const uint8 v = spec.sample(x, y, 0);
    return Color(v, v, v, 255);
  };
  const auto cmyk = [](const TiffSpec& spec, uint32 x, uint32 y) {
    // The inks are inverted and scaled by what black leaves over. At (1, 0) cyan is 50 and black
    // 4, so k is 251 and red is 251 * 205 / 255 = 201, rounded down.
    const uint32 k = 255u - spec.sample(x, y, 3);
    const auto channel = [&](uint16 s) { return uint8(k * (255u - spec.sample(x, y, s)) / 255u); };
    return Color(channel(0), channel(1), channel(2), 255);
  };
  struct Case {
    const char* name;
    TiffSpec spec;
    std::function<Color(const TiffSpec&, uint32, uint32)> expected;
  };
  const auto make = [&](auto change) {
    TiffSpec spec;
    // With 16-pixel tiles, 20 by 18 gives four tiles, three of them only partly inside the
    // picture, so the edges are tested too.
    spec.width = 20;
    spec.height = 18;
    change(spec);
    return spec;
  };
  const Case cases[] = {
      {"16-bit RGB", make([](TiffSpec& s) { s.bits = 16; }), straight},
      {"16-bit RGBA", make([&](TiffSpec& s) {
         s.bits = 16;
         s.samples = 4;
         s.sample = alphaFrom128;
       }),
       straight},
      {"tiled 8-bit RGB", make([](TiffSpec& s) { s.tileSide = 16; }), straight},
      {"tiled 8-bit RGBA", make([&](TiffSpec& s) {
         s.tileSide = 16;
         s.samples = 4;
         s.sample = alphaFrom128;
       }),
       straight},
      {"tiled 16-bit RGB", make([](TiffSpec& s) {
         s.tileSide = 16;
         s.bits = 16;
       }),
       straight},
      {"separate planes of RGBA", make([&](TiffSpec& s) {
         s.planar = PLANARCONFIG_SEPARATE;
         s.samples = 4;
         s.sample = alphaFrom128;
       }),
       straight},
      {"8-bit grey", make([](TiffSpec& s) {
         s.samples = 1;
         s.photometric = PHOTOMETRIC_MINISBLACK;
       }),
       grey},
      {"16-bit grey", make([](TiffSpec& s) {
         s.samples = 1;
         s.bits = 16;
         s.photometric = PHOTOMETRIC_MINISBLACK;
       }),
       grey},
      {"8-bit palette", make([](TiffSpec& s) {
         s.samples = 1;
         s.photometric = PHOTOMETRIC_PALETTE;
       }),
       [](const TiffSpec& spec, uint32 x, uint32 y) { return PaletteColour(spec.sample(x, y, 0)); }},
      {"8-bit CMYK", make([](TiffSpec& s) {
         // Four samples here are four inks, so no alpha is declared and the expected colour is
         // opaque.
         s.samples = 4;
         s.photometric = PHOTOMETRIC_SEPARATED;
       }),
       cmyk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = DecodeTiffBytes(WriteTiff(c.spec));
    ASSERT_EQ(image.size(), (Size{20, 18}));
    int wrong = 0;
    for (uint32 y = 0; y < 18; ++y)
      for (uint32 x = 0; x < 20; ++x) {
        const Color want = c.expected(c.spec, x, y), got = image[int32(y)][x];
        // Alpha is premultiplied by the library and divided out again: one step either way.
        const bool close = std::abs(want.r - got.r) <= 1 && std::abs(want.g - got.g) <= 1 &&
                           std::abs(want.b - got.b) <= 1 && want.a == got.a;
        // Every mismatch is counted but only the first three are printed, which keeps a broken
        // layout from reporting up to 360 pixels.
        if (!close && ++wrong <= 3)
          ADD_FAILURE() << "at " << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " " << int(got.b) << " "
                        << int(got.a) << " for " << int(want.r) << " " << int(want.g) << " " << int(want.b) << " "
                        << int(want.a);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(TiffIO, LayoutsNoReaderTakesKeepTheSizeInTransparentBlack) {
  struct Case {
    const char* name;
    TiffSpec spec;
  };
  TiffSpec separateFour;
  separateFour.samples = 4;
  separateFour.bits = 32;
  separateFour.planar = PLANARCONFIG_SEPARATE;
  TiffSpec grey;
  grey.samples = 1;
  grey.bits = 32;
  grey.photometric = PHOTOMETRIC_MINISBLACK;
  const Case cases[] = {{"32-bit separate planes of 4 samples", separateFour}, {"32-bit one sample", grey}};
  for (const Case& c : cases) {
    const Image image = DecodeTiffBytes(WriteTiff(c.spec));
    ASSERT_EQ(image.size(), (Size{2, 2})) << c.name;
    // WriteTiff leaves 32-bit samples at zero, so black alone would prove nothing. Alpha 0 is the
    // telling part, as grey that had been converted would be opaque.
    EXPECT_EQ(image[1][1], Color(0, 0, 0, 0)) << c.name;
  }
}

TEST_F(TiffIO, NarrowSamplesStayInsideTheScanline) {
  // 1-bit RGB: a scanline holds 3 bits a pixel, fewer than the 3 bytes a pixel taken from it.
  TiffSpec bilevel;
  // 61 pixels of 3 bits make 183 bits, so a scanline has 23 bytes, while three bytes a pixel would
  // come to 183.
  bilevel.width = 61;
  bilevel.height = 3;
  bilevel.bits = 1;
  bilevel.sample = [](uint32 x, uint32, uint16) { return uint8(x % 2 ? 0xFF : 0); };
  const Image image = DecodeTiffBytes(WriteTiff(bilevel));
  ASSERT_EQ(image.size(), (Size{61, 3}));
  // The last pixel of the last row lies furthest beyond the packed data. Its colour is left
  // unchecked; only the alpha is fixed.
  EXPECT_EQ(image[2][60].a, 255);
  // 16-bit samples: the high bytes of the first pixel land in r, g, b.
  TiffSpec deep;
  deep.bits = 16;
  EXPECT_EQ(DecodeTiffBytes(WriteTiff(deep)).size(), (Size{2, 2}));
}

TEST_F(TiffIO, RefusedFiles) {
  TiffSpec wide;
  wide.width = 8193;
  wide.height = 1;
  Bytes valid = WriteTiff(TiffSpec{});
  // Twelve bytes hold the 8-byte header and 4 bytes more, so the directory it points to cannot be
  // read.
  Bytes truncated(valid.begin(), valid.begin() + 12);
  Bytes badOffset = valid;
  // Bytes 4 to 7 of the header give the position of the first directory; the rest of the file
  // stays valid.
  Put32(badOffset, 4, 0x7FFFFFF0); // first directory far past the end
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not a TIFF", Bytes(64, 'x')},
      {"header only", truncated},
      {"directory past the end", badOffset},
      {"width 8193", WriteTiff(wide)},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeTiffBytes(c.file).isEmpty()) << c.name;
}

} // namespace
} // namespace tlv
