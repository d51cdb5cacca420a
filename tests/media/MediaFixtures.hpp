#pragma once
// The media tests' fixtures: the files made at build time, a started media component, the
// Fail-level lines a call logged, and a plain decode written straight on the libraries.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/TempFolder.hpp"
#include "media/CMF.hpp"
#include "platform/media/Backend.hpp"
#include "services/Logger.hpp"

namespace tlv::test {

inline std::string fixturePath(const std::string& name) { return std::string(TLV_MEDIA_FIXTURE_DIR) + "/" + name; }
inline FilePath fixture(const std::string& name) { return FromUTF8(fixturePath(name)); }

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline platform::media::Backend ffmpegBackend() {
  std::size_t count = 0;
  const platform::media::BackendEntry* table = platform::media::Backends(count);
  platform::media::Backend backend;
  table[0].create(backend);
  return backend;
}

// A started component over the FFmpeg back end, or over a copy with some entries replaced.
inline std::unique_ptr<CMF> startedMF(const platform::media::Backend& backend = ffmpegBackend()) {
  auto mf = std::make_unique<CMF>(backend);
  if (!mf->init()) return nullptr;
  return mf;
}

// The texts logged at level Fail while it lives, in order.
class FailLines {
public:
  std::vector<String> lines() const {
    std::vector<String> out;
    for (const auto& e : recorder_.entries())
      if (e.level == LogLevel::Fail) out.push_back(e.text);
    return out;
  }

private:
  detail::LogRecorder recorder_;
};

// A plain decode of the first audio stream, every sample of every channel as 16 bits
// (floats scaled by 32768, rounded and clipped); channels is set to the stream's.
std::vector<int16> plainDecode(const std::string& path, int& channels, int& rate);

} // namespace tlv::test
