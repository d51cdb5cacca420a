// BinaryWriter, MemoryWriter and ByteArray::save.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <numeric>
#include <string>

#include "app/Logger.hpp"
#include "io/BinaryReader.hpp"
#include "io/BinaryWriter.hpp"
#include "io/ByteArray.hpp"
#include "io/FullDisk.hpp"
#include "io/MemoryWriter.hpp"
#include "io/TempFolder.hpp"

namespace tlv::test {
namespace {

namespace fs = std::filesystem;

std::string textPattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

TEST(BinaryWriter, SmallLargeSmallArriveInOrder) {
  TempFolder folder;
  const std::string a = textPattern(3, 1), b = textPattern(70000, 2), c = textPattern(5, 3);
  BinaryWriter writer(folder / "out.bin");
  ASSERT_TRUE(writer.isOpened());
  EXPECT_EQ(writer.write(a.data(), a.size()), 3u);
  EXPECT_EQ(writer.write(b.data(), b.size()), 70000u);
  EXPECT_EQ(writer.write(c.data(), c.size()), 5u);
  EXPECT_TRUE(writer.close());
  EXPECT_FALSE(writer.isOpened());
  EXPECT_EQ(folder.contents("out.bin"), a + b + c);
}

TEST(BinaryWriter, ManySmallWritesFillTheBufferInOrder) {
  TempFolder folder;
  std::string expected;
  {
    BinaryWriter writer(folder / "out.bin");
    // 1000-byte pieces: the buffer spills several times, and on the last destroy.
    for (int i = 0; i < 200; ++i) {
      const std::string piece = textPattern(1000, i);
      expected += piece;
      ASSERT_EQ(writer.write(piece.data(), piece.size()), 1000u);
    }
    const Array<Byte> tail = {1, 2, 3};
    EXPECT_EQ(writer.write(tail), 3u);
    EXPECT_EQ(writer.write(Array<Byte>{}), 0u);
    expected += "\x01\x02\x03";
  }
  EXPECT_EQ(folder.contents("out.bin"), expected);
}

TEST(BinaryWriter, SizeAndPositionFlushFirst) {
  TempFolder folder;
  BinaryWriter writer(folder / "out.bin");
  writer.write("0123456789", 10);
  EXPECT_EQ(writer.size(), 10);
  EXPECT_EQ(writer.getPos(), 10);
  EXPECT_FALSE(writer.setPos(11));
  EXPECT_FALSE(writer.setPos(-1));
  EXPECT_TRUE(writer.setPos(2));
  writer.write("ab", 2);
  EXPECT_EQ(writer.getPos(), 4);
  EXPECT_EQ(writer.size(), 10);
  writer.close();
  EXPECT_EQ(folder.contents("out.bin"), "01ab456789");
}

TEST(BinaryWriter, AppendKeepsAndTruncCuts) {
  TempFolder folder;
  struct Case {
    const char* what;
    OpenMode mode;
    std::string expected;
  };
  const std::string old = textPattern(100, 9);
  const Case cases[] = {
      {"append", OpenMode::Append, old + "wxyz"},
      {"trunc", OpenMode::Trunc, "wxyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const String path = folder.write("f.bin", old);
    BinaryWriter writer(path, c.mode);
    EXPECT_EQ(writer.getPos(), c.mode == OpenMode::Append ? 100 : 0);
    writer.write("wxyz", 4);
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(folder.contents("f.bin"), c.expected);
  }
  // Append on a missing file creates it; setPos can still overwrite what was there.
  BinaryWriter writer(folder / "new.bin", OpenMode::Append);
  writer.write("hello", 5);
  writer.close();
  writer.open(folder / "new.bin", OpenMode::Append);
  EXPECT_TRUE(writer.setPos(0));
  writer.write("J", 1);
  writer.close();
  EXPECT_EQ(folder.contents("new.bin"), "Jello");
}

TEST(BinaryWriter, CreatesMissingParentFolders) {
  TempFolder folder;
  BinaryWriter writer(folder / "p/q/r/out.bin");
  EXPECT_TRUE(writer.isOpened());
  writer.write("x", 1);
  writer.close();
  EXPECT_EQ(folder.contents("p/q/r/out.bin"), "x");
}

TEST(BinaryWriter, ReopeningClosesTheOldFileFirst) {
  TempFolder folder;
  BinaryWriter writer(folder / "one.bin");
  writer.write("first", 5);
  ASSERT_TRUE(writer.open(folder / "two.bin"));
  writer.write("second", 6);
  writer.close();
  EXPECT_EQ(folder.contents("one.bin"), "first");
  EXPECT_EQ(folder.contents("two.bin"), "second");
}

TEST(BinaryWriter, RefusedTargetsLogAndWriteNothing) {
  TempFolder folder;
  folder.write("file", "");
  struct Case {
    const char* what;
    String path;
  };
  const Case cases[] = {
      {"a folder", folder.path()},
      {"under a file", folder / "file/out.bin"},
      {"a resource path", u"/101"},
      {"empty", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    detail::LogRecorder log;
    BinaryWriter writer(c.path);
    EXPECT_FALSE(writer.isOpened());
    EXPECT_EQ(writer.write("abc", 3), 0u);
    EXPECT_EQ(writer.size(), 0);
    EXPECT_EQ(writer.getPos(), 0);
    EXPECT_FALSE(writer.setPos(0));
    EXPECT_TRUE(log.hasMessage(20));
    const auto entries = log.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().message, 20u);
    EXPECT_EQ(entries.back().level, LogLevel::Fail);
    EXPECT_EQ(entries.back().args, std::vector<String>{c.path});
    const Byte ten[10] = {};
    EXPECT_FALSE(ByteArray(ten, 10).save(c.path));
  }
  EXPECT_TRUE(fs::is_regular_file(folder.native("file")));
}

TEST(BinaryWriter, ASecondWriterIsRefusedWhileTheFirstIsOpen) {
  TempFolder folder;
  BinaryWriter first(folder / "f.bin");
  detail::LogRecorder log;
  BinaryWriter second(folder / "f.bin");
  EXPECT_FALSE(second.isOpened());
  EXPECT_TRUE(log.hasMessage(20));
  first.close();
  EXPECT_TRUE(second.open(folder / "f.bin"));
}

TEST(BinaryWriter, AFullDiskFailsTheFlushAndTheSave) {
  TempFolder folder;
  FullDisk full;
  {
    BinaryWriter writer(folder / "full.bin");
    ASSERT_TRUE(writer.isOpened());
    // Buffered: taken now, lost at the flush.
    EXPECT_EQ(writer.write("abc", 3), 3u);
    EXPECT_FALSE(writer.close());
  }
  {
    BinaryWriter writer(folder / "full.bin");
    const std::string big(70000, 'x');
    EXPECT_LT(writer.write(big.data(), big.size()), big.size());
    EXPECT_FALSE(writer.close());
  }
  const Byte small[10] = {};
  EXPECT_FALSE(ByteArray(small, 10).save(folder / "full.bin"));
  const std::string big(70000, 'y');
  EXPECT_FALSE(ByteArray(big.data(), big.size()).save(folder / "full.bin"));
}

TEST(ByteArraySave, WritesTheBytesAndIgnoresThePosition) {
  TempFolder folder;
  const std::string content = textPattern(100000, 4);
  ByteArray bytes(content.data(), content.size());
  bytes.setPos(500);
  EXPECT_TRUE(bytes.save(folder / "deep/er/out.bin"));
  EXPECT_EQ(bytes.getPos(), 500);
  EXPECT_EQ(folder.contents("deep/er/out.bin"), content);
  // An empty array gives true whether or not a file could be made.
  EXPECT_TRUE(ByteArray().save(folder / "empty.bin"));
  EXPECT_TRUE(fs::exists(folder.native("empty.bin")));
  detail::LogRecorder log;
  EXPECT_TRUE(ByteArray().save(folder.path()));
}

TEST(MemoryWriter, WritesAppendAndOverwritesCutTheRest) {
  MemoryWriter writer;
  EXPECT_TRUE(writer.isOpened());
  EXPECT_EQ(writer.write("0123456789", 10), 10u);
  EXPECT_EQ(writer.size(), 10);
  EXPECT_FALSE(writer.setPos(11));
  EXPECT_FALSE(writer.setPos(-1));
  EXPECT_EQ(writer.getPos(), 10);
  ASSERT_TRUE(writer.setPos(4));
  EXPECT_EQ(writer.write("ab", 2), 2u);
  EXPECT_EQ(writer.size(), 6);
  EXPECT_EQ(writer.getPos(), 6);
  ASSERT_TRUE(writer.setPos(5));
  EXPECT_EQ(writer.write("XYZ", 3), 3u);
  EXPECT_EQ(writer.write("", 0), 0u);
  EXPECT_EQ(writer.size(), 8);
  const ByteArray bytes = writer.retrieve();
  EXPECT_TRUE(bytes.isOpened());
  EXPECT_EQ(bytes.getPos(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), "0123aXYZ");
  EXPECT_EQ(writer.size(), 0);
  EXPECT_EQ(writer.getPos(), 0);
}

TEST(MemoryWriter, RetrieveEmptiesAndTheWriterCanBeUsedAgain) {
  MemoryWriter writer;
  writer.write("hello", 5);
  MemoryWriter copy = writer;
  const ByteArray first = writer.retrieve();
  EXPECT_EQ(first.size(), 5);
  EXPECT_EQ(copy.size(), 0);
  copy.write("ok", 2);
  EXPECT_EQ(writer.size(), 2);
  const ByteArray none = MemoryWriter().retrieve();
  EXPECT_TRUE(none.isOpened());
  EXPECT_EQ(none.size(), 0);
}

} // namespace
} // namespace tlv::test
