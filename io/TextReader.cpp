/*
 * Splits a file into lines over a 64 KiB read-ahead buffer. Opening settles the encoding, steps
 * over a byte-order mark and records the size; each readLine then pulls bytes through take, which
 * refills the buffer, and readChar turns them into UTF-16 units until a line end. Code-page text
 * takes a shorter way: its raw bytes are gathered up to LF and widened at once.
 */
#include "io/TextReader.hpp"

#include <string>

#include "core/Array.hpp"
#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

constexpr std::size_t BufferSize = 65536;

} // namespace

class TextReader::CTextReader {
public:
  std::shared_ptr<BinaryReader> reader;
  int64 size = 0;
  int32 bomSize = 0;
  String path;
  Optional<String> fullPath;
  TextEncoding encoding = TextEncoding::UTF8;
  bool opened = false;
  // A read came back short: the source ended before its size (it shrank, or failed).
  bool exhausted = false;
  // Bytes read ahead from the byte reader.
  Array<uint8> buffer = Array<uint8>(BufferSize);
  std::size_t bufferPos = 0;
  std::size_t bufferEnd = 0;

  void open(const FilePath& p, const Optional<TextEncoding>& given) {
    close();
    reader = std::make_shared<BinaryReader>(p);
    // A given encoding is kept as it is; the first bytes only tell whether a mark must be skipped.
    // For UTF-16 a mark of either byte order is skipped, and the given order still decides the
    // decoding.
    if (given) {
      encoding = *given;
      uint8 head[3] = {};
      const int64 got = reader->lookahead(head, 3);
      if (encoding == TextEncoding::UTF8 && got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        bomSize = 3;
      } else if ((encoding == TextEncoding::UTF16LE || encoding == TextEncoding::UTF16BE) && got >= 2 &&
                 ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
        bomSize = 2;
      }
    } else {
      encoding = detail::detectEncoding(*reader, bomSize);
    }
    // Unknown (CP932) lines are split at LF bytes by the same byte reader: no LF byte occurs
    // inside a CP932 character.
    opened = reader->isOpened();
    if (!opened) {
      Logger::WriteMessage(LogLevel::Fail, 23, p);
      reader.reset();
      bomSize = 0;
      return;
    }
    reader->skip(bomSize);
    path = p;
    size = reader->size();
  }

  void close() {
    reader.reset();
    opened = false;
    exhausted = false;
    bufferPos = bufferEnd = 0;
    size = 0;
    bomSize = 0;
    path.clear();
    fullPath.reset();
  }

  // Reads n bytes through the buffer; false (and exhausted) when fewer arrived.
  bool take(uint8* dst, int64 n, bool& any) {
    for (int64 i = 0; i < n; ++i) {
      if (bufferPos == bufferEnd) {
        const int64 got = reader->read(buffer.data(), static_cast<int64>(buffer.size()));
        if (got <= 0) {
          exhausted = true;
          return false;
        }
        bufferPos = 0;
        bufferEnd = static_cast<std::size_t>(got);
      }
      dst[i] = buffer[bufferPos++];
      // Set per byte, so a character cut off by the end still counts as data and its line is
      // returned.
      any = true;
    }
    return true;
  }

  // The reader runs ahead of the lines, so its position alone would end too early while buffered
  // bytes are left; exhausted ends a source that stops short of its size.
  bool atEnd() const { return bufferPos == bufferEnd && (exhausted || reader->getPos() >= size); }

  // Appends the next character of a byte encoding; false at its end (a line end, a 0, the data's end).
  bool readChar(String& line, bool& any) {
    uint8 b[6] = {};
    switch (encoding) {
    case TextEncoding::UTF16LE:
    case TextEncoding::UTF16BE: {
      if (!take(b, 2, any)) return false;
      const auto c = static_cast<char16_t>(encoding == TextEncoding::UTF16LE ? (b[0] | b[1] << 8) : (b[0] << 8 | b[1]));
      return append(line, c);
    }
    default: {
      if (!take(b, 1, any)) return false;
      if (b[0] < 0x80) return append(line, b[0]);
      if (b[0] <= 0xBF) return false; // a continuation byte out of place
      const int32 length = b[0] <= 0xDF ? 2 : b[0] <= 0xEF ? 3 : b[0] <= 0xF7 ? 4 : b[0] <= 0xFB ? 5 : 6;
      if (!take(b + 1, length - 1, any)) return false;
      // The mask drops the lead byte's marker bits: C3 A9 gives 0xC0 | 0x29 = 0xE9.
      if (length == 2) return append(line, static_cast<char16_t>(((b[0] << 6) & 0x7FF) | (b[1] & 0x3F)));
      // The cast to 16 bits drops the marker bits: E3 81 82 gives 0x3000 | 0x040 | 0x02 = 0x3042.
      if (length == 3) return append(line, static_cast<char16_t>((b[0] << 12) | ((b[1] << 6) & 0xFFF) | (b[2] & 0x3F)));
      if (length == 4) {
        const uint32 cp = (uint32{b[0]} & 0x07) << 18 | (uint32{b[1]} & 0x3F) << 12 | (uint32{b[2]} & 0x3F) << 6 |
                          (uint32{b[3]} & 0x3F);
        const bool valid =
            (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80 && (b[3] & 0xC0) == 0x80 && cp >= 0x10000 && cp <= 0x10FFFF;
        if (valid) {
          // A surrogate pair: for 0x1F600 the rest is 0xF600, giving 0xD83D and 0xDE00.
          line.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
          line.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
          return true;
        }
      }
      return append(line, u'?');
    }
    }
  }

  // CR is dropped wherever it stands yet returns true, so the line goes on; a 0 ends it like LF.
  static bool append(String& line, char16_t c) {
    if (c == 0 || c == u'\n') return false;
    if (c != u'\r') line.push_back(c);
    return true;
  }

  bool readLine(String& line) {
    if (!opened || atEnd()) return false;
    String text;
    bool any = false;
    if (encoding == TextEncoding::Unknown) {
      std::string bytes;
      // take leaves b alone on failure, so after the loop b is LF only when an LF was read; a CR
      // at the end of the data stays.
      uint8 b = 0;
      while (take(&b, 1, any) && b != '\n') bytes += static_cast<char>(b);
      // Text mode: CR LF is a line end, a lone CR stays.
      if (b == '\n' && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
      if (!any) return false;
      line = Widen(bytes);
      return true;
    }
    while (readChar(text, any)) {}
    // Tells an empty line, whose LF was read, from the end of the data.
    if (!any) return false;
    line = std::move(text);
    return true;
  }
};

TextReader::TextReader(const FilePath& path, const Optional<TextEncoding>& encoding)
    : pImpl(std::make_shared<CTextReader>()) {
  pImpl->open(path, encoding);
}

bool TextReader::isOpened() const { return pImpl->opened; }

String TextReader::path() const {
  if (!pImpl->opened) return {};
  if (!pImpl->fullPath) pImpl->fullPath = FileSystem::FullPath(pImpl->path);
  return *pImpl->fullPath;
}

bool TextReader::readLine(String& line) { return pImpl->readLine(line); }

} // namespace tlv
