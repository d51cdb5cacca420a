// tlv_gamedata FOLDER
// Writes the game's pictures (PNG) and sounds (MP3) into FOLDER. Each file is written beside its
// place and renamed into it, so a failure leaves no partial file; it names the file and ends with 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "GameData.hpp"

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path temp = path.string() + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (!ec) return true;
  std::filesystem::remove(temp, ec);
  return false;
}

int fail(const std::filesystem::path& path, const std::string& why) {
  std::fprintf(stderr, "tlv_gamedata: %s: %s\n", path.string().c_str(), why.c_str());
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tlv_gamedata FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(folder, ec.message());

  std::vector<std::uint8_t> bytes;
  std::string error;
  for (const gamedata::Picture& p : gamedata::DrawPictures()) {
    const auto path = folder / p.file;
    if (!gamedata::EncodePNG(p, bytes, error)) return fail(path, error);
    if (!writeFile(path, bytes)) return fail(path, "cannot write the file");
  }
  for (const gamedata::Clip& c : gamedata::SynthesiseSounds()) {
    const auto path = folder / c.file;
    if (!gamedata::EncodeMP3(c, bytes, error)) return fail(path, error);
    if (!writeFile(path, bytes)) return fail(path, "cannot write the file");
  }
  return 0;
}
