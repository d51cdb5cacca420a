// The reader byte stream: seeks, reads at the end, the callbacks the demuxer uses, and readers
// other than a file (an embedded resource, an archive member) decoding like the file.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "io/ArchivedFileReader.hpp"
#include "io/BinaryReader.hpp"
#include "io/ByteArray.hpp"
#include "media/MediaFixtures.hpp"
#include "media/ReaderStream.hpp"

namespace tlv {
namespace {

using platform::media::SeekOrigin;

// Each byte holds its own index modulo 256, so a value that was read tells the position it came
// from.
ByteArray bytes(std::size_t n) {
  std::vector<uint8> data(n);
  std::iota(data.begin(), data.end(), uint8{0});
  return ByteArray(data.data(), data.size());
}

TEST(ReaderStream, SeeksAreClampedToTheReaderAndOtherOriginsAreRefused) {
  ByteArray reader = bytes(200);
  ReaderStream stream(reader);
  struct Case {
    int64 start;
    int32 origin;
    int64 offset;
    HResult result;
    uint64 position;
    bool end;
  };
  // All seeks but one start from 40. Going back 100 stops at 0 and asking for 210 stops at the
  // length, 200, both reported as success. Origin 2 is refused and must leave the position at 40.
  const Case cases[] = {
      {40, 1, -100, S_Ok, 0, false}, {0, 0, 210, S_Ok, 200, true},  {40, 2, 10, E_InvalidArg, 40, false},
      {40, 1, 25, S_Ok, 65, false},  {40, 0, 200, S_Ok, 200, true}, {40, 0, -1, S_Ok, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start << " origin " << c.origin << " offset " << c.offset);
    ASSERT_EQ(stream.Seek(0, c.start, 0, nullptr), S_Ok);
    // The reported position is compared only after a successful seek; the stream's own position is
    // checked in both cases.
    uint64 reported = 12345;
    EXPECT_EQ(stream.Seek(c.origin, c.offset, 0, &reported), c.result);
    if (c.result == S_Ok) {
      EXPECT_EQ(reported, c.position);
    }
    uint64 position = 0;
    ASSERT_EQ(stream.GetCurrentPosition(&position), S_Ok);
    EXPECT_EQ(position, c.position);
    bool end = false;
    ASSERT_EQ(stream.IsEndOfStream(&end), S_Ok);
    EXPECT_EQ(end, c.end);
  }
}

TEST(ReaderStream, ReadsAdvanceAndStopAtTheEnd) {
  ByteArray reader = bytes(10);
  ReaderStream stream(reader);
  uint8 buffer[8] = {};
  uint32 got = 0;
  ASSERT_EQ(stream.Read(buffer, 6, &got), S_Ok);
  EXPECT_EQ(got, 6u);
  // Eight bytes are asked for and four remain: the short read succeeds, and the count is what
  // tells the caller. The values 6 and 9 show that it went on where the first read stopped.
  ASSERT_EQ(stream.Read(buffer, 8, &got), S_Ok);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(buffer[0], 6);
  EXPECT_EQ(buffer[3], 9);
  // At the end a read still succeeds, with a count of 0, so callers must look at the count and not
  // wait for an error.
  ASSERT_EQ(stream.Read(buffer, 8, &got), S_Ok);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(stream.SetCurrentPosition(1000), S_Ok);
  uint64 position = 0;
  stream.GetCurrentPosition(&position);
  EXPECT_EQ(position, 10u);
  EXPECT_EQ(stream.Close(), S_Ok);
  stream.GetCurrentPosition(&position);
  EXPECT_EQ(position, 0u);
}

TEST(ReaderStream, NullOutputsAndAClosedReaderAreRefused) {
  // A default ByteArray stands for a reader that is not open.
  ByteArray closed;
  ReaderStream stream(closed);
  uint8 buffer[4];
  uint32 got = 0;
  uint32 caps = 0;
  EXPECT_EQ(stream.Read(buffer, 4, &got), E_Handle);
  EXPECT_EQ(stream.GetCapabilities(&caps), E_Handle);
  // The reader is closed here too, so this also fixes the order of the checks: a null buffer is
  // reported before the closed reader.
  EXPECT_EQ(stream.Read(nullptr, 4, &got), E_Pointer);
  EXPECT_EQ(stream.GetLength(nullptr), E_Pointer);
  EXPECT_EQ(stream.IsEndOfStream(nullptr), E_Pointer);
  // The stream is read-only, so changing the length, writing and flushing are all refused as not
  // implemented.
  EXPECT_EQ(stream.SetLength(1), E_NotImpl);
  EXPECT_EQ(stream.Write(buffer, 1, &got), E_NotImpl);
  EXPECT_EQ(stream.Flush(), E_NotImpl);

  ByteArray open = bytes(4);
  ReaderStream readable(open);
  EXPECT_EQ(readable.GetCapabilities(&caps), S_Ok);
  EXPECT_EQ(caps, 5u);
}

TEST(ReaderStream, TheCallbacksAnswerTheEndAndTheSizeFromTheLength) {
  ByteArray reader = bytes(100);
  ReaderStream stream(reader);
  const platform::media::InputIO io = stream.io();
  EXPECT_EQ(io.seek(io.opaque, 0, SeekOrigin::Size), 100);
  // Offsets from the end are added to the length: 100 - 10 = 90. The next read asks for 32 bytes
  // and gets the 10 that are left, then 0.
  EXPECT_EQ(io.seek(io.opaque, -10, SeekOrigin::End), 90);
  uint8 buffer[32];
  EXPECT_EQ(io.read(io.opaque, buffer, 32), 10);
  EXPECT_EQ(buffer[0], 90);
  EXPECT_EQ(io.read(io.opaque, buffer, 32), 0);
  // The size query moves nothing.
  EXPECT_EQ(io.seek(io.opaque, 5, SeekOrigin::Begin), 5);
  EXPECT_EQ(io.seek(io.opaque, 0, SeekOrigin::Size), 100);
  // 5 + 7 = 12 shows that the size query in between left the position at 5.
  EXPECT_EQ(io.seek(io.opaque, 7, SeekOrigin::Current), 12);
  // 50 past the end is clamped to the length, as in Seek.
  EXPECT_EQ(io.seek(io.opaque, 50, SeekOrigin::End), 100);
}

TEST(ReaderStream, AResourceAndAnArchiveMemberDecodeLikeTheFile) {
  auto mf = test::startedMF();
  ASSERT_TRUE(mf);
  const Wave file = mf->decodeFile(test::fixture("stereo.mp3"));
  // Guards the comparisons below, which would prove little if the file had decoded to nothing or
  // almost nothing.
  ASSERT_GT(file.size(), 40000u);

  BinaryReader resource(u"/401");
  ASSERT_TRUE(resource.isOpened());
  const Wave fromResource = mf->decode(resource);

  // The member sits between other bytes of its archive.
  const std::string mp3 = test::fileBytes(test::fixturePath("stereo.mp3"));
  // The filler on both sides makes a wrong offset or length show: a read that strays from the
  // member meets 'x' or 'y' bytes and not MP3 data.
  const std::string archive = std::string(777, 'x') + mp3 + std::string(333, 'y');
  auto whole = std::make_shared<ByteArray>(archive.data(), archive.size());
  // The member covers the archive from byte 777 for the length of the MP3, and its own positions
  // must count from there.
  ArchivedFileReader member(whole, 777, static_cast<int64>(mp3.size()));
  const Wave fromMember = mf->decode(member);

  for (const Wave* w : {&fromResource, &fromMember}) {
    EXPECT_EQ(w->samplingRate(), file.samplingRate());
    // The sizes must match before the comparison, since std::equal walks the file's samples for as
    // long as w has some and would run past their end.
    ASSERT_EQ(w->size(), file.size());
    EXPECT_TRUE(std::equal(w->begin(), w->end(), file.begin()));
  }
}

} // namespace
} // namespace tlv
