// Converts the log-message catalogue from its UTF-8 source to the embedded form:
// UTF-16LE with a byte-order mark, CR LF between lines, no line end after the last.
//
// usage: tlv_catalogue SOURCE OUTPUT LINES
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the whole source into memory, splits it at LF, checks the number of lines and decodes them
// one by one into a byte buffer. The output file is opened only after the last line has decoded,
// so a bad source leaves an earlier output untouched. Errors do not travel back through return
// values: the first one prints a message and ends the process with status 1, so the code after a
// check can rely on it.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tlv_catalogue: %s\n", what.c_str());
  std::exit(1);
}

// Strict UTF-8 to UTF-16; any malformed sequence stops the build.
std::u16string decodeUTF8(const std::string& in, int line) {
  std::u16string out;
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    std::uint32_t cp = 0;
    std::size_t n = 0;
    if (b < 0x80) {
      cp = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      n = 4;
    } else
      fail("invalid UTF-8 at line " + std::to_string(line));
    if (i + n > in.size()) fail("truncated UTF-8 at line " + std::to_string(line));
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) fail("invalid UTF-8 at line " + std::to_string(line));
      cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by sequence length, so a value that would fit in fewer bytes is refused. C1 81
    // decodes to 0x41, below the 0x80 that two bytes need.
    static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      fail("invalid code point at line " + std::to_string(line));
    if (cp >= 0x10000) {
      // Above U+FFFF a surrogate pair is needed. U+1F600 leaves 0xF600, whose top bits give D83D
      // and low ten bits DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

void put(std::string& bytes, char16_t unit) {
  bytes.push_back(static_cast<char>(unit & 0xFF));
  bytes.push_back(static_cast<char>(unit >> 8));
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: tlv_catalogue SOURCE OUTPUT LINES");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) fail(std::string("cannot read ") + argv[1]);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (source.find('\r') != std::string::npos) fail("the source must use LF line ends");
  // Only one final LF is dropped; a second one still counts as an empty last line.
  if (!source.empty() && source.back() == '\n') source.pop_back();

  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t lf = source.find('\n', start);
    lines.push_back(source.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  // Text that is no number parses as 0, which never matches, because even an empty source yields
  // one line.
  const long expected = std::strtol(argv[3], nullptr, 10);
  if (static_cast<long>(lines.size()) != expected)
    fail("expected " + std::to_string(expected) + " lines, found " + std::to_string(lines.size()));

  std::string bytes;
  put(bytes, 0xFEFF);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      put(bytes, u'\r');
      put(bytes, u'\n');
    }
    for (char16_t unit : decodeUTF8(lines[i], static_cast<int>(i) + 1)) put(bytes, unit);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail(std::string("cannot write ") + argv[2]);
  return 0;
}
