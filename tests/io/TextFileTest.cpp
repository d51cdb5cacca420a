// TextWriter, TextReader and Base64.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/Base64.hpp"
#include "io/TempFolder.hpp"
#include "io/TextReader.hpp"
#include "io/TextWriter.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

namespace fs = std::filesystem;

// Embedded by this binary: 200 is tests/io/data/utf16le_bom_crlf.txt ("A" CR LF "BC" CR LF "D").
constexpr char16_t TextResource[] = u"/200";

// Takes lines from wherever the reader stands. The count is tested before readLine, so at 1000
// lines the loop stops without taking one more.
std::vector<String> readAll(TextReader& reader) {
  std::vector<String> lines;
  String line;
  // A reader that never ends would fail here instead of hanging.
  while (lines.size() < 1000 && reader.readLine(line)) lines.push_back(line);
  return lines;
}

// With none the reader works the encoding out from the bytes; a value fixes it. The reader is gone
// when this returns, before the next case rewrites the same file.
std::vector<String> readAll(const String& path, Optional<TextEncoding> encoding = none) {
  TextReader reader(path, encoding);
  return readAll(reader);
}

using Lines = std::vector<String>;

TEST(TextWriter, WritesEachEncodingWithItsMark) {
  TempFolder folder;
  struct Case {
    const char* what;
    TextEncoding encoding;
    bool bom;
    std::string expected;
  };
  // U+3042 is E3 81 82 in UTF-8, 42 30 in UTF-16LE, 30 42 in UTF-16BE and 82 A0 in CP932, so each
  // expected string shows which conversion ran.
  const String text = u"あa\n";
  // Strings holding zero bytes pass their length, as a plain literal would stop at the first zero:
  // 2 mark bytes and 3 units of 2 bytes make 8. Literals are split before "a" because a hex escape
  // takes every hex digit after it, so "\x82a" would be one escape. Only the CP932 case turns LF
  // into CR LF.
  const Case cases[] = {
      {"UTF-8 with mark", TextEncoding::UTF8, true,
       "\xEF\xBB\xBF\xE3\x81\x82"
       "a\n"},
      {"UTF-8", TextEncoding::UTF8, false,
       "\xE3\x81\x82"
       "a\n"},
      {"UTF-16LE with mark", TextEncoding::UTF16LE, true,
       std::string("\xFF\xFE\x42\x30"
                   "a\0\n\0",
                   8)},
      {"UTF-16BE with mark", TextEncoding::UTF16BE, true, std::string("\xFE\xFF\x30\x42\0a\0\n", 8)},
      {"CP932, no mark exists", TextEncoding::Unknown, true,
       "\x82\xA0"
       "a\r\n"},
      {"unknown encoding value", static_cast<TextEncoding>(9), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One writer serves both rounds, so the second open finds it still open on the same path.
    TextWriter writer;
    // Twice: a second open replaces the file, so the mark is there once.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(writer.open(folder / "out.txt", c.encoding, c.bom));
      EXPECT_TRUE(writer.isOpened());
      writer.write(text);
    }
    // For the value 9, open and close still succeed, but neither mark nor text comes out and the
    // file stays empty.
    EXPECT_TRUE(writer.close());
    EXPECT_FALSE(writer.isOpened());
    EXPECT_EQ(folder.contents("out.txt"), c.expected);
  }
}

TEST(TextWriter, Cp932LineEndsAreNotDoubled) {
  TempFolder folder;
  TextWriter writer;
  ASSERT_TRUE(writer.open(folder / "sub/out.txt", TextEncoding::Unknown, false));
  writer.writeln(u"いち");
  writer.writeln(u"two");
  // In CP932 a lone LF becomes CR LF and an existing CR LF stays one line end: LF x CR LF y LF
  // gives CR LF x CR LF y CR LF. The first LF follows the line end of writeln, hence the empty
  // line in the result.
  writer.write(u"\nx\r\ny\n");
  writer.close();
  EXPECT_EQ(folder.contents("sub/out.txt"), "\x82\xA2\x82\xBF\r\ntwo\r\n\r\nx\r\ny\r\n");
}

TEST(TextWriter, AFailedOpenLogsAndWritesNothing) {
  TempFolder folder;
  detail::LogRecorder log;
  TextWriter writer;
  // The path is the folder itself, which exists but cannot be opened as a file to write.
  EXPECT_FALSE(writer.open(folder.path(), TextEncoding::UTF8, true));
  EXPECT_FALSE(writer.isOpened());
  writer.write(u"lost");
  EXPECT_TRUE(log.hasMessage(20));
  const auto entries = log.entries();
  ASSERT_FALSE(entries.empty());
  // Message 20 comes from a failed BinaryWriter open as well; TextWriter puts its own 27 after it,
  // so 27 has to be the last entry.
  EXPECT_EQ(entries.back().message, 27u);
  EXPECT_EQ(entries.back().level, LogLevel::Fail);
  EXPECT_EQ(entries.back().args, std::vector<String>{folder.path()});
}

TEST(TextWriter, TheLastHandleClosesTheFile) {
  TempFolder folder;
  {
    TextWriter writer;
    writer.open(folder / "out.txt", TextEncoding::UTF8, false);
    // Copies share one open file. Both handles go at the end of the block without a close, and the
    // line written through the copy must be in the file by then.
    TextWriter copy = writer;
    copy.writeln(u"kept");
  }
  EXPECT_EQ(folder.contents("out.txt"), "kept\r\n");
}

TEST(TextReader, EncodingsMarksAndLineEnds) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::string bytes;
    Optional<TextEncoding> encoding;
    Lines lines;
  };
  // A given encoding wins over a mark that contradicts it, and the mark is still skipped. In
  // UTF-16 a last odd byte yields no character: after "b" it just ends that line, but alone after
  // a line end it still counts as an empty line. CR vanishes in UTF-8, while CP932 drops it only
  // before LF. F0 9F 98 80 is U+1F600, two UTF-16 units; F4 90 80 80 would be U+110000, past the
  // last code point, and becomes a single "?".
  const Case cases[] = {
      {"UTF-8 mark, detected",
       "\xEF\xBB\xBF"
       "one\r\ntwo",
       none,
       {u"one", u"two"}},
      {"UTF-8 mark, given",
       "\xEF\xBB\xBF"
       "one\n",
       TextEncoding::UTF8,
       {u"one"}},
      {"UTF-8 without mark", "\xE3\x81\x82\n\n\xE3\x81\x84\n", none, {u"あ", u"", u"い"}},
      {"UTF-16LE mark",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10),
       none,
       {u"a", u"b"}},
      {"UTF-16BE mark", std::string("\xFE\xFF\0a\0\r\0\n\x30\x42", 10), none, {u"a", u"あ"}},
      {"UTF-16LE given, BE mark skipped",
       std::string("\xFE\xFF"
                   "a\0b\0",
                   6),
       TextEncoding::UTF16LE,
       {u"ab"}},
      {"UTF-16BE given, no mark", std::string("\0a\0\n\0b", 6), TextEncoding::UTF16BE, {u"a", u"b"}},
      {"UTF-16LE, odd length ends",
       std::string("\xFF\xFE"
                   "a\0\n\0b\0c",
                   9),
       none,
       {u"a", u"b"}},
      {"UTF-16LE, odd byte alone",
       std::string("\xFF\xFE"
                   "a\0\n\0c",
                   7),
       none,
       {u"a", u""}},
      {"CR inside a line is dropped", "a\rb\n", TextEncoding::UTF8, {u"ab"}},
      {"CP932 detected", "\x82\xA0\r\n\x82\xA2", none, {u"あ", u"い"}},
      {"CP932 given, lone CR kept", "a\rb\r\n\r\nc\r", TextEncoding::Unknown, {u"a\rb", u"", u"c\r"}},
      {"CP932 invalid byte", "\x82\n", TextEncoding::Unknown, {u"\u30FB"}},
      {"four-byte UTF-8 is a surrogate pair", "x\xF0\x9F\x98\x80y", TextEncoding::UTF8, {u"x\U0001F600y"}},
      {"five-byte UTF-8 is ?", "x\xF8\x88\x80\x80\x80y", TextEncoding::UTF8, {u"x?y"}},
      {"four-byte UTF-8 past U+10FFFF is ?", "x\xF4\x90\x80\x80y", TextEncoding::UTF8, {u"x?y"}},
      {"stray continuation ends the line",
       "ab\x80"
       "cd",
       TextEncoding::UTF8,
       {u"ab", u"cd"}},
      {"empty", "", none, {}},
      {"only a line end", "\n", none, {u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const String path = folder.write("in.txt", c.bytes);
    EXPECT_EQ(readAll(path, c.encoding), c.lines);
  }
}

TEST(TextReader, ReadsAUtf16ResourceWithMarkAndCrLf) {
  detail::LogRecorder log;
  TextReader reader(TextResource);
  ASSERT_TRUE(reader.isOpened());
  EXPECT_EQ(reader.path(), String(TextResource));
  EXPECT_EQ(readAll(reader), (Lines{u"A", u"BC", u"D"}));
  EXPECT_TRUE(log.entries().empty());
  // At the end readLine must return false and leave its argument alone, so a caller still holds
  // its last line.
  String line = u"untouched";
  EXPECT_FALSE(reader.readLine(line));
  EXPECT_EQ(line, u"untouched");
}

TEST(TextReader, FailedOpensLogBothMessages) {
  TempFolder folder;
  struct Case {
    const char* what;
    String path;
    MessageID first;
  };
  const Case cases[] = {
      {"missing file", folder / "missing.txt", 14},
      {"missing resource", u"/4242", 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both ways of opening are tried, since detecting the encoding and being given one must fail
    // with the same two messages.
    for (const Optional<TextEncoding>& encoding :
         {Optional<TextEncoding>(), Optional<TextEncoding>(TextEncoding::Unknown)}) {
      detail::LogRecorder log;
      TextReader reader(c.path, encoding);
      EXPECT_FALSE(reader.isOpened());
      String line;
      EXPECT_FALSE(reader.readLine(line));
      std::vector<MessageID> ids;
      for (const auto& e : log.entries()) {
        EXPECT_EQ(e.level, LogLevel::Fail);
        EXPECT_EQ(e.args, std::vector<String>{c.path});
        // An entry without a message counts as 0, so it breaks the comparison below instead of
        // being skipped.
        ids.push_back(e.message.value_or(0));
      }
      // The cause comes first, 14 for a file or 17 for a resource, and then the reader's own 23.
      // The whole list is compared, so a repeated message fails too.
      EXPECT_EQ(ids, (std::vector<MessageID>{c.first, 23}));
    }
  }
}

TEST(TextReader, StopsWhenTheFileShrinksWhileOpen) {
  TempFolder folder;
  for (const TextEncoding encoding : {TextEncoding::UTF8, TextEncoding::UTF16LE, TextEncoding::Unknown}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    const String path = folder.write("in.txt", std::string(200, 'a') + "\n" + std::string(200, 'b'));
    TextReader reader(path, encoding);
    ASSERT_TRUE(reader.isOpened());
    // The file had 401 bytes when it was opened. Cutting it to 0 now means that any size or
    // content remembered from the open no longer holds.
    fs::resize_file(folder.native("in.txt"), 0);
    String line;
    // The limit of 10 lets a reader that keeps returning lines fail the test instead of hanging
    // it.
    int lines = 0;
    while (lines < 10 && reader.readLine(line)) ++lines;
    EXPECT_EQ(lines, 0);
  }
}

TEST(TextReader, PathIsTheFullPath) {
  TempFolder folder;
  const String path = folder.write("in.txt", "x");
  const fs::path before = fs::current_path();
  fs::current_path(folder.native());
  TextReader reader(u"in.txt");
  const String full = reader.path();
  // The current folder belongs to the whole process, so it is put back before any check and other
  // tests are not affected.
  fs::current_path(before);
  EXPECT_EQ(full, path);
  // The full path is fixed when the reader is made; a later change of the current folder must not
  // alter it.
  EXPECT_EQ(reader.path(), path);
}

TEST(TextRoundTrip, WhatTheWriterWritesTheReaderReads) {
  TempFolder folder;
  const Lines lines = {u"こんにちは", u"", u"a\tb", u"end"};
  for (const TextEncoding encoding :
       {TextEncoding::UTF8, TextEncoding::UTF16LE, TextEncoding::UTF16BE, TextEncoding::Unknown}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    TextWriter writer;
    ASSERT_TRUE(writer.open(folder / "rt.txt", encoding, true));
    for (const auto& l : lines) writer.writeln(l);
    writer.close();
    // CP932 has no mark that could tell it apart, so it is named here. The other three are read
    // with none and must be recognised by the mark the writer put there.
    EXPECT_EQ(readAll(folder / "rt.txt", encoding == TextEncoding::Unknown ? Optional<TextEncoding>(encoding) : none),
              lines);
  }
}

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    std::string in;
    String out;
  };
  // "f" is 0x66: its 6 high bits give 25 (Z), the other 2 padded with zeros give 32 (g), and "="
  // fills up to 4 characters. FB FF BF splits into 62, 63, 62, 63, the two characters that differ
  // in the URL-safe alphabet. The three zero bytes need their length to get into the string.
  const Case cases[] = {
      {"", u""},
      {"f", u"Zg=="},
      {"fo", u"Zm8="},
      {"foo", u"Zm9v"},
      {"foob", u"Zm9vYg=="},
      {"fooba", u"Zm9vYmE="},
      {"foobar", u"Zm9vYmFy"},
      {"\xFB\xFF\xBF", u"+/+/"},
      {std::string("\0\0\0", 3), u"AAAA"},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64::Encode(ByteArray(c.in.data(), c.in.size())), c.out) << c.in;
  // A default ByteArray was never given any data, unlike the empty string in the first case.
  EXPECT_EQ(Base64::Encode(ByteArray()), u"");
}

} // namespace
} // namespace tlv::test
