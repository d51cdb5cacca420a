// Any bytes as an engine file archive (TLAF) on disk: refused, or an archive whose members read
// back exactly the bytes their index records name (cut to the archive's end), by every read,
// lookahead and seek of the member readers. The expected bytes come from a walk of the index
// here, after the format's rules: the first record of a name wins, records with a negative
// extent name no member, and only names without ASCII capitals can be looked up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FuzzFiles.hpp"
#include "core/TextConversion.hpp"
#include "io/FileArchive.hpp"

namespace {

constexpr size_t MaxMembersChecked = 32;

struct Extent {
  int64_t offset = 0;
  int64_t size = 0;
};

uint64_t little(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The index as the format defines it; false when the archive should not open.
bool walkIndex(const uint8_t* data, size_t size, std::map<std::u16string, Extent>& members) {
  if (size < 24 || std::memcmp(data, "TLAF", 4) != 0 || little(data + 4, 4) != 0) return false;
  const uint64_t count = little(data + 8, 4);
  size_t at = 24;
  for (uint64_t i = 0; i < count; ++i) {
    if (size - at < 24) return false;
    const uint64_t length = little(data + at + 4, 4);
    if (length > tlv::FileArchive::MaxNameLength) return false;
    const auto memberSize = static_cast<int64_t>(little(data + at + 8, 8));
    const auto offset = static_cast<int64_t>(little(data + at + 16, 8));
    at += 24;
    // A short read leaves the missing bytes zero.
    std::vector<uint8_t> bytes(2 * length, 0);
    const size_t taken = std::min<size_t>(bytes.size(), size - at);
    if (taken) std::memcpy(bytes.data(), data + at, taken);
    at += taken;
    std::u16string name(length, u'\0');
    for (uint64_t k = 0; k < length; ++k) name[k] = static_cast<char16_t>(little(bytes.data() + 2 * k, 2));
    if (memberSize >= 0 && offset >= 0) members.try_emplace(std::move(name), Extent{offset, memberSize});
  }
  return true;
}

bool lowerCase(const std::u16string& name) {
  return std::none_of(name.begin(), name.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
}

void checkMember(const tlv::FileArchive& archive, const std::u16string& name, Extent e, const uint8_t* data,
                 size_t size) {
  tlv::ArchivedFileReader reader = archive.load(tlv::String(name));
  const auto total = static_cast<int64_t>(size);
  const int64_t begin = std::min(e.offset, total);
  const int64_t length = std::min(e.size, total - begin);
  if (!reader.isOpened() || reader.size() != length || reader.getPos() != 0) std::abort();
  const uint8_t* expected = data + begin;

  std::vector<uint8_t> got(static_cast<size_t>(length) + 8);
  if (reader.lookahead(got.data(), length + 8) != length || std::memcmp(got.data(), expected, length) != 0)
    std::abort();
  if (reader.read(got.data(), length + 8) != length || std::memcmp(got.data(), expected, length) != 0) std::abort();
  if (reader.getPos() != length || reader.read(got.data(), 1) != 0) std::abort();
  // Reads at a position move nothing; a position past the end reads nothing.
  const int64_t middle = length / 2;
  if (reader.read(got.data(), middle, length) != length - middle ||
      std::memcmp(got.data(), expected + middle, length - middle) != 0 || reader.getPos() != length)
    std::abort();
  if (reader.lookahead(got.data(), length + 1, 1) != 0 || reader.read(got.data(), -1, 1) != 0) std::abort();
  if (reader.skip(-length - 5) != 0 || reader.skip(middle) != middle || reader.skip(length + 5) != length) std::abort();
  if (reader.setPos(length + 1) || !reader.setPos(middle) || reader.getPos() != middle) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = tlv::fuzz::ScratchFolder::Get().write("input.tlaf", data, size);
  if (file.empty()) std::abort();
  const tlv::FileArchive archive(tlv::FromUTF8(file));
  std::map<std::u16string, Extent> members;
  if (archive.isOpened() != walkIndex(data, size, members)) std::abort();
  const std::u16string missing = u"no such member";
  if (members.count(missing) == 0 && archive.load(missing).isOpened()) std::abort();
  if (!archive.isOpened()) return 0;
  size_t checked = 0;
  for (const auto& [name, extent] : members) {
    if (!lowerCase(name)) continue;
    checkMember(archive, name, extent, data, size);
    if (++checked == MaxMembersChecked) break;
  }
  return 0;
}
