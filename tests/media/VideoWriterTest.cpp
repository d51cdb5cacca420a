// The AVI video writer: the RIFF layout read back by our own parser, the frames decoded back by
// the libraries, the exact bytes of the uncompressed codec, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "audio/AudioFixtures.hpp"
#include "io/FullDisk.hpp"
#include "media/MediaFixtures.hpp"
#include "media/VideoDecode.hpp"
#include "media/VideoWriter.hpp"
#include "platform/media/AviWriter.hpp"

namespace tlv {
namespace {

using test::decodeFrames;

// Copying the four bytes avoids an unaligned read. The value is in host order, so it matches the
// file's little-endian numbers on a little-endian host. The caller must make sure that at + 4 does
// not pass the end of the string.
uint32 le32(const std::string& b, std::size_t at) {
  uint32 v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// What our parser finds in an AVI file.
struct Avi {
  // True only if the size field at offset 4, plus the 8 bytes of the RIFF header itself, equals
  // the whole file's length. A header left unpatched or a truncated file therefore shows here.
  bool riff = false;
  // The main header's count. The stream header keeps its own in length, and the tests compare both
  // with the 00dc chunks really found.
  uint32 avihFrames = 0;
  std::string handler;
  // Frames a second are rate / scale, so 25 and 2 mean 12.5.
  uint32 scale = 0, rate = 0, length = 0;
  std::string strf;
  std::vector<std::string> frames; // the 00dc chunks' bytes
  uint32 indexEntries = 0;
};

// Visits the chunks between from and to and calls itself for a LIST, so nested lists end up
// flattened into the one Avi. A value met twice keeps the later one, while frames are appended in
// file order.
void walk(const std::string& b, std::size_t from, std::size_t to, Avi& avi) {
  while (from + 8 <= to) {
    const std::string id = b.substr(from, 4);
    const uint32 size = le32(b, from + 4);
    const std::size_t body = from + 8;
    // A chunk that claims more bytes than its parent holds ends the walk of that level. Fields not
    // reached keep their defaults, and the tests' expectations then fail instead of a read running
    // past the end.
    if (body + size > to) return;
    // The first four bytes of a list's body are its type, not a chunk, so the inner walk starts
    // after them. A list too short to hold a chunk ends that walk at once.
    if (id == "LIST")
      walk(b, body + 4, body + size, avi);
    else if (id == "avih")
      avi.avihFrames = le32(b, body + 16);
    else if (id == "strh") {
      // Offsets count from the chunk's body, after its id and size. The handler is a
      // four-character code and is compared as text.
      avi.handler = b.substr(body + 4, 4);
      avi.scale = le32(b, body + 20);
      avi.rate = le32(b, body + 24);
      avi.length = le32(b, body + 32);
    } else if (id == "strf")
      avi.strf = b.substr(body, size);
    else if (id == "00dc")
      avi.frames.push_back(b.substr(body, size));
    else if (id == "idx1")
      avi.indexEntries = size / 16;
    // Chunks start at even offsets, but the size field leaves out the pad byte: a body of 9 bytes
    // is followed by the next chunk after 10.
    from = body + size + (size & 1);
  }
}

// Data shorter than 12 bytes, or without the RIFF and AVI marks, gives an Avi with its defaults
// and riff false. The walk begins at 12, past the id, the size and the form type.
Avi parse(const std::string& bytes) {
  Avi avi;
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "AVI ") return avi;
  avi.riff = le32(bytes, 4) + 8 == bytes.size();
  walk(bytes, 12, bytes.size(), avi);
  return avi;
}

// Red above, blue below.
Image twoBands(int32 w, int32 h) {
  // The image starts all blue and the upper h / 2 rows are then painted red. With an odd height
  // the blue band is the larger: 25 rows give 12 red and 13 blue.
  Image image(w, h, Color{0, 0, 255, 255});
  for (int32 y = 0; y < h / 2; ++y)
    for (int32 x = 0; x < w; ++x) const_cast<Color*>(image[y])[x] = Color{255, 0, 0, 255};
  return image;
}

// The factory hands the engine a CMF that is already initialised, so these tests run against the
// real media object instead of a double. The folder is declared after the engine and is therefore
// destroyed before it.
class Video : public ::testing::Test {
protected:
  Video()
      : engine([](TalvoEngine::Factories& f) {
          f.set<ITalvoMF>([]() -> ITalvoMF* {
            auto* mf = new CMF;
            mf->init();
            return mf;
          });
        }) {}
  test::EngineScope engine;
  test::TempFolder dir;
};

TEST_F(Video, EachAVICodecWritesItsStreamAndDecodesUpright) {
  // Indexed by codec number, so 0 to 3 share one handler. The last code ends in a space because a
  // handler is exactly four characters.
  const char* handlers[] = {"msvc", "msvc", "msvc", "msvc", "iyuv", "cvid", "DIB "};
  for (int32 codec = 0; codec <= 6; ++codec) {
    SCOPED_TRACE(codec);
    const std::string name = "clip" + std::to_string(codec) + ".avi";
    VideoWriter video;
    // A denominator other than 1 shows whether both numbers reach the file: 25 over 2 must come
    // back as rate 25 and scale 2, not swapped or reduced to a whole number.
    ASSERT_TRUE(video.open(dir / name, {64, 48}, codec, FrameRate{.denominator = 2, .numerator = 25}));
    EXPECT_TRUE(video.isOpened());
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(video.writeFrame(twoBands(64, 48)));
      // The refused frame follows each good one, so a refusal that still wrote or counted
      // something would push the counts below past 3.
      EXPECT_FALSE(video.writeFrame(twoBands(48, 64))) << "a frame of another size";
    }
    EXPECT_TRUE(video.close());
    EXPECT_FALSE(video.isOpened());
    // The size outlives the close, which the writer's open state does not.
    EXPECT_EQ(video.size(), (Size{64, 48}));

    const Avi avi = parse(dir.contents(name));
    EXPECT_TRUE(avi.riff);
    EXPECT_EQ(avi.handler, handlers[codec]);
    EXPECT_EQ(avi.scale, 2u);
    EXPECT_EQ(avi.rate, 25u);
    EXPECT_EQ(avi.avihFrames, 3u);
    EXPECT_EQ(avi.length, 3u);
    EXPECT_EQ(avi.frames.size(), 3u);
    EXPECT_EQ(avi.indexEntries, 3u);
    // Forty bytes is a plain BITMAPINFOHEADER, with no palette or codec data behind it.
    ASSERT_EQ(avi.strf.size(), 40u);

    int w = 0, h = 0;
    const auto frames = decodeFrames(dir.native(name), w, h);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    for (const auto& rgb : frames) {
      // Three bytes a pixel, so row 8, column 32 starts at 3 * (8 * 64 + 32) = 1632. Rows 8 and 40
      // lie far from the colour border at row 24, and the limits of 200 and 60 leave room for
      // lossy codecs.
      const uint8* top = rgb.data() + 3 * (8 * 64 + 32);
      const uint8* bottom = rgb.data() + 3 * (40 * 64 + 32);
      EXPECT_GT(top[0], 200);
      EXPECT_LT(top[2], 60);
      EXPECT_LT(bottom[0], 60);
      EXPECT_GT(bottom[2], 200);
    }
  }
}

TEST_F(Video, UncompressedRowsAreBottomUpBGRPaddedToFourBytes) {
  // Three pixels make 9 bytes a row, the smallest kind of case where padding matters: each row
  // must grow to 12.
  Image image(3, 2);
  const Color px[2][3] = {{{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}},
                          {{10, 11, 12, 255}, {13, 14, 15, 255}, {16, 17, 18, 255}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) const_cast<Color*>(image[y])[x] = px[y][x];
  VideoWriter video;
  ASSERT_TRUE(video.open(dir / "dib.avi", {3, 2}, 6, FrameRate{}));
  ASSERT_TRUE(video.writeFrame(image));
  ASSERT_TRUE(video.close());
  const Avi avi = parse(dir.contents("dib.avi"));
  ASSERT_EQ(avi.frames.size(), 1u);
  // The lower row comes first, and its first pixel 10, 11, 12 is stored as 0C 0B 0A. The padding
  // is built by count because a zero byte inside a plain literal would end the string.
  const std::string expected = std::string("\x0C\x0B\x0A\x0F\x0E\x0D\x12\x11\x10", 9) + std::string(3, '\0') +
                               std::string("\x03\x02\x01\x06\x05\x04\x09\x08\x07", 9) + std::string(3, '\0');
  EXPECT_EQ(avi.frames[0], expected);
  EXPECT_EQ(le32(avi.strf, 20), 24u); // image size: stride 12 x 2 rows
  // A default FrameRate reaches the header as scale 1 and rate 60.
  EXPECT_EQ(avi.scale, 1u);
  EXPECT_EQ(avi.rate, 60u);
}

TEST_F(Video, AnExistingFileIsReplacedAndRefusedOpensLeaveNoWriter) {
  // The old file is far larger than an AVI without frames, so any old bytes left behind the new
  // ones would show in the file size.
  dir.write("old.avi", std::string(100000, 'x'));
  VideoWriter video;
  ASSERT_TRUE(video.open(dir / "old.avi", {8, 8}, 6, FrameRate{}));
  // Closing without a single frame still has to succeed and leave a well-formed RIFF.
  ASSERT_TRUE(video.close());
  EXPECT_LT(std::filesystem::file_size(dir.native("old.avi")), 1000u);
  EXPECT_TRUE(parse(dir.contents("old.avi")).riff);

  // MS Video-1 wants sides divisible by 4; no frame rate of 0; no codec below 0.
  EXPECT_FALSE(video.open(dir / "a.avi", {30, 30}, 2, FrameRate{}));
  EXPECT_FALSE(video.isOpened());
  // The frame has the size asked for in the refused open, so only the missing writer can be the
  // reason for the refusal.
  EXPECT_FALSE(video.writeFrame(twoBands(30, 30)));
  EXPECT_FALSE(video.open(dir / "b.avi", {8, 8}, 6, FrameRate{.denominator = 0, .numerator = 60}));
  EXPECT_FALSE(video.open(dir / "c.avi", {8, 8}, -1, FrameRate{}));
  EXPECT_FALSE(video.close());
}

// Pixels no encoder can squeeze into a few bytes.
Image noiseFrame(int32 w, int32 h, int seed) {
  // The state runs on from pixel to pixel and wraps as unsigned arithmetic, so one seed repeats
  // the same frame and different seeds give different ones. The colours come from the upper three
  // bytes because the low bits of such a generator repeat after short periods.
  Image image(w, h);
  uint32 state = static_cast<uint32>(seed) * 2654435761u + 1;
  for (int32 y = 0; y < h; ++y)
    for (int32 x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      const_cast<Color*>(image[y])[x] = Color{uint8(state >> 24), uint8(state >> 16), uint8(state >> 8), 255};
    }
  return image;
}

// A writer that fails leaves no file it made and an older file as it was; a folder at the path
// is no file to replace.
TEST_F(Video, AFailedOpenLeavesThePreviousFileAndNoneOfItsOwn) {
  struct Case {
    const char* what;
    const char* name;
    Size size;
    int32 codec;
  };
  const Case cases[] = {
      {"an MP4 too small for its encoder", "tiny.mp4", {3, 2}, 7},
      {"MS Video-1 with a side not divisible by 4", "side.avi", {30, 30}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VideoWriter video;
    // The first open meets an empty path and must leave it empty. The second meets an older file,
    // which must keep its contents, so that file is written only after the existence check.
    EXPECT_FALSE(video.open(dir / c.name, c.size, c.codec, FrameRate{}));
    EXPECT_FALSE(std::filesystem::exists(dir.native(c.name)));
    dir.write(c.name, "older contents");
    EXPECT_FALSE(video.open(dir / c.name, c.size, c.codec, FrameRate{}));
    EXPECT_EQ(dir.contents(c.name), "older contents");
  }
  // Codec 6 takes the AVI path and 7 the MP4 path, so both are tried against a folder. The file
  // inside shows that the folder was neither emptied nor replaced.
  for (const auto& [name, codec] : {std::pair{"folder.avi", 6}, std::pair{"folder.mp4", 7}}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directory(dir.native(name));
    dir.write(std::string(name) + "/inside.txt", "kept");
    VideoWriter video;
    EXPECT_FALSE(video.open(dir / name, {16, 16}, codec, FrameRate{}));
    EXPECT_EQ(dir.contents(std::string(name) + "/inside.txt"), "kept");
  }
}

TEST_F(Video, AFullDiskFailsTheCloseAndKeepsThePreviousFile) {
  test::ForEachFullFolder([&](test::FullFolder& disk) {
    // The older files must be written before the disk is filled, since there is no room for them
    // afterwards.
    disk.write("keep.avi", "older contents");
    disk.write("keep.mp4", "older contents");
    disk.fill();
    for (const auto& [name, codec] : {std::pair{"keep.avi", 6}, std::pair{"keep.mp4", 7}}) {
      SCOPED_TRACE(name);
      VideoWriter video;
      // The open is expected to succeed even on the full disk; the failure has to be reported by
      // close.
      ASSERT_TRUE(video.open(disk / name, {64, 48}, codec, FrameRate{}));
      // The results are ignored because a frame may or may not notice the full disk, depending on
      // buffering. Uncompressed, a frame has 64 * 48 * 3 = 9216 bytes, so 30 frames bring about
      // 276 kB.
      for (int i = 0; i < 30; ++i) video.writeFrame(noiseFrame(64, 48, i));
      EXPECT_FALSE(video.close());
      EXPECT_EQ(disk.contents(name), "older contents");
    }
    // The exact list of names also rules out a temporary file left beside the older ones.
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"keep.avi", "keep.mp4"}));
  });
}

// Packet times of the first stream in 100-ns units, in decoding order sorted by time.
std::vector<int64> packetTimes(const std::string& path) {
  // A file that can't be opened or has no stream gives an empty list, which the caller's count
  // check then reports. A failed open leaves no context to close.
  std::vector<int64> times;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return times;
  if (ctx->nb_streams == 0) {
    avformat_close_input(&ctx);
    return times;
  }
  AVPacket* pkt = av_packet_alloc();
  const AVRational tb = ctx->streams[0]->time_base;
  while (av_read_frame(ctx, pkt) >= 0) {
    // Converts from the stream's own time base: a time of 17 in units of 1/1000 s becomes 170000.
    // Packets without a time are left out and so lower the count.
    if (pkt->pts != AV_NOPTS_VALUE) times.push_back(av_rescale_q(pkt->pts, tb, AVRational{1, 10000000}));
    // Each read hands over a new reference to the packet's data, which has to be dropped before
    // the packet is reused.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  // Encoders may store frames in another order than they are shown, and the differences between
  // neighbours only make sense in showing order.
  std::sort(times.begin(), times.end());
  return times;
}

TEST_F(Video, MP4AndWMVFramesDecodeUprightOneSixtiethApart) {
  struct Case {
    int32 codec;
    const char* name;
  };
  // Codec 12 lies beyond 10 and 11, which another test expects to be refused, yet it must open and
  // decode like 7 to 9.
  for (const Case& c : {Case{7, "h264.mp4"}, Case{8, "wmv1.wmv"}, Case{9, "wmv2.asf"}, Case{12, "above.m4v"}}) {
    SCOPED_TRACE(c.name);
    VideoWriter video;
    ASSERT_TRUE(video.open(dir / c.name, {64, 48}, c.codec, FrameRate{.denominator = 1, .numerator = 60}));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(video.writeFrame(twoBands(64, 48)));
    EXPECT_FALSE(video.writeFrame(twoBands(32, 48)));
    EXPECT_TRUE(video.close());
    EXPECT_EQ(video.size(), (Size{64, 48}));
    int w = 0, h = 0;
    const auto frames = decodeFrames(dir.native(c.name), w, h);
    ASSERT_EQ(frames.size(), 10u);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    for (const auto& rgb : frames) {
      const uint8* top = rgb.data() + 3 * (8 * 64 + 32);
      const uint8* bottom = rgb.data() + 3 * (40 * 64 + 32);
      EXPECT_GT(top[0], 200);
      EXPECT_LT(top[2], 60);
      EXPECT_LT(bottom[0], 60);
      EXPECT_GT(bottom[2], 200);
    }
    const std::vector<int64> times = packetTimes(dir.native(c.name));
    ASSERT_EQ(times.size(), 10u);
    // One sixtieth of a second is 10000000 / 60, about 166667 units. The tolerance of 10000 is one
    // millisecond, so containers that round times to milliseconds pass: their steps are 160000 or
    // 170000.
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 166667, 10000) << i;
  }
}

// The encoded picture grows to the next even size, 33 x 25 to 34 x 26, while size() and writeFrame
// keep to the size the caller gave.
TEST_F(Video, AnOddSizeIsPaddedAndKeptAsGiven) {
  VideoWriter video;
  ASSERT_TRUE(video.open(dir / "odd.mp4", {33, 25}, 7, FrameRate{}));
  EXPECT_EQ(video.size(), (Size{33, 25}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(video.writeFrame(twoBands(33, 25)));
  ASSERT_TRUE(video.close());
  int w = 0, h = 0;
  EXPECT_EQ(decodeFrames(dir.native("odd.mp4"), w, h).size(), 3u);
  EXPECT_EQ(w, 34);
  EXPECT_EQ(h, 26);
}

TEST_F(Video, ASecondOpenLeavesOnlyTheNewBackEnd) {
  VideoWriter video;
  ASSERT_TRUE(video.open(dir / "first.avi", {16, 16}, 2, FrameRate{}));
  ASSERT_TRUE(video.writeFrame(twoBands(16, 16)));
  // No close comes between the two opens. The second open has to finish the AVI and then switch to
  // the MP4 path, with the new size deciding which frames are accepted.
  ASSERT_TRUE(video.open(dir / "second.mp4", {32, 24}, 7, FrameRate{}));
  EXPECT_TRUE(video.isOpened());
  EXPECT_EQ(video.size(), (Size{32, 24}));
  EXPECT_FALSE(video.writeFrame(twoBands(16, 16)));
  EXPECT_TRUE(video.writeFrame(twoBands(32, 24)));
  EXPECT_TRUE(video.close());
  EXPECT_EQ(video.size(), (Size{32, 24}));
  // The first file was finished when the second open closed it.
  EXPECT_EQ(parse(dir.contents("first.avi")).frames.size(), 1u);
}

TEST_F(Video, CodecsWithoutEncoderAndOtherContainersAreRefusedWithTheLine) {
  struct Case {
    const char* name;
    int32 codec;
  };
  // Codecs 10 and 11 fail although .wmv is accepted with codec 8, and codec 7 fails with an ending
  // other than its own or with none. Each refusal logs exactly one line.
  for (const Case& c : {Case{"a.wmv", 10}, Case{"b.wmv", 11}, Case{"c.mkv", 7}, Case{"d", 7}}) {
    SCOPED_TRACE(c.name);
    test::FailLines log;
    VideoWriter video;
    EXPECT_FALSE(video.open(dir / c.name, {16, 16}, c.codec, FrameRate{}));
    EXPECT_FALSE(video.isOpened());
    EXPECT_EQ(log.lines(), std::vector<String>{u"failed: initializeSinkWriter()"});
  }
  // A zero denominator is refused earlier than the cases above, before the sink writer is tried,
  // so nothing is logged.
  test::FailLines log;
  VideoWriter video;
  EXPECT_FALSE(video.open(dir / "e.mp4", {16, 16}, 7, FrameRate{.denominator = 0, .numerator = 60}));
  EXPECT_TRUE(log.lines().empty());
}

// Worked through: 800 * 600 = 480000 pixels, times 60 frames a second, is 28800000 bits a second.
TEST(VideoBitRate, IsFramesASecondTimesThePixels) {
  platform::media::VideoEncoderSettings seen;
  test::PatchedMedia media;
  // Records the settings and returns no encoder, so the open fails after the values under test
  // have been computed.
  media.replaced.openVideoEncoder = [&](const platform::media::VideoEncoderSettings& s) {
    seen = s;
    return nullptr;
  };
  test::EngineScope engine([&](TalvoEngine::Factories& f) {
    f.set<ITalvoMF>([&]() -> ITalvoMF* {
      // The double is installed only while CMF is created and initialised, yet the later open must
      // reach it, so CMF has to take hold of its back end here. The double is declared before the
      // engine and so outlives it.
      const platform::ScopedBackend<platform::media::Backend> installed(media);
      auto* mf = new CMF;
      mf->init();
      return mf;
    });
  });
  test::TempFolder dir;
  test::FailLines log;
  VideoWriter video;
  EXPECT_FALSE(video.open(dir / "a.mp4", {800, 600}, 7, FrameRate{.denominator = 1, .numerator = 60}));
  EXPECT_EQ(seen.bitRate, 28'800'000);
  EXPECT_STREQ(seen.encoder, "libx264");
  EXPECT_EQ(seen.numerator, 60);
  EXPECT_EQ(seen.denominator, 1);
  EXPECT_EQ(log.lines(), std::vector<String>{u"failed: initializeSinkWriter()"});
}

// A sink that takes every byte and keeps none.
class CountingWriter : public IWriter {
public:
  bool isOpened() const override { return true; }
  int64 size() const override { return n_; }
  int64 getPos() const override { return n_; }
  // The position is always the byte count, so only a move to where the sink already stands
  // succeeds.
  bool setPos(int64 pos) override { return pos == n_; }
  std::size_t write(const void*, std::size_t size) override {
    n_ += static_cast<int64>(size);
    return size;
  }
  using IWriter::write;

private:
  int64 n_ = 0;
};

// Sixteen frames of 64 MiB are exactly 1 GiB, and the headers come on top, so the sixteenth must
// be refused. The refusal must not spoil the writer, which still takes a frame that fits.
TEST(AviWriter, AFrameThatWouldPassOneGibibyteIsRefused) {
  CountingWriter sink;
  platform::media::AviWriter avi;
  platform::media::AviVideoFormat format;
  format.width = 8;
  format.height = 8;
  format.format.assign(40, 0);
  ASSERT_TRUE(avi.begin(sink, format));
  // One zeroed buffer serves for each call. Its length has nothing to do with the 8 x 8 format,
  // since addFrame is given the byte count.
  const std::vector<uint8> frame(64u << 20);
  uint32 accepted = 0;
  while (avi.addFrame(frame.data(), frame.size(), true)) ++accepted;
  EXPECT_EQ(accepted, 15u);
  EXPECT_EQ(avi.frames(), 15u);
  EXPECT_LT(static_cast<uint64>(sink.size()), platform::media::AviWriter::MaxFileSize);
  // A small frame still fits.
  EXPECT_TRUE(avi.addFrame(frame.data(), 1000, true));
}

} // namespace
} // namespace tlv
