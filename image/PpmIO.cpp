/*
 * Reads and writes pixels as decimal text. Decode loads the source into memory and DecodeFile
 * opens a file by path; both wrap their characters in a small source class with get and peek, and
 * share the Parse template. Parse takes the header line by line, then reads the samples as a free
 * stream of integers in which line breaks mean nothing. Encode produces the text in batches.
 */
#include "image/PpmIO.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::ppmIO {

namespace {

constexpr int64 MaxSourceSize = 134'217'728;
constexpr std::size_t MaxLineLength = 255;

// Characters of a text in memory.
class MemorySource {
public:
  MemorySource(const char* data, std::size_t size) : m_p(data), m_end(data + size) {}
  // The cast to unsigned char keeps a byte of 0xFF at 255, apart from the negative EOF.
  int get() { return m_p < m_end ? static_cast<unsigned char>(*m_p++) : EOF; }
  int peek() const { return m_p < m_end ? static_cast<unsigned char>(*m_p) : EOF; }

private:
  const char* m_p;
  const char* m_end;
};

// Characters of an open file.
class FileSource {
public:
  explicit FileSource(std::FILE* file) : m_file(file) {}
  int get() { return std::getc(m_file); }
  // Puts the character back after looking at it. One pushed-back character is all that stdio
  // guarantees, so the parser never looks further ahead than that.
  int peek() const {
    const int c = std::getc(m_file);
    if (c != EOF) std::ungetc(c, m_file);
    return c;
  }

private:
  std::FILE* m_file;
};

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal integer after optional white space and sign, saturated to the int32 range.
// On failure nothing but the white space is consumed.
template <class Source>
bool ReadInt(Source& src, int32& value) {
  while (IsSpace(src.peek())) src.get();
  bool negative = false;
  int c = src.peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    src.get();
    if (!(src.peek() >= '0' && src.peek() <= '9')) return false;
  } else if (!(c >= '0' && c <= '9')) {
    return false;
  }
  int64 v = 0;
  while ((c = src.peek()) >= '0' && c <= '9') {
    src.get();
    // Capping at 2^32 after each digit keeps the next multiplication by 10 far inside int64,
    // however long the number is. The cap still lies outside int32, so 99999999999 ends as
    // 2147483647 after the clamp.
    v = std::min<int64>(v * 10 + (c - '0'), int64(1) << 32);
  }
  v = negative ? -v : v;
  value = int32(std::clamp<int64>(v, INT32_MIN, INT32_MAX));
  return true;
}

// One line of at most 255 characters (the line break included when it fits), as fgets reads it.
template <class Source>
bool ReadLine(Source& src, std::string& line) {
  line.clear();
  int c;
  while (line.size() < MaxLineLength && (c = src.get()) != EOF) {
    line.push_back(char(c));
    if (c == '\n') break;
  }
  return !line.empty();
}

// The next line that does not begin with "#"; comment lines are skipped whole.
template <class Source>
bool ReadHeaderLine(Source& src, std::string& line) {
  while (ReadLine(src, line)) {
    if (line[0] != '#') return true;
    // A comment longer than 255 characters arrives in pieces. The rest is dropped here, or its
    // second piece would be taken for a header line.
    while (line.back() != '\n' && ReadLine(src, line)) {}
  }
  return false;
}

template <class Source>
Image Parse(Source& src) {
  std::string line;
  if (!ReadLine(src, line) || line.compare(0, 2, "P3") != 0) return {};
  // Drops whatever follows "P3" on the first line, so the width and height have to start on a
  // later line.
  while (line.back() != '\n' && ReadLine(src, line)) {}

  int32 width = 0, height = 0, maxValue = 0;
  if (ReadHeaderLine(src, line)) {
    MemorySource fields(line.data(), line.size());
    // Both numbers must stand on the same line. If one is missing, height stays 0 and the size
    // check refuses the file.
    if (ReadInt(fields, width)) ReadInt(fields, height);
  }
  if (width < 1 || width > Image::MaxSide || height < 1 || height > Image::MaxSide) return {};
  if (ReadHeaderLine(src, line)) {
    MemorySource fields(line.data(), line.size());
    ReadInt(fields, maxValue);
  }
  if (maxValue < 1 || maxValue > 255) return {};

  Image image(width, height);
  const double scale = 1.0 / maxValue;
  // Samples missing from a file that ends early come from here: with nothing after the header the
  // image is black, and one that ends after "10 20" has 10, 20, 0 throughout.
  int32 rgb[3] = {0, 0, 0};
  bool more = true;
  Color* out = image.data();
  for (std::size_t i = 0; i < image.numPixels(); ++i) {
    // Once a value cannot be read, every later one keeps its previous value.
    for (int32& v : rgb) more = more && ReadInt(src, v);
    if (maxValue == 255) {
      out[i] = Color(uint8(rgb[0]), uint8(rgb[1]), uint8(rgb[2]), 255);
    } else {
      // Samples are brought to the range 0 to 1 first: with a maximum of 15, a sample of 3 becomes
      // 0.2.
      out[i] = Color(ColorF(rgb[0] * scale, rgb[1] * scale, rgb[2] * scale, 1.0));
    }
  }
  return image;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

Image DecodeFile(const FilePath& path) {
  if (path.empty()) return {};
  String native = path;
  // Backslashes become slashes, which the C library accepts as separators on Unix-like systems as
  // well as on Windows.
  std::replace(native.begin(), native.end(), u'\\', u'/');
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(ToUTF8(native).c_str(), "rb"));
  if (!file) return {};
  FileSource src(file.get());
  return Parse(src);
}

Image Decode(IReader& reader) {
  const int64 size = reader.size();
  if (size < 0 || size > MaxSourceSize) return {};
  std::vector<char> text(static_cast<std::size_t>(size));
  // A read that delivers less than the announced size refuses the source, unlike a text that is
  // merely too short for its pixels.
  if (size > 0 && reader.read(text.data(), size) != size) return {};
  MemorySource src(text.data(), text.size());
  return Parse(src);
}

bool Encode(const Image& image, IWriter& writer) {
  std::string text = "P3\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n255\n";
  bool complete = writer.write(text.data(), text.size()) == text.size();
  text.clear();
  const Color* px = image.data();
  char buffer[64];
  for (std::size_t i = 0; i < image.numPixels(); ++i) {
    const int n = std::snprintf(buffer, sizeof buffer, "%d %d %d\n", px[i].r, px[i].g, px[i].b);
    text.append(buffer, std::size_t(n));
    // Text is handed over in batches of about 64 KB. The second condition flushes the remainder at
    // the last pixel; an image without pixels writes just its header.
    if (text.size() >= 65536 || i + 1 == image.numPixels()) {
      if (writer.write(text.data(), text.size()) != text.size()) complete = false;
      text.clear();
    }
  }
  return complete;
}

} // namespace tlv::ppmIO
