/*
 * Builds a song in memory by chaining calls on a track, each appending bytes to its body and
 * returning the same track, then wraps the finished tracks in chunks whose lengths come from those
 * bodies. End of Track is not added by itself, so a chain that wants one calls end() last.
 */
#pragma once
// Standard MIDI File bytes built in the test: tracks of events, a header around them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "io/ByteArray.hpp"

namespace tlv::test {

using Bytes = std::vector<uint8_t>;

// Seven bits per byte, highest group first, the top bit set on all but the last: 960 becomes 0x87
// 0x40, and 0 still gives one byte.
inline Bytes varLen(uint32_t v) {
  Bytes out{static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return out;
}

// Events appended as delta + bytes.
struct Track {
  Bytes body;
  Track& ev(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    const Bytes d = varLen(delta);
    body.insert(body.end(), d.begin(), d.end());
    body.insert(body.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Track& raw(const Bytes& bytes) {
    body.insert(body.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Only the low 24 bits of the microseconds per quarter note survive: 500000 goes out as 0x07
  // 0xA1 0x20.
  Track& tempo(uint32_t delta, uint32_t us) {
    return ev(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
  }
  Track& end(uint32_t delta = 0) { return ev(delta, {0xFF, 0x2F, 0x00}); }
};

inline void putBig(Bytes& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes midiFile(uint16_t format, uint16_t division, std::initializer_list<Track> tracks) {
  Bytes out{'M', 'T', 'h', 'd'};
  putBig(out, 6, 4);
  putBig(out, format, 2);
  putBig(out, static_cast<uint32_t>(tracks.size()), 2);
  putBig(out, division, 2);
  for (const Track& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    putBig(out, static_cast<uint32_t>(t.body.size()), 4);
    out.insert(out.end(), t.body.begin(), t.body.end());
  }
  return out;
}

inline ByteArray reader(const Bytes& bytes) { return ByteArray(bytes.data(), bytes.size()); }

} // namespace tlv::test
