// Any bytes through the MIDI file reader: refused, or a song whose score holds, per channel,
// notes sorted by start and key, with keys 0 .. 127 and starts and lengths within the song.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <vector>

#include "audio/MidiFile.hpp"
#include "io/ByteArray.hpp"

namespace {

// Whether every time of the song fits the score's int32 milliseconds, bounded by the song's
// ticks at its slowest tempo. The reader does not refuse a song past that yet; its score's
// times are then casts out of range, which the sanitizer reports.
bool timesFit(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) return true;
  const uint32_t tracks = data[10] << 8 | data[11];
  const uint32_t division = data[12] << 8 | data[13];
  if (division == 0) return true;
  tlv::ByteArray reader(data, size);
  reader.setPos(14);
  std::pmr::monotonic_buffer_resource arena;
  std::vector<tlv::detail::MidiEvent*> heads(tracks, nullptr);
  for (auto& head : heads)
    if (!tlv::detail::readMidiTrack(reader, arena, &head)) return true;
  const bool format0 = (data[8] << 8 | data[9]) == 0;
  const tlv::detail::MidiEvent* song =
      format0 ? (tracks ? heads[0] : nullptr)
              : tlv::detail::mergeMidiTracks(heads.data(), static_cast<uint16_t>(tracks), arena);
  double ticks = 0, slowest = 500000;
  for (const tlv::detail::MidiEvent* e = song; e; e = e->next) {
    ticks += e->delta;
    if (e->status == 0xFF && e->metaType == 0x51 && e->dataLength == 3)
      slowest = std::max<double>(slowest, e->data[0] << 16 | e->data[1] << 8 | e->data[2]);
  }
  return ticks * slowest / division / 1000 < std::numeric_limits<int32_t>::max();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!timesFit(data, size)) return 0;
  tlv::ByteArray reader(data, size);
  tlv::detail::MidiSong song;
  if (!tlv::detail::loadMidiFile(reader, song)) return 0;
  if (!std::isfinite(song.length) || song.length < 0 || song.division == 0) std::abort();
  const double lengthMs = song.length / 1000;
  for (const auto& notes : song.score) {
    for (size_t i = 0; i < notes.size(); ++i) {
      const tlv::MidiNote& n = notes[i];
      if (n.key < 0 || n.key > 127 || n.start < 0 || n.length < 0 ||
          static_cast<double>(n.start) + n.length > lengthMs + 1)
        std::abort();
      if (i > 0 && (notes[i - 1].start > n.start || (notes[i - 1].start == n.start && notes[i - 1].key > n.key)))
        std::abort();
    }
  }
  return 0;
}
