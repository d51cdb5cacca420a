// BinaryWriter, MemoryWriter and ByteArray::save.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "io/BinaryReader.hpp"
#include "io/BinaryWriter.hpp"
#include "io/ByteArray.hpp"
#include "io/FullDisk.hpp"
#include "io/MemoryWriter.hpp"
#include "io/SpecialFiles.hpp"
#include "io/TempFolder.hpp"
#include "io/TextWriter.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

namespace fs = std::filesystem;

// Byte i is (7i + seed) mod 256, so seed 1 gives 1, 8, 15. As 7 is odd, all 256 values occur
// before the pattern repeats, and bytes that are lost, doubled or moved by less than 256 show in a
// comparison.
std::string textPattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
  return s;
}

TEST(BinaryWriter, SmallLargeSmallArriveInOrder) {
  TempFolder folder;
  // The first 3 bytes are still waiting in the buffer when the 70000 arrive; the large write must
  // not reach the file before them.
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
    // An empty array writes nothing and gives 0, which here is the full count and no failure.
    EXPECT_EQ(writer.write(Array<Byte>{}), 0u);
    expected += "\x01\x02\x03";
  }
  // Read only after the block, because the writer is never closed by hand and its destructor has
  // to deliver the rest: 200 pieces of 1000 bytes and the tail of 3.
  EXPECT_EQ(folder.contents("out.bin"), expected);
}

TEST(BinaryWriter, SizeAndPositionFlushFirst) {
  TempFolder folder;
  BinaryWriter writer(folder / "out.bin");
  writer.write("0123456789", 10);
  // Nothing has been flushed by the caller yet, so size and position are right only if they count
  // the buffered bytes.
  EXPECT_EQ(writer.size(), 10);
  EXPECT_EQ(writer.getPos(), 10);
  // Positions from 0 to the size are allowed. Position 11 would leave a gap after the 10 bytes and
  // is refused, without moving the position.
  EXPECT_FALSE(writer.setPos(11));
  EXPECT_FALSE(writer.setPos(-1));
  EXPECT_TRUE(writer.setPos(2));
  // Overwrites "23" and keeps what follows: the position goes from 2 to 4 while the size stays 10.
  // MemoryWriter differs here, as it cuts the rest.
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
    // The old file is written anew for each mode, since the case before changed it.
    const String path = folder.write("f.bin", old);
    BinaryWriter writer(path, c.mode);
    // Append starts behind the 100 old bytes, Trunc at 0 of an empty file.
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
  // A descriptor opened with O_APPEND would send each write to the end whatever the position,
  // giving "helloJ". Append here only means starting at the end.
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
  // No close comes before this open, so open itself has to finish one.bin, including the 5 bytes
  // still in the buffer.
  ASSERT_TRUE(writer.open(folder / "two.bin"));
  writer.write("second", 6);
  writer.close();
  EXPECT_EQ(folder.contents("one.bin"), "first");
  EXPECT_EQ(folder.contents("two.bin"), "second");
}

TEST(BinaryWriter, RefusedTargetsLogAndWriteNothing) {
  TempFolder folder;
  // A regular file that the second case uses as if it were a folder, so its parent can neither be
  // found nor made.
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
    // A writer that failed to open stays usable as an object: it takes 0 bytes, reports 0 for size
    // and position, and refuses even setPos(0).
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
    // The array has to hold bytes, because saving an empty one gives true even where no file can
    // be made.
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
  // The second writer is refused at open and not at its first write, so two writers cannot mix
  // their bytes in one file.
  EXPECT_FALSE(second.isOpened());
  EXPECT_TRUE(log.hasMessage(20));
  first.close();
  // The same object that failed before can be opened once the first writer has let go of the file.
  EXPECT_TRUE(second.open(folder / "f.bin"));
}

TEST(BinaryWriter, AFullDiskFailsTheFlushAndTheSave) {
  TempFolder folder;
  // Stays in force until the end of the test; declared after the folder, it ends before the folder
  // is removed.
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
    // Too large to wait in the buffer, so the shortage shows in the returned count already, and
    // close must report it again.
    EXPECT_LT(writer.write(big.data(), big.size()), big.size());
    EXPECT_FALSE(writer.close());
  }
  const Byte small[10] = {};
  EXPECT_FALSE(ByteArray(small, 10).save(folder / "full.bin"));
  // Saved at 10 and at 70000 bytes, so that a failure is seen both when the bytes fit in a buffer
  // and when they do not.
  const std::string big(70000, 'y');
  EXPECT_FALSE(ByteArray(big.data(), big.size()).save(folder / "full.bin"));
}

// The names in a folder, sorted: a save leaves no temporary file behind.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // directory_iterator gives the names in no fixed order, so they are sorted to compare with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The ways a whole file is saved, each with its own result.
struct Saver {
  const char* what;
  // A plain function pointer, so the lambdas below cannot capture; all they need comes in through
  // the arguments.
  bool (*save)(const FilePath& path, const std::string& bytes);
};

// Every saver must return false if any byte was lost, whichever step noticed it. The tests below
// also use Savers[0] directly, so the plain BinaryWriter has to stay first.
const Saver Savers[] = {
    {"BinaryWriter",
     [](const FilePath& path, const std::string& bytes) {
       BinaryWriter writer(path);
       const bool written = writer.write(bytes.data(), bytes.size()) == bytes.size();
       // close stands first so that it runs after a short write too; the other way round, && would
       // skip it.
       return writer.close() && written;
     }},
    {"BinaryWriter in small pieces",
     [](const FilePath& path, const std::string& bytes) {
       BinaryWriter writer(path);
       for (std::size_t at = 0; at < bytes.size(); at += 1000)
         writer.write(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
       // The counts of the single writes are dropped on purpose of this saver: a failure in any
       // piece has to come back from close. isOpened is asked first, so a refused target gives
       // false whatever close returns.
       return writer.isOpened() && writer.close();
     }},
    {"ByteArray::save",
     [](const FilePath& path, const std::string& bytes) { return ByteArray(bytes.data(), bytes.size()).save(path); }},
    {"TextWriter",
     [](const FilePath& path, const std::string& bytes) {
       TextWriter writer;
       if (!writer.open(path, TextEncoding::UTF8, false)) return false;
       writer.write(FromUTF8(bytes));
       return writer.close();
     }},
};

// The previous file, and what replaces it: ASCII, so that every saver writes it as it is.
const std::string Previous = std::string(157, 'p');
// Longer than the previous file and than the writer's buffer, so bytes go out before the close.
// Length and letter both differ from Previous, which makes a partly replaced file easy to tell.
const std::string Replacement(300000, 'r');

TEST(WholeFileSave, AFullDiskKeepsThePreviousFile) {
  for (const Saver& saver : Savers) {
    SCOPED_TRACE(saver.what);
    ForEachFullFolder([&](FullFolder& disk) {
      // The previous file has to be there before fill, which leaves no room for it.
      disk.write("keep.bin", Previous);
      disk.fill();
      EXPECT_FALSE(saver.save(disk / "keep.bin", Replacement));
      EXPECT_FALSE(saver.save(disk / "new.bin", Replacement));
      EXPECT_EQ(disk.contents("keep.bin"), Previous);
      // new.bin must not exist at all, not even empty, and no temporary file may be left from any
      // of the savers.
      EXPECT_EQ(disk.names(), std::vector<std::string>{"keep.bin"});
    });
  }
}

TEST(WholeFileSave, AWriterOpenedToAppendWritesInPlaceAndReportsAShortWrite) {
  TempFolder folder;
  folder.write("log.txt", Previous);
  BinaryWriter writer(folder / "log.txt", OpenMode::Append);
  ASSERT_TRUE(writer.isOpened());
  writer.write("one", 3);
  // size flushes first, so 157 + 3 = 160 is already the length on disk, and the next line can read
  // "one" while the writer is still open.
  ASSERT_EQ(writer.size(), 160);
  EXPECT_EQ(folder.contents("log.txt"), Previous + "one");
  {
    FullDisk full;
    // Only buffered, so the loss appears at the close. The disk is full just for this block; the
    // bytes written before it must survive.
    writer.write("two", 3);
    EXPECT_FALSE(writer.close());
  }
  EXPECT_EQ(folder.contents("log.txt"), Previous + "one");
}

TEST(WholeFileSave, AProcessKilledMidwayLeavesThePreviousFile) {
  TempFolder folder;
  folder.write("keep.bin", Previous);
  const FilePath path = folder / "keep.bin";
  // Runs in the child process that EXPECT_EXIT starts. The signal ends it before the writer's
  // destructor, so the save is neither finished nor discarded.
  const auto killedWhileSaving = [&] {
    BinaryWriter writer(path);
    writer.write(Replacement.data(), Replacement.size());
    std::raise(SIGTERM);
  };
  EXPECT_EXIT(killedWhileSaving(), ::testing::KilledBySignal(SIGTERM), "");
  // The parent looks at the same folder after the child's death. Replacing the target only at
  // close is what keeps these bytes whole.
  EXPECT_EQ(folder.contents("keep.bin"), Previous);
}

TEST(WholeFileSave, AnAbandonedSaveKeepsThePreviousFileAndLeavesNoneOfItsOwn) {
  TempFolder folder;
  folder.write("keep.bin", Previous);
  for (const char* name : {"keep.bin", "new.bin"}) {
    SCOPED_TRACE(name);
    BinaryWriter writer(folder / name);
    ASSERT_TRUE(writer.isOpened());
    writer.write(Replacement.data(), Replacement.size());
    // Drops the written bytes and closes the writer. The destructor that follows must not finish
    // the save after all, or it would replace keep.bin.
    writer.discard();
    EXPECT_FALSE(writer.isOpened());
    EXPECT_EQ(writer.write("x", 1), 0u);
  }
  EXPECT_EQ(folder.contents("keep.bin"), Previous);
  EXPECT_EQ(namesIn(folder.native()), std::vector<std::string>{"keep.bin"});
  // Until the close, the target is the previous file.
  BinaryWriter writer(folder / "keep.bin");
  writer.write(Replacement.data(), Replacement.size());
  // All 300000 bytes have been handed over, yet a reader of the path still sees the old 157 until
  // close puts the new file in place.
  EXPECT_EQ(folder.contents("keep.bin"), Previous);
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(folder.contents("keep.bin"), Replacement);
}

TEST(WholeFileSave, ATargetThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
  for (const SpecialNode& node : SpecialNodes) {
    SCOPED_TRACE(node.what);
    TempFolder folder;
    const std::string native = folder.native("node");
    // Some nodes cannot be made without root's rights; these are skipped, but for root a failure
    // to make one counts as an error.
    if (!node.make(native)) {
      EXPECT_NE(::geteuid(), 0u) << "root makes every node";
      continue;
    }
    const FilePath path = folder / "node";
    const String reason = u"BinaryWriter \"" + path + u"\" は通常のファイルではないため、書き込みません。";
    for (const Saver& saver : Savers) {
      SCOPED_TRACE(saver.what);
      detail::LogRecorder log;
      // The saver must refuse without opening the node for data or replacing it; node.is checks
      // afterwards that it is still the same kind.
      EXPECT_FALSE(saver.save(path, Previous));
      EXPECT_TRUE(log.hasText(reason));
      EXPECT_TRUE(log.hasMessage(20));
      EXPECT_TRUE(node.is(native));
    }
    detail::LogRecorder log;
    // Append writes in place and not through a new file, so it is checked apart from the savers
    // and must refuse for the same reason.
    EXPECT_FALSE(BinaryWriter(path, OpenMode::Append).isOpened());
    EXPECT_TRUE(log.hasText(reason));
    EXPECT_TRUE(node.is(native));
    EXPECT_EQ(namesIn(folder.native()), std::vector<std::string>{"node"});
  }
}

TEST(WholeFileSave, AnExistingFileKeepsItsModeAndOwnerAndANewOneTakesTheUmask) {
  TempFolder folder;
  // 0604 and 0755 give others more than a usual private file and 0600 less, so no single default
  // mode could pass all four.
  for (const unsigned mode : {0600u, 0640u, 0755u, 0604u}) {
    SCOPED_TRACE(mode);
    for (const Saver& saver : Savers) {
      SCOPED_TRACE(saver.what);
      folder.write("kept", Previous);
      // Set again for every saver, as the one before may have put a new file in place; a
      // replacement that forgot the mode would otherwise hide behind the last one.
      ASSERT_EQ(::chmod(folder.native("kept").c_str(), mode), 0);
      ASSERT_TRUE(saver.save(folder / "kept", Replacement));
      EXPECT_EQ(folder.contents("kept"), Replacement);
      EXPECT_EQ(ModeOf(folder.native("kept")), mode);
    }
  }
  // Only root may give a file to another user, so this part is left out for anyone else.
  if (::geteuid() == 0) {
    // A file of another user stays theirs when root saves it.
    folder.write("theirs", Previous);
    ASSERT_EQ(::chown(folder.native("theirs").c_str(), 65534, 65534), 0);
    ASSERT_TRUE(Savers[0].save(folder / "theirs", Replacement));
    struct stat st {};
    ASSERT_EQ(::stat(folder.native("theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The mask belongs to the
  // whole process, so it is restored before the first ASSERT, which could leave the test early.
  const mode_t previous = ::umask(027);
  const bool saved = Savers[0].save(folder / "fresh", Previous);
  ::umask(previous);
  ASSERT_TRUE(saved);
  EXPECT_EQ(ModeOf(folder.native("fresh")), 0640u);
}

TEST(WholeFileSave, ASymbolicLinkIsWrittenThroughToTheFileItNames) {
  TempFolder folder;
  fs::create_directories(folder.native("real/deep"));
  fs::create_directories(folder.native("links"));
  struct Case {
    const char* what;
    const char* link;   // in links/
    const char* points; // what it holds
    const char* file;   // the file it names
  };
  // The system resolves a relative link from the folder that holds it, so "../real" starts at
  // links/. The chain needs two steps to reach a.bin. The dangling link names a file that the
  // first saver has to make and the later ones replace.
  const Case cases[] = {
      {"a relative link", "relative", "../real/deep/a.bin", "real/deep/a.bin"},
      {"a link to a link", "chain", "relative", "real/deep/a.bin"},
      {"a dangling link", "dangling", "../real/made.bin", "real/made.bin"},
  };
  folder.write("real/deep/a.bin", Previous);
  ASSERT_EQ(::symlink("../real/deep/a.bin", folder.native("links/relative").c_str()), 0);
  ASSERT_EQ(::symlink("relative", folder.native("links/chain").c_str()), 0);
  ASSERT_EQ(::symlink("../real/made.bin", folder.native("links/dangling").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Saver& saver : Savers) {
      SCOPED_TRACE(saver.what);
      // Different for each saver and link, so content left by an earlier round cannot pass for
      // this one.
      const std::string bytes = std::string(saver.what) + c.what;
      ASSERT_TRUE(saver.save(folder / (std::string("links/") + c.link), bytes));
      EXPECT_TRUE(fs::is_symlink(folder.native(std::string("links/") + c.link)));
      // Replacing the path itself would turn the link into a regular file; the link must stay and
      // still hold the same text.
      EXPECT_EQ(fs::read_symlink(folder.native(std::string("links/") + c.link)).string(), c.points);
      EXPECT_EQ(folder.contents(c.file), bytes);
    }
  }
  EXPECT_EQ(namesIn(folder.native("links")), (std::vector<std::string>{"chain", "dangling", "relative"}));
  // New files are made beside the real target and not beside the link, so both folders are checked
  // for leftovers.
  EXPECT_EQ(namesIn(folder.native("real")), (std::vector<std::string>{"deep", "made.bin"}));
}

TEST(ByteArraySave, WritesTheBytesAndIgnoresThePosition) {
  TempFolder folder;
  const std::string content = textPattern(100000, 4);
  ByteArray bytes(content.data(), content.size());
  // save must write all 100000 bytes from the start, not the 99500 after the position, and leave
  // the position where it was.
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
  // Unlike BinaryWriter, a write in the middle cuts all that followed: position 4 and "ab" give
  // "0123ab", size 6.
  EXPECT_EQ(writer.write("ab", 2), 2u);
  EXPECT_EQ(writer.size(), 6);
  EXPECT_EQ(writer.getPos(), 6);
  ASSERT_TRUE(writer.setPos(5));
  // From position 5 the "b" is replaced: "0123a" and "XYZ" make 8 bytes.
  EXPECT_EQ(writer.write("XYZ", 3), 3u);
  EXPECT_EQ(writer.write("", 0), 0u);
  EXPECT_EQ(writer.size(), 8);
  // Hands the bytes over with the position at 0 and leaves the writer empty, with size and
  // position back at 0.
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
  // A copy shares the buffer with the original, so retrieving through one empties both, and what
  // the copy writes next counts in the original.
  EXPECT_EQ(copy.size(), 0);
  copy.write("ok", 2);
  EXPECT_EQ(writer.size(), 2);
  // A writer that never wrote still gives an opened array of size 0, not an unopened one.
  const ByteArray none = MemoryWriter().retrieve();
  EXPECT_TRUE(none.isOpened());
  EXPECT_EQ(none.size(), 0);
}

} // namespace
} // namespace tlv::test
