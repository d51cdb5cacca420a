// The engine file archive: opening and its failures, member look-up and reads through members,
// and the embedded engine texture archive.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/Image.hpp"
#include "io/ArchivedFileReader.hpp"
#include "io/ByteArray.hpp"
#include "io/FileArchive.hpp"
#include "io/ReaderContract.hpp"
#include "io/TempFolder.hpp"
#include "services/Logger.hpp"
#include "tools/tlaf/TlafWriter.hpp"

namespace tlv::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds from the byte range rather than from a C string, so zero bytes do not end the text early.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Steps by 7 modulo 256: pattern(3, 4) is 4, 11, 18. As 7 is odd, no value repeats within 256
// bytes, so a read from a wrong offset in these short members shows up.
Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// A header and raw index records, for archives the writer would never make.
struct RawArchive {
  Bytes bytes;
  // Writes the 24-byte header: four bytes of magic, version, record count and twelve zero bytes.
  // The count is just what the header claims; nothing ties it to the number of record() calls,
  // which lets a test announce more records than it adds.
  explicit RawArchive(std::uint32_t count, std::uint32_t version = 0, const char* magic = "TLAF") {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(magic[i]));
    tlaf::putU32(bytes, version);
    tlaf::putU32(bytes, count);
    bytes.insert(bytes.end(), 12, 0);
  }
  // Appends 24 fixed bytes and then the name in UTF-16, low byte first. The default length stands
  // for the name's real one; another value makes the record claim a length that its name does not
  // have. Returning the archive itself allows calls to be chained.
  RawArchive& record(std::u16string_view name, std::int64_t size, std::int64_t offset,
                     std::uint32_t length = 0xFFFFFFFF) {
    tlaf::putU32(bytes, 0);
    tlaf::putU32(bytes, length == 0xFFFFFFFF ? static_cast<std::uint32_t>(name.size()) : length);
    tlaf::putI64(bytes, size);
    tlaf::putI64(bytes, offset);
    for (char16_t c : name)
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
    return *this;
  }
};

// Created on first use and kept until the program ends, so the tests share one folder and each
// archive needs a file name of its own.
TempFolder& folder() {
  static TempFolder f;
  return f;
}

String writeArchive(const std::string& file, const Bytes& bytes) { return folder().write(file, text(bytes)); }

// The archive of the reader-contract content, between two other members.
String contractArchive() {
  // The neighbours give the member an offset of its own and put foreign bytes right behind it, so
  // a reader that ignores its start or end delivers the wrong content.
  const auto& c = readerContractContent();
  return writeArchive("contract.tlaf", tlaf::build({{u"a.bin", pattern(13, 1)},
                                                    {u"contract.bin", Bytes(c.begin(), c.end())},
                                                    {u"z.bin", pattern(5, 9)}}));
}

INSTANTIATE_TEST_SUITE_P(Archive, ReaderContract,
                         ::testing::Values(ReaderFactory{"ArchivedFile",
                                                         [] {
                                                           // The file is written once, while each call opens a
                                                           // new reader on it. The archive object is a
                                                           // temporary, so the reader has to go on working
                                                           // after it is gone.
                                                           static const String path = contractArchive();
                                                           return std::make_shared<ArchivedFileReader>(
                                                               FileArchive(path).load(u"contract.bin"));
                                                         },
                                                         false}),
                         [](const auto& info) { return info.param.name; });

TEST(FileArchive, OpenFailuresLogTheirMessageAndLeaveTheArchiveClosed) {
  struct Case {
    const char* what;
    Bytes bytes;
    MessageID message;
  };
  const Case cases[] = {
      {"fewer than 24 bytes", Bytes(23, 0), 33},
      {"wrong magic", RawArchive(0, 0, "TLAX").bytes, 34},
      {"version 1", RawArchive(0, 1).bytes, 35},
      {"three records announced, two present", RawArchive(3).record(u"a", 1, 0).record(u"b", 1, 0).bytes, 36},
      {"a record cut short",
       [] {
         Bytes b = RawArchive(1).record(u"a", 1, 0).bytes;
         // Keeps the header and 20 of the record's 24 fixed bytes, so the file ends inside the
         // offset field.
         b.resize(24 + 20);
         return b;
       }(),
       36},
      {"a name of 4097 units", RawArchive(1).record(u"", 1, 0, 4097).bytes, 37},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const String path = writeArchive("broken" + std::to_string(n++) + ".tlaf", c.bytes);
    // Set up after the file is written and before the archive opens it, so the single entry
    // expected below comes from opening.
    detail::LogRecorder log;
    FileArchive archive(path);
    EXPECT_FALSE(archive.isOpened());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message, c.message);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Fail);
    // Cleared so that the check after the loads sees their messages alone. An open archive logs 38
    // for a name it lacks; a closed one must not.
    log.clear();
    // A closed archive answers every load with an empty reader, silently.
    for (const char16_t* name : {u"a", u"b", u"missing"}) {
      const ArchivedFileReader r = archive.load(name);
      EXPECT_FALSE(r.isOpened());
      EXPECT_EQ(r.size(), 0);
    }
    EXPECT_TRUE(log.entries().empty());
  }
}

TEST(FileArchive, AMissingFileLogsOnlyTheReadersFailure) {
  detail::LogRecorder log;
  FileArchive archive(folder() / "absent.tlaf");
  EXPECT_FALSE(archive.isOpened());
  // The ids from 33 to 38 are the archive's own messages. With no file to examine, none of them
  // applies.
  for (MessageID id = 33; id <= 38; ++id) EXPECT_FALSE(log.hasMessage(id)) << id;
}

TEST(FileArchive, NameLengthOf4096IsAccepted) {
  // The longest name allowed: 4096 units open, whereas the 4097 in the failure cases above are
  // refused with message 37.
  const std::u16string longName(4096, u'n');
  const String path = writeArchive("long.tlaf", tlaf::build({{longName, pattern(3, 4)}}));
  FileArchive archive(path);
  ASSERT_TRUE(archive.isOpened());
  EXPECT_EQ(archive.load(String(longName)).size(), 3);
}

TEST(FileArchive, LoadLowerCasesTheNameAndLogsMissingMembers) {
  const String path = writeArchive(
      "names.tlaf", tlaf::build({{u"engine_textures/circle8.png", pattern(8, 2)}, {u"Capital.bin", pattern(4, 3)}}));
  FileArchive archive(path);
  ASSERT_TRUE(archive.isOpened());
  detail::LogRecorder log;
  EXPECT_EQ(archive.load(u"ENGINE_TEXTURES/Circle8.PNG").size(), 8);
  EXPECT_TRUE(log.entries().empty()) << "a found member is not logged";

  // A stored name with capitals cannot be reached.
  const ArchivedFileReader capital = archive.load(u"Capital.bin");
  // The request is lowered to "capital.bin" while the stored name keeps its capital, so the two
  // never match.
  EXPECT_FALSE(capital.isOpened());
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].message, MessageID{38});
  EXPECT_EQ(log.entries()[0].level, LogLevel::Fail);
  ASSERT_EQ(log.entries()[0].args.size(), 1u);
  EXPECT_EQ(log.entries()[0].args[0], String(u"Capital.bin")) << "the name as passed";
}

TEST(FileArchive, ADuplicateNameKeepsItsFirstRecord) {
  RawArchive raw(2);
  // The header takes 24 bytes, and each of the two records 24 plus 2 for its one-letter name, so
  // the data begins at 76.
  const std::int64_t dataStart = 24 + 2 * (24 + 2);
  // The records differ in size and in bytes: the first covers 1, 2, 3 and the second 4, 5. Reading
  // three bytes therefore tells which one was kept.
  raw.record(u"d", 3, dataStart).record(u"d", 2, dataStart + 3);
  raw.bytes.insert(raw.bytes.end(), {1, 2, 3, 4, 5});
  FileArchive archive(writeArchive("dup.tlaf", raw.bytes));
  ASSERT_TRUE(archive.isOpened());
  ArchivedFileReader r = archive.load(u"d");
  std::uint8_t got[3] = {};
  ASSERT_EQ(r.read(got, 3), 3);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[2], 3);
}

TEST(FileArchive, MemberExtentsAreCutToTheArchive) {
  // The largest offset or size a record can hold. Adding anything positive to it overflows, so the
  // cut has to compare without forming that sum.
  constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
  RawArchive raw(6);
  raw.record(u"tail", 100000, 0) // passes the end: cut
      .record(u"far", 10, Max)   // begins past the end: empty
      .record(u"huge", Max, 20)  // offset + size would overflow
      .record(u"negsize", -1, 4)
      .record(u"negoffset", 4, -8)
      .record(u"ok", 4, 4);
  // Offsets count from the start of the file, index included. Here that is 24 bytes of header, 6 *
  // 24 of records and 58 of names, 226 in all, so "tail" is cut to 226 and "huge" to 206.
  const std::int64_t total = static_cast<std::int64_t>(raw.bytes.size());
  const Bytes& b = raw.bytes;
  FileArchive archive(writeArchive("extents.tlaf", b));
  ASSERT_TRUE(archive.isOpened());
  EXPECT_EQ(archive.load(u"tail").size(), total);
  EXPECT_EQ(archive.load(u"far").size(), 0);
  // An offset past the end still gives an open reader of size 0, unlike the negative extents
  // below, which give a closed one.
  EXPECT_TRUE(archive.load(u"far").isOpened());
  EXPECT_EQ(archive.load(u"huge").size(), total - 20);
  EXPECT_EQ(archive.load(u"ok").size(), 4);

  // Records with a negative size or offset are refused.
  detail::LogRecorder log;
  EXPECT_FALSE(archive.load(u"negsize").isOpened());
  EXPECT_FALSE(archive.load(u"negoffset").isOpened());
  EXPECT_TRUE(log.hasMessage(38));

  // The same through the reader's own constructor.
  auto whole = std::make_shared<ByteArray>(b.data(), b.size());
  EXPECT_FALSE(ArchivedFileReader(whole, -1, 4).isOpened());
  EXPECT_FALSE(ArchivedFileReader(whole, 4, -1).isOpened());
  EXPECT_FALSE(ArchivedFileReader(nullptr, 0, 4).isOpened());
  // The arguments are offset and size: starting at 216 of 226 bytes, the 100 asked for shrink to
  // 10.
  const ArchivedFileReader end(whole, total - 10, 100);
  EXPECT_EQ(end.size(), 10);
  std::uint8_t last[16];
  EXPECT_EQ(end.lookahead(last, 16), 10);
  EXPECT_EQ(std::memcmp(last, b.data() + total - 10, 10), 0);
}

TEST(ArchivedFileReader, ReadsWithinTheMember) {
  const Bytes member = pattern(100, 5);
  FileArchive archive(writeArchive("hundred.tlaf", tlaf::build({{u"before", pattern(31, 1)}, {u"m", member}})));
  ArchivedFileReader r = archive.load(u"m");
  ASSERT_EQ(r.size(), 100);
  ASSERT_TRUE(r.setPos(40));

  std::uint8_t dst[32] = {};
  // The form with a position reads from there without moving the reader. From 90, the member's 100
  // bytes leave 10 of the 20 asked for, and the position stays at 40.
  EXPECT_EQ(r.read(dst, 90, 20), 10);
  EXPECT_EQ(std::memcmp(dst, member.data() + 90, 10), 0);
  EXPECT_EQ(r.getPos(), 40);
  EXPECT_EQ(r.lookahead(dst, 95, 20), 5);
  EXPECT_EQ(r.getPos(), 40);

  ASSERT_TRUE(r.setPos(2));
  // skip() returns the new position, not the distance moved, and stops at the member's ends: from
  // 2, going back 5 gives 0. The extreme distances below must end at 100 and 0 without overflowing
  // on the way.
  EXPECT_EQ(r.skip(-5), 0);
  EXPECT_EQ(r.skip(std::numeric_limits<std::int64_t>::max()), 100);
  EXPECT_EQ(r.skip(std::numeric_limits<std::int64_t>::min()), 0);

  // A reader that names no member.
  ArchivedFileReader none;
  // A default reader has to answer each call with false or 0 instead of reaching for a source it
  // does not have.
  EXPECT_FALSE(none.isOpened());
  EXPECT_FALSE(none.supportsLookahead());
  EXPECT_FALSE(none.setPos(0));
  EXPECT_EQ(none.read(dst, 4), 0);
  EXPECT_EQ(none.read(dst, 0, 4), 0);
  EXPECT_EQ(none.lookahead(dst, 4), 0);
  EXPECT_EQ(none.skip(3), 0);
}

TEST(ArchivedFileReader, InterleavedReadersKeepTheirOwnPositions) {
  const Bytes a = pattern(40, 3), b = pattern(40, 101);
  FileArchive archive(writeArchive("two.tlaf", tlaf::build({{u"a", a}, {u"b", b}})));
  ArchivedFileReader ra = archive.load(u"a"), rb = archive.load(u"b"), ra2 = archive.load(u"a");
  Bytes gotA, gotB, gotA2;
  std::uint8_t chunk[7];
  // Eight steps are enough for all three: 40 bytes take six reads of 7, eight of 5 or seven of 6.
  // Reads past the end return 0 and append nothing.
  for (int step = 0; step < 8; ++step) {
    // The read-at of another reader moves the shared archive reader in between.
    std::uint8_t scratch[3];
    rb.read(scratch, 30, 3);
    gotA.insert(gotA.end(), chunk, chunk + ra.read(chunk, 7));
    gotB.insert(gotB.end(), chunk, chunk + rb.read(chunk, 5));
    // Looking ahead must not advance ra2; otherwise the read that follows would skip six bytes and
    // gotA2 would have gaps.
    ra2.lookahead(chunk, 6);
    gotA2.insert(gotA2.end(), chunk, chunk + ra2.read(chunk, 6));
  }
  EXPECT_EQ(gotA, a);
  EXPECT_EQ(gotB, b);
  EXPECT_EQ(gotA2, a);
}

TEST(ArchivedFileReader, OutlivesItsArchive) {
  const Bytes m = pattern(12, 77);
  ArchivedFileReader r;
  {
    FileArchive archive(writeArchive("alive.tlaf", tlaf::build({{u"m", m}})));
    // The reader is moved out to the enclosing scope, and the archive is destroyed before the
    // first read, so the reader itself must keep the underlying file open.
    r = archive.load(u"m");
  }
  std::uint8_t got[12];
  ASSERT_EQ(r.read(got, 12), 12);
  EXPECT_EQ(Bytes(got, got + 12), m);
}

// The embedded archive of the 2D renderer's textures.
TEST(EngineTextureArchive, HoldsTheTwelveTexturesAtTheirSizes) {
  FileArchive archive(u"/64080");
  ASSERT_TRUE(archive.isOpened());
  struct Member {
    const char16_t* name;
    int32 size;
  };
  const Member members[] = {
      {u"engine_textures/circle128.png", 128},     {u"engine_textures/circle64.png", 64},
      {u"engine_textures/circle32.png", 32},       {u"engine_textures/circle16.png", 16},
      {u"engine_textures/circle8.png", 8},         {u"engine_textures/circle4.png", 4},
      {u"engine_textures/box-shadow256.png", 256}, {u"engine_textures/box-shadow128.png", 128},
      {u"engine_textures/box-shadow64.png", 64},   {u"engine_textures/box-shadow32.png", 32},
      {u"engine_textures/box-shadow16.png", 16},   {u"engine_textures/box-shadow8.png", 8},
  };
  for (const Member& m : members) {
    SCOPED_TRACE(ToUTF8(m.name));
    ArchivedFileReader reader = archive.load(m.name);
    ASSERT_TRUE(reader.isOpened());
    const Image image(reader);
    ASSERT_EQ(image.size(), (Size{m.size, m.size}));
    // The sides are even, so there is no single middle pixel; c - 1 and c are the two beside the
    // centre line.
    const int32 s = m.size, c = s / 2;
    for (int32 y = 0; y < s; ++y)
      for (int32 x = 0; x < s; ++x) {
        const Color p = image[y][x];
        // The shape lies in the alpha alone; even fully clear pixels have to stay white.
        ASSERT_TRUE(p.r == 255 && p.g == 255 && p.b == 255) << "white at " << x << "," << y;
        // Symmetric in both axes and across the diagonal.
        ASSERT_EQ(p.a, image[y][s - 1 - x].a);
        ASSERT_EQ(p.a, image[s - 1 - y][x].a);
        // Swapping row and column mirrors across the diagonal. Together with the two mirrorings
        // above, this makes one row from rim to middle stand for all four sides.
        ASSERT_EQ(p.a, image[x][y].a);
      }
    // Opaque in the middle, at most partly covered in the corner (nearly clear from 16 up).
    EXPECT_EQ(image[c][c].a, 255);
    EXPECT_EQ(image[c - 1][c - 1].a, 255);
    // In the small textures a corner pixel covers a larger share of the shape, so the sizes 4 and
    // 8 get the looser limit.
    EXPECT_LT(image[0][0].a, s >= 16 ? 16 : 128);
    // The alpha never falls from the rim towards the middle.
    for (int32 x = 1; x <= c; ++x) EXPECT_GE(image[c][x].a, image[c][x - 1].a) << x;
  }
}

TEST(EngineTextureArchive, DiscsAreAntiAliasedAndShadowsFallOffSmoothly) {
  FileArchive archive(u"/64080");
  ArchivedFileReader circle = archive.load(u"engine_textures/circle128.png");
  const Image disc(circle);
  ASSERT_EQ(disc.size(), (Size{128, 128}));
  // The disc reaches the square's sides at their middles, with a partly covered edge pixel.
  EXPECT_GT(disc[64][0].a, 128);
  // Beyond the radius in the corner region nothing is covered; inside everything is.
  EXPECT_EQ(disc[10][10].a, 0);
  // The radius is 64 around the point (64, 64). Pixel 10,10 lies about 75.7 away and is outside;
  // pixel 30,30 lies about 47.4 away and is inside.
  EXPECT_EQ(disc[30][30].a, 255);
  int partial = 0;
  // Row 20 crosses the rim once on the left and once on the right, and each crossing should leave
  // at least one partly covered pixel.
  for (int32 x = 0; x < 128; ++x) partial += disc[20][x].a > 0 && disc[20][x].a < 255;
  EXPECT_GE(partial, 2) << "an anti-aliased edge on both sides";

  ArchivedFileReader shadow = archive.load(u"engine_textures/box-shadow256.png");
  const Image box(shadow);
  ASSERT_EQ(box.size(), (Size{256, 256}));
  // Half covered a quarter of the way in, where the shadowed rectangle's edge lies.
  EXPECT_NEAR(box[128][64].a, 128, 8);
  // Counts the pixels where the alpha changes on the way to the middle. More than 60 changes in
  // 128 pixels means a long ramp rather than a few broad bands.
  int steps = 0;
  for (int32 x = 1; x <= 128; ++x) {
    // Limits the rise between neighbours. That the alpha does not fall on this stretch is checked
    // by the test above.
    EXPECT_LE(box[128][x].a - box[128][x - 1].a, 8) << "no hard edge at " << x;
    steps += box[128][x].a != box[128][x - 1].a;
  }
  EXPECT_GT(steps, 60);
}

} // namespace
} // namespace tlv::test
