#pragma once
// The active touch contacts: each finger change becomes one touch message listing every contact,
// the changed one flagged down, move or up and the others as moves.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/window/Events.hpp"

namespace tlv::platform::window {

inline constexpr std::uint32_t TouchMove = 0x1, TouchDown = 0x2, TouchUp = 0x4, TouchInRange = 0x8, TouchPrimary = 0x10;

class TouchContacts {
public:
  // One finger of device `source` went down, moved or went up (`change` is TouchDown, TouchMove
  // or TouchUp) at (x, y) in hundredths of a screen pixel.
  std::vector<TouchRecord> change(std::uint64_t source, std::uint32_t id, std::uint32_t change, std::int32_t x,
                                  std::int32_t y, std::uint32_t time);
  std::size_t active() const { return contacts_.size(); }

private:
  std::vector<TouchRecord> contacts_;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> primary_;
};

} // namespace tlv::platform::window
