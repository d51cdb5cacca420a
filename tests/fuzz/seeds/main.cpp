// tlv_fuzz_seeds FOLDER: writes the seed corpus of every fuzz target below FOLDER, one folder
// per target (fuzz_<name>/), replacing what an earlier run left.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "seeds/Seeds.hpp"

namespace tlv::seeds {

// Clears the output folder, then runs the seed writers one after another. They share only the root
// path held by SeedFolder, which creates target folders on demand, and any failure goes through
// Fail(), which ends the process with status 1, so later writers do not run.
void Fail(const std::string& what) {
  std::fprintf(stderr, "tlv_fuzz_seeds: %s\n", what.c_str());
  std::exit(1);
}

std::filesystem::path SeedFolder::folder(const std::string& target) const {
  const std::filesystem::path dir = root_ / target;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) Fail("cannot create " + dir.string());
  return dir;
}

void SeedFolder::put(const std::string& target, const std::string& name, const Bytes& bytes) const {
  const std::filesystem::path path = folder(target) / name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // An empty seed passes, since zero bytes written equals its size.
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failed close counts too, as buffered bytes
  // may only be written then.
  if (!f || std::fclose(f) != 0 || !ok) Fail("cannot write " + path.string());
  check(path);
}

void SeedFolder::put(const std::string& target, const std::string& name, std::string_view text) const {
  put(target, name, Bytes(text.begin(), text.end()));
}

void SeedFolder::check(const std::filesystem::path& path) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // A size of exactly 65536 still passes.
  if (ec || size > 65536) Fail(path.string() + " is missing or larger than the fuzzers read");
}

} // namespace tlv::seeds

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code ec;
  // Deletes everything below FOLDER, whoever put it there. A folder that does not exist yet is no
  // error.
  std::filesystem::remove_all(root, ec);
  const tlv::seeds::SeedFolder seeds(root);
  tlv::seeds::WriteTextSeeds(seeds);
  tlv::seeds::WriteArchiveSeeds(seeds);
  tlv::seeds::WriteFontSeeds(seeds);
  tlv::seeds::WriteMidiSeeds(seeds);
  tlv::seeds::WriteAudioSeeds(seeds);
  tlv::seeds::WriteVideoSeeds(seeds);
  tlv::seeds::WriteQRSeeds(seeds);
  return 0;
}
