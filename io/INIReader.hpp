#pragma once
// tlv::INIReader: sections and key-value lines of a text file, looked up as "Section.key".
#include <memory>
#include <utility>
#include <vector>

#include "core/Optional.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

// A handle: copies share the table.
class INIReader {
public:
  // Empty: every lookup yields nothing.
  INIReader();
  explicit INIReader(const FilePath& path);

  // Drops the table and reads the file; false (with a log entry) when it cannot be read or is malformed.
  bool open(const FilePath& path);

  Optional<String> getOptional(const String& key) const;
  // ParseBool of the value.
  Optional<bool> getOptionalBool(const String& key) const;
  // The value read as an unsigned number with automatic base ("0x" hexadecimal, leading "0" octal),
  // 32-bit rules: a minus sign negates modulo 2^32, overflow gives 4294967295.
  Optional<uint32> getOptionalUInt32(const String& key) const;
  String getOr(const String& key, const String& defaultValue) const;

  class CINIReader;

private:
  std::shared_ptr<CINIReader> pImpl;
};

} // namespace tlv
