/*
 * Checks the GIF encoder by writing streams and reading them back with ReadGif, comparing palette
 * indices and colours with the source pictures. Most tests go through EncodeFrames, which drives
 * the encoder in its required order: set the file, write the header, encode the frames, write the
 * trailer. EncoderState carries the quantised previous frame between calls, and later frames are
 * compared with it. Palette entry 0 is kept for transparency, so many checks ask only whether an
 * index is 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "GifFixtures.hpp"
#include "image/GifIO.hpp"
#include "io/IWriter.hpp"
#include "io/MemoryWriter.hpp"

namespace tlv {
namespace {

using namespace test2;

// The image is not owned and must outlive the call to EncodeFrames. The defaults describe a plain,
// undithered frame.
struct Frame {
  const Image* image;
  int32 disposal = 1;
  bool dither = false;
  int32 delay = 0;
};

// Encodes frames into memory; `last` receives the quantised buffer after the final frame.
Bytes EncodeFrames(const std::vector<Frame>& frames, bool animated, std::vector<uint8>* last = nullptr) {
  // The list must not be empty, because the first frame sets the canvas size. The cast below
  // relies on Color being four bytes in r, g, b, a order.
  MemoryWriter writer;
  gifIO::EncoderState state;
  state.file = &writer;
  EXPECT_TRUE(gifIO::WriteHeader(state, frames[0].image->width(), frames[0].image->height(), animated));
  for (const Frame& f : frames) {
    EXPECT_TRUE(gifIO::EncodeFrame(state, reinterpret_cast<const uint8*>(f.image->data()), f.image->width(),
                                   f.image->height(), f.delay, f.disposal, 8, f.dither));
  }
  // Must be copied before the trailer is written, since WriteTrailer empties the buffer.
  if (last) *last = state.previousFrame;
  EXPECT_TRUE(gifIO::WriteTrailer(state));
  EXPECT_TRUE(state.previousFrame.empty());
  ByteArray bytes = writer.retrieve();
  return Bytes(bytes.data(), bytes.data() + bytes.size());
}

// Takes its first `room` bytes, then refuses everything, as a full disk does.
class FillingWriter : public IWriter {
public:
  explicit FillingWriter(std::size_t room) : room_(room) {}
  bool isOpened() const override { return true; }
  int64 size() const override { return int64(taken_); }
  int64 getPos() const override { return int64(taken_); }
  bool setPos(int64 pos) override { return pos >= 0 && pos <= size(); }
  std::size_t write(const void*, std::size_t size) override {
    // Refuses a write whole when it does not fit, unlike FullWriter, which takes a part. With 64
    // bytes of room and 60 taken, 10 bytes return 0 and leave the count at 60.
    if (taken_ + size > room_) return 0;
    taken_ += size;
    return size;
  }

private:
  std::size_t room_;
  std::size_t taken_ = 0;
};

TEST(GifEncoder, AFrameTheWriterRefusesIsAFailedFrame) {
  Image image(8, 8, Color{200, 10, 10, 255});
  for (const bool animated : {false, true}) {
    SCOPED_TRACE(animated ? "animated" : "still");
    // 64 bytes hold the header in both modes but not the 768-byte colour table of the frame, so
    // the failure falls inside EncodeFrame.
    FillingWriter writer(64);
    gifIO::EncoderState state;
    state.file = &writer;
    ASSERT_TRUE(gifIO::WriteHeader(state, 8, 8, animated));
    EXPECT_FALSE(gifIO::EncodeFrame(state, reinterpret_cast<const uint8*>(image.data()), 8, 8, 0, 1, 8, false));
  }
}

TEST(GifEncoder, SingleImageLayout) {
  TempFolder folder;
  const Image red(1, 1, Color(255, 0, 0, 255));
  ASSERT_TRUE(gifIO::Save(red, folder.file("red.gif"), false));
  const Bytes file = ReadFileBytes(folder.path() / "red.gif");
  // 37 bytes come before the local table: 6 of signature, 7 of screen descriptor, 6 of global
  // table, 8 of graphic control and 10 of image descriptor.
  ASSERT_GT(file.size(), 37u + 768 + 2);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
  EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 19), (Bytes{1, 0, 1, 0, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The packed byte 0x05 is disposal 1 shifted left by two plus the transparency bit; the
  // transparent index that follows is 0.
  EXPECT_EQ(Bytes(file.begin() + 19, file.begin() + 27), (Bytes{0x21, 0xF9, 4, 0x05, 0, 0, 0, 0}));
  // 0x87 announces a local table of 2^(7 + 1) = 256 entries.
  EXPECT_EQ(Bytes(file.begin() + 27, file.begin() + 37), (Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87}));
  EXPECT_EQ(Bytes(file.begin() + 37, file.begin() + 40), (Bytes{0, 0, 0}));
  EXPECT_EQ(file[37 + 768], 8); // minimum code size after the 256-entry local table
  EXPECT_EQ(file.back(), 0x3B);

  const GifRead gif = ReadGif(file);
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 1u);
  const GifFrame& f = gif.frames[0];
  EXPECT_TRUE(f.localMap);
  ASSERT_EQ(f.colours.size(), 256u);
  EXPECT_EQ(f.transparent, 0);
  EXPECT_EQ(f.disposal, DISPOSE_DO_NOT);
  ASSERT_EQ(f.indices.size(), 1u);
  EXPECT_NE(f.indices[0], 0);
  EXPECT_EQ(f.colours[f.indices[0]], Color(255, 0, 0, 255));
}

TEST(GifEncoder, FewColoursComeBackExactly) {
  Image image(16, 16);
  const Color colours[4] = {Color(250, 10, 10), Color(10, 250, 10), Color(10, 10, 250), Color(200, 200, 30)};
  // One colour per 8 x 8 quadrant: pixel (12, 3) uses colour 1 and (3, 12) colour 2. So few
  // colours need no averaging, so they must match exactly.
  for (int32 y = 0; y < 16; ++y)
    for (int32 x = 0; x < 16; ++x) image[y][x] = colours[(y / 8) * 2 + x / 8];
  const GifRead gif = ReadGif(EncodeFrames({{&image}}, false));
  ASSERT_TRUE(gif.ok);
  const GifFrame& f = gif.frames[0];
  for (int32 y = 0; y < 16; ++y)
    for (int32 x = 0; x < 16; ++x)
      ASSERT_EQ(f.colours[f.indices[std::size_t(y) * 16 + x]], image[y][x]) << x << "," << y;
}

// Only alpha 255 counts as opaque; 128 is already transparent, with no halfway threshold.
TEST(GifEncoder, PixelsNotFullyOpaqueAreTransparent) {
  Image image(3, 1, Color(0, 200, 0, 255));
  image[0][1] = Color(0, 200, 0, 128);
  image[0][2] = Color(90, 0, 0, 0);
  const GifRead gif = ReadGif(EncodeFrames({{&image}}, false));
  ASSERT_TRUE(gif.ok);
  EXPECT_NE(gif.frames[0].indices[0], 0);
  EXPECT_EQ(gif.frames[0].indices[1], 0);
  EXPECT_EQ(gif.frames[0].indices[2], 0);
}

TEST(GifEncoder, UnchangedPixelsOfLaterFramesAreTransparent) {
  // Opaque noise, so that index 0 in a later frame can only mean an unchanged pixel.
  const Image first = Varied(8, 8, true);
  Image second = first;
  second[3][4] = Color(1, 2, 3, 255);

  // The second frame repeats the first and must be wholly transparent. The third changes one pixel
  // of 64, which leaves 63 zeros and a colour at index 3 * 8 + 4 = 28.
  const Bytes partial = EncodeFrames({{&first, 1}, {&first, 1}, {&second, 1}}, true);
  EXPECT_NE(std::search(partial.begin(), partial.end(), std::begin("NETSCAPE2.0"), std::end("NETSCAPE2.0") - 1),
            partial.end());
  const GifRead a = ReadGif(partial);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.frames.size(), 3u);
  EXPECT_TRUE(std::all_of(a.frames[1].indices.begin(), a.frames[1].indices.end(), [](uint8 i) { return i == 0; }));
  EXPECT_EQ(std::count(a.frames[2].indices.begin(), a.frames[2].indices.end(), 0), 63);
  EXPECT_EQ(a.frames[2].colours[a.frames[2].indices[3 * 8 + 4]], Color(1, 2, 3, 255));
  EXPECT_EQ(a.frames[1].disposal, DISPOSE_DO_NOT);

  // Complete frames (disposal 3) carry every colour again, restoring to the background.
  const GifRead b = ReadGif(EncodeFrames({{&first, 3}, {&first, 3}}, true));
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.frames[1].disposal, DISPOSE_BACKGROUND);
  EXPECT_EQ(std::count(b.frames[1].indices.begin(), b.frames[1].indices.end(), 0), 0);
}

TEST(GifEncoder, DitherPaletteReachesTheExtremes) {
  // A warm ramp from dark to light: entry 1 holds the darkest corner, entry 255 the lightest.
  Image image(64, 16);
  for (int32 y = 0; y < 16; ++y)
    for (int32 x = 0; x < 64; ++x) {
      // Climbs from 40 to 40 + 1023 / 8 = 167. The three channels rise together, so one pixel is
      // darkest in all of them and another lightest, and red peaks at 227 without wrapping.
      const int32 v = 40 + (y * 64 + x) / 8;
      image[y][x] = Color(uint8(v + 60), uint8(v + 20), uint8(v));
    }
  const GifRead gif = ReadGif(EncodeFrames({{&image, 1, true}}, false));
  ASSERT_TRUE(gif.ok);
  const GifFrame& f = gif.frames[0];
  EXPECT_EQ(f.colours[1], Color(100, 60, 40));
  EXPECT_EQ(f.colours[255], Color(100 + 127, 60 + 127, 40 + 127));
}

TEST(GifEncoder, LongStreamsDecodeToTheQuantisedPixels) {
  // Noise makes the dictionary fill several times, so clear codes occur inside the stream.
  const Image noise = Varied(150, 120, true);
  for (bool dither : {false, true}) {
    std::vector<uint8> quantised;
    const GifRead gif = ReadGif(EncodeFrames({{&noise, 1, dither}}, false, &quantised));
    ASSERT_TRUE(gif.ok) << dither;
    const GifFrame& f = gif.frames[0];
    ASSERT_EQ(f.indices.size(), noise.numPixels());
    for (std::size_t i = 0; i < noise.numPixels(); ++i) {
      // The quantised buffer holds four bytes per pixel: the chosen colour and, in the fourth, its
      // palette index. Comparing with it and not with the source keeps colour loss out of the
      // test, so a mismatch points at the compressed stream or the written table.
      ASSERT_EQ(f.indices[i], quantised[i * 4 + 3]) << dither << " at " << i;
      const Color c = f.colours[f.indices[i]];
      ASSERT_EQ(c, Color(quantised[i * 4], quantised[i * 4 + 1], quantised[i * 4 + 2])) << i;
    }
  }
}

// With the file left unset, each of the three steps must report failure by itself.
TEST(GifEncoder, NothingIsWrittenWithoutAFile) {
  gifIO::EncoderState state;
  const uint8 pixel[4] = {1, 2, 3, 255};
  EXPECT_FALSE(gifIO::WriteHeader(state, 1, 1, false));
  EXPECT_FALSE(gifIO::EncodeFrame(state, pixel, 1, 1, 0, 1, 8, false));
  EXPECT_FALSE(gifIO::WriteTrailer(state));
}

TEST(GifEncoder, SaveFailsForEmptyImagesAndUnwritablePaths) {
  TempFolder folder;
  // An empty image must fail before the file is created, so no stray file is left behind.
  EXPECT_FALSE(gifIO::Save(Image(), folder.file("empty.gif"), false));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "empty.gif"));
  { std::ofstream(folder.path() / "plain"); }
  EXPECT_FALSE(gifIO::Save(Image(2, 2, Color(1, 2, 3)), folder.file("plain/inside.gif"), false));
  EXPECT_FALSE(gifIO::Save(Image(2, 2, Color(1, 2, 3)), folder.file("plain/inside.gif"), true));
}

} // namespace
} // namespace tlv
