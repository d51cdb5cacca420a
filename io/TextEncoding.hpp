#pragma once
// Text encodings and their detection.
#include "core/Types.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class IReader;

enum class TextEncoding : int32 {
  Unknown = 0, // the system's multibyte code page (CP932), no byte-order mark
  UTF8 = 1,
  UTF16LE = 2,
  UTF16BE = 3,
};

namespace detail {

// From a byte-order mark at the current position, else by a well-formed UTF-8 scan of the
// whole content. bomSize receives the mark's length (0, 2 or 3).
TextEncoding detectEncoding(const IReader& reader, int32& bomSize);
// Opens the path and detects; a path that cannot be opened gives UTF8.
TextEncoding detectEncodingOfFile(const FilePath& path, int32& bomSize);

} // namespace detail

} // namespace tlv
