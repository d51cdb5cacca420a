/*
 * Keeps the contacts that are down, in order of arrival, and answers each change with a flagged
 * copy of the whole list. Flags are worked out per call and never stored.
 */
#include "platform/window/TouchContacts.hpp"

#include <algorithm>

namespace tlv::platform::window {

std::vector<TouchRecord> TouchContacts::change(std::uint64_t source, std::uint32_t id, std::uint32_t change,
                                               std::int32_t x, std::int32_t y, std::uint32_t time) {
  auto it = std::find_if(contacts_.begin(), contacts_.end(),
                         [&](const TouchRecord& r) { return r.source == source && r.id == id; });
  // A move or an up of a finger never seen down has nothing to report.
  if (it == contacts_.end() && change != TouchDown) return {};
  if (it == contacts_.end()) {
    // Only a finger landing on an empty list becomes primary; once it lifts, the others stay
    // non-primary until all are up.
    if (contacts_.empty()) primary_ = std::make_pair(source, id);
    TouchRecord r;
    r.source = source;
    r.id = id;
    contacts_.push_back(r);
    it = contacts_.end() - 1;
  }
  it->x = x;
  it->y = y;
  it->time = time;
  const std::size_t changed = static_cast<std::size_t>(it - contacts_.begin());

  std::vector<TouchRecord> out = contacts_;
  for (std::size_t i = 0; i < out.size(); ++i) {
    TouchRecord& r = out[i];
    const bool isPrimary = primary_ && primary_->first == r.source && primary_->second == r.id;
    // A second finger going down gets 0x2 + 0x8 = 0xA, while the resting primary gets 0x1 + 0x8 +
    // 0x10 = 0x19.
    if (i == changed)
      r.flags = change == TouchUp ? TouchUp : (change | TouchInRange);
    else
      r.flags = TouchMove | TouchInRange;
    if (isPrimary) r.flags |= TouchPrimary;
  }
  // Removed after the copy, so the lift is still reported.
  if (change == TouchUp) {
    if (primary_ && primary_->first == source && primary_->second == id) primary_.reset();
    contacts_.erase(contacts_.begin() + static_cast<std::ptrdiff_t>(changed));
  }
  return out;
}

} // namespace tlv::platform::window
