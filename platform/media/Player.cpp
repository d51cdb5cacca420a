#include "platform/media/Player.hpp"

#include <span>

#include "platform/BackendChoice.hpp"

namespace tlv::platform::media {

std::unique_ptr<PlayerBackend> CreateFFmpegPlayer();

namespace {

// The names of the media table; "null" starts with no player.
struct PlayerEntry {
  const char* name;
  bool (*create)(std::unique_ptr<PlayerBackend>& out);
};

constexpr PlayerEntry Players[] = {
    {"ffmpeg", [](std::unique_ptr<PlayerBackend>& out) { return (out = CreateFFmpegPlayer()) != nullptr; }},
    {"null",
     [](std::unique_ptr<PlayerBackend>& out) {
       out.reset();
       return true;
     }},
};

} // namespace

std::unique_ptr<PlayerBackend> CreatePlayerBackend() {
  std::unique_ptr<PlayerBackend> player;
  std::string error;
  if (!StartNamedOrFirst(
          "TLV_MEDIA_BACKEND", std::span<const PlayerEntry>(Players),
          [&](const PlayerEntry& e) { return e.create(player); }, error))
    Logger::Write(LogLevel::Error, FromUTF8(error));
  return player;
}

} // namespace tlv::platform::media
