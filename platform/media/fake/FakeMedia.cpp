/*
 * Makes scripted players and keeps count of them under one lock.
 */
#include "platform/media/fake/FakeMedia.hpp"

namespace tlv::platform::media {

std::unique_ptr<PlayerBackend> FakeMedia::createPlayer() {
  auto player = std::make_unique<FakePlayer>();
  std::lock_guard lock(lock_);
  // Runs with lock_ held, so the script must not call setScript, latest or made on this object.
  if (script_) script_(*player);
  latest_ = player.get();
  ++made_;
  return player;
}

void FakeMedia::setScript(std::function<void(FakePlayer&)> script) {
  std::lock_guard lock(lock_);
  script_ = std::move(script);
}

FakePlayer* FakeMedia::latest() const {
  std::lock_guard lock(lock_);
  return latest_;
}

int FakeMedia::made() const {
  std::lock_guard lock(lock_);
  return made_;
}

} // namespace tlv::platform::media
