// Any bytes as a ZIP archive, opened from a reader and from a file, every entry extracted into
// a fresh folder, one by one and all at once: never a crash, and nothing written beside the
// target folder. The target lies two folders deep, so a name that climbs out shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "FuzzFiles.hpp"
#include "core/TextConversion.hpp"
#include "io/ByteArray.hpp"
#include "io/ZIPReader.hpp"

namespace {

namespace fs = std::filesystem;

// Entries tried by index; extract refuses an index past the last one.
constexpr tlv::uint32 MaxEntries = 64;

// Whether `root` holds nothing but the chain of folders down to `target`.
bool onlyTheChain(const fs::path& root, const fs::path& target) {
  std::error_code ec;
  for (fs::path at = root; at != target;) {
    const fs::path next = at / target.lexically_relative(at).begin()->string();
    for (const fs::directory_entry& e : fs::directory_iterator(at, ec))
      if (e.path() != next) return false;
    at = next;
  }
  return !ec;
}

void extractInto(const tlv::ZIPReader& zip, const fs::path& root, bool oneByOne) {
  const fs::path target = root / "a" / "target";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(target, ec);
  const tlv::String folder = tlv::FromUTF8(target.string());
  if (oneByOne) {
    for (tlv::uint32 i = 0; i < MaxEntries; ++i) zip.extract(i, folder);
    zip.extract(0, folder, u"renamed");
  } else {
    zip.extractAll(folder);
  }
  if (!onlyTheChain(root, target)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tlv::fuzz::ScratchFolder& scratch = tlv::fuzz::ScratchFolder::Get();
  const fs::path root = fs::path(scratch.path()) / "out";

  tlv::ZIPReader fromReader;
  if (fromReader.open(std::make_shared<tlv::ByteArray>(data, size))) {
    extractInto(fromReader, root, true);
    extractInto(fromReader, root, false);
  }
  const std::string file = scratch.write("input.zip", data, size);
  if (file.empty()) std::abort();
  const tlv::ZIPReader fromFile(tlv::FromUTF8(file));
  if (fromFile.isOpened() != fromReader.isOpened()) std::abort();
  if (fromFile.isOpened()) extractInto(fromFile, root, false);
  return 0;
}
