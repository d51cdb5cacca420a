#pragma once
// The seed corpora of the fuzz targets, made at build time from the engine's own writers and
// from bytes laid out here: one folder per target below the output folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tlv::seeds {

using Bytes = std::vector<std::uint8_t>;

class SeedFolder {
public:
  explicit SeedFolder(std::filesystem::path root) : root_(std::move(root)) {}

  // The folder of a target's seeds (created).
  std::filesystem::path folder(const std::string& target) const;
  // Writes one seed; a seed that cannot be written ends the tool with an error.
  void put(const std::string& target, const std::string& name, const Bytes& bytes) const;
  void put(const std::string& target, const std::string& name, std::string_view text) const;
  // A seed some other writer made at `path` (it must exist and be at most 64 KiB).
  void check(const std::filesystem::path& path) const;

private:
  std::filesystem::path root_;
};

// Ends the tool with a message naming what could not be made.
[[noreturn]] void Fail(const std::string& what);

// Appends integers in either byte order.
inline void PutBig(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutLittle(Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Each family of seeds.
void WriteTextSeeds(const SeedFolder& seeds);
void WriteArchiveSeeds(const SeedFolder& seeds);
void WriteFontSeeds(const SeedFolder& seeds);
void WriteMidiSeeds(const SeedFolder& seeds);
void WriteAudioSeeds(const SeedFolder& seeds);
void WriteVideoSeeds(const SeedFolder& seeds);
void WriteQRSeeds(const SeedFolder& seeds);

} // namespace tlv::seeds
