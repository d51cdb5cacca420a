/*
 * Exercises the CGDIPlus component from start-up to saved files: its log messages when an encoder
 * is missing, encoding to a writer or a path, decoding from memory, and composing the frames of
 * animated GIFs. Tests that use the component call init() before anything else. What the imaging
 * layer offers is shared state, so a test that changes it does so through a scope object created
 * before the component, and restored afterwards. Animated input is assembled from frame
 * descriptions, then written to a temporary folder because animations are loaded by path.
 */
#include <gtest/gtest.h>

#include "GifFixtures.hpp"
#include "core/Format.hpp"
#include "image/BmpIO.hpp"
#include "image/CGDIPlus.hpp"
#include "image/GifIO.hpp"
#include "image/TiffIO.hpp"
#include "io/BinaryReader.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using namespace test2;
namespace imaging = platform::imaging;

// Sets what the imaging layer offers for one test.
class AvailabilityScope {
public:
  // The initializer list copies the current settings before the body replaces them.
  explicit AvailabilityScope(const imaging::detail::Availability& a) : m_saved(imaging::detail::GetAvailability()) {
    imaging::detail::SetAvailability(a);
  }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
  // later tests see the settings they expect.
  ~AvailabilityScope() { imaging::detail::SetAvailability(m_saved); }

private:
  imaging::detail::Availability m_saved;
};

// Counts entries where both the id and the level match. An exact count also catches a message
// logged twice, which hasMessage() would not show.
std::size_t CountMessage(const detail::LogRecorder& log, MessageID id, LogLevel level) {
  std::size_t n = 0;
  for (const auto& e : log.entries()) n += e.message == id && e.level == level;
  return n;
}

Image DecodeWith(CGDIPlus& component, const Bytes& bytes) {
  ByteArray source = Source(bytes);
  return component.decode(source);
}

const Color Black(0, 0, 0), Red(255, 0, 0), Green(0, 255, 0), Blue(0, 0, 255);
// Alpha 0 is the value expected wherever a frame was disposed to the background.
const Color Clear(0, 0, 0, 0);

TEST(CGDIPlus, StartsWithBothEncoders) {
  detail::LogRecorder log;
  CGDIPlus component;
  EXPECT_TRUE(component.init());
  // As the next two tests show, 74 reports a failed start-up, 75 a missing TIFF encoder and 76 a
  // missing GIF encoder.
  for (MessageID id : {74u, 75u, 76u}) EXPECT_FALSE(log.hasMessage(id)) << id;
}

TEST(CGDIPlus, StartupFailureIsFatalAndLogged) {
  // The scope must come first, since init() is what meets the failure. Locals are destroyed in
  // reverse order, so the component is gone before the old settings return.
  AvailabilityScope scope({.startupFails = true});
  detail::LogRecorder log;
  CGDIPlus component;
  EXPECT_FALSE(component.init());
  EXPECT_EQ(CountMessage(log, 74, LogLevel::Error), 1u);
}

// A missing encoder does not make init() fail. It costs one warning, and from then on saving and
// encoding in that format return false while the other format keeps working.
TEST(CGDIPlus, MissingEncodersAreWarnedOnceAndRefuseToSave) {
  TempFolder folder;
  const Image image(2, 2, Red);
  struct Case {
    imaging::detail::Availability availability;
    MessageID message;
    // Whether GIF output should still work. Exactly one encoder is missing in each case, so TIFF
    // output is expected to do the opposite.
    bool gif;
  };
  const Case cases[] = {{{.gifEncoderMissing = true}, 76, false}, {{.tiffEncoderMissing = true}, 75, true}};
  for (const Case& c : cases) {
    AvailabilityScope scope(c.availability);
    detail::LogRecorder log;
    CGDIPlus component;
    ASSERT_TRUE(component.init());
    EXPECT_EQ(CountMessage(log, c.message, LogLevel::Warning), 1u) << c.message;
    // The message about the encoder that is present must not appear.
    EXPECT_FALSE(log.hasMessage(c.message == 75 ? 76 : 75)) << c.message;
    MemoryWriter writer;
    EXPECT_EQ(component.saveGIF(folder.file("a.gif"), image), c.gif) << c.message;
    EXPECT_EQ(component.encodeGIF(writer, image), c.gif) << c.message;
    EXPECT_EQ(component.saveTIFF(folder.file("a.tif"), image), !c.gif) << c.message;
    EXPECT_EQ(component.encodeTIFF(writer, image), !c.gif) << c.message;
  }
}

TEST(CGDIPlus, TiffEncodingKeepsEveryValue) {
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  Image image = Varied(9, 4);
  image[0][0] = Color(10, 20, 30, 255);
  bool ok = false;
  const Bytes tiff = Written([&](IWriter& w) { return component.encodeTIFF(w, image); }, &ok);
  ASSERT_TRUE(ok);
  const Image back = DecodeWith(component, tiff);
  ASSERT_EQ(back.size(), image.size());
  EXPECT_EQ(back[0][0], Color(10, 20, 30, 255));
  EXPECT_TRUE(SameImage(back, image));
}

TEST(CGDIPlus, GifEncodingRoundTrip) {
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  // Two colours fit easily in a GIF palette of at most 256, so the round trip can be compared
  // exactly.
  Image image(6, 6, Blue);
  image[2][3] = Red;
  const Bytes gif = Written([&](IWriter& w) { return component.encodeGIF(w, image); });
  EXPECT_TRUE(SameImage(DecodeWith(component, gif), image));
}

TEST(CGDIPlus, DecodesOtherFormatsAndRefusesNoise) {
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  const Image image = Varied(3, 3, true);
  const Bytes bmp = Written([&](IWriter& w) { return bmpIO::Encode(image, w); });
  EXPECT_TRUE(SameImage(DecodeWith(component, bmp), image));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Thirteen bytes: the signature, a 4 x 4 screen, and a flags byte of 0, which means no global
  // colour table. No image follows.
  Bytes headerOnly = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0};
  Bytes huge = headerOnly;
  Put16(huge, 6, 9000);
  // An image descriptor of 1 x 1 with data and a trailer follows the screen width of 9000, so this
  // file does not lack a frame as the header-only one does.
  huge.insert(huge.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B});
  const Case cases[] = {
      {"nothing", {}},
      {"noise", Bytes(300, 0x5A)},
      {"GIF header only", headerOnly},
      {"GIF without a version", Bytes{'G', 'I', 'F', 'x', 'x', 'x', 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"GIF wider than 8192", huge},
      {"GIF signature and noise",
       [] {
         Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
         // After the valid signature the screen width reads as 0xC3C3 = 50115, far above 8192.
         b.resize(200, 0xC3);
         return b;
       }()},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeWith(component, c.bytes).isEmpty()) << c.name;
}

// A 4 x 4 screen: red everywhere; green square (disposal: background); blue pixel beside a
// transparent one (disposal: previous); a green corner.
GifFrameSpec FrameAt(int left, int top, int width, int height, std::vector<uint8> indices, int disposal,
                     int transparent = NO_TRANSPARENT_COLOR) {
  // Callers give one palette index per pixel, row by row, so indices must hold width * height
  // entries.
  GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = std::move(indices);
  f.disposal = disposal;
  f.transparent = transparent;
  return f;
}

// A disposal applies after its frame has been shown and before the next one is drawn. The green
// square therefore shows in frame 1 and is cleared for frame 2, and the blue pixel shows in frame
// 2 and is taken back for frame 3.
Bytes Animation() {
  return WriteGif(4, 4, {Black, Red, Green, Blue},
                  {FrameAt(0, 0, 4, 4, std::vector<uint8>(16, 1), DISPOSE_DO_NOT),
                   FrameAt(1, 1, 2, 2, {2, 2, 2, 2}, DISPOSE_BACKGROUND),
                   FrameAt(0, 0, 2, 1, {3, 0}, DISPOSE_PREVIOUS, 0), FrameAt(3, 3, 1, 1, {2}, DISPOSAL_UNSPECIFIED)});
}

TEST(CGDIPlus, AnimatedFramesAreComposed) {
  TempFolder folder;
  WriteFileBytes(folder.path() / "anim.gif", Animation());
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  // Each result is the whole canvas as shown at that moment, not the stored rectangle, so even the
  // 1 x 1 last frame comes back as 4 x 4.
  const Array<Image> frames = component.loadAnimatedGIF(folder.file("anim.gif"));
  ASSERT_EQ(frames.size(), 4u);
  for (const Image& f : frames) ASSERT_EQ(f.size(), (Size{4, 4}));

  EXPECT_TRUE(SameImage(frames[0], Image(4, 4, Red)));
  EXPECT_EQ(frames[1][0][0], Red);
  EXPECT_EQ(frames[1][1][1], Green);
  EXPECT_EQ(frames[1][2][2], Green);
  EXPECT_EQ(frames[1][3][3], Red);
  // The square went back to the background (transparent) before the third frame.
  EXPECT_EQ(frames[2][1][1], Clear);
  EXPECT_EQ(frames[2][2][2], Clear);
  EXPECT_EQ(frames[2][0][0], Blue);
  EXPECT_EQ(frames[2][0][1], Red); // transparent index leaves the canvas
  // The third frame was undone before the fourth.
  EXPECT_EQ(frames[3][0][0], Red);
  EXPECT_EQ(frames[3][1][1], Clear);
  EXPECT_EQ(frames[3][3][3], Green);

  // Decoding gives the first frame.
  EXPECT_TRUE(SameImage(DecodeWith(component, Animation()), frames[0]));
}

TEST(CGDIPlus, InterlacedFramesAndLocalColourMaps) {
  std::vector<Color> ramp;
  // Row y uses index y, so it must come out with red y * 16; a row put in the wrong place shows as
  // a wrong shade.
  for (int i = 0; i < 16; ++i) ramp.emplace_back(uint8(i * 16), 0, 0);
  std::vector<uint8> rows;
  for (uint8 y = 0; y < 11; ++y) rows.push_back(y);
  GifFrameSpec frame = FrameAt(0, 0, 1, 11, rows, DISPOSAL_UNSPECIFIED);
  // The global map has two entries, so indices 2 to 10 get their colours from the local map.
  frame.localColours = ramp;
  // Interlacing stores the rows in four passes: 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
  // Eleven rows are enough for every pass to hold at least one.
  frame.interlace = true;
  const Bytes file = WriteGif(1, 11, {Black, Red}, {frame});
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  const Image image = DecodeWith(component, file);
  ASSERT_EQ(image.size(), (Size{1, 11}));
  for (int32 y = 0; y < 11; ++y) EXPECT_EQ(image[y][0], ramp[std::size_t(y)]) << y;
}

TEST(CGDIPlus, CutAnimationsKeepWhatWasRead) {
  const Bytes whole = Animation();
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  TempFolder folder;
  // The cuts start one byte into the colour table, which follows the 13-byte header, and move on
  // in steps of 3 through the records. How many frames survive is left open; those returned must
  // have the full screen size.
  for (std::size_t keep = 14; keep < whole.size(); keep += 3) {
    WriteFileBytes(folder.path() / "cut.gif", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(keep)));
    const Array<Image> frames = component.loadAnimatedGIF(folder.file("cut.gif"));
    for (const Image& f : frames) EXPECT_EQ(f.size(), (Size{4, 4})) << keep;
    const Image first = DecodeWith(component, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(keep)));
    EXPECT_TRUE(first.isEmpty() || first.size() == (Size{4, 4})) << keep;
  }
  // A file that does not exist gives an empty array.
  EXPECT_TRUE(component.loadAnimatedGIF(folder.file("missing.gif")).empty());
}

// Image descriptors whose pixel data is empty (a code size and the block terminator), placed
// before the trailer.
Bytes WithEmptyFrames(Bytes gif, int count, int width, int height) {
  Bytes frames;
  for (int i = 0; i < count; ++i) {
    const Bytes descriptor = {0x2C, 0, 0, 0, 0, uint8(width), uint8(width >> 8), uint8(height), uint8(height >> 8),
                              0,    2, 0};
    frames.insert(frames.end(), descriptor.begin(), descriptor.end());
  }
  // The last byte must be the trailer: the new descriptors go in front of it, since a reader stops
  // there.
  gif.insert(gif.end() - 1, frames.begin(), frames.end());
  return gif;
}

// The first frame without pixel data ends the reading. Frames before it are kept, and those after
// it are not reached even when they are good.
TEST(CGDIPlus, AFrameWhoseDataFailsEndsTheAnimation) {
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  TempFolder folder;
  const Bytes noFrames = WriteGif(64, 64, {Black, Red}, {});
  const struct {
    const char* what;
    Bytes file;
    std::size_t frames;
  } cases[] = {
      {"eight empty frames", WithEmptyFrames(noFrames, 8, 64, 64), 0},
      {"four good frames, then empty ones", WithEmptyFrames(Animation(), 5, 4, 4), 4},
      {"empty frames before good ones",
       [] {
         Bytes b = WithEmptyFrames(WriteGif(4, 4, {Black, Red, Green, Blue}, {}), 2, 4, 4);
         const Bytes good = Animation();
         // Without this the trailer would end the file before the good frames are met.
         b.pop_back();
         // The skipped part is the 13-byte header and four colours of 3 bytes. The colours are the
         // same in both files, so the copied frames keep their meaning.
         b.insert(b.end(), good.begin() + 13 + 12, good.end()); // the animation's records after its colours
         return b;
       }(),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(folder.path() / "frames.gif", c.file);
    const Array<Image> frames = component.loadAnimatedGIF(folder.file("frames.gif"));
    EXPECT_EQ(frames.size(), c.frames);
    for (const Image& f : frames) EXPECT_FALSE(f.isEmpty());
  }
}

// The limit is 8192 * 8192 = 67108864 pixels over all frames. On a 2048 x 2048 screen a frame
// counts 4194304, so 16 frames reach the limit exactly and load, while 17 make 71303168 and are
// refused.
TEST(CGDIPlus, AnAnimationOfMorePixelsThanOneLargestPictureIsRefused) {
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  TempFolder folder;
  // Each frame shown is a whole screen, however few pixels the file gives it.
  const auto dots = [](std::size_t n) {
    return std::vector<GifFrameSpec>(n, FrameAt(0, 0, 1, 1, {1}, DISPOSAL_UNSPECIFIED));
  };
  const struct {
    const char* what;
    int side;
    std::size_t frames;
    bool loads;
  } cases[] = {
      {"four one-pixel frames on an 8192 x 8192 screen", 8192, 4, false},
      {"one frame on an 8192 x 8192 screen", 8192, 1, true},
      {"17 frames on a 2048 x 2048 screen", 2048, 17, false},
      {"16 frames on a 2048 x 2048 screen", 2048, 16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = WriteGif(c.side, c.side, {Black, Red}, dots(c.frames));
    // The size of the file says nothing about the memory needed: under 500 bytes can ask for
    // hundreds of millions of pixels.
    EXPECT_LT(file.size(), 500u) << "a few bytes a frame";
    WriteFileBytes(folder.path() / "dots.gif", file);
    detail::LogRecorder log;
    const Array<Image> frames = component.loadAnimatedGIF(folder.file("dots.gif"));
    // Starting with uint64 keeps the whole product in 64 bits.
    const uint64 pixels = uint64{c.frames} * c.side * c.side;
    // Comparing with !c.loads checks both directions: the message appears for a refused file and
    // is absent for one that loads.
    EXPECT_EQ(log.hasText(u"GDI+: アニメーション GIF の全フレームの画素数 " + Format(pixels) +
                          u" が上限 67108864 を超えています。"),
              !c.loads);
    // Going over the limit gives no frames at all, unlike a damaged file, which keeps the frames
    // before the damage.
    ASSERT_EQ(frames.size(), c.loads ? c.frames : 0u);
    for (const Image& f : frames) EXPECT_EQ(f[0][0], Red);
  }
}

TEST(CGDIPlus, SavesCreateFoldersAndReportUnwritablePaths) {
  TempFolder folder;
  CGDIPlus component;
  ASSERT_TRUE(component.init());
  const Image image = Varied(5, 3);
  ASSERT_TRUE(component.saveTIFF(folder.file("a/b/c.tif"), image));
  // Reading through tiffIO directly checks the file itself, apart from the component that wrote
  // it.
  BinaryReader reader(folder.file("a/b/c.tif"));
  EXPECT_TRUE(SameImage(tiffIO::Decode(reader), image));
  ASSERT_TRUE(component.saveGIF(folder.file("d/e.gif"), Image(3, 3, Green)));
  EXPECT_TRUE(SameImage(Image(folder.file("d/e.gif")), Image(3, 3, Green)));

  { std::ofstream(folder.path() / "plain"); }
  // "plain" is an ordinary file, so no folder of that name can be created for the picture.
  EXPECT_FALSE(component.saveTIFF(folder.file("plain/x.tif"), image));
  EXPECT_FALSE(component.saveGIF(folder.file("plain/x.gif"), image));
  EXPECT_FALSE(component.saveTIFF(folder.file("empty.tif"), Image()));
}

TEST(CGDIPlus, GifDecodingWorksWithoutAnEngine) {
  const Image image(2, 3, Green);
  ByteArray source = Source(Written([&](IWriter& w) {
    // No CGDIPlus object is created here. The state must have its writer before the header call,
    // and the && chain keeps the order header, frame, trailer and stops at the first failure.
    gifIO::EncoderState state;
    state.file = &w;
    return gifIO::WriteHeader(state, 2, 3, false) &&
           gifIO::EncodeFrame(state, reinterpret_cast<const uint8*>(image.data()), 2, 3, 0, 1, 8, false) &&
           gifIO::WriteTrailer(state);
  }));
  EXPECT_TRUE(SameImage(gifIO::Decode(source), image));
}

} // namespace
} // namespace tlv
