/*
 * Makes a player through the chosen media back end, or null without one.
 */
#include "platform/media/Player.hpp"

namespace tlv::platform::media {

std::unique_ptr<PlayerBackend> CreatePlayerBackend() {
  const BackendPtr<Backend> media = CreateBackend();
  return media ? media->createPlayer() : nullptr;
}

} // namespace tlv::platform::media
