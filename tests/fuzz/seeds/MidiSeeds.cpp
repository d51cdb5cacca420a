// Standard MIDI Files of format 0 and 1: tempo changes, every kind of channel message with and
// without running status, meta events of fixed and free length, and a SysEx of 200 bytes.
#include <string>

#include "seeds/Seeds.hpp"

namespace tlv::seeds {

namespace {

void putVariable(Bytes& out, uint32_t v) {
  Bytes groups{static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) groups.insert(groups.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  out.insert(out.end(), groups.begin(), groups.end());
}

// One "MTrk" chunk of (delta, bytes) events; the End of Track is added.
Bytes track(std::initializer_list<std::pair<uint32_t, Bytes>> events) {
  Bytes body;
  for (const auto& [delta, bytes] : events) {
    putVariable(body, delta);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes out;
  PutText(out, "MTrk");
  PutBig(out, body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes file(int format, int division, std::initializer_list<Bytes> tracks) {
  Bytes out;
  PutText(out, "MThd");
  PutBig(out, 6, 4);
  PutBig(out, format, 2);
  PutBig(out, tracks.size(), 2);
  PutBig(out, division, 2);
  for (const Bytes& t : tracks) out.insert(out.end(), t.begin(), t.end());
  return out;
}

Bytes meta(uint8_t type, const Bytes& payload) {
  Bytes out{0xFF, type};
  putVariable(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

} // namespace

void WriteMidiSeeds(const SeedFolder& seeds) {
  Bytes sysex{0xF0};
  putVariable(sysex, 200);
  for (int i = 0; i < 199; ++i) sysex.push_back(static_cast<uint8_t>(i & 0x7F));
  sysex.push_back(0xF7);
  seeds.put("fuzz_midi", "format0.mid",
            file(0, 480,
                 {track({{0, meta(0x51, {0x07, 0xA1, 0x20})},
                         {0, meta(0x58, {4, 2, 24, 8})},
                         {0, meta(0x59, {0, 0})},
                         {0, meta(0x03, Bytes{'p', 'i', 'a', 'n', 'o'})},
                         {0, {0xC0, 5}},
                         {0, {0x90, 60, 100}},
                         {0, {64, 90}}, // running status
                         {240, {0xB0, 7, 100}},
                         {240, {0x80, 60, 0}},
                         {0, {0x90, 64, 10}}, // a quiet note on ends the note
                         {120, {0xE0, 0, 64}},
                         {120, {0xD0, 40}},
                         {0, {0xA0, 60, 30}},
                         {480, meta(0x51, {0x03, 0xD0, 0x90})},
                         {0, sysex}})}));
  seeds.put("fuzz_midi", "format1.mid",
            file(1, 96,
                 {track({{0, meta(0x51, {0x07, 0xA1, 0x20})}, {192, meta(0x51, {0x0F, 0x42, 0x40})}}),
                  track({{0, {0x91, 48, 80}}, {96, {0x81, 48, 64}}, {0, {0x91, 50, 80}}, {96, {50, 0}}}),
                  track({{48, {0x99, 36, 127}}, {0, {38, 100}}, {48, {0x89, 36, 0}}, {0, {38, 0}}})}));
  // A running status with nothing before it: refused.
  seeds.put("fuzz_midi", "no-status.mid", file(0, 480, {track({{0, {60, 100}}})}));
}

} // namespace tlv::seeds
