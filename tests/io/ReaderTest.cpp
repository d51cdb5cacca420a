// BinaryReader over files and resources, ByteArray, and text-encoding detection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/BinaryReader.hpp"
#include "io/ByteArray.hpp"
#include "io/ReaderContract.hpp"
#include "io/TempFolder.hpp"
#include "io/TextEncoding.hpp"
#include "platform/os/Resources.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

// Embedded by this binary: 100 is tests/io/data/contract.bin.
constexpr char16_t ContractResource[] = u"/100";

// Built from an iterator range because the content starts with a zero byte, at which a C string
// would end.
std::string contentText() {
  const auto& c = readerContractContent();
  return std::string(c.begin(), c.end());
}

// Static, so the folder lasts until the program exits. A folder local to the factory would be
// destroyed before the test had used the reader returned from it.
TempFolder& sharedFolder() {
  static TempFolder folder;
  return folder;
}

// The three factories keep the default readAtMoves, so a read at a given position is expected to
// move all of them. The last argument turns each factory's name into the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderContract,
    ::testing::Values(
        ReaderFactory{"ByteArray",
                      [] {
                        const auto& c = readerContractContent();
                        return std::make_shared<ByteArray>(c.data(), c.size());
                      }},
        ReaderFactory{
            "File", [] { return std::make_shared<BinaryReader>(sharedFolder().write("contract.bin", contentText())); }},
        ReaderFactory{"Resource", [] { return std::make_shared<BinaryReader>(FilePath(ContractResource)); }}),
    [](const auto& info) { return info.param.name; });

// Reads the resource as a whole, then its last byte after an explicit setPos, and compares that
// byte with the span that the platform lookup gives for the same id.
TEST(BinaryReader, ReadsAResourceInPlace) {
  BinaryReader reader(ContractResource);
  ASSERT_TRUE(reader.isOpened());
  const ByteArray all = reader.readAll();
  ASSERT_TRUE(all.isOpened());
  EXPECT_EQ(Array<Byte>(all.data(), all.data() + all.size()), readerContractContent());
  // Zero copy: the bytes lie in the executable's resource table.
  const auto span = platform::FindResource(100);
  ASSERT_TRUE(span);
  // Starts with a value that differs from the expected 0xFF, so a read that stored nothing would
  // be noticed.
  Byte first = 0xA5;
  reader.setPos(9);
  ASSERT_EQ(reader.read(&first, 1), 1);
  EXPECT_EQ(first, static_cast<Byte>((*span)[9]));
}

// A failed open leaves a reader that can still be called and gives nothing. The message tells the
// kind of source: 17 for a slash and a number, 14 for the other paths, the empty one and a folder
// among them.
TEST(BinaryReader, FailedOpensLogAndReadNothing) {
  TempFolder folder;
  struct Case {
    const char* what;
    String path;
    MessageID message;
  };
  const Case cases[] = {
      {"missing file", folder / "missing.bin", 14}, {"a folder", folder.path(), 14}, {"missing resource", u"/7", 17},
      {"resource id out of range", u"/99999", 17},  {"empty path", u"", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    detail::LogRecorder log;
    BinaryReader reader(c.path);
    EXPECT_FALSE(reader.isOpened());
    EXPECT_EQ(reader.size(), 0);
    Byte b[4];
    EXPECT_EQ(reader.read(b, 4), 0);
    EXPECT_EQ(reader.read(b, 0, 4), 0);
    EXPECT_EQ(reader.lookahead(b, 4), 0);
    EXPECT_FALSE(reader.readAll().isOpened());
    // Taken after the reads, so the single entry also shows that reading from the closed reader
    // logs nothing more.
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Fail);
    EXPECT_EQ(entries[0].message, c.message);
    ASSERT_EQ(entries[0].args.size(), 1u);
    EXPECT_EQ(entries[0].args[0], c.path);
  }
}

// A copy is a second handle on one source: three bytes read through one move the other to 3, and
// closing either closes both.
TEST(BinaryReader, CopiesShareThePositionAndCloseEndsTheSource) {
  TempFolder folder;
  BinaryReader a(folder.write("f.bin", contentText()));
  BinaryReader b = a;
  Byte buf[3];
  ASSERT_EQ(a.read(buf, 3), 3);
  EXPECT_EQ(b.getPos(), 3);
  b.close();
  EXPECT_FALSE(a.isOpened());
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.read(buf, 3), 0);
}

// A move before the start is refused as a whole: from 3, skip(-50) stays at 3 and does not go to
// 0. A move past the end is accepted, 3 + 20 = 23 in a file of ten bytes, and a read there finds
// nothing.
TEST(BinaryReader, FileSkipsBeyondTheEndButNotBeforeTheStart) {
  TempFolder folder;
  BinaryReader reader(folder.write("f.bin", contentText()));
  EXPECT_EQ(reader.skip(3), 3);
  EXPECT_EQ(reader.skip(-50), 3);
  EXPECT_EQ(reader.skip(20), 23);
  Byte b;
  EXPECT_EQ(reader.read(&b, 1), 0);
}

// The file is cut to two bytes while the reader is open. readAll still returns the six bytes of
// the size at opening, and the four that could not be read must be zero.
TEST(BinaryReader, ReadAllOfAFileThatShrankKeepsTheTailZero) {
  TempFolder folder;
  BinaryReader reader(folder.write("f.bin", "abcdef"));
  std::filesystem::resize_file(folder.native("f.bin"), 2);
  const ByteArray all = reader.readAll();
  ASSERT_EQ(all.size(), 6);
  // The explicit length is needed on both sides, as a plain C string would end at the first zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all.data()), 6), std::string("ab\0\0\0\0", 6));
}

// An empty file must stay distinct from a failed open: both have size 0, but here the result is
// opened.
TEST(BinaryReader, ReadAllOfAnEmptyFileIsOpened) {
  TempFolder folder;
  BinaryReader reader(folder.write("empty", ""));
  ASSERT_TRUE(reader.isOpened());
  const ByteArray all = reader.readAll();
  EXPECT_TRUE(all.isOpened());
  EXPECT_EQ(all.size(), 0);
}

// Null and empty are different states. A null pointer gives a closed array of size 0 whatever
// count comes with it, while a valid pointer with count 0 gives an open, empty one.
TEST(ByteArray, ConstructionAndAssignment) {
  const Byte bytes[] = {1, 2, 3, 4, 5};
  EXPECT_FALSE(ByteArray().isOpened());
  const ByteArray fromNull(nullptr, 5);
  EXPECT_FALSE(fromNull.isOpened());
  EXPECT_EQ(fromNull.size(), 0);
  EXPECT_EQ(fromNull.data(), nullptr);
  const ByteArray fromZero(bytes, 0);
  EXPECT_TRUE(fromZero.isOpened());
  EXPECT_EQ(fromZero.size(), 0);

  ByteArray a(bytes, 5);
  a.setPos(2);
  // New content starts at position 0, although the old position, 2, would also be valid for the
  // two new bytes.
  EXPECT_TRUE(a.assign(Array<Byte>{9, 8}));
  EXPECT_EQ(a.size(), 2);
  EXPECT_EQ(a.getPos(), 0);
  // A failed assign does not keep the earlier content: the array ends up closed and empty. It is
  // not spoilt by that, as the next assign opens it again.
  EXPECT_FALSE(a.assign(nullptr, 3));
  EXPECT_FALSE(a.isOpened());
  EXPECT_EQ(a.size(), 0);
  ASSERT_TRUE(a.assign(bytes, 5));
  EXPECT_TRUE(a.isOpened());
  ASSERT_EQ(a.size(), 5);
  EXPECT_EQ(a.data()[4], 5);
}

// Unlike a file reader, a ByteArray stops at the nearer end: 3 + 100 gives 10 and 10 - 50 gives 0.
// The largest and smallest int64 distances must end there too.
TEST(ByteArray, SkipClampsToTheContent) {
  const Byte bytes[10] = {};
  ByteArray a(bytes, 10);
  a.setPos(3);
  EXPECT_EQ(a.skip(100), 10);
  EXPECT_EQ(a.skip(-50), 0);
  EXPECT_EQ(a.skip(std::numeric_limits<int64>::max()), 10);
  EXPECT_EQ(a.skip(std::numeric_limits<int64>::min()), 0);
}

// A read at a given position normally moves a ByteArray, but one that delivers nothing for these
// reasons must leave it at 3.
TEST(ByteArray, ReadsIntoNullOrAtABadPositionKeepThePosition) {
  const Byte bytes[10] = {};
  ByteArray a(bytes, 10);
  a.setPos(3);
  EXPECT_EQ(a.read(nullptr, 0, 4), 0);
  EXPECT_EQ(a.getPos(), 3);
  Byte b[4];
  EXPECT_EQ(a.read(b, -2, 4), 0);
  EXPECT_EQ(a.getPos(), 3);
}

// Skipping through the copy moves the original as well, since they share one position. A move
// hands over content and position together, and assigning by move replaces the single byte that
// target held.
TEST(ByteArray, CopiesShareMovesTransfer) {
  const Byte bytes[] = {1, 2, 3, 4};
  ByteArray a(bytes, 4);
  ByteArray copy = a;
  copy.skip(2);
  EXPECT_EQ(a.getPos(), 2);
  ByteArray moved = std::move(a);
  EXPECT_EQ(moved.getPos(), 2);
  EXPECT_EQ(moved.size(), 4);
  ByteArray target(bytes, 1);
  target = std::move(moved);
  EXPECT_EQ(target.size(), 4);
}

struct DetectCase {
  const char* what;
  std::string bytes;
  TextEncoding encoding;
  // Length of the mark in bytes, 0 when the encoding was found without one.
  int32 bomSize;
};

// Without a mark the bytes are scanned as UTF-8, and ASCII or empty input passes. A sequence cut
// off by the end of the data (E3 81) still counts as UTF-8, but E3 followed by 41 does not, since
// 41 cannot continue a sequence.
TEST(DetectEncoding, ByMarkOrByAUtf8Scan) {
  const DetectCase cases[] = {
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "A",
       TextEncoding::UTF8, 3},
      {"UTF-16LE mark", "\xFF\xFE", TextEncoding::UTF16LE, 2},
      {"UTF-16BE mark",
       "\xFE\xFF"
       "\x00"
       "A",
       TextEncoding::UTF16BE, 2},
      {"ASCII", "plain text\r\n", TextEncoding::UTF8, 0},
      {"empty", "", TextEncoding::UTF8, 0},
      {"well-formed UTF-8", "\xE3\x81\x82\xF0\x9F\x98\x80", TextEncoding::UTF8, 0},
      {"lone C0", "\xC0", TextEncoding::Unknown, 0},
      {"lone continuation", "a\x80", TextEncoding::Unknown, 0},
      {"FE without a mark", "a\xFE", TextEncoding::Unknown, 0},
      {"ends inside a sequence", "a\xE3\x81", TextEncoding::UTF8, 0},
      {"bad continuation", "\xE3\x41\x81", TextEncoding::Unknown, 0},
      {"CP932", "\x82\xA0\r\n\x82\xA2", TextEncoding::Unknown, 0},
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ByteArray bytes(c.bytes.data(), c.bytes.size());
    // No row expects -1, so the check also shows that a size of 0 is really written.
    int32 bomSize = -1;
    EXPECT_EQ(detail::detectEncoding(bytes, bomSize), c.encoding);
    EXPECT_EQ(bomSize, c.bomSize);
  }
}

// The bad byte at index 69000 lies beyond the first 64 KiB, so a scan of only that much would miss
// it. In the second text E3 is at index 65535 and its two continuation bytes follow from 65536, so
// a scan in 64 KiB pieces has to carry the open sequence over.
TEST(DetectEncoding, ScansPastTheFirstChunkAndAcrossChunkEdges) {
  std::string late(70000, 'a');
  late[69000] = '\xC0';
  std::string straddling(65535, 'a');
  straddling += "\xE3\x81\x82";
  int32 bomSize = 0;
  EXPECT_EQ(detail::detectEncoding(ByteArray(late.data(), late.size()), bomSize), TextEncoding::Unknown);
  EXPECT_EQ(detail::detectEncoding(ByteArray(straddling.data(), straddling.size()), bomSize), TextEncoding::UTF8);
}

TEST(DetectEncoding, OfFiles) {
  TempFolder folder;
  int32 bomSize = -1;
  EXPECT_EQ(detail::detectEncodingOfFile(folder.write("le.txt", "\xFF\xFE"
                                                                "A\0"),
                                         bomSize),
            TextEncoding::UTF16LE);
  EXPECT_EQ(bomSize, 2);
  detail::LogRecorder log;
  // A file that cannot be opened counts as UTF-8 without a mark. The size still holds 2 from the
  // call before, so the 0 below shows that it is reset on this path too.
  EXPECT_EQ(detail::detectEncodingOfFile(folder / "missing.txt", bomSize), TextEncoding::UTF8);
  EXPECT_EQ(bomSize, 0);
  EXPECT_TRUE(log.hasMessage(14));
}

} // namespace
} // namespace tlv::test
