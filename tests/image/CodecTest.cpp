// PNG, JPEG, JPEG 2000 and WebP: round trips, the libraries' special layouts, the size limit
// and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImageFixtures.hpp"
#include "LibraryWriters.hpp"
#include "image/Image.hpp"
#include "image/Jpeg2000IO.hpp"
#include "image/JpegIO.hpp"
#include "image/PngIO.hpp"
#include "image/WebpIO.hpp"
#include "io/BinaryWriter.hpp"
#include "io/MemoryWriter.hpp"

namespace tlv {
namespace {

using test::Bytes;

// One parameter set of the shared tests. The two functions hide each format's own settings, such
// as quality, rate or effort, so one test body can drive them all.
struct Codec {
  const char* name;
  std::function<bool(const Image&, IWriter&)> encode;
  std::function<Image(IReader&)> decode;
  double tolerance;            // mean channel difference after a round trip (0: exact)
  bool keepsAlpha;             // otherwise decoding gives alpha 255
  bool cutDataDecodes = false; // a file cut inside its pixel data still decodes, the rest filled in
};

// A format appears twice where its settings change what can be promised: the lossless rows have
// tolerance 0 and are compared pixel by pixel, the lossy ones by mean difference. JPEG is the only
// row whose cut files still decode.
const Codec codecs[] = {
    {"png", [](const Image& i, IWriter& w) { return pngIO::Encode(i, w, 248); }, pngIO::Decode, 0, true},
    {"png_no_filter", [](const Image& i, IWriter& w) { return pngIO::Encode(i, w, 0x08); }, pngIO::Decode, 0, true},
    {"jpeg", [](const Image& i, IWriter& w) { return jpegIO::Encode(i, w, 90); }, jpegIO::Decode, 3.0, false, true},
    {"jpeg2000", [](const Image& i, IWriter& w) { return jpeg2000IO::Encode(i, w, 10.0); }, jpeg2000IO::Decode, 3.0,
     false},
    {"jpeg2000_lossless", [](const Image& i, IWriter& w) { return jpeg2000IO::Encode(i, w, 0.0); }, jpeg2000IO::Decode,
     0, false},
    {"webp_lossless", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 100.0, 1); }, webpIO::Decode, 0,
     true},
    {"webp_lossy", [](const Image& i, IWriter& w) { return webpIO::Encode(i, w, 95.0, 1); }, webpIO::Decode, 3.0, true},
};

Bytes Encoded(const Codec& codec, const Image& image) {
  MemoryWriter writer;
  // A failed encode gives no bytes; the round trip asserts against that first, so an encoder's
  // failure is not taken for a decoder's.
  if (!codec.encode(image, writer)) return {};
  return test::ToBytes(writer.retrieve());
}

Image Decoded(const Codec& codec, const Bytes& bytes) {
  ByteArray reader = test::Reader(bytes);
  return codec.decode(reader);
}

class CodecRoundTrip : public ::testing::TestWithParam<Codec> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
  const Codec& codec = GetParam();
  // Besides a size with whole 8 x 8 blocks, the list has a single pixel and sides that leave
  // partial blocks at the right and bottom edges.
  for (const Size size : {Size{64, 48}, Size{1, 1}, Size{7, 3}, Size{3, 17}}) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    const Image image = test::MakePattern(size.width, size.height);
    const Bytes bytes = Encoded(codec, image);
    ASSERT_FALSE(bytes.empty());
    const Image decoded = Decoded(codec, bytes);
    ASSERT_EQ(decoded.size(), image.size());
    // A format without alpha is compared with an opaque copy, since the pattern's own alpha cannot
    // come back.
    const Image expected = codec.keepsAlpha ? image : test::Opaque(image);
    if (codec.tolerance == 0.0) {
      EXPECT_TRUE(test::SamePixels(decoded, expected));
    } else if (size.width >= 16 && size.height >= 16) {
      // Tiny pictures of steep gradients are all edges: only their size is compared.
      EXPECT_LE(test::MeanDifference(decoded, expected), codec.tolerance);
    }
    if (!codec.keepsAlpha) {
      // This runs for the tiny sizes too, whose colours are not compared for lossy formats. ASSERT
      // stops at the first wrong pixel instead of reporting each one.
      for (std::size_t i = 0; i < decoded.numPixels(); ++i) ASSERT_EQ(decoded.data()[i].a, 255);
    }
  }
}

TEST_P(CodecRoundTrip, EmptyImageIsNotEncoded) {
  MemoryWriter writer;
  EXPECT_FALSE(GetParam().encode(Image(), writer));
  EXPECT_FALSE(GetParam().encode(Image(0, 8), writer));
  // The refusal must come before any header is written, or a caller would be left with the start
  // of a file.
  EXPECT_EQ(writer.size(), 0);
}

TEST_P(CodecRoundTrip, WriterThatTakesNothingIsAFailure) {
  // No file has been opened on this writer, so it has nowhere to put the bytes, and the encoder
  // must pass that failure on.
  BinaryWriter closed;
  EXPECT_FALSE(GetParam().encode(test::MakePattern(16, 16), closed));
}

// Damage that each format's own checks catch: the file ends early, or one byte is wrong.
TEST_P(CodecRoundTrip, DamagedFilesGiveTheEmptyImage) {
  const Codec& codec = GetParam();
  // Noise compresses badly, so the pixel data makes up most of the file and the cut at half its
  // length falls inside it.
  const Bytes good = Encoded(codec, test::MakeNoise(64, 48));
  ASSERT_FALSE(Decoded(codec, good).isEmpty());
  // The short lengths cut into signatures and headers, the last two into the pixel data or the end
  // of the file.
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{8}, std::size_t{20}, std::size_t{60}, good.size() / 2, good.size() - 4}) {
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    // For JPEG the two long cuts must keep the full size. The pixels are not compared, because the
    // missing part is filled in.
    if (codec.cutDataDecodes && length >= good.size() / 2) {
      EXPECT_EQ(Decoded(codec, truncated).size(), (Size{64, 48})) << "truncated to " << length;
      continue;
    }
    EXPECT_TRUE(Decoded(codec, truncated).isEmpty()) << "truncated to " << length;
  }
  Bytes garbage(good.size(), 0);
  // The bytes start 7, 138, 13, which is no signature of these formats. As 131 is odd, every run
  // of 256 bytes holds each value once.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 131 + 7);
  EXPECT_TRUE(Decoded(codec, garbage).isEmpty());
}

// GoogleTest takes these as test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, CodecRoundTrip, ::testing::ValuesIn(codecs),
                         [](const auto& info) { return std::string(info.param.name); });

// One corrupted byte in a place the format checks.
TEST(CodecCorruption, ChecksumsAndHeadersCatchABadByte) {
  const Image image = test::MakeNoise(32, 32);
  {
    MemoryWriter w;
    ASSERT_TRUE(pngIO::Encode(image, w, 248));
    Bytes png = test::ToBytes(w.retrieve());
    png[png.size() / 2] ^= 0x01; // inside IDAT: its CRC no longer matches
    ByteArray r = test::Reader(png);
    EXPECT_TRUE(pngIO::Decode(r).isEmpty());
  }
  {
    MemoryWriter w;
    ASSERT_TRUE(jpegIO::Encode(image, w, 90));
    Bytes jpeg = test::ToBytes(w.retrieve());
    // The frame header's sample precision: 12 bits, which the decoder does not take. (Damage
    // inside the entropy-coded data is only warned about, and decodes.)
    const Bytes sof = {0xFF, 0xC0};
    const auto at = std::search(jpeg.begin(), jpeg.end(), sof.begin(), sof.end());
    // Without this check a missing marker would lead to a write past the end. The precision is at
    // offset 4, after two marker bytes and two length bytes.
    ASSERT_NE(at, jpeg.end());
    *(at + 4) = 12;
    ByteArray r = test::Reader(jpeg);
    EXPECT_TRUE(jpegIO::Decode(r).isEmpty());
  }
  {
    MemoryWriter w;
    ASSERT_TRUE(jpeg2000IO::Encode(image, w, 10.0));
    Bytes jp2 = test::ToBytes(w.retrieve());
    // The codestream's size marker segment: zero components.
    const Bytes siz = {0xFF, 0x51};
    auto at = std::search(jp2.begin(), jp2.end(), siz.begin(), siz.end());
    ASSERT_NE(at, jp2.end());
    // After the marker come the length (2 bytes), the capabilities (2) and eight 4-byte size and
    // offset fields (32), so the component count starts 38 bytes from the marker.
    const std::size_t csiz = static_cast<std::size_t>(at - jp2.begin()) + 2 + 2 + 2 + 32;
    // The count is a 16-bit field, so both bytes are cleared.
    jp2[csiz] = 0;
    jp2[csiz + 1] = 0;
    ByteArray r = test::Reader(jp2);
    EXPECT_TRUE(jpeg2000IO::Decode(r).isEmpty());
  }
  {
    MemoryWriter w;
    ASSERT_TRUE(webpIO::Encode(image, w, 100.0, 1));
    Bytes webp = test::ToBytes(w.retrieve());
    // The RIFF header takes 12 bytes and the chunk header 8, which puts the first byte of the
    // bitstream at 20.
    webp[20] ^= 0xFF; // the lossless bitstream's signature byte
    ByteArray r = test::Reader(webp);
    EXPECT_TRUE(webpIO::Decode(r).isEmpty());
  }
}

// The library's warnings decode (as viewers show such files); its errors refuse.
TEST(JpegDecode, WarningsDecodeAndErrorsRefuse) {
  const Image image = test::MakeNoise(32, 32);
  MemoryWriter w;
  ASSERT_TRUE(jpegIO::Encode(image, w, 90));
  const Bytes good = test::ToBytes(w.retrieve());
  const auto decode = [](const Bytes& bytes) {
    ByteArray reader = test::Reader(bytes);
    return jpegIO::Decode(reader);
  };
  // JPEG is lossy, so the damaged files are compared with the decoded good file rather than with
  // the source picture.
  const Image whole = decode(good);
  ASSERT_EQ(whole.size(), (Size{32, 32}));
  // Junk between the first segment (APP0, or the first table) and the next marker.
  const std::size_t firstSegmentEnd = 4 + (std::size_t{good[4]} << 8 | good[5]);
  Bytes extraneous(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(firstSegmentEnd));
  extraneous.insert(extraneous.end(), {0x12, 0x34, 0x56});
  extraneous.insert(extraneous.end(), good.begin() + static_cast<std::ptrdiff_t>(firstSegmentEnd), good.end());
  // Two bytes in the middle are overwritten, not inserted, so the headers and the file length stay
  // those of the good file.
  Bytes markerInData = good;
  markerInData[markerInData.size() / 2] = 0xFF;
  markerInData[markerInData.size() / 2 + 1] = 0xC8;
  Bytes precision = good;
  const Bytes sof = {0xFF, 0xC0};
  const auto frame = std::search(precision.begin(), precision.end(), sof.begin(), sof.end());
  ASSERT_NE(frame, precision.end());
  *(frame + 4) = 12;
  // The end marker is the file's last two bytes, after all pixel data. Losing one or both of them
  // therefore costs no pixels, while a cut in the middle does.
  const struct {
    const char* what;
    Bytes file;
    bool decodes;
    // False means that the pixels are not compared, not that they must differ.
    bool sameAsWhole;
  } cases[] = {
      {"the last byte missing", Bytes(good.begin(), good.end() - 1), true, true},
      {"the end marker missing", Bytes(good.begin(), good.end() - 2), true, true},
      {"extraneous bytes before a marker", extraneous, true, true},
      {"trailing bytes after the end",
       [&] {
         Bytes b = good;
         b.insert(b.end(), 16, 0xAB);
         return b;
       }(),
       true, true},
      {"cut in the middle", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), true,
       false},
      {"a marker in the middle of the data", markerInData, true, false},
      {"a precision the decoder lacks", precision, false, false},
      {"the header alone", Bytes(good.begin(), good.begin() + 20), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Image decoded = decode(c.file);
    if (!c.decodes) {
      EXPECT_TRUE(decoded.isEmpty());
      continue;
    }
    ASSERT_EQ(decoded.size(), (Size{32, 32}));
    if (c.sameAsWhole) {
      EXPECT_TRUE(test::SamePixels(decoded, whole));
    }
    for (std::size_t i = 0; i < decoded.numPixels(); ++i) ASSERT_EQ(decoded.data()[i].a, 255);
  }
}

struct OversizedCase {
  const char* name;
  // A function rather than the bytes themselves, so the large file is built when its test runs and
  // not while the tests are being registered.
  std::function<Bytes()> write;
  std::function<Image(IReader&)> decode;
};

class CodecSizeLimit : public ::testing::TestWithParam<OversizedCase> {};

TEST_P(CodecSizeLimit, SideAbove8192IsRefused) {
  const Bytes bytes = GetParam().write();
  // An empty input would be refused as well, so the writer must be known to have produced a file
  // before the refusal means anything.
  ASSERT_FALSE(bytes.empty());
  ByteArray reader = test::Reader(bytes);
  const Image image = GetParam().decode(reader);
  EXPECT_TRUE(image.isEmpty());
  // The size is checked too: an image that kept the refused side but held no pixels would not
  // pass.
  EXPECT_EQ(image.size(), (Size{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CodecSizeLimit,
    ::testing::Values(OversizedCase{"png_wide", [] { return test::WriteWidePng(8193, 1); }, pngIO::Decode},
                      OversizedCase{"png_tall", [] { return test::WriteWidePng(1, 8193); }, pngIO::Decode},
                      OversizedCase{"jpeg", [] { return test::WriteJpeg(8193, 8); }, jpegIO::Decode},
                      OversizedCase{"webp", [] { return test::WriteWebp(8, 8193); }, webpIO::Decode},
                      OversizedCase{
                          "jpeg2000",
                          [] {
                            return test::WriteJp2(8193, 1, {{}, {}, {}}, [](std::size_t, std::size_t) { return 9; });
                          },
                          jpeg2000IO::Decode}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is inclusive, shown once for the width and once for the height. With the 8193 cases
// above, this fixes the boundary from both sides.
TEST(CodecSizeLimit, LargestSideIsAccepted) {
  ByteArray png = test::Reader(test::WriteWidePng(8192, 1));
  EXPECT_EQ(pngIO::Decode(png).size(), (Size{8192, 1}));
  ByteArray jpeg = test::Reader(test::WriteJpeg(8, 8192));
  EXPECT_EQ(jpegIO::Decode(jpeg).size(), (Size{8, 8192}));
}

// Fields a test leaves alone keep the defaults of PngSpec. The tests below count on a height of 1,
// and the gamma test on a width of 1 as well.
Image DecodePng(const test::PngSpec& spec) {
  ByteArray reader = test::Reader(test::WritePng(spec));
  return pngIO::Decode(reader);
}

TEST(PngDecode, PaletteWithTransparencyGivesAlpha) {
  test::PngSpec spec;
  spec.width = 3;
  spec.colorType = PNG_COLOR_TYPE_PALETTE;
  spec.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Two alpha values for three palette entries: PNG treats entries past the end of this list as
  // opaque, hence 255 for blue.
  spec.trns = {0, 128};
  spec.rows = {{0, 1, 2}};
  const Image image = DecodePng(spec);
  ASSERT_EQ(image.size(), (Size{3, 1}));
  EXPECT_EQ(image[0][0], Color(255, 0, 0, 0));
  EXPECT_EQ(image[0][1], Color(0, 255, 0, 128));
  EXPECT_EQ(image[0][2], Color(0, 0, 255, 255));
}

TEST(PngDecode, SixteenBitGreyIsScaledNotTruncated) {
  test::PngSpec spec;
  spec.width = 3;
  spec.bitDepth = 16;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  // Scaled by 255 / 65535 with rounding: 0xFE00 gives 253 and 0x00FF 1, where dropping the
  // low byte would give 254 and 0.
  spec.rows = {{0xFE, 0x00, 0xFF, 0xFF, 0x00, 0xFF}};
  const Image image = DecodePng(spec);
  ASSERT_EQ(image.size(), (Size{3, 1}));
  // 0xFE00 is 65024, and 65024 / 257 = 253.01. For the third pixel, 255 / 257 = 0.99 rounds up to
  // 1.
  EXPECT_EQ(image[0][0], Color(253, 253, 253, 255));
  EXPECT_EQ(image[0][1], Color(255, 255, 255, 255));
  EXPECT_EQ(image[0][2], Color(1, 1, 1, 255));
}

TEST(PngDecode, LowBitGreyAndGreyAlphaExpandToRGBA) {
  test::PngSpec bits;
  bits.width = 8;
  bits.bitDepth = 1;
  bits.colorType = PNG_COLOR_TYPE_GRAY;
  // 0xA5 is 10100101 in binary, and the highest bit is the leftmost pixel.
  bits.rows = {{0xA5}};
  const Image mono = DecodePng(bits);
  ASSERT_EQ(mono.size(), (Size{8, 1}));
  const int expected[8] = {1, 0, 1, 0, 0, 1, 0, 1};
  for (int x = 0; x < 8; ++x) {
    // A set bit must be spread to the full range, giving 255 and not 1.
    const uint8 v = expected[x] ? 255 : 0;
    EXPECT_EQ(mono[0][x], Color(v, v, v, 255)) << x;
  }

  test::PngSpec greyAlpha;
  greyAlpha.width = 2;
  greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Samples come in pairs of grey and alpha, so 10, 20 becomes Color(10, 10, 10, 20).
  greyAlpha.rows = {{10, 20, 200, 255}};
  const Image ga = DecodePng(greyAlpha);
  ASSERT_EQ(ga.size(), (Size{2, 1}));
  EXPECT_EQ(ga[0][0], Color(10, 10, 10, 20));
  EXPECT_EQ(ga[0][1], Color(200, 200, 200, 255));
}

TEST(PngDecode, RGBWithoutAlphaGetsOpaqueAlpha) {
  test::PngSpec spec;
  spec.width = 2;
  spec.colorType = PNG_COLOR_TYPE_RGB;
  spec.rows = {{1, 2, 3, 4, 5, 6}};
  const Image image = DecodePng(spec);
  ASSERT_EQ(image.size(), (Size{2, 1}));
  EXPECT_EQ(image[0][0], Color(1, 2, 3, 255));
  EXPECT_EQ(image[0][1], Color(4, 5, 6, 255));
}

TEST(PngDecode, GammaIsCorrectedOnlyWhenTheFileStatesIt) {
  test::PngSpec spec;
  spec.colorType = PNG_COLOR_TYPE_RGB;
  spec.rows = {{128, 64, 255}};
  const Image plain = DecodePng(spec);
  ASSERT_EQ(plain.size(), (Size{1, 1}));
  EXPECT_EQ(plain[0][0], Color(128, 64, 255, 255));

  // Linear samples (gamma 1.0) shown on a 2.2 display are raised to 1 / 2.2.
  spec.gamma = 1.0;
  const Image linear = DecodePng(spec);
  ASSERT_EQ(linear.size(), (Size{1, 1}));
  const Color corrected = linear[0][0];
  // 255 * (128 / 255) ^ (1 / 2.2) is about 186.4, and for 64 it is about 136.0. The tolerance of 1
  // leaves room for rounding; 255 is a fixed point of the curve and is compared exactly.
  EXPECT_NEAR(corrected.r, 186, 1);
  EXPECT_NEAR(corrected.g, 136, 1);
  EXPECT_EQ(corrected.b, 255);
}

TEST(PngDecode, InterlacedFileIsDeinterlaced) {
  const Image image = test::MakeNoise(13, 11);
  test::PngSpec spec;
  spec.width = 13;
  spec.height = 11;
  // Adam7 works on 8 x 8 tiles. Neither 13 nor 11 is a multiple of 8, so the passes also have to
  // cope with partial tiles.
  spec.interlace = PNG_INTERLACE_ADAM7;
  for (int32 y = 0; y < 11; ++y) {
    // The pixels are read as plain bytes, four to a pixel, so each row copied into the spec is 13
    // * 4 = 52 bytes long.
    const auto* row = reinterpret_cast<const unsigned char*>(image[y]);
    spec.rows.emplace_back(row, row + 13 * 4);
  }
  EXPECT_TRUE(test::SamePixels(DecodePng(spec), image));
}

TEST(JpegEncode, QualityIsClamped) {
  const Image image = test::MakePattern(32, 32);
  const auto encode = [&](int32 quality) {
    MemoryWriter w;
    EXPECT_TRUE(jpegIO::Encode(image, w, quality));
    return test::ToBytes(w.retrieve());
  };
  EXPECT_EQ(encode(150), encode(100));
  EXPECT_EQ(encode(-5), encode(0));
  // Shows that quality does change the output; if it were ignored, the two equalities above would
  // hold without any clamping.
  EXPECT_NE(encode(100), encode(0));
}

TEST(WebpEncode, OnlyQuality100IsLossless) {
  // Transparent pixels with colour: a lossless file must keep those too.
  Image image = test::MakeNoise(24, 24, 3);
  // Every fifth pixel, from 0 on, gets alpha 0 but keeps its colour. An encoder may drop colour
  // that cannot be seen, and the exact comparison below would catch that.
  for (std::size_t i = 0; i < image.numPixels(); i += 5) image.data()[i].a = 0;
  const auto roundTrip = [&](double quality, int32 effort) {
    MemoryWriter w;
    EXPECT_TRUE(webpIO::Encode(image, w, quality, effort));
    ByteArray r = w.retrieve();
    return webpIO::Decode(r);
  };
  EXPECT_TRUE(test::SamePixels(roundTrip(100.0, 1), image));
  // A quality above 100 counts as 100 and so stays lossless.
  EXPECT_TRUE(test::SamePixels(roundTrip(250.0, 1), image));
  for (int32 effort = 0; effort <= 3; ++effort) {
    // Just under 100 is already lossy at each effort tried. The size must hold, but noise cannot
    // come through unchanged.
    const Image lossy = roundTrip(99.9, effort);
    ASSERT_EQ(lossy.size(), image.size());
    EXPECT_FALSE(test::SamePixels(lossy, image)) << effort;
  }
}

TEST(Jpeg2000Decode, HighPrecisionSamplesRoundAndSaturate) {
  // 16-bit samples: 0x8080 rounds up to 129, 0x807F down to 128, 0xFFFF saturates at 255.
  const OPJ_INT32 samples[] = {0x8080, 0x807F, 0xFFFF, 0x0000};
  // The callback is given the component's index and the sample's index in row order; here all
  // three components get the same values and the pixels come out grey.
  const Bytes jp2 = test::WriteJp2(4, 1, {{16}, {16}, {16}}, [&](std::size_t, std::size_t i) { return samples[i]; });
  ASSERT_FALSE(jp2.empty());
  ByteArray reader = test::Reader(jp2);
  const Image image = jpeg2000IO::Decode(reader);
  ASSERT_EQ(image.size(), (Size{4, 1}));
  EXPECT_EQ(image[0][0], Color(129, 129, 129, 255));
  EXPECT_EQ(image[0][1], Color(128, 128, 128, 255));
  EXPECT_EQ(image[0][2], Color(255, 255, 255, 255));
  EXPECT_EQ(image[0][3], Color(0, 0, 0, 255));
}

TEST(Jpeg2000Decode, SignedSamplesAreOffset) {
  // The offset for signed 8-bit samples is 128: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
  const OPJ_INT32 samples[] = {-128, 0, 127};
  const Bytes jp2 =
      test::WriteJp2(3, 1, {{8, true}, {8, true}, {8, true}}, [&](std::size_t, std::size_t i) { return samples[i]; });
  ByteArray reader = test::Reader(jp2);
  const Image image = jpeg2000IO::Decode(reader);
  ASSERT_EQ(image.size(), (Size{3, 1}));
  EXPECT_EQ(image[0][0], Color(0, 0, 0, 255));
  EXPECT_EQ(image[0][1], Color(128, 128, 128, 255));
  EXPECT_EQ(image[0][2], Color(255, 255, 255, 255));
}

TEST(Jpeg2000Decode, ComponentLayouts) {
  // One component: grey.
  const Bytes grey =
      test::WriteJp2(2, 2, {{}}, [](std::size_t, std::size_t i) { return static_cast<OPJ_INT32>(i * 50); });
  ByteArray greyReader = test::Reader(grey);
  const Image g = jpeg2000IO::Decode(greyReader);
  ASSERT_EQ(g.size(), (Size{2, 2}));
  // The last of four samples has index 3, so its value is 3 * 50 = 150, repeated in red, green and
  // blue.
  EXPECT_EQ(g[1][1], Color(150, 150, 150, 255));

  // Three components in channel order; a fourth is not used.
  const Bytes rgba =
      test::WriteJp2(1, 1, {{}, {}, {}, {}}, [](std::size_t c, std::size_t) { return static_cast<OPJ_INT32>(10 + c); });
  ByteArray rgbaReader = test::Reader(rgba);
  const Image four = jpeg2000IO::Decode(rgbaReader);
  ASSERT_EQ(four.size(), (Size{1, 1}));
  // The fourth component holds 13. An alpha of 255 shows that it was not taken as transparency.
  EXPECT_EQ(four[0][0], Color(10, 11, 12, 255));

  // Subsampled chroma does not fit the pixel grid: refused rather than read out of bounds.
  const Bytes subsampled =
      test::WriteJp2(4, 4, {{}, {8, false, 2, 2}, {8, false, 2, 2}}, [](std::size_t, std::size_t) { return 77; });
  // The file must exist, so that the empty image below comes from the decoder. Its second and
  // third components have one sample for each 2 x 2 pixels, 4 instead of 16.
  ASSERT_FALSE(subsampled.empty());
  ByteArray subReader = test::Reader(subsampled);
  EXPECT_TRUE(jpeg2000IO::Decode(subReader).isEmpty());
}

TEST(Jpeg2000Encode, RateIsClampedAndSmallPicturesEncode) {
  // A 2 x 1 picture can be halved only once, so it has no room for the several resolution levels a
  // larger picture can use.
  const Image image = test::MakeNoise(2, 1);
  // The list goes below 0 and far above the usual rates. Strong compression changes the pixels, so
  // only success and the size are checked.
  for (const double rate : {-3.0, 0.0, 10.0, 5000.0}) {
    MemoryWriter w;
    EXPECT_TRUE(jpeg2000IO::Encode(image, w, rate)) << rate;
    ByteArray r = w.retrieve();
    EXPECT_EQ(jpeg2000IO::Decode(r).size(), image.size()) << rate;
  }
}

} // namespace
} // namespace tlv
