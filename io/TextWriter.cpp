/*
 * Encodes each text in memory and hands the bytes to a BinaryWriter, which the shared state
 * derives from. Opening picks the encoding for all later writes and puts the optional mark first;
 * writes outside the span from open to close do nothing. Write results are not looked at, so the
 * value of close is where a failure shows.
 */
#include "io/TextWriter.hpp"

#include <string>

#include "core/TextConversion.hpp"
#include "io/BinaryWriter.hpp"
#include "services/Logger.hpp"

namespace tlv {

class TextWriter::CTextWriter : public BinaryWriter {
public:
  String path;
  TextEncoding encoding = TextEncoding::UTF8;
  bool writeBOM = false;
  bool opened = false;

  void writeBytes(const void* data, std::size_t n) {
    if (n > 0) BinaryWriter::write(data, n);
  }
};

TextWriter::TextWriter() : pImpl(std::make_shared<CTextWriter>()) {}

bool TextWriter::open(const FilePath& path, TextEncoding encoding, bool writeBOM) {
  auto& w = *pImpl;
  if (w.opened) close();
  const FilePath parent = FileSystem::ParentPath(path);
  if (!parent.empty() && !FileSystem::Exists(parent)) FileSystem::CreateDirectories(parent);
  if (!w.BinaryWriter::open(path, OpenMode::Trunc)) {
    Logger::WriteMessage(LogLevel::Fail, 27, path);
    return false;
  }
  w.encoding = encoding;
  w.writeBOM = writeBOM;
  w.path = path;
  w.opened = true;
  // A mark belongs only at the very start, hence the size check; Unknown has none.
  if (writeBOM && w.BinaryWriter::size() == 0) {
    static constexpr uint8 utf8[] = {0xEF, 0xBB, 0xBF};
    static constexpr uint8 utf16le[] = {0xFF, 0xFE};
    static constexpr uint8 utf16be[] = {0xFE, 0xFF};
    switch (encoding) {
    case TextEncoding::UTF8: w.writeBytes(utf8, sizeof utf8); break;
    case TextEncoding::UTF16LE: w.writeBytes(utf16le, sizeof utf16le); break;
    case TextEncoding::UTF16BE: w.writeBytes(utf16be, sizeof utf16be); break;
    default: break;
    }
  }
  return true;
}

void TextWriter::write(const String& text) {
  auto& w = *pImpl;
  if (!w.opened || text.empty()) return;
  switch (w.encoding) {
  case TextEncoding::UTF8: {
    const std::string bytes = ToUTF8(text);
    w.writeBytes(bytes.data(), bytes.size());
    break;
  }
  case TextEncoding::UTF16LE:
  case TextEncoding::UTF16BE: {
    const bool big = w.encoding == TextEncoding::UTF16BE;
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
      const auto lo = static_cast<char>(unit & 0xFF);
      const auto hi = static_cast<char>(unit >> 8);
      // 0x3042 is written as 42 30 little-endian and 30 42 big-endian.
      bytes += big ? hi : lo;
      bytes += big ? lo : hi;
    }
    w.writeBytes(bytes.data(), bytes.size());
    break;
  }
  case TextEncoding::Unknown: {
    const std::string narrow = Narrow(text);
    std::string bytes;
    bytes.reserve(narrow.size() + narrow.size() / 8);
    for (std::size_t i = 0; i < narrow.size(); ++i) {
      // Only this text is looked at: a CR LF pair must arrive in one call, as writeln sends it, to
      // pass unchanged.
      if (narrow[i] == '\n' && (i == 0 || narrow[i - 1] != '\r')) bytes += '\r';
      bytes += narrow[i];
    }
    w.writeBytes(bytes.data(), bytes.size());
    break;
  }
  }
}

void TextWriter::writeln(const String& text) {
  write(text);
  write(u"\r\n");
}

bool TextWriter::close() {
  auto& w = *pImpl;
  // A closed writer has nothing to lose, so a second close is a success.
  if (!w.opened) return true;
  const bool ok = w.BinaryWriter::close();
  w.path.clear();
  // Cleared even when closing failed, so the writer can be opened again.
  w.opened = false;
  return ok;
}

bool TextWriter::isOpened() const { return pImpl->opened; }

} // namespace tlv
