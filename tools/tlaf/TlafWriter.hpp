#pragma once
// Builds an engine file archive ("TLAF") in memory: the index sorted by name, the members back to
// back in index order right after the index. Names are stored as given (the reader matches
// lower-case names only). Standard C++ only, so that build tools can use it without the engine.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tlv::tlaf {

struct Member {
  std::u16string name;
  std::vector<std::uint8_t> data;
};

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void putI64(std::vector<std::uint8_t>& out, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// The archive bytes; members with equal names keep their given order (the reader keeps the first).
inline std::vector<std::uint8_t> build(std::vector<Member> members) {
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
  std::size_t indexEnd = 24;
  for (const Member& m : members) indexEnd += 24 + 2 * m.name.size();

  std::vector<std::uint8_t> out{'T', 'L', 'A', 'F'};
  putU32(out, 0);
  putU32(out, static_cast<std::uint32_t>(members.size()));
  out.insert(out.end(), 12, 0);
  std::int64_t offset = static_cast<std::int64_t>(indexEnd);
  for (const Member& m : members) {
    putU32(out, 0);
    putU32(out, static_cast<std::uint32_t>(m.name.size()));
    putI64(out, static_cast<std::int64_t>(m.data.size()));
    putI64(out, offset);
    for (char16_t unit : m.name) {
      out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    offset += static_cast<std::int64_t>(m.data.size());
  }
  for (const Member& m : members) out.insert(out.end(), m.data.begin(), m.data.end());
  return out;
}

} // namespace tlv::tlaf
