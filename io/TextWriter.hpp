#pragma once
// tlv::TextWriter: writes text to a file in one of the text encodings.
#include <memory>

#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "io/TextEncoding.hpp"

namespace tlv {

// A handle: copies share the file; the last one closes it.
class TextWriter {
public:
  // Closed.
  TextWriter();

  // Replaces the file (missing parent folders are created); the mark is written when asked.
  bool open(const FilePath& path, TextEncoding encoding, bool writeBOM);
  // Converts and writes; nothing on a closed writer. Unknown writes a lone LF as CR LF.
  void write(const String& text);
  // The text, then CR LF.
  void writeln(const String& text);
  // Flushes and closes; false when some text did not reach the file.
  bool close();
  bool isOpened() const;

  class CTextWriter;

private:
  std::shared_ptr<CTextWriter> pImpl;
};

} // namespace tlv
