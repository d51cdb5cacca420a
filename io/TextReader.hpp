#pragma once
// tlv::TextReader: reads a text file or an embedded text resource line by line.
#include <memory>

#include "core/Optional.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "io/TextEncoding.hpp"

namespace tlv {

// A handle: copies share the source and its position.
class TextReader {
public:
  // Opens the path; without an encoding it is detected.
  explicit TextReader(const FilePath& path, const Optional<TextEncoding>& encoding = none);

  bool isOpened() const;
  // The full path (computed once).
  String path() const;
  // The next line without its line end; false at the end of the data (line untouched).
  bool readLine(String& line);

  class CTextReader;

private:
  std::shared_ptr<CTextReader> pImpl;
};

} // namespace tlv
