// Any bytes as a text file on disk, read line by line in every encoding and with the encoding
// detected: the reader ends, each line holds no line feed (nor, in the byte encodings, a
// carriage return), and the lines hold no more code units than the file has bytes (half as
// many in UTF-16). ASCII text without zero bytes reads back as its lines with every carriage
// return dropped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.hpp"
#include "core/TextConversion.hpp"
#include "io/TextReader.hpp"

namespace {

using tlv::TextEncoding;

std::vector<tlv::String> readAll(const tlv::String& path, const tlv::Optional<TextEncoding>& encoding, size_t size) {
  tlv::TextReader reader(path, encoding);
  if (!reader.isOpened()) std::abort();
  const bool units16 = encoding == TextEncoding::UTF16LE || encoding == TextEncoding::UTF16BE;
  // Only a known byte encoding drops every carriage return; detection may choose the code page.
  const bool bytes = encoding && *encoding != TextEncoding::Unknown;
  std::vector<tlv::String> lines;
  size_t units = 0;
  tlv::String line;
  while (reader.readLine(line)) {
    // Every line takes at least one byte.
    if (lines.size() == size) std::abort();
    for (const char16_t c : line)
      if (c == u'\n' || (bytes && (c == u'\r' || c == 0))) std::abort();
    units += line.size();
    lines.push_back(line);
  }
  if (units > (units16 ? size / 2 : size) || reader.readLine(line)) std::abort();
  return lines;
}

bool plainAscii(std::string_view text) {
  for (const char c : text)
    if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = tlv::fuzz::ScratchFolder::Get().write("text.txt", data, size);
  if (file.empty()) std::abort();
  const tlv::String path = tlv::FromUTF8(file);
  for (const TextEncoding e : {TextEncoding::Unknown, TextEncoding::UTF8, TextEncoding::UTF16LE, TextEncoding::UTF16BE})
    readAll(path, e, size);
  const std::vector<tlv::String> detected = readAll(path, tlv::none, size);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!plainAscii(text)) return 0;
  std::vector<tlv::String> expected;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    std::string line(text.substr(begin, end - begin));
    std::erase(line, '\r');
    expected.push_back(tlv::FromUTF8(line));
    begin = end + 1;
  }
  if (detected != expected) std::abort();
  return 0;
}
