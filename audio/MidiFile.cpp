/*
 * Reads a MIDI file into a list of events and derives from it the notes of each channel.
 * loadMidiFile checks the header, reads each track into its own linked list, merges the lists into
 * one ordered by time, and has buildMidiScore walk the result to turn ticks into milliseconds.
 * Events and their data live in the song's arena, so they stay valid only until the song is
 * cleared or loaded again.
 */
#include "audio/MidiFile.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "io/BinaryReader.hpp"
#include "io/IReader.hpp"
#include "services/Logger.hpp"

namespace tlv::detail {
namespace {

// Events are never freed one by one; their memory goes when the arena does, and no destructor
// runs.
MidiEvent* newEvent(std::pmr::memory_resource& arena) {
  void* memory = arena.allocate(sizeof(MidiEvent), alignof(MidiEvent));
  return ::new (memory) MidiEvent{};
}

bool readBytes(IReader& reader, void* dst, int64 size) { return reader.read(dst, size) == size; }

bool readByte(IReader& reader, uint8& value) { return readBytes(reader, &value, 1); }

// Most significant byte first, for at most 4 bytes: 01 E0 gives 1 * 256 + 224 = 480.
bool readBig(IReader& reader, uint32& value, int32 bytes) {
  uint8 b[4];
  if (!readBytes(reader, b, bytes)) return false;
  value = 0;
  for (int32 i = 0; i < bytes; ++i) value = value << 8 | b[i];
  return true;
}

int64 bytesLeft(const IReader& reader) { return std::max<int64>(0, reader.size() - reader.getPos()); }

// The fixed length of a meta type, -1 for any length, -2 for a type that is not one.
int32 metaLength(uint8 type) {
  if ((type >= 0x01 && type <= 0x09) || type == 0x7F) return -1;
  switch (type) {
  case 0x00: return 2;
  case 0x20:
  case 0x21: return 1;
  case 0x2F: return 0;
  case 0x51: return 3;
  case 0x54: return 5;
  case 0x58: return 4;
  case 0x59: return 2;
  default: return -2;
  }
}

const char16_t* const StatusText = u"MIDI ファイルのステータスバイトが不正です。";
const char16_t* const MetaText = u"MIDI ファイルに不正なメタイベントがあります。";
const char16_t* const FixedLengthText = u"MIDI ファイルの固定長メタイベントのデータ長が不正です。";
const char16_t* const TrackText = u"MIDI ファイルに不正なトラックが存在します。";
const char16_t* const OpenText = u"MIDI ファイルのオープンに失敗しました。";

// The largest int32, since a MidiNote holds its times as int32 milliseconds.
constexpr double MaxScoreMilliseconds = 2147483647.0;

} // namespace

// The events lie in the arena, so head is dropped along with it; a new arena must be made before
// the next read.
void MidiSong::clear() {
  head = nullptr;
  arena.reset();
  division = 0;
  tempo = 500000;
  length = 0;
  for (auto& channel : score) channel.clear();
}

// Seven bits per byte, high bit set while more follow: 81 48 gives 1 * 128 + 72 = 200. At most
// four bytes are read, so the value stays below 2^28.
bool readVariableLength(IReader& reader, uint32& value) {
  value = 0;
  for (int32 i = 0; i < 4; ++i) {
    uint8 b;
    if (!readByte(reader, b)) return false;
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return true;
}

bool readMidiTrack(IReader& reader, std::pmr::memory_resource& arena, MidiEvent** head) {
  char magic[4];
  uint32 declared;
  if (!readBytes(reader, magic, 4) || std::memcmp(magic, "MTrk", 4) != 0) return false;
  if (!readBig(reader, declared, 4)) return false;

  MidiEvent** link = head;
  uint8 previous = 0;
  for (;;) {
    // Linked in before it is read, so a track that fails leaves a partly filled event at the end
    // of its list.
    MidiEvent* e = newEvent(arena);
    *link = e;
    link = &e->next;
    uint8 status;
    if (!readVariableLength(reader, e->delta) || !readByte(reader, status)) return false;
    if (status < 0x80) {
      if (previous == 0) {
        Logger::Write(LogLevel::Warning, StatusText);
        return false;
      }
      // A data byte where a status was expected repeats the previous status. The reader steps back
      // so that the byte is read again as data: after 90 3C 64, the bytes 00 40 64 are another
      // 0x90 event with data1 0x40.
      status = previous;
      reader.skip(-1);
    }
    e->status = previous = status;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      if (!readByte(reader, e->data1)) return false;
      break;
    case 0xF0:
      if (status == 0xF0) {
        uint32 length;
        // The length is checked against the bytes left before allocating, so a corrupt one cannot
        // ask for a huge block.
        if (!readVariableLength(reader, length) || length > bytesLeft(reader)) return false;
        // One byte more than the file's length, for the leading 0xF0 that is stored with the data.
        e->dataLength = length + 1;
        e->data = static_cast<uint8*>(arena.allocate(e->dataLength, 1));
        e->data[0] = 0xF0;
        if (!readBytes(reader, e->data + 1, length)) return false;
      } else if (status == 0xFF) {
        if (!readByte(reader, e->metaType)) return false;
        const int32 fixed = e->metaType >= 0x80 ? -2 : metaLength(e->metaType);
        if (fixed == -2) {
          Logger::Write(LogLevel::Warning, MetaText);
          return false;
        }
        uint32 length;
        if (!readVariableLength(reader, length)) return false;
        if (fixed >= 0 && length != static_cast<uint32>(fixed)) {
          Logger::Write(LogLevel::Warning, FixedLengthText);
          return false;
        }
        if (length > bytesLeft(reader)) return false;
        e->dataLength = length;
        if (length) {
          e->data = static_cast<uint8*>(arena.allocate(length, 1));
          if (!readBytes(reader, e->data, length)) return false;
        }
        // The end-of-track event is the only successful way out of the loop.
        if (e->metaType == 0x2F) return true;
      }
      break;
    default:
      if (!readByte(reader, e->data1) || !readByte(reader, e->data2)) return false;
      break;
    }
  }
}

// Repeatedly takes the earliest next event by absolute tick; on a tie the lower track wins. Events
// at ticks 0 and 96 in one track and 48 in another come out with deltas 0, 48, 48. The copies
// share their data pointers with the originals, so both need the same arena.
MidiEvent* mergeMidiTracks(MidiEvent* const* heads, uint16 count, std::pmr::memory_resource& arena) {
  std::vector<MidiEvent*> cursor(heads, heads + count);
  std::vector<uint32> clock(count, 0);
  MidiEvent* head = nullptr;
  MidiEvent** link = &head;
  uint32 last = 0;
  for (;;) {
    int32 chosen = -1;
    uint32 best = 0;
    for (uint16 t = 0; t < count; ++t) {
      // A track's last event, its end marker, is not copied; one default event closes the merged
      // list instead.
      if (!cursor[t] || !cursor[t]->next) continue;
      const uint32 at = clock[t] + cursor[t]->delta;
      if (chosen < 0 || at < best) {
        chosen = t;
        best = at;
      }
    }
    MidiEvent* e = newEvent(arena);
    *link = e;
    if (chosen < 0) return head;
    *e = *cursor[chosen];
    // The delta counted from the previous event of its own track; now it counts from the previous
    // merged one.
    e->delta = best - last;
    e->next = nullptr;
    link = &e->next;
    last = best;
    clock[chosen] = best;
    cursor[chosen] = cursor[chosen]->next;
  }
}

// Returns the song's total time in microseconds, or nothing when it is too long for the notes.
std::optional<double> buildMidiScore(MidiSong& song) {
  song.tempo = 500000;
  double t = 0;
  for (auto& channel : song.score) channel.clear();
  std::vector<std::optional<int32>> open(16 * 128);
  for (const MidiEvent* e = song.head; e; e = e->next) {
    t += song.ticksToMicrosec(e->delta);
    // Times only grow: past the int32 milliseconds of a note, no later note fits either.
    if (!(t / 1000 <= MaxScoreMilliseconds)) {
      for (auto& channel : song.score) channel.clear();
      return std::nullopt;
    }
    const uint8 kind = e->status & 0xF0, channel = e->status & 0x0F;
    // A note-on with data2 of 15 or less counts as a release, so 90 3C 0F ends key 60.
    const bool noteOn = kind == 0x90 && e->data2 > 15;
    const bool noteOff = kind == 0x80 || (kind == 0x90 && e->data2 <= 15);
    std::optional<int32>& held = open[channel * 128 + (e->data1 & 0x7F)];
    if (noteOn) {
      // A second note-on for a held key is ignored and the first start kept; a note still held at
      // the end of the song is not added.
      if (!held) held = static_cast<int32>(t / 1000);
    } else if (noteOff) {
      if (held) {
        song.score[channel].push_back({e->data1 & 0x7F, *held, static_cast<int32>(t / 1000 - *held)});
        held.reset();
      }
    } else if (e->status == 0xFF && e->metaType == 0x51 && e->dataLength == 3) {
      // Big-endian microseconds: 07 A1 20 is 500000. It is stored after this event's own delta was
      // converted, so it can only affect later ones.
      song.tempo = e->data[0] << 16 | e->data[1] << 8 | e->data[2];
    }
  }
  for (auto& notes : song.score)
    std::sort(notes.begin(), notes.end(), [](const MidiNote& a, const MidiNote& b) {
      // Notes were added in the order of their release, so they are put in order of start, then
      // key.
      return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
  return t;
}

bool loadMidiFile(IReader& reader, MidiSong& song) {
  song.clear();
  song.arena = std::make_unique<std::pmr::monotonic_buffer_resource>(4096);
  char magic[4];
  uint32 headerLength, format, tracks, division;
  if (!readBytes(reader, magic, 4) || std::memcmp(magic, "MThd", 4) != 0) return false;
  if (!readBig(reader, headerLength, 4) || headerLength != 6) return false;
  if (!readBig(reader, format, 2) || !readBig(reader, tracks, 2) || !readBig(reader, division, 2)) return false;
  // Every time divides by it.
  if (division == 0) return false;
  song.division = static_cast<uint16>(division);

  std::vector<MidiEvent*> heads(tracks, nullptr);
  for (uint32 i = 0; i < tracks; ++i) {
    if (!readMidiTrack(reader, *song.arena, &heads[i])) {
      Logger::Write(LogLevel::Fail, TrackText);
      return false;
    }
  }
  // Format 0 uses its first track as it is; other formats are merged. Without tracks the score is
  // empty and the length 0.
  song.head = format == 0 ? (tracks ? heads[0] : nullptr)
                          : mergeMidiTracks(heads.data(), static_cast<uint16>(tracks), *song.arena);
  const std::optional<double> length = buildMidiScore(song);
  if (!length) {
    Logger::Write(LogLevel::Fail, TrackText);
    return false;
  }
  song.length = *length;
  return true;
}

bool loadMidiFile(const FilePath& path, MidiSong& song) {
  BinaryReader reader(path);
  if (!reader.isOpened()) {
    song.clear();
    Logger::Write(LogLevel::Fail, OpenText);
    return false;
  }
  return loadMidiFile(reader, song);
}

} // namespace tlv::detail
