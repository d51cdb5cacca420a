/*
 * Plays a loaded MIDI song from a thread of its own and sends single messages while no song is
 * loaded. The caller's methods leave their wishes in atomics, and pause, stop and a resuming play
 * also wait on the condition variable until the thread has parked or left its parking place. The
 * thread runs rounds of one event each: pick it, wait until it is due by the song clock, apply
 * volume and pitch, send it and step on. Resuming always seeks from the head of the song, so that
 * channel settings are sent again on the way. The thread must be joined before the song or the
 * device goes away, because it uses both without a lock.
 */
#include "audio/CMidi.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Format.hpp"
#include "core/TextConversion.hpp"
#include "platform/audio/midi/Backend.hpp"
#include "platform/os/Clock.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace detail {

// The caller holds the mutex. Real time since the last call is added times the speed: 10 ms at
// speed 2 count as 20 ms of song. last_ moves on even while paused, so the pause itself is never
// counted.
void MidiClock::update() {
  const uint64 now = platform::NowNanoseconds();
  if (running_ && !paused_) accumulated_ += static_cast<int64>(static_cast<double>(now - last_) * speed_);
  last_ = now;
}

void MidiClock::start(double speed) {
  std::lock_guard lock(mutex_);
  speed_ = speed;
  last_ = platform::NowNanoseconds();
  accumulated_ = 0;
  running_ = true;
  paused_ = false;
}

void MidiClock::setSpeed(double speed) {
  std::lock_guard lock(mutex_);
  // Banks the time so far at the old speed; otherwise the new speed would apply to it as well.
  update();
  speed_ = speed;
}

void MidiClock::pause() {
  std::lock_guard lock(mutex_);
  // The time up to the pause must be added before paused_ stops the counting.
  update();
  paused_ = true;
}

void MidiClock::stop() {
  std::lock_guard lock(mutex_);
  running_ = false;
  paused_ = true;
  accumulated_ = 0;
}

void MidiClock::setTo(double microsec) {
  std::lock_guard lock(mutex_);
  // The accumulator holds nanoseconds. The speed is kept, unlike in start.
  accumulated_ = static_cast<int64>(microsec * 1000);
  last_ = platform::NowNanoseconds();
  running_ = true;
  paused_ = false;
}

double MidiClock::elapsed() {
  std::lock_guard lock(mutex_);
  update();
  return running_ ? static_cast<double>(accumulated_ / 1000) : 0.0;
}

} // namespace detail

namespace {

// Twelve semitones, the most setPitch allows, make 8191.5, so a centred bend of 8192 moves to
// 16383 or to 0 once truncated and clamped: just the 14-bit range.
constexpr double BendPerSemitone = 682.625;

String openFailureText(int32 result) {
  switch (result) {
  case platform::midi::Error: return u"midiOutOpen Failed: MMSYSERR_ERROR";
  case platform::midi::BadDeviceId: return u"midiOutOpen Failed: 指定されたデバイス識別子は範囲外です。";
  case platform::midi::Allocated: return u"midiOutOpen Failed: Midi デバイスは他のアプリケーションに使用されています。";
  case platform::midi::NoMemory:
    return u"midiOutOpen Failed: システムはメモリを割り当てられないか、またはロックできません。";
  case platform::midi::InvalidParameter: return u"midiOutOpen Failed: 指定されたポインタまたは構造体は無効です。";
  case platform::midi::NoDevice: return u"midiOutOpen Failed: Midi ポートが見つかりませんでした。";
  default: return Format(u"midiOutOpen Failed: 不明なエラー: ", result);
  }
}

int32 clampBend(double value) { return std::clamp(static_cast<int32>(value), 0, 16383); }

} // namespace

CMidi::CMidi() = default;

CMidi::~CMidi() {
  // A thread exists only while the device does, since play needs a loaded song and open needs the
  // device first.
  if (device_) unload();
  device_.reset();
}

bool CMidi::openDevice() {
  if (device_) return true;
  std::string error;
  platform::midi::Backend* backend = platform::midi::ChosenBackend(error);
  if (!backend || backend->deviceCount() == 0) {
    // The layer's reason, at the level of the failure it causes.
    if (!error.empty()) Logger::WriteOnce(LogLevel::Fail, Widen(error), LogOnceID::MidiBackendUnknown);
    Logger::WriteOnce(LogLevel::Fail, u"使用できる MIDI 出力デバイスがありません。", LogOnceID::MidiNoOutputDevice);
    return false;
  }
  int32 result = platform::midi::NoError;
  device_ = backend->open(result);
  if (result != platform::midi::NoError || !device_) {
    // An output that came with an error is dropped, so the next call tries to open again.
    device_.reset();
    Logger::Write(LogLevel::Fail, openFailureText(result));
    return false;
  }
  return true;
}

bool CMidi::open(const FilePath& path) {
  // Ends the old thread before its song is overwritten. When a later step fails, the component
  // stays unloaded.
  unload();
  if (!openDevice()) return false;
  if (!detail::loadMidiFile(path, song_)) return false;
  loaded_ = true;
  // Microseconds per quarter note, the MIDI default of 120 beats a minute, in force until the song
  // sets its own.
  song_.tempo = 500000;
  volume_ = 1.0;
  speed_ = 1.0;
  // Makes the thread send the volume to all channels before its first event.
  volumeChanged_ = true;
  pitch_ = 0.0;
  position_ = 0.0;
  return true;
}

void CMidi::unload() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // A parked thread waits for resumed_ or the end of playing_. Both change under the mutex, so
      // the thread cannot miss them between its test and its sleep.
      if (paused_) {
        paused_ = false;
        resumed_ = true;
      }
      playing_ = false;
    }
    cv_.notify_all();
    thread_.join();
    // Only after the join, so that no note-on from the thread can follow.
    allNotesOff();
  }
  playing_ = false;
  paused_ = false;
  song_.clear();
  volume_ = 1.0;
  speed_ = 1.0;
  position_ = 0.0;
  pitch_ = 0.0;
  loaded_ = false;
}

void CMidi::close() {
  unload();
  device_.reset();
}

void CMidi::waitForAcknowledgement(bool value) {
  std::unique_lock lock(mutex_);
  // True waits for the thread to park, false for it to leave the parking place.
  cv_.wait(lock, [&] { return acknowledged_ == value || !thread_.joinable(); });
}

bool CMidi::play(bool loop) {
  if (thread_.joinable()) {
    if (!paused_) return false;
    {
      std::lock_guard lock(mutex_);
      paused_ = false;
      // 2 loops until replaced. -1 plays on to the end without a restart, while the 1 of a first
      // play asks for one start from the head; startOver turns both into 0, which parks the thread
      // at the next end.
      command_ = loop ? 2 : -1;
      resumed_ = true;
    }
    cv_.notify_all();
    waitForAcknowledgement(false);
    return true;
  }
  if (!loaded_) return false;
  // No thread exists yet, so these fields need no lock, but they must be set before it starts.
  playing_ = true;
  command_ = loop ? 2 : 1;
  acknowledged_ = false;
  resumed_ = false;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    playing_ = false;
    return false;
  }
  return true;
}

void CMidi::pause() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    paused_ = true;
  }
  cv_.notify_all();
  // Returns once the thread has silenced its notes and parked, or at once when it is parked
  // already.
  waitForAcknowledgement(true);
}

void CMidi::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    paused_ = true;
    position_ = 0.0;
  }
  cv_.notify_all();
  waitForAcknowledgement(true);
}

// Stays true while the thread is paused or parked after the song's end; isPaused tells these
// apart.
bool CMidi::isPlaying() const { return playing_; }
double CMidi::ticksToMicrosec(uint32 ticks) const { return song_.ticksToMicrosec(ticks); }

std::pair<bool, double> CMidi::takeVolumeChange() {
  // Clearing the flag before reading the volume means a change made in between is read now,
  // reported next time, or both, but not lost.
  if (!volumeChanged_.exchange(false)) return {false, volume_};
  return {true, volume_};
}

void CMidi::setVolume(double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  if (volume == volume_) return;
  volume_ = volume;
  volumeChanged_ = true;
}

double CMidi::getVolume() const { return volume_; }
// The lower limit also keeps the divisor in waitForEvent away from zero.
void CMidi::setSpeed(double speed) { speed_ = std::clamp(speed, 0.1, 10.0); }
double CMidi::getSpeed() const { return speed_; }
void CMidi::setPitch(double semitones) { pitch_ = std::clamp(semitones, -12.0, 12.0); }
double CMidi::getPitch() const { return pitch_; }
double CMidi::getLength() const { return song_.length; }
double CMidi::getPosition() const { return position_; }
double CMidi::getElapsed() { return clock_.elapsed(); }
// Takes effect when a paused song is resumed. During play the thread overwrites it at the next
// event with a delta.
void CMidi::setPosition(double microsec) { position_ = microsec; }
bool CMidi::isPaused() const { return paused_; }
const detail::MidiScore& CMidi::getScore() const { return song_.score; }

void CMidi::send(uint8 status, uint8 data1, uint8 data2) {
  // The status goes into the lowest byte: 0x90, 60, 100 becomes 0x643C90.
  device_->shortMessage(uint32{status} | uint32{data1} << 8 | uint32{data2} << 16);
}

void CMidi::sendLong(const uint8* data, uint32 length) {
  platform::midi::LongMessage message;
  message.data = data;
  message.length = length;
  // The output holds on to the message until it is done, so this blocks until the data can be
  // released.
  if (device_->prepare(message) != platform::midi::NoError) return;
  if (device_->longMessage(message) == platform::midi::NoError)
    while (!message.done) platform::PauseMilliseconds(1);
  while (device_->unprepare(message) == platform::midi::StillPlaying) platform::PauseMilliseconds(1);
}

void CMidi::allNotesOff() {
  for (uint8 channel = 0; channel < 16; ++channel)
    for (uint8 key = 0; key < 128; ++key) send(0x80 + channel, key, 0);
}

bool CMidi::park() {
  std::unique_lock lock(mutex_);
  // Wakes the caller in pause or stop. Once let go, the thread consumes resumed_ and withdraws the
  // acknowledgement, which is what a resuming play waits for.
  acknowledged_ = true;
  cv_.notify_all();
  cv_.wait(lock, [&] { return resumed_ || !playing_; });
  resumed_ = false;
  acknowledged_ = false;
  cv_.notify_all();
  return playing_;
}

bool CMidi::rest(uint32 milliseconds) {
  std::unique_lock lock(mutex_);
  // The test runs under the mutex that pause, stop and unload hold when they change these flags,
  // so a change wakes the rest early.
  return !platform::WaitMilliseconds(cv_, lock, milliseconds, [&] { return paused_ || !playing_; });
}

bool CMidi::sendMessage(const Array<uint8>& message) {
  if (!openDevice()) return false;
  if (loaded_ || message.empty()) return false;
  if (message[0] == 0xF0) {
    // The copy lives until unprepare stops answering that the message is still playing.
    std::vector<uint8> copy(message.begin(), message.end());
    platform::midi::LongMessage m;
    m.data = copy.data();
    m.length = static_cast<uint32>(copy.size());
    if (device_->prepare(m) != platform::midi::NoError) return false;
    if (device_->longMessage(m) != platform::midi::NoError) {
      device_->unprepare(m);
      return false;
    }
    while (device_->unprepare(m) == platform::midi::StillPlaying) platform::PauseMilliseconds(1);
    return true;
  }
  if (message.size() > 3) return false;
  uint32 packed = 0;
  // The first byte lands lowest: 0xC0, 5 becomes 0x05C0.
  for (std::size_t i = 0; i < message.size(); ++i) packed |= uint32{message[i]} << (8 * i);
  return device_->shortMessage(packed) == platform::midi::NoError;
}

void CMidi::soundHeld(const std::array<uint8, 16 * 128>& held) {
  // Each entry is the velocity of a key on a channel, with 0 for a key that is not down.
  for (uint8 c = 0; c < 16; ++c)
    for (uint8 key = 0; key < 128; ++key)
      if (held[c * 128 + key]) send(0x90 + c, key, held[c * 128 + key]);
}

// The playing thread's place in the song and the steps of its loop: each round plays one event.
struct CMidi::Playback {
  enum class Next { Play, None, End };

  explicit Playback(CMidi& m) : midi(m), appliedSpeed(m.speed_) {
    // Assumed until the song sets its own: volume 100 and a bend of 8192, the centre.
    channelVolume.fill(100);
    channelBend.fill(8192);
  }

  void followSpeed() {
    if (const double speed = midi.speed_; speed != appliedSpeed) {
      midi.clock_.setSpeed(speed);
      appliedSpeed = speed;
    }
  }

  // The event to play: the one in turn, else the head once more. None when the song has no
  // events; End when the thread is told to end while parked.
  Next nextEvent() {
    if (!event) {
      if (!startOver()) return Next::End;
      if (!event) return Next::None;
    }
    if (midi.paused_) {
      midi.clock_.pause();
      // Sounding notes would otherwise hang through the pause; the seek after it strikes the held
      // ones again.
      midi.allNotesOff();
      if (!parkThenSeekFromHead()) return Next::End;
      if (!event) return Next::None;
    }
    return Next::Play;
  }

  // Waits the event's delta in song time; while seeking no time passes, and the seek ends before
  // the first event past the position. False when a pause or close cut the wait short.
  bool waitForEvent() {
    if (event->delta == 0) return true;
    const double dt = midi.song_.ticksToMicrosec(event->delta);
    // With songTime at 900000, a delta of 200000 and position_ at 1000000, the seek ends here and
    // the clock stands at 1000000. The event is due at 1100000, so the wait is 100 ms at speed 1
    // and 50 ms at speed 2.
    if (seeking && songTime + dt > midi.position_) endSeek();
    songTime += dt;
    if (seeking) return true;
    midi.position_ = songTime;
    // Measured against the clock rather than from the last event, so small delays do not add up.
    const double wait = (songTime - midi.clock_.elapsed()) / midi.speed_ / 1000;
    return midi.rest(wait > 0 ? static_cast<uint32>(wait) : 0);
  }

  // The caller's volume and pitch, applied to every channel as they change.
  void applyVolumeAndPitch() {
    if (const auto [changed, volume] = midi.takeVolumeChange(); changed) {
      appliedVolume = volume;
      for (uint8 ch = 0; ch < 16; ++ch)
        midi.send(0xB0 + ch, 7, static_cast<uint8>(static_cast<int32>(channelVolume[ch] * volume)));
    }
    if (const double pitch = midi.pitch_; pitch != appliedPitch) {
      for (uint8 ch = 0; ch < 16; ++ch) {
        // The pitch is added to the song's own bend: 2 semitones on a centred channel give 9557,
        // sent as low bits 85 and high bits 74.
        const int32 bend = clampBend(channelBend[ch] + pitch * BendPerSemitone);
        midi.send(0xE0 + ch, bend & 0x7F, (bend >> 7) & 0x7F);
      }
      appliedPitch = pitch;
    }
  }

  // Sends the event, its volume and bend scaled; a tempo change is kept; while seeking, notes
  // are only held.
  void play() {
    const detail::MidiEvent& e = *event;
    const uint8 kind = e.status & 0xF0, ch = e.status & 0x0F;
    if (e.status == 0xFF) {
      // Three bytes, highest first: 07 A1 20 is 500000. Tempo changes count during a seek too, as
      // later deltas depend on them.
      if (e.metaType == 0x51 && e.dataLength == 3) midi.song_.tempo = e.data[0] << 16 | e.data[1] << 8 | e.data[2];
      return;
    }
    if (e.status == 0xF0) {
      midi.sendLong(e.data, e.dataLength);
      return;
    }
    if (e.status < 0x80 || e.status >= 0xF0) return;
    uint8 d1 = e.data1, d2 = e.data2;
    if (kind == 0xB0 && d1 == 7) {
      // The unscaled value is kept, so a later volume change scales the song's own number and not
      // an already scaled one.
      channelVolume[ch] = d2;
      d2 = static_cast<uint8>(static_cast<int32>(d2 * appliedVolume));
    } else if (kind == 0xE0) {
      channelBend[ch] = d2 * 128 + d1;
      const int32 bend = clampBend(appliedPitch * BendPerSemitone + channelBend[ch]);
      d1 = bend & 0x7F;
      d2 = (bend >> 7) & 0x7F;
    }
    // A note-on with velocity 0 clears the entry just as a note-off does. Controllers, programs
    // and bends go out even while seeking, so the channels are set up when the notes sound.
    if (seeking && kind == 0x80)
      held[ch * 128 + (d1 & 0x7F)] = 0;
    else if (seeking && kind == 0x90)
      held[ch * 128 + (d1 & 0x7F)] = d2;
    else
      midi.send(e.status, d1, d2);
  }

  void advance() {
    // Ends the seek when this event lies exactly on the position, a case the test in waitForEvent
    // lets through.
    if (seeking && songTime >= midi.position_) endSeek();
    event = event->next;
  }

private:
  // After the song's end (or before the first play): a loop goes round at once, anything else
  // parks the thread until it plays again. False when told to end while parked.
  bool startOver() {
    if (midi.command_ > 0 && midi.song_.head) {
      event = midi.song_.head;
      midi.clock_.start(appliedSpeed);
      midi.position_ = 0.0;
    } else {
      midi.clock_.stop();
      midi.position_ = 0.0;
      midi.allNotesOff();
      // The end of the song looks like a pause to the caller, so play takes its resuming path.
      midi.paused_ = true;
      if (!parkThenSeekFromHead()) return false;
      midi.clock_.start(appliedSpeed);
    }
    if (midi.command_ == -1 || midi.command_ == 1) midi.command_ = 0;
    songTime = 0;
    return true;
  }

  // Parks; once played again, seeks from the head to the position. False when told to end.
  bool parkThenSeekFromHead() {
    if (!midi.park()) return false;
    seeking = true;
    songTime = 0;
    // Both callers have just silenced every note, so nothing counts as held.
    held.fill(0);
    event = midi.song_.head;
    return true;
  }

  // The seek reached the position: the notes it holds sound, and the clock stands there.
  void endSeek() {
    midi.soundHeld(held);
    seeking = false;
    midi.clock_.setTo(midi.position_);
  }

  CMidi& midi;
  const detail::MidiEvent* event = nullptr;
  double songTime = 0;
  bool seeking = false;
  std::array<uint8, 16 * 128> held{};
  std::array<int32, 16> channelVolume, channelBend;
  double appliedVolume = 1.0, appliedPitch = 0.0, appliedSpeed;
};

void CMidi::run() {
  clock_.start(speed_);
  Playback playback(*this);
  while (playing_) {
    playback.followSpeed();
    const Playback::Next next = playback.nextEvent();
    if (next == Playback::Next::End) break;
    // Going round again lets the loop test playing_.
    if (next == Playback::Next::None) continue;
    // A wait cut short by pause or close goes to the pause step without sending its event.
    if (!playback.waitForEvent()) continue;
    playback.applyVolumeAndPitch();
    playback.play();
    playback.advance();
  }
  clock_.stop();
}

} // namespace tlv
