// Format detection by content and name, and dispatch by extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixtures.hpp"
#include "image/DdsIO.hpp"
#include "image/Image.hpp"
#include "image/ImageImpl.hpp"
#include "io/BinaryReader.hpp"
#include "io/FullDisk.hpp"
#include "io/SpecialFiles.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using Bytes = std::vector<unsigned char>;
using namespace std::string_literals;

// Pads with spaces up to length and never cuts a longer start. The default of 16 is the shortest
// head the cases below expect to be recognised, so a case fails on its content and not on its
// length.
Bytes Head(std::initializer_list<unsigned char> start, std::size_t length = 16) {
  Bytes bytes(start);
  bytes.resize(std::max(length, bytes.size()), 0x20);
  return bytes;
}

// The same padding for signatures that are readable text. A std::string start may hold zero bytes.
Bytes Text(const std::string& start, std::size_t length = 16) {
  Bytes bytes(start.begin(), start.end());
  bytes.resize(std::max(length, bytes.size()), 0x20);
  return bytes;
}

// The s suffix keeps the zero bytes of the size field; as a plain C string the text would end
// after \x10. Twelve bytes of RIFF header and a four-letter chunk name make exactly 16, so nothing
// is padded.
Bytes Webp(const std::string& chunk) { return Text("RIFF\x10\0\0\0WEBP"s + chunk); }

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. An empty path stands for data that has no file name.
struct DetectCase {
  const char* name;
  Bytes head;
  const char16_t* path;
  ImageFormat expected;
};

class FormatFromData : public ::testing::TestWithParam<DetectCase> {};

// Detection only peeks: the position must be back at 0 whether or not a format was found, because
// a decoder reads from there next.
TEST_P(FormatFromData, RecognisesTheLeadingBytes) {
  const DetectCase& c = GetParam();
  ByteArray reader = test::Reader(c.head);
  EXPECT_EQ(imageImpl::FormatFromData(reader, c.path), c.expected);
  EXPECT_EQ(reader.getPos(), 0);
}

// The cases fix an order of evidence. A signature beats the name (PNG bytes in photo.jpg are PNG),
// while P6 and TGA heads count only together with a .ppm or .tga name in either case. JPEG needs
// JFIF after marker E0 or Exif after E1; swapping them, or starting with another marker, gives
// Unspecified. Fifteen bytes are too few even when the name would fit.
const DetectCase detectCases[] = {
    {"dds", Text("DDS |"), u"", ImageFormat::DDS},
    {"png", Head({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), u"", ImageFormat::PNG},
    {"png_named_jpg", Head({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), u"photo.jpg", ImageFormat::PNG},
    {"jfif", Head({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'}), u"", ImageFormat::JPEG},
    {"exif", Head({0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f'}), u"", ImageFormat::JPEG},
    {"jfif_marker_with_exif_name", Head({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'E', 'x', 'i', 'f'}), u"",
     ImageFormat::Unspecified},
    {"jpeg_tables_first", Head({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43}), u"a.jpg", ImageFormat::Unspecified},
    {"jpeg_adobe", Head({0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e'}), u"", ImageFormat::Unspecified},
    {"jp2", Head({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}), u"", ImageFormat::JPEG2000},
    {"j2k_codestream", Head({0xFF, 0x4F, 0xFF, 0x51}), u"a.jp2", ImageFormat::Unspecified},
    {"bmp", Text("BM6"), u"", ImageFormat::BMP},
    {"webp_lossy", Webp("VP8 "), u"", ImageFormat::WebP},
    {"webp_lossless", Webp("VP8L"), u"", ImageFormat::WebP},
    {"webp_extended", Webp("VP8X"), u"", ImageFormat::WebP},
    {"riff_wave", Text("RIFF\x10\0\0\0WAVEfmt "s), u"", ImageFormat::Unspecified},
    {"gif", Text("GIF89a"), u"", ImageFormat::GIF},
    {"tiff_intel", Head({'I', 'I', 0x2A, 0x00}), u"", ImageFormat::TIFF},
    {"tiff_motorola", Head({'M', 'M', 0x00, 0x2A}), u"", ImageFormat::TIFF},
    {"ppm_text", Text("P3\n2 2\n255\n"), u"", ImageFormat::PPM},
    {"ppm_raw_by_name", Text("P6\n2 2\n255\n"), u"/data/x.PPM", ImageFormat::PPM},
    {"ppm_raw_unnamed", Text("P6\n2 2\n255\n"), u"x.pnm", ImageFormat::Unspecified},
    {"tga_by_name", Head({0, 0, 2, 0, 0, 0, 0, 0}), u"Data/Sky.TGA", ImageFormat::TGA},
    {"tga_without_name", Head({0, 0, 2, 0, 0, 0, 0, 0}), u"", ImageFormat::Unspecified},
    {"signature_before_name", Text("BM6"), u"picture.tga", ImageFormat::BMP},
    {"fifteen_bytes_named_ppm", Text("P3 1 1 255 0 0 ", 15), u"a.ppm", ImageFormat::Unspecified},
    {"fifteen_bytes_named_tga", Head({0, 0, 2}, 15), u"a.tga", ImageFormat::Unspecified},
    {"nothing", Bytes(), u"a.png", ImageFormat::Unspecified},
};

// Names each case after its table entry, so that a failure shows png_named_jpg and not an index.
INSTANTIATE_TEST_SUITE_P(Signatures, FormatFromData, ::testing::ValuesIn(detectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A default ByteArray is not open, and the .png name must not stand in for the missing content.
TEST(FormatFromDataReader, ClosedReaderIsUnspecified) {
  ByteArray closed;
  EXPECT_EQ(imageImpl::FormatFromData(closed, u"a.png"), ImageFormat::Unspecified);
}

// From position 4 the 20 bytes leave exactly the 16 that detection needs. The position must return
// to 4, not to the start, so that a picture embedded in a larger stream can be decoded in place.
TEST(FormatFromDataReader, LooksAtTheCurrentPosition) {
  Bytes bytes = Text("xxxxBM", 20);
  ByteArray reader = test::Reader(bytes);
  ASSERT_TRUE(reader.setPos(4));
  EXPECT_EQ(imageImpl::FormatFromData(reader, u""), ImageFormat::BMP);
  EXPECT_EQ(reader.getPos(), 4);
}

struct ExtensionCase {
  const char16_t* path;
  ImageFormat expected;
};

class FormatFromExtension : public ::testing::TestWithParam<ExtensionCase> {};

// Only the path is looked at here; no file needs to exist.
TEST_P(FormatFromExtension, LooksUpTheLowerCasedExtension) {
  EXPECT_EQ(imageImpl::FormatFromExtension(GetParam().path), GetParam().expected);
}

// Besides the known extensions in mixed case, these cover names that give none: .jpe is not a
// known one, /101 has no dot, and a dot in a folder name does not count, whether a slash or a
// backslash follows it.
INSTANTIATE_TEST_SUITE_P(
    Extensions, FormatFromExtension,
    ::testing::Values(ExtensionCase{u"a.dds", ImageFormat::DDS}, ExtensionCase{u"a.PNG", ImageFormat::PNG},
                      ExtensionCase{u"a.jpg", ImageFormat::JPEG}, ExtensionCase{u"dir/a.JPEG", ImageFormat::JPEG},
                      ExtensionCase{u"a.Jp2", ImageFormat::JPEG2000}, ExtensionCase{u"a.BMP", ImageFormat::BMP},
                      ExtensionCase{u"a.WebP", ImageFormat::WebP}, ExtensionCase{u"a.gif", ImageFormat::GIF},
                      ExtensionCase{u"a.TIF", ImageFormat::TIFF}, ExtensionCase{u"a.tiff", ImageFormat::TIFF},
                      ExtensionCase{u"a.TGA", ImageFormat::TGA}, ExtensionCase{u"a.ppm", ImageFormat::PPM},
                      ExtensionCase{u"a.jpe", ImageFormat::Unspecified},
                      ExtensionCase{u"/101", ImageFormat::Unspecified},
                      ExtensionCase{u"folder.png/file", ImageFormat::Unspecified},
                      ExtensionCase{u"folder.png\\file", ImageFormat::Unspecified},
                      ExtensionCase{u"", ImageFormat::Unspecified}));

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own.
class ImageDispatch : public ::testing::Test {
protected:
  test::TempDir dir_;
};

struct SaveCase {
  const char* fileName;
  ImageFormat format;
  double tolerance; // mean channel difference (0: exact)
};

// Goes once round for each format: the extension picks the encoder on saving, the content picks
// the decoder on loading. The upper-case extensions also show that saving ignores case. GIF gets
// the widest tolerance because the 64 x 48 pattern has 3072 different colours and a GIF palette
// holds 256.
TEST_F(ImageDispatch, SavesByExtensionAndLoadsByContent) {
  const SaveCase cases[] = {
      {"a.PNG", ImageFormat::PNG, 0.0},      {"b.JPG", ImageFormat::JPEG, 3.0},  {"c.JPEG", ImageFormat::JPEG, 3.0},
      {"d.JP2", ImageFormat::JPEG2000, 3.0}, {"e.WEBP", ImageFormat::WebP, 3.0}, {"f.BMP", ImageFormat::BMP, 0.0},
      {"g.TGA", ImageFormat::TGA, 0.0},      {"h.PPM", ImageFormat::PPM, 0.0},   {"i.DDS", ImageFormat::DDS, 0.0},
      {"j.TIFF", ImageFormat::TIFF, 0.0},    {"k.TIF", ImageFormat::TIFF, 0.0},  {"l.GIF", ImageFormat::GIF, 6.0},
  };
  // Opaque: GIF keeps no partial transparency; alpha is the codecs' own tests' concern.
  const Image image = test::MakePattern(64, 48, true);
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.fileName);
    const String path = dir_.string(c.fileName);
    ASSERT_TRUE(image.save(path));
    BinaryReader reader(path);
    ASSERT_TRUE(reader.isOpened());
    // The path goes along because TGA is recognised only with its name.
    EXPECT_EQ(imageImpl::FormatFromData(reader, path), c.format);
    reader.close();

    const Image loaded(path);
    // Must stop the test on a mismatch: MeanDifference walks the first picture's pixels and
    // indexes the second without checking its size.
    ASSERT_EQ(loaded.size(), image.size());
    if (c.tolerance == 0.0) {
      EXPECT_TRUE(test::SamePixels(loaded, image));
    } else {
      EXPECT_LE(test::MeanDifference(loaded, image), c.tolerance);
    }
  }
}

// A save the disk refuses leaves the previous picture whole, in every format, and no file of
// its own beside it.
TEST(PictureSave, AFullDiskKeepsThePreviousPicture) {
  // In alphabetical order, since the folder listing is compared with this list at the end.
  const char* const names[] = {"a.png", "b.jpg", "c.jp2", "d.webp", "e.bmp",
                               "f.tga", "g.ppm", "h.dds", "i.tiff", "j.gif"};
  const Image small = test::MakePattern(4, 4, true);
  // Noise hardly compresses, so this picture stays large in the lossless formats too and cannot
  // slip into a little space left on the full disk.
  const Image large = test::MakeNoise(256, 256);
  test::ForEachFullFolder([&](test::FullFolder& disk) {
    std::vector<std::string> kept;
    for (const char* name : names) {
      ASSERT_TRUE(small.save(disk / name)) << name;
      kept.push_back(disk.contents(name));
    }
    // The small pictures must be complete before the disk is filled; their bytes in kept are what
    // each refused save is measured against.
    disk.fill();
    for (std::size_t i = 0; i < std::size(names); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_FALSE(large.save(disk / names[i]));
      EXPECT_EQ(disk.contents(names[i]), kept[i]);
      // The old file must still decode, and to the small 4 x 4 size.
      EXPECT_EQ(Image(disk / names[i]).size(), small.size());
    }
    // saveDDS with a block format is an entry point of its own, so it is tried apart from save;
    // names[7] is h.dds.
    EXPECT_FALSE(large.saveDDS(disk / names[7], DDSFormat::BC3));
    EXPECT_EQ(disk.contents(names[7]), kept[7]);
    // Exact equality also catches a temporary file left behind by a refused save.
    EXPECT_EQ(disk.names(), std::vector<std::string>(std::begin(names), std::end(names)));
  });
}

TEST(PictureSave, AFileThatIsNoRegularFileIsLeftAsItIs) {
  const Image image = test::MakePattern(8, 8, true);
  for (const test::SpecialNode& node : test::SpecialNodes) {
    SCOPED_TRACE(node.what);
    // A new folder for each kind of node, because the same file names are used again for the next
    // kind.
    test::TempDir dir;
    for (const char* name : {"a.png", "b.bmp", "c.tiff", "d.gif", "e.dds"}) {
      SCOPED_TRACE(name);
      const std::string native = dir.file(name).string();
      // A node that could not be made here is skipped and does not fail the test.
      if (!node.make(native)) continue;
      // Created after the node and anew for each name, so the message found below comes from this
      // very save.
      detail::LogRecorder log;
      EXPECT_FALSE(image.save(dir.string(name)));
      EXPECT_TRUE(
          log.hasText(u"BinaryWriter \"" + dir.string(name) + u"\" は通常のファイルではないため、書き込みません。"));
      // The refused save must neither replace nor remove the node.
      EXPECT_TRUE(node.is(native));
    }
  }
}

// The file holds PNG data under a .jpg name. Saving follows the format given, loading follows the
// content, and the exact match with varying alpha rules out JPEG, which stores no alpha.
TEST_F(ImageDispatch, ExplicitFormatOverridesTheExtension) {
  const Image image = test::MakePattern(16, 16);
  const String path = dir_.string("really-a-png.jpg");
  ASSERT_TRUE(image.save(path, ImageFormat::PNG));
  const Image loaded(path);
  EXPECT_TRUE(test::SamePixels(loaded, image));
}

// A file that cannot be opened yields an empty picture and a log entry naming the path; an
// exception is not expected.
TEST_F(ImageDispatch, MissingFileIsLoggedAndEmpty) {
  detail::LogRecorder log;
  const String path = dir_.string("missing.png");
  EXPECT_TRUE(Image(path).isEmpty());
  EXPECT_TRUE(log.hasText(u"imageImpl::Load() : ファイル\"" + path + u"\" を開けませんでした。"));
}

TEST_F(ImageDispatch, UnrecognisedFileIsEmptyWithoutLog) {
  // 64 bytes are enough for detection, so the file is refused for its content and not for its
  // length, and its .png name does not help.
  test::WriteFile(dir_.file("notes.png"), Bytes(64, 'x'));
  detail::LogRecorder log;
  EXPECT_TRUE(Image(dir_.string("notes.png")).isEmpty());
  EXPECT_TRUE(log.entries().empty());
}

// Each attempt gets a fresh reader, so none starts where an earlier decode left the position.
TEST(ImageDecodeDispatch, ReaderWithFormat) {
  const Image image = test::MakePattern(20, 10);
  const Bytes png = test::ToBytes(image.encodePNG(248));

  ByteArray detected = test::Reader(png);
  EXPECT_TRUE(test::SamePixels(Image(detected), image));

  ByteArray explicitPng = test::Reader(png);
  EXPECT_TRUE(test::SamePixels(Image(explicitPng, ImageFormat::PNG), image));

  ByteArray wrongFormat = test::Reader(png);
  // A format that is given is binding: the PNG data is not detected as a fallback.
  EXPECT_TRUE(Image(wrongFormat, ImageFormat::WebP).isEmpty());

  ByteArray outOfRange = test::Reader(png);
  // 42 is no known format; Decode has to answer with an empty picture, as it does for a closed
  // reader.
  EXPECT_TRUE(imageImpl::Decode(outOfRange, static_cast<ImageFormat>(42)).isEmpty());

  ByteArray closed;
  EXPECT_TRUE(imageImpl::Decode(closed, ImageFormat::PNG).isEmpty());
}

} // namespace
} // namespace tlv
