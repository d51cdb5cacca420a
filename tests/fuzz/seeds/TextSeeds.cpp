// INI files and text files in every encoding the engine writes, by its own text writer, beside
// malformed lines and byte sequences laid out here; byte strings for the Base64 encoder.
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/TextConversion.hpp"
#include "io/TextWriter.hpp"
#include "seeds/Seeds.hpp"

namespace tlv::seeds {

namespace {

using namespace std::string_view_literals;

// Writes the lines through the engine's text writer; each line ends with CR LF.
void writeText(const SeedFolder& seeds, const std::string& target, const std::string& name, TextEncoding encoding,
               bool mark, std::initializer_list<const char16_t*> lines) {
  // folder() creates the target's folder first, so the writer has somewhere to open its file.
  const std::filesystem::path path = seeds.folder(target) / name;
  TextWriter writer;
  if (!writer.open(FromUTF8(path.string()), encoding, mark)) Fail("cannot create " + path.string());
  for (const char16_t* line : lines) writer.writeln(line);
  // The results of the single writes are not looked at, so this answer decides whether the text
  // got out. Only after closing is the size measured below.
  if (!writer.close()) Fail("cannot write " + path.string());
  seeds.check(path);
}

} // namespace

// Each list of lines is written through several encodings, so those seeds differ in their bytes
// and not in their text. Malformed input goes through put() instead, because there the exact bytes
// matter.
void WriteTextSeeds(const SeedFolder& seeds) {
  // One line for each parsing case: a key before any section, spaces inside a header, both comment
  // signs, a hexadecimal number, a semicolon after a value, a second equals sign, an empty section
  // name and a key without a value.
  const auto config = {u"bare = before any header",
                       u"[ Window ]",
                       u"bDisplaySplash = false",
                       u"; a comment line",
                       u"# another one",
                       u"",
                       u"[Sound]",
                       u"bIgnoreError=true",
                       u"[D3D11]",
                       u"uAdapterIndex = 0x10",
                       u"eDriverType = 1 ; not a comment",
                       u"[Logger]",
                       u"OutputLevel = 2",
                       u"name = a=b",
                       u"[]",
                       u"empty ="};
  writeText(seeds, "fuzz_ini", "config-utf8-bom.ini", TextEncoding::UTF8, true, config);
  writeText(seeds, "fuzz_ini", "config-utf16le.ini", TextEncoding::UTF16LE, true, config);
  writeText(seeds, "fuzz_ini", "japanese-cp932.ini", TextEncoding::Unknown, false,
            {u"[表示]", u"題名 = ヌモリ", u"[音]", u"音量 = 0.5"});
  seeds.put("fuzz_ini", "duplicate-section.ini", "[a]\nk=1\n[a]\nk=2\n");
  // The key repeats inside [a] and occurs again in [b], so a repeat within a section can be told
  // from one across sections.
  seeds.put("fuzz_ini", "duplicate-key.ini", "[a]\nk=1\nk=2\n[b]\nk=3\n");
  seeds.put("fuzz_ini", "unmatched-bracket.ini", "; first\n\n[open\nk=v\n");
  seeds.put("fuzz_ini", "key-expected.ini", "[s]\n=value\n");
  seeds.put("fuzz_ini", "no-equals.ini", "[s]\njust words\n");

  const auto lines = {u"ヌモリは走る。", u"Talvo, a game and media engine", u"", u"\t末尾の行 \u00e9\u4e00"};
  writeText(seeds, "fuzz_text_reader", "utf8.txt", TextEncoding::UTF8, false, lines);
  writeText(seeds, "fuzz_text_reader", "utf8-bom.txt", TextEncoding::UTF8, true, lines);
  writeText(seeds, "fuzz_text_reader", "utf16le-bom.txt", TextEncoding::UTF16LE, true, lines);
  writeText(seeds, "fuzz_text_reader", "utf16be-bom.txt", TextEncoding::UTF16BE, true, lines);
  writeText(seeds, "fuzz_text_reader", "cp932.txt", TextEncoding::Unknown, false, lines);
  // Mixes CR LF, a lone CR, a lone LF and CR CR LF, and leaves the last line without an end.
  seeds.put("fuzz_text_reader", "line-ends.txt", "a\r\nb\rc\nd\r\r\ne");
  // A stray continuation byte, a four-byte character, a five-byte lead, a zero byte.
  seeds.put("fuzz_text_reader", "malformed-utf8.txt",
            "x\x80y\n\xF0\x9F\x98\x80\n\xF8\x88\x80\x80\x80\na\0b\n\xE3\x81"sv);

  // Lengths 0 to 6 reach each remainder modulo 3 twice or more: "f" encodes with two padding
  // signs, "fo" with one and "foo" with none. The empty text gets a spelled-out file name.
  for (const char* text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
    seeds.put("fuzz_base64", std::string("rfc4648-") + (*text ? text : "empty"), text);
  Bytes all;
  // The counter is an int because an 8-bit one would wrap at 255 and never end the loop. 256 bytes
  // leave a remainder of 1 modulo 3.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  seeds.put("fuzz_base64", "every-byte", all);
}

} // namespace tlv::seeds
