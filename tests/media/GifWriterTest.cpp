// The animated GIF writer: frames read back in order, the refusals, and a close whose bytes
// did not reach the disk.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "io/FullDisk.hpp"
#include "io/TempFolder.hpp"
#include "media/AnimatedGIFWriter.hpp"
#include "media/MediaFixtures.hpp"
#include "platform/imaging/GifStream.hpp"

namespace tlv {
namespace {

TEST(AnimatedGIFWriter, FramesComeBackInOrderAndTheLoopPlaysThem) {
  test::TempFolder dir;
  const Color colours[] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore);
    AnimatedGIFWriter gif;
    gif.setRestoreBackground(restore);
    // Without dithering a solid colour stays solid, which lets the pixels be compared exactly
    // further down.
    gif.setDither(false);
    EXPECT_FALSE(gif.writeFrame(Image(8, 6, colours[0]), 5)) << "not open";
    // The folder sub does not exist yet, so open() has to create it.
    ASSERT_TRUE(gif.open(dir / "sub/clip.gif", {8, 6}));
    EXPECT_TRUE(gif.isOpened());
    EXPECT_EQ(gif.size(), (Size{8, 6}));
    // 6 x 8 has as many pixels as 8 x 6, so a check of the area or the buffer length alone would
    // let this frame through.
    EXPECT_FALSE(gif.writeFrame(Image(6, 8, colours[0]), 5)) << "a frame of another size";
    for (const Color& c : colours) EXPECT_TRUE(gif.writeFrame(Image(8, 6, c), 5));
    EXPECT_TRUE(gif.close());
    EXPECT_FALSE(gif.isOpened());
    EXPECT_EQ(gif.size(), (Size{0, 0}));
    // A second close has nothing to finish and answers false. It must not disturb the file read
    // next.
    EXPECT_FALSE(gif.close());

    const std::string bytes = dir.contents("sub/clip.gif");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), '\x3B');
    EXPECT_NE(bytes.find("NETSCAPE2.0"), std::string::npos);
    // Every frame's control block carries the disposal of the mode: restore to the background
    // (2), or leave the frame in place (1) for the next one to draw only what changed.
    std::vector<int> disposals;
    // A graphic control block begins with the bytes 21 F9 04. The flags byte follows at offset 3
    // with the disposal in bits 2 to 4: flags of 08 give (8 >> 2) & 7 = 2.
    for (std::size_t at = bytes.find("\x21\xF9\x04"); at != std::string::npos; at = bytes.find("\x21\xF9\x04", at + 1))
      disposals.push_back((static_cast<uint8>(bytes[at + 3]) >> 2) & 7);
    EXPECT_EQ(disposals, std::vector<int>(3, restore ? 2 : 1));
    const auto* data = reinterpret_cast<const uint8*>(bytes.data());
    EXPECT_EQ(platform::imaging::GifStream::CountFrames(data, bytes.size()), 3u);
    platform::imaging::GifStream stream;
    ASSERT_TRUE(stream.open(data, bytes.size()));
    for (const Color& c : colours) {
      ASSERT_TRUE(stream.next());
      const std::vector<uint8>& px = stream.canvas(); // blue, green, red, alpha
      // The canvas holds four bytes per pixel, so the index steps by 4. Checking the whole canvas
      // after each frame shows that frames storing only changes still add up to the full picture.
      for (std::size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i + 2], c.r) << i;
        ASSERT_EQ(px[i + 1], c.g) << i;
        ASSERT_EQ(px[i], c.b) << i;
      }
    }
  }
}

TEST(AnimatedGIFWriter, DelaysOutsideTheFieldAreClampedToIt) {
  test::TempFolder dir;
  // The delay field has 16 bits. 65535 and 65536 test both sides of its upper limit, and INT32_MIN
  // the far end of the negative values, which all become 0.
  const struct {
    int32 asked;
    int written;
  } delays[] = {{5, 5}, {70000, 65535}, {-5, 0}, {65535, 65535}, {65536, 65535}, {0, 0}, {INT32_MIN, 0}};
  AnimatedGIFWriter gif;
  ASSERT_TRUE(gif.open(dir / "delays.gif", {4, 4}));
  uint8 shade = 0;
  // The shade runs from 30 to 210 over the seven frames without wrapping, so no frame repeats the
  // one before it and each has to leave its own control block.
  for (const auto& d : delays) EXPECT_TRUE(gif.writeFrame(Image(4, 4, Color(shade += 30, 0, 0, 255)), d.asked));
  ASSERT_TRUE(gif.close());
  const std::string bytes = dir.contents("delays.gif");
  std::vector<int> written;
  // The delay follows the flags, low byte first, at offsets 4 and 5. The casts to uint8 keep bytes
  // above 7F from being sign-extended where char is signed.
  for (std::size_t at = bytes.find("\x21\xF9\x04"); at != std::string::npos; at = bytes.find("\x21\xF9\x04", at + 1))
    written.push_back(static_cast<uint8>(bytes[at + 4]) | static_cast<uint8>(bytes[at + 5]) << 8);
  // Must be fatal, since the loop below uses the same index for both lists.
  ASSERT_EQ(written.size(), std::size(delays));
  for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], delays[i].written) << delays[i].asked;
}

TEST(AnimatedGIFWriter, AnUnreachableFileIsAFailedOpenOrClose) {
  AnimatedGIFWriter gif;
  EXPECT_FALSE(gif.open(u"", {4, 4}));
  test::TempFolder dir;
  EXPECT_FALSE(gif.open(dir / "a.gif", {0, 4}));
  // A file that may not grow past 64 bytes: the header and the frame stay in the writer's
  // buffer until the close, whose flush the disk refuses.
  const FilePath small = dir / "small.gif";
  const auto writeAndClose = [&] {
    // Writing past the file size limit raises SIGXFSZ, which would end the process. With the
    // signal ignored, the write fails with an error that close() can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    AnimatedGIFWriter full;
    const bool opened = full.open(small, Size{16, 16});
    const bool written = full.writeFrame(Image(16, 16, Color{10, 20, 30, 255}), 2);
    const bool closed = full.close();
    // Exit code 0 needs the whole sequence: open and write succeed, close fails, and the writer
    // still counts as closed afterwards. _Exit ends the process at once, without destructors or
    // exit handlers.
    std::_Exit(opened && written && !closed && !full.isOpened() ? 0 : 1);
  };
  // EXPECT_EXIT runs the lambda in a child process, so the size limit and the ignored signal do
  // not affect the other tests.
  EXPECT_EXIT(writeAndClose(), ::testing::ExitedWithCode(0), "");
}

TEST(AnimatedGIFWriter, AFullDiskFailsTheCloseAndKeepsThePreviousFile) {
  test::ForEachFullFolder([&](test::FullFolder& disk) {
    disk.write("keep.gif", "older contents");
    // The old file is stored before the disk is filled, as there would be no room for it
    // afterwards.
    disk.fill();
    AnimatedGIFWriter gif;
    ASSERT_TRUE(gif.open(disk / "keep.gif", Size{64, 64}));
    // The results are ignored on purpose: a frame may succeed while it is only buffered or fail
    // once the disk is reached. Only close() has to report the loss. The products stay below 256,
    // 39 * 5 = 195 being the largest.
    for (uint8 i = 0; i < 40; ++i) gif.writeFrame(Image(64, 64, Color{i, uint8(i * 5), uint8(i * 3), 255}), 2);
    EXPECT_FALSE(gif.close());
    EXPECT_EQ(disk.contents("keep.gif"), "older contents");
    // The failed output must not leave a temporary file beside the old one.
    EXPECT_EQ(disk.names(), std::vector<std::string>{"keep.gif"});
  });
}

} // namespace
} // namespace tlv
