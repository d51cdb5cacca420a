#pragma once
// The scripted media back end (TLV_MEDIA_BACKEND=fake): no codec at all, as null/; every player
// it makes is a FakePlayer, handed to the script as it is made.
#include <functional>
#include <mutex>

#include "platform/media/fake/FakePlayer.hpp"
#include "platform/media/null/NullMedia.hpp"

namespace tlv::platform::media {

class FakeMedia final : public NullMedia {
public:
  std::unique_ptr<PlayerBackend> createPlayer() override;

  // Runs on each player as it is made.
  void setScript(std::function<void(FakePlayer&)> script);
  // The latest player made (null before the first); its owner keeps it alive.
  FakePlayer* latest() const;
  int made() const;

private:
  mutable std::mutex lock_;
  std::function<void(FakePlayer&)> script_;
  FakePlayer* latest_ = nullptr;
  int made_ = 0;
};

} // namespace tlv::platform::media
