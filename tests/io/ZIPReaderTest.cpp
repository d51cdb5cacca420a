/*
 * Checks ZIPReader against archives that most tests build themselves: writeZip makes them with
 * libzip, and some tests then damage or patch the bytes on disk. The reader opens the result from
 * a path, another reader or an embedded resource and extracts into a folder below root_, which
 * each test gets fresh and loses at the end. The tests compare the whole file tree and not just
 * the wanted files, so leftovers and files written outside the target are found. Where a refusal
 * matters, the recorded log is compared too.
 */
#include "io/ZIPReader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/ByteArray.hpp"
#include "io/FileBytes.hpp"
#include "services/Logger.hpp"

namespace fs = std::filesystem;
using namespace tlv;

namespace {

struct Entry {
  std::string name; // raw bytes as stored
  std::string content;
  bool stored = false; // no compression, so the test can damage the payload in place
};

// Builds an archive file with libzip's writer.
void writeZip(const fs::path& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // ASSERT needs a function that returns void and leaves only this one; the test that called it
  // goes on.
  ASSERT_NE(za, nullptr);
  for (const Entry& e : entries) {
    zip_int64_t index;
    // A name ending with "/" becomes a folder entry, and its content is ignored.
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
      // The 0 tells libzip not to free the buffer. It is not copied either, so the entries must
      // live until zip_close, which is when the data is read.
      zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
      ASSERT_NE(src, nullptr);
      index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
      if (e.stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_GE(index, 0) << e.name;
  }
  // libzip writes the archive only here, so problems with the data or the path appear at this
  // point.
  ASSERT_EQ(zip_close(za), 0);
}

using test::readFile;
using test::writeFile;

std::vector<std::string> listTree(const fs::path& root) {
  std::vector<std::string> names;
  // The iterator does not follow links to folders: a link is listed by its own name and what lies
  // behind it is not.
  for (const auto& e : fs::recursive_directory_iterator(root))
    names.push_back(e.path().lexically_relative(root).string());
  std::sort(names.begin(), names.end());
  return names;
}

String pathString(const fs::path& p) { return FromUTF8(p.string()); }

class ZIPReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tlvzipXXXXXX").string();
    // mkdtemp replaces the X's in the string it is given, so it needs a writable buffer. If this
    // fails, the test body does not run.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // remove_all deletes a symbolic link itself and not what it points to.
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

} // namespace

TEST_F(ZIPReaderTest, ExtractsOneEntryUnderItsOwnNameOrAGivenOne) {
  const fs::path zipPath = root_ / "a.zip";
  writeZip(zipPath, {{"first.txt", "one"}, {"sub/second.txt", "two"}});
  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());

  const fs::path out = root_ / "out" / "deeper";
  // An empty name means the entry's own: "sub/second.txt" keeps its folder, and the missing
  // "out/deeper" is made on the way.
  EXPECT_TRUE(zip.extract(1, pathString(out), u""));
  EXPECT_EQ(readFile(out / "sub" / "second.txt"), "two");

  // A given name replaces the stored one, and a target that already ends with "/" works like one
  // without.
  EXPECT_TRUE(zip.extract(0, pathString(out) + u"/", u"renamed.bin"));
  EXPECT_EQ(readFile(out / "renamed.bin"), "one");
  EXPECT_FALSE(fs::exists(out / "first.txt"));

  // An existing file is replaced.
  writeFile(out / "renamed.bin", "old content that is longer");
  EXPECT_TRUE(zip.extract(0, pathString(out), u"renamed.bin"));
  // "one" is shorter than the old content, so a file that was overwritten without being cut would
  // keep a tail.
  EXPECT_EQ(readFile(out / "renamed.bin"), "one");
}

TEST_F(ZIPReaderTest, IndexOutOfRangeWritesNothing) {
  const fs::path zipPath = root_ / "a.zip";
  writeZip(zipPath, {{"x.txt", "x"}, {"y.txt", "y"}});
  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());
  const fs::path out = root_ / "out";
  // With two entries, 2 is the first index past the end. The largest uint32 is tried as well,
  // since it would turn into -1 in a signed 32-bit type.
  EXPECT_FALSE(zip.extract(2, pathString(out), u""));
  EXPECT_FALSE(zip.extract(0xFFFFFFFFu, pathString(out), u"named"));
  // The index is checked before the target folder is made.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ZIPReaderTest, ExtractAllKeepsFoldersAndFiles) {
  const fs::path zipPath = root_ / "tree.zip";
  // Only "a/" has a folder entry of its own; "c" and "c/d" have to be made from the path of the
  // file.
  writeZip(zipPath, {{"a/", ""}, {"a/b.txt", "bee"}, {"c/d/e.txt", "ee"}});
  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());

  const fs::path out = root_ / "new" / "target";
  ASSERT_TRUE(zip.extractAll(pathString(out)));
  EXPECT_TRUE(fs::is_directory(out / "a"));
  EXPECT_EQ(readFile(out / "a" / "b.txt"), "bee");
  EXPECT_EQ(readFile(out / "c" / "d" / "e.txt"), "ee");
  // Nothing else, in particular no temporary file.
  EXPECT_EQ(listTree(out), (std::vector<std::string>{"a", "a/b.txt", "c", "c/d", "c/d/e.txt"}));
}

TEST_F(ZIPReaderTest, EntryNamesAreCP932Bytes) {
  const fs::path zipPath = root_ / "names.zip";
  // "テスト.txt" in CP932.
  writeZip(zipPath, {{"\x83\x65\x83\x58\x83\x67.txt", "kana"}});
  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());
  ASSERT_TRUE(zip.extractAll(pathString(root_ / "out")));
  EXPECT_EQ(readFile(root_ / "out" / u8"テスト.txt"), "kana");
}

// An archiver that flags every name as UTF-8 over CP932 bytes: libzip alone refuses the archive.
TEST_F(ZIPReaderTest, AFalseUTF8FlagOverCP932BytesStillOpens) {
  const fs::path zipPath = root_ / "flagged.zip";
  // "テスト.txt" in CP932, and an ASCII name whose flag is true.
  writeZip(zipPath, {{"\x83\x65\x83\x58\x83\x67.txt", "kana"}, {"plain.txt", "ascii"}});
  std::string bytes = readFile(zipPath);
  int flagged = 0;
  for (const auto& [signature, flags] :
       {std::pair{std::string("PK\x01\x02"), 8}, std::pair{std::string("PK\x03\x04"), 6}}) {
    // Each entry has a central header, with its flags at offset 8, and a local one, with its flags
    // at offset 6. Flags are little-endian, so 0x08 in the second byte is 0x0800, the bit that
    // declares a UTF-8 name.
    for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
      bytes[at + static_cast<std::size_t>(flags) + 1] =
          static_cast<char>(bytes[at + static_cast<std::size_t>(flags) + 1] | 0x08);
      ++flagged;
    }
  }
  // Two entries with two headers each. Another count would mean that a signature was missed or
  // that the data happened to contain one.
  ASSERT_EQ(flagged, 4);
  writeFile(zipPath, bytes);

  auto fromReader = std::make_shared<ByteArray>(bytes.data(), bytes.size());
  ZIPReader fromMemory;
  ASSERT_TRUE(fromMemory.open(fromReader));
  const struct {
    const char* what;
    ZIPReader reader;
  } cases[] = {{"from the file", ZIPReader(pathString(zipPath))}, {"from a reader", fromMemory}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.reader.isOpened());
    const fs::path out = root_ / c.what;
    ASSERT_TRUE(c.reader.extractAll(pathString(out)));
    // Sorting goes by bytes, and the kana name starts with E3, so it comes after "plain.txt".
    EXPECT_EQ(listTree(out), (std::vector<std::string>{"plain.txt", "テスト.txt"}));
    EXPECT_EQ(readFile(out / u8"テスト.txt"), "kana");
    EXPECT_EQ(readFile(out / "plain.txt"), "ascii");
  }
  // The reader has to cope with the false flags in memory, without repairing the archive on disk.
  EXPECT_EQ(readFile(zipPath), bytes); // the file itself is left as it is
}

// A folder that takes no file (here a read-only file system) fails the entry with the writer's message.
TEST_F(ZIPReaderTest, AFolderThatTakesNoFileIsLogged) {
  const fs::path zipPath = root_ / "a.zip";
  writeZip(zipPath, {{"first.txt", "one"}});
  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());
  detail::LogRecorder log;
  // Even root cannot make a file in /proc, so this fails for every user, unlike a folder that
  // merely lacks write permission.
  EXPECT_FALSE(zip.extract(0, u"/proc/", u""));
  const auto entries = log.entries();
  // Exactly one message: the reader adds none of its own to the writer's 20, whose argument is the
  // full path with a single "/" between folder and name.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Fail);
  EXPECT_EQ(entries[0].message, 20u);
  ASSERT_EQ(entries[0].args.size(), 1u);
  EXPECT_EQ(entries[0].args[0], u"/proc/first.txt");
}

TEST_F(ZIPReaderTest, OpensFromAReaderAndReplacesTheOpenArchive) {
  const fs::path firstPath = root_ / "1.zip";
  const fs::path secondPath = root_ / "2.zip";
  writeZip(firstPath, {{"first.txt", "1"}});
  writeZip(secondPath, {{"second.txt", "2"}, {"more.txt", "3"}});
  const std::string second = readFile(secondPath);

  ZIPReader zip(pathString(firstPath));
  ASSERT_TRUE(zip.isOpened());
  // The reader's position need not be 0: the archive is read from there.
  std::string padded = "JUNK" + second;
  auto reader = std::make_shared<ByteArray>(padded.data(), padded.size());
  // Skips the 4 bytes of "JUNK"; the offsets stored in the archive count from its own start, not
  // from that of the reader.
  reader->setPos(4);
  ASSERT_TRUE(zip.open(reader));
  reader.reset(); // not kept
  const fs::path out = root_ / "out";
  ASSERT_TRUE(zip.extractAll(pathString(out)));
  // No first.txt, so opening the second archive let go of the first one.
  EXPECT_EQ(listTree(out), (std::vector<std::string>{"more.txt", "second.txt"}));
  EXPECT_EQ(readFile(out / "more.txt"), "3");
}

TEST_F(ZIPReaderTest, OpensAnEmbeddedArchive) {
  ZIPReader zip(u"/64600");
  ASSERT_TRUE(zip.isOpened());
  const fs::path out = root_ / "fonts" / "nested";
  ASSERT_TRUE(zip.extract(0, pathString(out), u""));
  // The expected size comes from the installed font, so the test needs it at this path; file_size
  // throws if it is not there.
  EXPECT_EQ(fs::file_size(out / "umeplus-p-gothic.ttf"),
            fs::file_size("/usr/share/fonts/truetype/umeplus/umeplus-p-gothic.ttf"));
  EXPECT_EQ(listTree(out), (std::vector<std::string>{"umeplus-p-gothic.ttf"}));
}

TEST_F(ZIPReaderTest, WhatIsNoArchiveNeverOpensAndLogsNothing) {
  const fs::path text = root_ / "plain.zip";
  writeFile(text, "this is not a ZIP archive, only text.");
  const fs::path empty = root_ / "empty.zip";
  writeFile(empty, "");

  // Made before the cases, because their initializers already open the files and must log nothing.
  detail::LogRecorder log;
  const struct {
    const char* what;
    ZIPReader reader;
  } cases[] = {
      {"a text file", ZIPReader(pathString(text))},
      {"an empty file", ZIPReader(pathString(empty))},
      {"a missing file", ZIPReader(pathString(root_ / "missing.zip"))},
      {"a folder", ZIPReader(pathString(root_))},
      {"nothing opened", ZIPReader()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.reader.isOpened());
    EXPECT_FALSE(c.reader.extract(0, pathString(root_ / "out"), u""));
    EXPECT_FALSE(c.reader.extractAll(pathString(root_ / "out")));
  }
  EXPECT_TRUE(log.entries().empty());
  // A reader with no archive returns before it makes the target folder.
  EXPECT_FALSE(fs::exists(root_ / "out"));

  ZIPReader fromReader;
  // The 12 bytes are 11 characters and the closing zero. They begin like a local header, but the
  // directory at the end of an archive is absent, so the signature alone must not be enough.
  EXPECT_FALSE(fromReader.open(std::make_shared<ByteArray>("PK\x03\x04 broken", 12)));
  EXPECT_FALSE(fromReader.isOpened());
}

TEST_F(ZIPReaderTest, ACorruptEntryLeavesNoFile) {
  const fs::path zipPath = root_ / "bad.zip";
  const std::string payload = "payload-whose-crc-will-not-match";
  // Stored without compression, so the payload can be found in the file as plain text.
  writeZip(zipPath, {{"good.txt", "fine"}, {"bad.txt", payload, true}});
  std::string bytes = readFile(zipPath);
  const auto at = bytes.find(payload);
  ASSERT_NE(at, std::string::npos);
  // Turns the "l" of "payload" into "L". The length stays the same and only the checksum no longer
  // fits, which shows only once the whole entry has been read.
  bytes[at + 3] ^= 0x20;
  writeFile(zipPath, bytes);

  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());
  const fs::path out = root_ / "out";
  EXPECT_FALSE(zip.extract(1, pathString(out), u""));
  EXPECT_FALSE(fs::exists(out / "bad.txt"));

  // An older copy stays as it was.
  writeFile(out / "bad.txt", "previous");
  // One bad entry makes the whole call false, but the good one is still written. The earlier
  // bad.txt survives because damaged data never takes its place.
  EXPECT_FALSE(zip.extractAll(pathString(out)));
  EXPECT_EQ(readFile(out / "bad.txt"), "previous");
  EXPECT_EQ(readFile(out / "good.txt"), "fine");
  EXPECT_EQ(listTree(out), (std::vector<std::string>{"bad.txt", "good.txt"}));
}

TEST_F(ZIPReaderTest, NamesThatLeaveTheFolderAreRefused) {
  // Covers climbing out directly or from inside a folder, absolute paths and drive letters, with
  // both kinds of slash. "a/../../x" goes down one level and up two, so it ends one above the
  // target.
  const std::vector<std::string> unsafe = {"../x", "/x", "\\x", "a/../../x", "a\\..\\..\\x", "C:x", "c:/x", ".."};
  std::vector<Entry> entries = {{"ok.txt", "ok"}, {"a..b.txt", "dots in a name are fine"}};
  for (const auto& name : unsafe) entries.push_back({name, "escaped"});
  const fs::path zipPath = root_ / "slip.zip";
  writeZip(zipPath, entries);

  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());
  // Two levels below root_, so a name that climbs one level would land in "in" and show in the
  // tree of root_.
  const fs::path out = root_ / "in" / "out";
  EXPECT_FALSE(zip.extractAll(pathString(out)));
  // Entries 0 and 1 are the harmless ones. The rest must be refused one by one too, not only by
  // extractAll.
  for (std::size_t i = 2; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_FALSE(zip.extract(static_cast<uint32>(i), pathString(out), u""));
  }
  // Only the safe entries were written; nothing appeared outside the target.
  EXPECT_EQ(listTree(root_),
            (std::vector<std::string>{"in", "in/out", "in/out/a..b.txt", "in/out/ok.txt", "slip.zip"}));
  EXPECT_FALSE(fs::exists("/x"));
}

// Links and special files planted below the target: no entry is written through them, wherever
// they point, and each refusal says where it stopped.
TEST_F(ZIPReaderTest, PlantedLinksAndSpecialFilesBelowTheTargetAreRefused) {
  const fs::path zipPath = root_ / "planted.zip";
  // The order counts: the expected messages follow it, and the loop below knows the two good
  // entries by their indexes 0 and 7. With a good one last, extractAll must go on after six
  // refusals.
  const std::vector<Entry> entries = {
      {"ok.txt", "ok"},        {"link/esc.txt", "escaped"}, {"a/link/deep.txt", "escaped"}, {"link/sub/", ""},
      {"leaf.txt", "escaped"}, {"fifo", "escaped"},         {"file/x.txt", "escaped"},      {"a/fine.txt", "fine"},
  };
  writeZip(zipPath, entries);
  const fs::path out = root_ / "target";
  const fs::path outside = root_ / "outside";
  fs::create_directories(out / "a");
  fs::create_directories(outside);
  writeFile(outside / "leaf.txt", "outside's own");
  // Link targets are resolved from the folder holding the link, so the one inside "a" needs one
  // more "..".
  fs::create_directory_symlink("../outside", out / "link");
  fs::create_directory_symlink("../../outside", out / "a" / "link");
  fs::create_symlink("../outside/leaf.txt", out / "leaf.txt");
  // Opening a FIFO to write normally waits for a reader, so a missing check could hang here
  // instead of failing.
  ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0600), 0);
  writeFile(out / "file", "a file, no folder");

  const String at = pathString(out) + u"/";
  // Builds the exact log line from the entry's name, the first place on its path that stopped it
  // and the reason. For "link/esc.txt" that place is "link", not the file.
  const auto refusal = [&](const char16_t* name, const char16_t* where, const char16_t* what) {
    return u"ZIPReader: \"" + String(name) + u"\" を展開しません。\"" + at + where + u"\" は" + what;
  };
  const std::vector<String> expected = {
      refusal(u"link/esc.txt", u"link", u"シンボリックリンクです。"),
      refusal(u"a/link/deep.txt", u"a/link", u"シンボリックリンクです。"),
      refusal(u"link/sub/", u"link", u"シンボリックリンクです。"),
      refusal(u"leaf.txt", u"leaf.txt", u"シンボリックリンクです。"),
      refusal(u"fifo", u"fifo", u"通常のファイルではありません。"),
      refusal(u"file/x.txt", u"file", u"フォルダではありません。"),
  };
  ZIPReader zip(pathString(zipPath));
  ASSERT_TRUE(zip.isOpened());
  // extractAll runs first and single extracts then go over its results, so the two good files are
  // also replaced once.
  for (const bool one : {false, true}) {
    SCOPED_TRACE(one ? "extract" : "extractAll");
    detail::LogRecorder log;
    if (one) {
      for (uint32 i = 0; i < entries.size(); ++i)
        EXPECT_EQ(zip.extract(i, pathString(out), u""), i == 0 || i == 7) << entries[i].name;
    } else {
      EXPECT_FALSE(zip.extractAll(pathString(out)));
    }
    std::vector<String> lines;
    for (const auto& e : log.entries()) lines.push_back(e.text);
    // Both ways must give the same six lines in entry order, and the two good entries must log
    // nothing.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(readFile(out / "ok.txt"), "ok");
    EXPECT_EQ(readFile(out / "a" / "fine.txt"), "fine");
    // Neither esc.txt, deep.txt nor the folder sub may have come through a link, and leaf.txt must
    // still hold its own text.
    EXPECT_EQ(listTree(outside), std::vector<std::string>{"leaf.txt"});
    EXPECT_EQ(readFile(outside / "leaf.txt"), "outside's own");
    EXPECT_TRUE(fs::is_fifo(out / "fifo"));
    // The planted links, FIFO and file are all still in place, and no temporary file is left
    // beside them.
    EXPECT_EQ(listTree(out),
              (std::vector<std::string>{"a", "a/fine.txt", "a/link", "fifo", "file", "leaf.txt", "link", "ok.txt"}));
  }
}
