/*
 * Looks up data embedded in the binary through a table of ids, offsets and sizes. Lookups return
 * views into the binary's own memory without copying, while the id list is built once on first
 * use. A binary without a table behaves like one with no entries.
 */
#include "platform/os/Resources.hpp"

#include <algorithm>
#include <vector>

namespace {

// The layout is shared with the generated table, so the order and width of the fields must match
// it.
struct Entry {
  std::uint64_t id;
  std::int64_t offset; // from the table's start (the data lies before it)
  std::uint64_t size;
};

} // namespace

// Supplied by the binary's generated resource file; absent when it embeds nothing.
extern "C" {
extern const Entry tlv_resource_table[] __attribute__((weak));
extern const std::uint64_t tlv_resource_count __attribute__((weak));
}

namespace tlv::platform {

static std::span<const Entry> table() {
  // An undefined weak symbol has a null address, so the addresses are tested before the count is
  // read.
  if (&tlv_resource_count == nullptr || tlv_resource_table == nullptr) return {};
  return {tlv_resource_table, static_cast<std::size_t>(tlv_resource_count)};
}

std::optional<std::span<const std::byte>> FindResource(std::uint32_t id) {
  const auto t = table();
  // The binary search relies on ascending ids; it finds the first id not below the wanted one,
  // which may still be a different id.
  const auto it = std::lower_bound(t.begin(), t.end(), id, [](const Entry& e, std::uint32_t v) { return e.id < v; });
  if (it == t.end() || it->id != id) return std::nullopt;
  const auto* base = reinterpret_cast<const std::byte*>(tlv_resource_table);
  return std::span<const std::byte>(base + static_cast<std::ptrdiff_t>(it->offset), static_cast<std::size_t>(it->size));
}

std::span<const std::uint64_t> ResourceIds() {
  static const std::vector<std::uint64_t> ids = [] {
    std::vector<std::uint64_t> v;
    for (const auto& e : table()) v.push_back(e.id);
    return v;
  }();
  return ids;
}

} // namespace tlv::platform
