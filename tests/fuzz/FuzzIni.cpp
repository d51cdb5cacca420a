// Any bytes as an INI file on disk through the INI reader and its lookups: refused, or a table
// in which the key and value of every well-formed line before the first header can be found.
// Lookups of the engine's own keys and of the text's own fragments run either way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzFiles.hpp"
#include "core/TextConversion.hpp"
#include "io/INIReader.hpp"

namespace {

void lookUp(const tlv::INIReader& ini, const tlv::String& key) {
  const tlv::Optional<tlv::String> value = ini.getOptional(key);
  if (ini.getOr(key, u"\u0001default") != (value ? *value : tlv::String(u"\u0001default"))) std::abort();
  const tlv::Optional<bool> flag = ini.getOptionalBool(key);
  const tlv::Optional<tlv::uint32> number = ini.getOptionalUInt32(key);
  if (!value && (flag || number)) std::abort();
}

std::string_view trimSpaces(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string_view() : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// For a text of printable ASCII lines: every "key = value" line before the first header is in
// the table under its bare key.
void checkBareKeys(const tlv::INIReader& ini, std::string_view text) {
  for (const char c : text)
    if ((c < ' ' || c > '~') && c != '\n') return;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    const std::string_view line = trimSpaces(text.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') return;
    const size_t eq = line.find('=');
    const tlv::Optional<tlv::String> value = ini.getOptional(tlv::FromUTF8(trimSpaces(line.substr(0, eq))));
    if (!value || *value != tlv::FromUTF8(trimSpaces(line.substr(eq + 1)))) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = tlv::fuzz::ScratchFolder::Get().write("config.ini", data, size);
  if (file.empty()) std::abort();
  tlv::INIReader ini;
  const bool loaded = ini.open(tlv::FromUTF8(file));
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (loaded) checkBareKeys(ini, text);
  for (const char16_t* key : {u"Window.bDisplaySplash", u"Sound.bIgnoreError", u"D3D11.uAdapterIndex", u""})
    lookUp(ini, key);
  // Every fragment before an "=" of the text, trimmed, as a key.
  int fragments = 0;
  for (size_t begin = 0; begin < text.size() && fragments < 16; ++fragments) {
    const size_t end = std::min(text.find_first_of("=\n", begin), text.size());
    lookUp(ini, tlv::String(tlv::FromUTF8(text.substr(begin, end - begin))).trimmed());
    begin = end + 1;
  }
  return 0;
}
