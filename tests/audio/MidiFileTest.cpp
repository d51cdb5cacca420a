// MIDI files built byte by byte: the merged event list, the score, timing, and refused files.
#include <gtest/gtest.h>

#include <vector>

#include "MidiFixtures.hpp"
#include "audio/MidiFile.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using detail::MidiEvent;
using detail::MidiSong;
using test::Bytes;
using test::midiFile;
using test::Track;

bool load(const Bytes& bytes, MidiSong& song) {
  ByteArray r = test::reader(bytes);
  return detail::loadMidiFile(r, song);
}

// Follows the singly linked list from head. The pointers refer to the song's own nodes, so they
// are valid only while the song lives unchanged.
std::vector<const MidiEvent*> events(const MidiSong& song) {
  std::vector<const MidiEvent*> out;
  for (const MidiEvent* e = song.head; e; e = e->next) out.push_back(e);
  return out;
}

TEST(MidiFile, FormatOneMergesTracksInTimeOrderWithTiesInTrackOrder) {
  // In absolute ticks, track 0 has tempos at 0 and 480, track 1 a note from 0 to 480, and track 2
  // a note over the same span with a program change at 240. At ticks 0 and 480 all three tracks
  // tie.
  const Bytes file = midiFile(1, 480,
                              {Track().tempo(0, 500000).tempo(480, 250000).end(),
                               Track().ev(0, {0x90, 60, 100}).ev(480, {0x80, 60, 0}).end(10),
                               Track().ev(0, {0x91, 64, 100}).ev(240, {0xC1, 5}).ev(240, {0x81, 64, 0}).end()});
  MidiSong song;
  ASSERT_TRUE(load(file, song));
  EXPECT_EQ(song.division, 480);
  const auto list = events(song);
  // Deltas count from the previous event of the merged list, not of the track: the tempo at 480
  // follows the program change at 240, hence 240. The tracks' End of Track events are gone and a
  // single entry of status 0 closes the list.
  const struct {
    uint8 status;
    uint32 delta;
  } want[] = {{0xFF, 0}, {0x90, 0}, {0x91, 0}, {0xC1, 240}, {0xFF, 240}, {0x80, 0}, {0x81, 0}, {0x00, 0}};
  // Fatal, because the loop indexes want by the size of the list.
  ASSERT_EQ(list.size(), std::size(want));
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]->status, want[i].status) << i;
    EXPECT_EQ(list[i]->delta, want[i].delta) << i;
  }
  EXPECT_EQ(list[4]->metaType, 0x51);
  ASSERT_EQ(list[4]->dataLength, 3u);
  // The data holds just the payload, without type and length: 03 D0 90 is 250000, most significant
  // byte first.
  EXPECT_EQ(list[4]->data[0] << 16 | list[4]->data[1] << 8 | list[4]->data[2], 250000);
  // 480 ticks at 500000: the two notes last 500 ms; the length is the last event's time.
  ASSERT_EQ(song.score[0].size(), 1u);
  // A note is key, start and duration in milliseconds, and score is indexed by channel. The tempo
  // at tick 480 does not shorten this note, as it counts only from there on.
  EXPECT_EQ(song.score[0][0], (MidiNote{60, 0, 500}));
  ASSERT_EQ(song.score[1].size(), 1u);
  EXPECT_EQ(song.score[1][0], (MidiNote{64, 0, 500}));
  // Track 1 ends at tick 490, but that does not lengthen the song: the last event kept is at 480.
  EXPECT_DOUBLE_EQ(song.length, 500000.0);
}

// A note on starts a note from velocity 16 up; 15 starts nothing and 10 acts as a note off. No
// tempo is given, so the default of 500000 microseconds per quarter applies and 480 ticks last 500
// ms.
TEST(MidiFile, TheScoreFollowsVelocitiesAndIgnoresADoubledNoteOn) {
  const struct {
    const char* name;
    Track track;
    // In the running status case the events without a status byte reuse 0x90, and velocity 0 ends
    // a note. Key 67 is sent before 64, yet 64 comes first because both start at 0.
    std::vector<MidiNote> notes;
  } cases[] = {
      {"velocity 10 ends a held note", Track().ev(0, {0x90, 60, 16}).ev(480, {0x90, 60, 10}).end(), {{60, 0, 500}}},
      {"velocity 15 starts nothing", Track().ev(0, {0x90, 60, 15}).ev(480, {0x80, 60, 0}).end(), {}},
      {"a doubled note on keeps the first start",
       Track().ev(0, {0x90, 62, 100}).ev(480, {0x90, 62, 90}).ev(480, {0x80, 62, 0}).end(),
       {{62, 0, 1000}}},
      {"running status across notes, sorted by start then key",
       Track()
           .ev(0, {0x90, 67, 100})
           .ev(0, {64, 100})
           .ev(480, {67, 0})
           .ev(0, {64, 0})
           .ev(0, {60, 80})
           .ev(480, {60, 0})
           .end(),
       {{64, 0, 500}, {67, 0, 500}, {60, 500, 500}}},
      {"a note still open at the end is dropped", Track().ev(0, {0x90, 70, 100}).end(480), {}},
  };
  for (const auto& c : cases) {
    MidiSong song;
    ASSERT_TRUE(load(midiFile(0, 480, {c.track}), song)) << c.name;
    EXPECT_EQ(std::vector<MidiNote>(song.score[0].begin(), song.score[0].end()), c.notes) << c.name;
  }
}

TEST(MidiFile, TimesFollowTheDivisionAndEveryTempoChange) {
  // The first 960 ticks run at the default tempo and take 1000 ms. After the change 480 ticks take
  // 250 ms, so the second note lasts that long and the 480 ticks before End of Track add another
  // 250: 1500 ms in all.
  const Bytes file = midiFile(0, 480,
                              {Track()
                                   .ev(0, {0x90, 60, 100})
                                   .ev(960, {0x80, 60, 0})
                                   .tempo(0, 250000)
                                   .ev(0, {0x90, 61, 100})
                                   .ev(480, {0x80, 61, 0})
                                   .end(480)});
  MidiSong song;
  ASSERT_TRUE(load(file, song));
  ASSERT_EQ(song.score[0].size(), 2u);
  EXPECT_EQ(song.score[0][0], (MidiNote{60, 0, 1000}));
  EXPECT_EQ(song.score[0][1], (MidiNote{61, 1000, 250}));
  // Format 0 keeps its End of Track, and the length is its time.
  EXPECT_DOUBLE_EQ(song.length, 1500000.0);
  // Guards the back() below, which is undefined on an empty vector.
  ASSERT_FALSE(events(song).empty());
  EXPECT_EQ(events(song).back()->metaType, 0x2F);
  // After loading, the conversion uses the last tempo in the file: 480 ticks are 250000
  // microseconds, not the 500000 of the default.
  EXPECT_DOUBLE_EQ(song.ticksToMicrosec(480), 250000.0);
}

TEST(MidiFile, LongEventsAreReadWhole) {
  Bytes sysex{0xF0};
  const Bytes length = test::varLen(200);
  // 200 is over 127, so its length needs two bytes, 0x81 0x48. A reader that takes only the first
  // would get the event wrong.
  ASSERT_EQ(length.size(), 2u);
  sysex.insert(sysex.end(), length.begin(), length.end());
  // Data bytes inside a SysEx must stay below 0x80, hence the mask.
  for (int i = 0; i < 200; ++i) sysex.push_back(static_cast<uint8_t>(i & 0x7F));
  Bytes text{0xFF, 0x01};
  const Bytes textLength = test::varLen(300);
  text.insert(text.end(), textLength.begin(), textLength.end());
  text.insert(text.end(), 300, 'a');
  MidiSong song;
  ASSERT_TRUE(
      load(midiFile(0, 96, {Track().raw({0}).raw(sysex).raw({0}).raw(text).ev(0, {0x90, 60, 64}).end()}), song));
  const auto list = events(song);
  // SysEx, text, note on and the End of Track that format 0 keeps.
  ASSERT_EQ(list.size(), 4u);
  // The stored SysEx includes its leading 0xF0, so 200 bytes become 201. The text event below
  // stores its 300 bytes alone.
  ASSERT_EQ(list[0]->dataLength, 201u);
  EXPECT_EQ(list[0]->data[0], 0xF0);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(list[0]->data[1 + i], i & 0x7F) << i;
  EXPECT_EQ(list[1]->dataLength, 300u);
  EXPECT_EQ(list[2]->status, 0x90);
}

TEST(MidiFile, BadFilesAreRefusedWithTheirTexts) {
  const String status = u"MIDI ファイルのステータスバイトが不正です。";
  const String meta = u"MIDI ファイルに不正なメタイベントがあります。";
  const String fixed = u"MIDI ファイルの固定長メタイベントのデータ長が不正です。";
  const String track = u"MIDI ファイルに不正なトラックが存在します。";
  Bytes noHeader = midiFile(0, 480, {Track().end()});
  // Turns the last letter of MThd into an x.
  noHeader[3] = 'x';
  Bytes longHeader = midiFile(0, 480, {Track().end()});
  // The header length is big-endian in bytes 4 to 7, so changing its lowest byte makes 6 into 7.
  longHeader[7] = 7;
  // There is no end() here, so the data stops after the note off. The case that drops one more
  // byte loses its velocity.
  Bytes cut = midiFile(0, 480, {Track().ev(0, {0x90, 60, 100}).ev(10, {0x80, 60, 0})});
  const struct {
    const char* name;
    Bytes file;
    // Header faults are refused without a log entry. Faults inside a track end with the Fail text,
    // and a bad status or meta event puts its own Warning before it.
    std::vector<std::pair<LogLevel, String>> log;
  } cases[] = {
      {"no MThd", noHeader, {}},
      {"a header length of 7", longHeader, {}},
      {"division 0", midiFile(0, 0, {Track().ev(0, {0x90, 60, 100}).end(10)}), {}},
      {"running status after nothing",
       midiFile(0, 480, {Track().ev(0, {60, 100}).end()}),
       {{LogLevel::Warning, status}, {LogLevel::Fail, track}}},
      {"a key signature of length 3",
       midiFile(0, 480, {Track().ev(0, {0xFF, 0x59, 3, 0, 0, 0}).end()}),
       {{LogLevel::Warning, fixed}, {LogLevel::Fail, track}}},
      {"meta type 0x80",
       midiFile(0, 480, {Track().ev(0, {0xFF, 0x80, 0}).end()}),
       {{LogLevel::Warning, meta}, {LogLevel::Fail, track}}},
      {"meta type 0x60",
       midiFile(0, 480, {Track().ev(0, {0xFF, 0x60, 0}).end()}),
       {{LogLevel::Warning, meta}, {LogLevel::Fail, track}}},
      {"a second track that is not MTrk",
       [] {
         Bytes b = midiFile(1, 480, {Track().end(), Track().end()});
         // The offset skips the 14-byte file header, the first track's 8-byte header and its
         // 4-byte End of Track event, landing on the M of the second MTrk.
         b[14 + 8 + 4] = 'X';
         return b;
       }(),
       {{LogLevel::Fail, track}}},
      {"a track cut before End of Track", cut, {{LogLevel::Fail, track}}},
      {"a file cut inside a note", Bytes(cut.begin(), cut.end() - 1), {{LogLevel::Fail, track}}},
      {"a SysEx longer than the file",
       midiFile(0, 480, {Track().ev(0, {0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}).end()}),
       {{LogLevel::Fail, track}}},
      {"a text longer than the file",
       midiFile(0, 480, {Track().ev(0, {0xFF, 0x01, 0x81, 0x00, 'a'}).end()}),
       {{LogLevel::Fail, track}}},
  };
  // The oversized cases declare far more than they hold: FF FF FF 7F is 268435455 bytes with 2
  // present, and 81 00 is 128 with 1 present.
  for (const auto& c : cases) {
    // A new recorder per case keeps entries of one file out of the next comparison, which checks
    // order and level as well as text.
    detail::LogRecorder recorder;
    MidiSong song;
    EXPECT_FALSE(load(c.file, song)) << c.name;
    std::vector<std::pair<LogLevel, String>> got;
    for (const auto& e : recorder.entries()) got.emplace_back(e.level, e.text);
    EXPECT_EQ(got, c.log) << c.name;
  }
}

TEST(MidiFile, ScoreTimesMustFitInt32Milliseconds) {
  const String track = u"MIDI ファイルに不正なトラックが存在します。";
  // Division 1 and the slowest tempo: 16.777215 s a tick.
  const auto song = [](uint32 delta) {
    // With division 1 a tick is a whole quarter note, so the delta alone decides how late the note
    // starts.
    return midiFile(0, 1, {Track().tempo(0, 0xFFFFFF).ev(delta, {0x90, 60, 100}).ev(1, {0x80, 60, 0}).end()});
  };
  {
    // 100000 ticks: 1677721500 ms, within int32.
    MidiSong loaded;
    ASSERT_TRUE(load(song(100000), loaded));
    ASSERT_EQ(loaded.score[0].size(), 1u);
    // The one-tick note lasts 16777.215 ms and is stored as 16777. The start is below the int32
    // limit of 2147483647.
    EXPECT_EQ(loaded.score[0][0], (MidiNote{60, 1677721500, 16777}));
    EXPECT_DOUBLE_EQ(loaded.length, 100001.0 * 0xFFFFFF);
  }
  // The longest delta (0x0FFFFFFF ticks): 4.5e12 ms, refused as a bad track.
  detail::LogRecorder recorder;
  MidiSong refused;
  EXPECT_FALSE(load(song(0x0FFFFFFF), refused));
  std::vector<std::pair<LogLevel, String>> got;
  for (const auto& e : recorder.entries()) got.emplace_back(e.level, e.text);
  EXPECT_EQ(got, (std::vector<std::pair<LogLevel, String>>{{LogLevel::Fail, track}}));
  // A refused file leaves no notes behind in any channel.
  for (const auto& notes : refused.score) EXPECT_TRUE(notes.empty());
}

TEST(MidiFile, AMissingFileIsAnOpenFailure) {
  detail::LogRecorder recorder;
  MidiSong song;
  // This overload takes a path and opens the file itself, so a failed open has its own text,
  // distinct from those for bad contents.
  EXPECT_FALSE(detail::loadMidiFile(FilePath(u"/nonexistent/song.mid"), song));
  EXPECT_TRUE(recorder.hasText(u"MIDI ファイルのオープンに失敗しました。"));
}

} // namespace
} // namespace tlv
