#pragma once
// An engine as the asset tests meet it: textures on the recording GPU fake (kept in CPU memory),
// fonts on the fixed-metrics font layer, the real file monitor, a profiler that counts assets and
// the engine's logger writing to a temporary folder, its entries captured as they are written.
#include <gtest/gtest.h>

#include <mutex>
#include <string_view>
#include <vector>

#include "ScopedEnv.hpp"
#include "app/CLogger.hpp"
#include "asset/CAsset.hpp"
#include "graphics/TextureData11.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "image/Image.hpp"
#include "io/CFileMonitor.hpp"
#include "io/TempFolder.hpp"
#include "platform/gpu/Formats.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {

struct LogLine {
  LogLevel level;
  String text;
  bool operator==(const LogLine&) const = default;
};

inline void PrintTo(const LogLine& line, std::ostream* os) {
  *os << static_cast<int>(line.level) << ":" << ToUTF8(line.text);
}

class AssetEngine {
public:
  AssetEngine() {
    ready = gpu.device && gpu.textures().init(*gpu.device, nullptr) && logger().init() &&
            TalvoEngine::GetFileMonitor()->init();
  }

  CAsset& assets() { return *static_cast<CAsset*>(TalvoEngine::GetAsset()); }
  CLogger& logger() { return *static_cast<CLogger*>(TalvoEngine::GetLogger()); }
  CFileMonitor& monitor() { return *static_cast<CFileMonitor*>(TalvoEngine::GetFileMonitor()); }

  // Frames as the system component runs them: the file monitor collects the changes, then the
  // registry updates its assets.
  void frames(int count = 1) {
    for (int i = 0; i < count; ++i) {
      TalvoEngine::GetFileMonitor()->update();
      TalvoEngine::GetAsset()->update();
    }
  }

  // The Fail and Warning entries the logger has written since the last call.
  std::vector<LogLine> written() {
    std::lock_guard lock(mutex_);
    std::vector<LogLine> lines;
    for (const String& echo : echoed_) {
      for (const LogLevel level : {LogLevel::Fail, LogLevel::Warning}) {
        const String prefix = CLogger::EchoPrefix(level);
        if (echo.startsWith(prefix) && echo.endsWith(u"\n"))
          lines.push_back({level, String(echo.begin() + static_cast<std::ptrdiff_t>(prefix.size()), echo.end() - 1)});
      }
    }
    echoed_.clear();
    return lines;
  }

  // RGBA8 texels of level 0 of a texture, rows packed.
  std::vector<Color> texels(const Texture& texture) {
    const gpu::FakeTexels t = gpu::ReadFakeTexture(gpu.textures().getData(texture.id())->texture);
    std::vector<Color> out;
    for (uint32 y = 0; y < t.height; ++y)
      for (uint32 x = 0; x < t.width; ++x) {
        const uint8* p = t.data + size_t{y} * t.rowPitch + size_t{x} * 4;
        out.emplace_back(p[0], p[1], p[2], p[3]);
      }
    return out;
  }

  // Saves a picture of one colour into the folder and returns its path.
  String writePicture(std::string_view name, int32 width, int32 height, const Color& color) {
    const String path = folder / name;
    EXPECT_TRUE(Image(width, height, color).save(path));
    return path;
  }

  TempFolder folder;
  bool ready = false;

private:
  ScopedEnv fontsBackend_{"TLV_FONTS_BACKEND", "fake"};
  std::mutex mutex_;
  std::vector<String> echoed_;

public:
  tlv::testing::TextureShaderFixture gpu{tlv::testing::TextureShaderFixture::Backend::Fake,
                                         [this](TalvoEngine::Factories& factories) {
                                           factories.set<ITalvoLogger>([this]() -> ITalvoLogger* {
                                             CLogger::Options options;
                                             options.logPath = folder / "assets_log.html";
                                             options.echo = [this](const String& text) {
                                               std::lock_guard lock(mutex_);
                                               echoed_.push_back(text);
                                             };
                                             return new CLogger(std::move(options));
                                           });
                                         }};
};

} // namespace tlv::test
