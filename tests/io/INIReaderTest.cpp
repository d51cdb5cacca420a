// INI files: sections, keys, values, the syntax errors with their line numbers, typed lookups.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/TextConversion.hpp"
#include "io/FileSystem.hpp"
#include "io/INIReader.hpp"
#include "io/TempFolder.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using Lookups = std::vector<std::pair<const char16_t*, Optional<String>>>;

// The reader's own entries (catalogue messages 41 to 48), without the text reader's.
std::vector<detail::LogRecorder::Entry> iniEntries(const detail::LogRecorder& log) {
  std::vector<detail::LogRecorder::Entry> result;
  for (const auto& e : log.entries()) {
    // An entry may carry no message, so that is tested before the value is read. Both ends of the
    // range count, and the kept entries stay in log order: the tests below rely on finding the
    // syntax error first and the summary second.
    if (e.message && *e.message >= 41 && *e.message <= 48) result.push_back(e);
  }
  return result;
}

// Every row gets a file, a recorder and a reader of its own, so neither keys nor log entries pass
// from one row to the next. A good row is judged by its lookups, a bad one by the two entries that
// the failed parse leaves in the log.
TEST(INIReader, Parsing) {
  const struct {
    const char* name;
    std::string content;
    bool ok;
    MessageID error; // when not ok
    uint32 line;
    // Pairs of full key and expected value. none means that the key must be absent, which is not
    // the same as an empty value: "[S]\nkey=\n" gives S.key as an empty string.
    Lookups lookups; // when ok
  } table[] = {
      {"blanks around the section name and the value",
       "[ Window ]\nbDisplaySplash = false\n",
       true,
       0,
       0,
       {{u"Window.bDisplaySplash", String(u"false")}, {u"bDisplaySplash", none}}},
      {"empty value", "[S]\nkey=\n", true, 0, 0, {{u"S.key", String()}}},
      {"line starting with '='", "[S]\na=1\n=2\n", false, 47, 3, {}},
      {"split at the first '='", "[S]\nk = a = b\n", true, 0, 0, {{u"S.k", String(u"a = b")}}},
      {"comment characters inside a value",
       "[S]\nk = v ; note # too\n",
       true,
       0,
       0,
       {{u"S.k", String(u"v ; note # too")}}},
      {"quotes stay", "[S]\nk=\"q\"\n", true, 0, 0, {{u"S.k", String(u"\"q\"")}}},
      {"same header twice", "[A]\nx=1\n[B]\n\n[A]\n", false, 45, 5, {}},
      {"same key under two headers",
       "[A]\nx=1\n[B]\nx=2\n",
       true,
       0,
       0,
       {{u"A.x", String(u"1")}, {u"B.x", String(u"2")}}},
      {"same key twice in a section", "[A]\nx=1\nx=2\n", false, 48, 3, {}},
      {"keys before any header and under an empty header", "top=1\n[]\nbare=2\n[ ]\n", false, 45, 4, {}},
      {"bare keys",
       "top=1\n[]\nbare=2\n",
       true,
       0,
       0,
       {{u"top", String(u"1")}, {u"bare", String(u"2")}, {u".bare", none}}},
      {"unmatched '[' counts blank and comment lines", "; comment\n\n[Broken\n", false, 44, 3, {}},
      {"text after ']' is ignored", "[S] trailing ] text\nk=v\n", true, 0, 0, {{u"S.k", String(u"v")}}},
      {"no '=' in a key line", "[S]\njust words\n", false, 46, 2, {}},
      {"comments and blank lines", "# hash\n  ; semicolon\n\t\n[S]\nk=v", true, 0, 0, {{u"S.k", String(u"v")}}},
      {"keys and values are case-sensitive",
       "[S]\nKey=V\n",
       true,
       0,
       0,
       {{u"S.Key", String(u"V")}, {u"s.key", none}, {u"S.key", none}}},
      {"CR LF line ends and a byte-order mark", "\xEF\xBB\xBF[S]\r\nk = v\r\n", true, 0, 0, {{u"S.k", String(u"v")}}},
      {"empty file", "", true, 0, 0, {{u"", none}}},
      {"lookups are exact",
       "[S]\nab=1\nabc=2\na=3\n",
       true,
       0,
       0,
       {{u"S.a", String(u"3")}, {u"S.ab", String(u"1")}, {u"S.abc", String(u"2")}, {u"S.abcd", none}, {u"S.", none}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    test::TempFolder folder;
    const String path = folder.write("test.ini", row.content);
    // The recorder must exist before the reader, whose constructor already opens and parses the
    // file and logs what goes wrong.
    detail::LogRecorder log;
    INIReader reader(path);
    if (row.ok) {
      EXPECT_TRUE(iniEntries(log).empty());
      for (const auto& [key, expected] : row.lookups) EXPECT_EQ(reader.getOptional(key), expected) << ToUTF8(key);
    } else {
      const auto entries = iniEntries(log);
      // Fatal on a mismatch, because the checks below index both entries.
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].message, row.error);
      EXPECT_EQ(entries[0].level, LogLevel::Fail);
      // The syntax error names the full path and the faulty line, while the summary after it
      // (message 42) repeats the path as the caller gave it.
      EXPECT_EQ(entries[0].args, (std::vector<String>{FileSystem::FullPath(path), ToString(row.line)}));
      EXPECT_EQ(entries[1].message, 42u);
      EXPECT_EQ(entries[1].args, std::vector<String>{path});
      // A malformed file answers nothing, not even the keys before the faulty line.
      EXPECT_FALSE(reader.getOptional(u"A.x").has_value());
      EXPECT_FALSE(reader.getOptional(u"S.a").has_value());
    }
  }
}

// Pins the finished text of both entries, where the table above compares message numbers and
// arguments. The reader is built empty and opened by hand so that the false result of open is
// checked too.
TEST(INIReader, DiagnosticLine) {
  test::TempFolder folder;
  const String path = folder.write("broken.ini", "; settings\n\n[Window\n");
  detail::LogRecorder log;
  INIReader reader;
  EXPECT_FALSE(reader.open(path));
  const auto entries = iniEntries(log);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, u"INIReader \"" + FileSystem::FullPath(path) + u"\"(3): error: unmatched '['");
  EXPECT_EQ(entries[1].text, u"INIReader \"" + path + u"\" の読み込みに失敗しました。");
}

// A reader whose file could not be opened can still be asked: lookups find nothing, and getOr
// hands back its second argument.
TEST(INIReader, MissingFile) {
  test::TempFolder folder;
  detail::LogRecorder log;
  INIReader reader(folder / "absent.ini");
  EXPECT_TRUE(log.hasMessage(41));
  EXPECT_FALSE(reader.getOptional(u"a").has_value());
  EXPECT_EQ(reader.getOr(u"a", u"fallback"), u"fallback");
}

// The same stored text is read as a number, as a boolean or as it stands. A failed conversion
// gives none, just as an absent key does, so the typed lookups do not tell the two apart.
TEST(INIReader, TypedLookups) {
  test::TempFolder folder;
  const String path = folder.write("typed.ini", "[N]\nhex=0x10\noct=010\ndec= 42 px\nneg=-1\nbig=4294967296\nword=abc\n"
                                                "[B]\nyes=TRUE\nno= false \nother=1\n");
  const INIReader reader(path);
  const struct {
    const char16_t* key;
    // The prefix picks the base, so 0x10 is 16 and 010 is 8. Text after the digits is ignored ("
    // 42 px" is 42), -1 wraps to 4294967295, and 4294967296, one more than fits, stops at the
    // maximum. Without any digit, as in abc, there is no value.
    Optional<uint32> value;
  } numbers[] = {
      {u"N.hex", 16u},         {u"N.oct", 8u},    {u"N.dec", 42u},     {u"N.neg", 4294967295u},
      {u"N.big", 4294967295u}, {u"N.word", none}, {u"N.absent", none},
  };
  for (const auto& row : numbers) EXPECT_EQ(reader.getOptionalUInt32(row.key), row.value) << ToUTF8(row.key);
  // TRUE shows that case does not matter, and " false " that blanks around the word do not either.
  // The number 1 is not taken as a boolean.
  EXPECT_EQ(reader.getOptionalBool(u"B.yes"), Optional<bool>(true));
  EXPECT_EQ(reader.getOptionalBool(u"B.no"), Optional<bool>(false));
  EXPECT_FALSE(reader.getOptionalBool(u"B.other").has_value());
  EXPECT_FALSE(reader.getOptionalBool(u"B.absent").has_value());
  EXPECT_EQ(reader.getOr(u"N.word", u"x"), u"abc");
}

// A copy refers to the same table as its source, so opening another file through one changes what
// both answer: A.x is gone from the copy and B.y appears in it.
TEST(INIReader, ReopenDropsTheTableAndCopiesShareIt) {
  test::TempFolder folder;
  const String first = folder.write("first.ini", "[A]\nx=1\n");
  const String second = folder.write("second.ini", "[B]\ny=2\n");
  INIReader reader(first);
  const INIReader copy = reader;
  ASSERT_TRUE(reader.open(second));
  EXPECT_FALSE(copy.getOptional(u"A.x").has_value());
  EXPECT_EQ(copy.getOptional(u"B.y"), Optional<String>(String(u"2")));
  // An unrelated reader finds nothing, so the sharing comes from the copy and not from a table
  // common to all readers.
  EXPECT_FALSE(INIReader().getOptional(u"B.y").has_value());
}

} // namespace
} // namespace tlv
