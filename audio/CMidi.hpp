#pragma once
// The MIDI component (engine slot 16): loads a MIDI file and plays it on the MIDI output from a
// thread of its own (once or looped, pause, stop, volume, speed, pitch), or sends single messages
// while no song is loaded.
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "audio/Midi.hpp"
#include "audio/MidiFile.hpp"
#include "core/Array.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

namespace platform::midi {
class Output;
}

namespace detail {

// A speed-scaled stopwatch on the clock layer's nanoseconds.
class MidiClock {
public:
  void start(double speed);
  void setSpeed(double speed);
  void pause();
  void stop();
  // Running from `microsec` of song time on.
  void setTo(double microsec);
  // Accumulated song time in microseconds; 0 when not running.
  double elapsed();

private:
  void update();
  std::mutex mutex_;
  double speed_ = 1.0;
  uint64 last_ = 0;
  int64 accumulated_ = 0;
  bool running_ = false;
  bool paused_ = true;
};

} // namespace detail

class ITalvoMidi {
public:
  virtual ~ITalvoMidi() = default;
  virtual bool open(const FilePath& path) = 0;
  virtual bool play(bool loop) = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void close() = 0;
  virtual bool isPlaying() const = 0;
  virtual double ticksToMicrosec(uint32 ticks) const = 0;
  virtual std::pair<bool, double> takeVolumeChange() = 0;
  virtual void setVolume(double volume) = 0;
  virtual double getVolume() const = 0;
  virtual void setSpeed(double speed) = 0;
  virtual double getSpeed() const = 0;
  virtual void setPitch(double semitones) = 0;
  virtual double getPitch() const = 0;
  virtual double getLength() const = 0;
  virtual double getPosition() const = 0;
  virtual double getElapsed() = 0;
  virtual void setPosition(double microsec) = 0;
  virtual bool isPaused() const = 0;
  virtual const detail::MidiScore& getScore() const = 0;
  virtual bool sendMessage(const Array<uint8>& message) = 0;
};

class CMidi : public ITalvoMidi {
public:
  CMidi();
  ~CMidi() override;
  bool open(const FilePath& path) override;
  bool play(bool loop) override;
  void pause() override;
  void stop() override;
  void close() override;
  bool isPlaying() const override;
  double ticksToMicrosec(uint32 ticks) const override;
  std::pair<bool, double> takeVolumeChange() override;
  void setVolume(double volume) override;
  double getVolume() const override;
  void setSpeed(double speed) override;
  double getSpeed() const override;
  void setPitch(double semitones) override;
  double getPitch() const override;
  double getLength() const override;
  double getPosition() const override;
  double getElapsed() override;
  void setPosition(double microsec) override;
  bool isPaused() const override;
  const detail::MidiScore& getScore() const override;
  bool sendMessage(const Array<uint8>& message) override;

private:
  bool openDevice();
  void unload();
  struct Playback; // the playing thread's place in the song and the steps of its loop
  void run();
  // Sets the acknowledgement and waits until resumed (or told to end); false when told to end.
  bool park();
  // Waits up to the time, false when pause or close cut it short.
  bool rest(uint32 milliseconds);
  void send(uint8 status, uint8 data1, uint8 data2);
  void sendLong(const uint8* data, uint32 length);
  void allNotesOff();
  void soundHeld(const std::array<uint8, 16 * 128>& held);
  void waitForAcknowledgement(bool value);

  std::unique_ptr<platform::midi::Output> device_;
  detail::MidiSong song_;
  std::thread thread_;
  detail::MidiClock clock_;

  std::mutex mutex_; // with cv_: the thread's rests and parking, and the acknowledgement
  std::condition_variable cv_;
  bool resumed_ = false;
  bool acknowledged_ = false;

  std::atomic<double> volume_{1.0};
  std::atomic<double> speed_{1.0};
  std::atomic<double> pitch_{0.0};
  std::atomic<double> position_{0.0};
  std::atomic<int32> command_{0};
  std::atomic<bool> loaded_{false};
  std::atomic<bool> playing_{false};
  std::atomic<bool> volumeChanged_{false};
  std::atomic<bool> paused_{false};
};

} // namespace tlv
