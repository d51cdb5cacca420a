#include "platform/media/Player.hpp"

#include <cstdlib>
#include <cstring>

namespace tlv::platform::media {

std::unique_ptr<PlayerBackend> CreateFFmpegPlayer();

std::unique_ptr<PlayerBackend> CreatePlayerBackend() {
  const char* wanted = std::getenv("TLV_MEDIA_BACKEND");
  if (wanted && std::strcmp(wanted, "null") == 0) return nullptr;
  return CreateFFmpegPlayer();
}

} // namespace tlv::platform::media
