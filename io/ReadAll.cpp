/*
 * Sizes the buffer from what the reader announces, then demands exactly that many bytes in one
 * read.
 */
#include "io/ReadAll.hpp"

#include <limits>

namespace tlv::detail {

bool readAll(IReader& reader, std::vector<unsigned char>& bytes) {
  bytes.clear();
  if (!reader.isOpened()) return false;
  const int64 remaining = reader.size() - reader.getPos();
  if (remaining < 0) return false;
  if (static_cast<uint64>(remaining) > std::numeric_limits<std::size_t>::max() / 2) return false;
  bytes.resize(static_cast<std::size_t>(remaining));
  if (remaining == 0) return true;
  // A short read still leaves the buffer at its announced size.
  return reader.read(bytes.data(), remaining) == remaining;
}

} // namespace tlv::detail
