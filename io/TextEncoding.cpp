#include "io/TextEncoding.hpp"

#include "io/BinaryReader.hpp"
#include "io/IReader.hpp"

namespace tlv {

namespace {

constexpr int64 ScanChunk = 65536;

// Continuation bytes a lead byte asks for; -1 for a byte that cannot lead.
int32 continuationCount(uint8 b) {
  if (b <= 0x7F) return 0;
  if (b <= 0xC1) return -1;
  if (b <= 0xDF) return 1;
  if (b <= 0xEF) return 2;
  if (b <= 0xF7) return 3;
  if (b <= 0xFB) return 4;
  if (b <= 0xFD) return 5;
  return -1;
}

} // namespace

namespace detail {

TextEncoding detectEncoding(const IReader& reader, int32& bomSize) {
  bomSize = 0;
  if (!reader.isOpened()) return TextEncoding::UTF8;

  uint8 head[3] = {};
  const int64 got = reader.lookahead(head, 3);
  if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    bomSize = 3;
    return TextEncoding::UTF8;
  }
  if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    bomSize = 2;
    return TextEncoding::UTF16LE;
  }
  if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
    bomSize = 2;
    return TextEncoding::UTF16BE;
  }

  // Well-formed UTF-8 over the whole content; the decoder state carries across chunks.
  Array<uint8> buffer(static_cast<std::size_t>(ScanChunk));
  const int64 size = reader.size();
  int32 pending = 0;
  for (int64 pos = 0; pos < size; pos += ScanChunk) {
    const int64 n = reader.lookahead(buffer.data(), pos, std::min(ScanChunk, size - pos));
    // A source that delivers less than it promised ends the scan there.
    if (n <= 0) break;
    for (int64 i = 0; i < n; ++i) {
      const uint8 b = buffer[static_cast<std::size_t>(i)];
      if (pending > 0) {
        if (b < 0x80 || b > 0xBF) return TextEncoding::Unknown;
        --pending;
        continue;
      }
      pending = continuationCount(b);
      if (pending < 0) return TextEncoding::Unknown;
    }
    if (n < std::min(ScanChunk, size - pos)) break;
  }
  return TextEncoding::UTF8;
}

TextEncoding detectEncodingOfFile(const FilePath& path, int32& bomSize) {
  const BinaryReader reader(path);
  return detectEncoding(reader, bomSize);
}

} // namespace detail

} // namespace tlv
