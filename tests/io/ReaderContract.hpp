/*
 * Checks any reader that a factory can make against one fixed content of ten bytes. The fixture
 * calls the factory before each test and requires an open reader, so no test inherits a position
 * from another. A table drives the read and lookahead calls, with the position set anew for each
 * row; the other tests cover size, order, seeking and skipping. Where readers may differ after a
 * read at a given position, the factory's flag selects what is expected.
 */
#pragma once
// The behaviour every IReader shares, as one parameterised suite.
//
// A test binary includes this header in one source file and instantiates the suite with
// the readers it tests:
//   INSTANTIATE_TEST_SUITE_P(File, ReaderContract, ::testing::Values(ReaderFactory{...}));
// Each factory returns a fresh reader, at position 0, over exactly readerContractContent()
// (the bytes of tests/io/data/contract.bin).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Array.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::test {

// The positions and counts in the tests below are written for exactly ten bytes, so positions run
// from 0 to 10; a change here means changing them and the resource file too. The value 0xA5 must
// stay out of the content, because ReadCases uses it to mark untouched memory.
inline const Array<Byte>& readerContractContent() {
  static const Array<Byte> bytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xFF};
  return bytes;
}

struct ReaderFactory {
  // If it also serves as the test-name suffix, googletest needs it to be unique, not empty and
  // made of letters, digits or underscores.
  std::string name;
  std::function<std::shared_ptr<IReader>()> make;
  // Whether read(dst, pos, size) leaves the position after the bytes read (else it keeps it).
  bool readAtMoves = true;
};

inline std::string PrintTo(const ReaderFactory& f) { return f.name; }
// googletest finds this overload through the parameter's namespace and uses it to show the
// reader's name in failure messages instead of raw bytes.
inline void PrintTo(const ReaderFactory& f, std::ostream* os) { *os << f.name; }

class ReaderContract : public ::testing::TestWithParam<ReaderFactory> {
protected:
  std::shared_ptr<IReader> reader;
  // A fatal failure in SetUp keeps the test body from running, so the tests can use the reader
  // without checking it again.
  void SetUp() override {
    reader = GetParam().make();
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->isOpened());
  }
};

enum class ReadOp { Read, ReadAt, Lookahead, LookaheadAt };

struct ReadCase {
  const char* what;
  int64 start; // position before the call
  ReadOp op;
  int64 pos; // for ReadAt and LookaheadAt
  int64 count;
  int64 expected; // bytes returned, taken from the content at the read position
  // The value -2 occurs as well: a reader that keeps its position must still be at start, and for
  // one that moves the position is not checked.
  int64 posAfter; // -1: for ReadAt, depends on readAtMoves
};

// Rows do not depend on their order, as each sets its own start. The count of 4 GiB + 3 would
// become 3 if cut to 32 bits, so a result of 10 shows that the full value was used.
inline const ReadCase readCases[] = {
    {"read within", 0, ReadOp::Read, 0, 4, 4, 4},
    {"read past the end stops at the end", 8, ReadOp::Read, 0, 5, 2, 10},
    {"read at the end gives nothing", 10, ReadOp::Read, 0, 1, 0, 10},
    {"read of zero", 3, ReadOp::Read, 0, 0, 0, 3},
    {"read with a negative count", 3, ReadOp::Read, 0, -1, 0, 3},
    {"read of 4 GiB and more is not cut to 32 bits", 0, ReadOp::Read, 0, (int64{1} << 32) + 3, 10, 10},
    {"read at a position", 0, ReadOp::ReadAt, 6, 3, 3, -1},
    {"read at a position past the end", 1, ReadOp::ReadAt, 8, 5, 2, -1},
    {"read at a negative position", 2, ReadOp::ReadAt, -1, 4, 0, 2},
    {"read at a position beyond the end", 2, ReadOp::ReadAt, 12, 4, 0, -2},
    {"read at a position with a negative count", 2, ReadOp::ReadAt, 3, -5, 0, -2},
    {"lookahead keeps the position", 2, ReadOp::Lookahead, 0, 4, 4, 2},
    {"lookahead past the end", 8, ReadOp::Lookahead, 0, 5, 2, 8},
    {"lookahead at the end", 10, ReadOp::Lookahead, 0, 3, 0, 10},
    {"lookahead with a negative count", 4, ReadOp::Lookahead, 0, -3, 0, 4},
    {"lookahead at a position keeps the position", 1, ReadOp::LookaheadAt, 6, 10, 4, 1},
    {"lookahead at a negative position", 1, ReadOp::LookaheadAt, -1, 2, 0, 1},
    {"lookahead at a position beyond the end", 1, ReadOp::LookaheadAt, 11, 2, 0, 1},
};

TEST_P(ReaderContract, ReportsItsSizeAndStartsAtZero) {
  EXPECT_EQ(reader->size(), static_cast<int64>(readerContractContent().size()));
  EXPECT_EQ(reader->getPos(), 0);
  EXPECT_TRUE(reader->supportsLookahead());
}

TEST_P(ReaderContract, ReadCases) {
  const auto& content = readerContractContent();
  for (const ReadCase& c : readCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(reader->setPos(c.start));
    // Filled anew for each row, so an untouched byte is recognisable. The buffer is far smaller
    // than the largest count asked for, so a reader must limit its writing to the bytes it has.
    std::vector<Byte> dst(64, 0xA5);
    int64 got = 0;
    // Index in the content of the first byte expected: the start position, or the given position
    // for the two forms that take one.
    int64 from = c.start;
    switch (c.op) {
    case ReadOp::Read: got = reader->read(dst.data(), c.count); break;
    case ReadOp::ReadAt:
      got = reader->read(dst.data(), c.pos, c.count);
      from = c.pos;
      break;
    case ReadOp::Lookahead: got = reader->lookahead(dst.data(), c.count); break;
    case ReadOp::LookaheadAt:
      got = reader->lookahead(dst.data(), c.pos, c.count);
      from = c.pos;
      break;
    }
    EXPECT_EQ(got, c.expected);
    for (int64 i = 0; i < got; ++i)
      EXPECT_EQ(dst[static_cast<std::size_t>(i)], content[static_cast<std::size_t>(from + i)]);
    // With a result of zero this is the first byte of the buffer, which must then be untouched.
    EXPECT_EQ(dst[static_cast<std::size_t>(got)], 0xA5) << "wrote past the bytes it reported";
    // For example, three bytes read at position 6 after starting at 0 leave a moving reader at 9
    // and a keeping one at 0.
    int64 posAfter = c.posAfter;
    // -1: after the bytes read or kept; -2: at the end or kept (a read at or beyond the end).
    if (posAfter == -1) posAfter = GetParam().readAtMoves ? c.pos + got : c.start;
    if (posAfter == -2) posAfter = GetParam().readAtMoves ? -2 : c.start;
    if (posAfter != -2) {
      EXPECT_EQ(reader->getPos(), posAfter);
    }
  }
}

// The ten bytes arrive as 4, 4 and 2, and the next read returns 0 and ends the loop. One more read
// must again give 0, so the end is a lasting state.
TEST_P(ReaderContract, ConsecutiveReadsDeliverTheContentInOrder) {
  const auto& content = readerContractContent();
  std::vector<Byte> all;
  Byte chunk[4];
  for (int64 n; (n = reader->read(chunk, 4)) > 0;) all.insert(all.end(), chunk, chunk + n);
  EXPECT_EQ(all, content);
  EXPECT_EQ(reader->read(chunk, 4), 0);
}

// Both calls must deliver the four bytes from position 3; only the read moves on, to 7.
TEST_P(ReaderContract, LookaheadMatchesTheNextRead) {
  ASSERT_TRUE(reader->setPos(3));
  Byte ahead[4] = {}, read[4] = {};
  ASSERT_EQ(reader->lookahead(ahead, 4), 4);
  EXPECT_EQ(reader->getPos(), 3);
  ASSERT_EQ(reader->read(read, 4), 4);
  EXPECT_EQ(std::memcmp(ahead, read, 4), 0);
  EXPECT_EQ(reader->getPos(), 7);
}

// The size itself is a valid position, the end. A refused position leaves the old one, here 4, in
// place.
TEST_P(ReaderContract, SetPosAcceptsZeroToSizeOnly) {
  const int64 size = reader->size();
  ASSERT_TRUE(reader->setPos(4));
  EXPECT_FALSE(reader->setPos(size + 1));
  EXPECT_EQ(reader->getPos(), 4);
  EXPECT_FALSE(reader->setPos(-1));
  EXPECT_EQ(reader->getPos(), 4);
  EXPECT_TRUE(reader->setPos(size));
  EXPECT_EQ(reader->getPos(), size);
  EXPECT_TRUE(reader->setPos(0));
  EXPECT_EQ(reader->getPos(), 0);
}

// skip returns the new position, not the distance: 3, then 7, then 2. Moves past either end are
// left out because readers differ there: a file goes beyond its end, a ByteArray stops at it.
TEST_P(ReaderContract, SkipMovesWithinTheContent) {
  EXPECT_EQ(reader->skip(3), 3);
  EXPECT_EQ(reader->skip(4), 7);
  EXPECT_EQ(reader->skip(-5), 2);
  EXPECT_EQ(reader->getPos(), 2);
}

} // namespace tlv::test
