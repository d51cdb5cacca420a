#pragma once
// Standard MIDI Files (formats 0 and 1) read into one time-ordered event list in an arena, with
// the song's length and its score. The reading half of the MIDI component.
#include <array>
#include <atomic>
#include <memory>
#include <memory_resource>
#include <optional>

#include "audio/Midi.hpp"
#include "core/Array.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class IReader;

namespace detail {

struct MidiEvent {
  uint8 status = 0; // 0x80 .. 0xEF channel messages, 0xF0 SysEx, 0xFF meta; 0 ends a merged list
  uint8 data1 = 0;
  uint8 data2 = 0;
  uint8 metaType = 0;
  uint32 dataLength = 0;
  uint8* data = nullptr; // SysEx: the bytes from the leading 0xF0; meta: the payload
  uint32 delta = 0;      // ticks from the previous event of the same list
  MidiEvent* next = nullptr;
};

using MidiScore = std::array<Array<MidiNote>, 16>;

struct MidiSong {
  // Every event and payload of the song; dropping it frees the song at once.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> arena;
  MidiEvent* head = nullptr;
  uint16 division = 0;
  std::atomic<int32> tempo{500000}; // microseconds per quarter note
  double length = 0;                // microseconds
  MidiScore score;

  // tempo x ticks / division at the tempo in force.
  double ticksToMicrosec(uint32 ticks) const { return static_cast<double>(tempo.load()) * ticks / division; }
  // Drops the arena, the list and the score; division 0, tempo 500000, length 0.
  void clear();
};

// Parses a file into `song` (cleared first). The open failure and a bad track are logged.
bool loadMidiFile(const FilePath& path, MidiSong& song);
bool loadMidiFile(IReader& reader, MidiSong& song);

// One "MTrk" chunk; the list ends with its End of Track event. False on any read past the end.
bool readMidiTrack(IReader& reader, std::pmr::memory_resource& arena, MidiEvent** head);
// At most 4 bytes, 7 bits each, most significant first; false when the data ends first.
bool readVariableLength(IReader& reader, uint32& value);
// One list in time order (ties in track order) closed by an empty node; End of Track events left out.
MidiEvent* mergeMidiTracks(MidiEvent* const* heads, uint16 count, std::pmr::memory_resource& arena);
// Fills the score from the list and returns the song's length in microseconds; nothing (and an
// empty score) when a time does not fit the score's int32 milliseconds.
std::optional<double> buildMidiScore(MidiSong& song);

} // namespace detail
} // namespace tlv
