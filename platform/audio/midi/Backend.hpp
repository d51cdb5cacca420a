#pragma once
// MIDI output: the default output's short and long (SysEx) messages, with the result codes the
// MIDI component maps to its texts. Back ends: fluidsynth/ (a synth rendering into a mixer voice)
// and fake/ (records every message), chosen by TLV_MIDI_BACKEND or installed by a test.
#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "core/Types.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv::platform::midi {

enum : int32 {
  NoError = 0,
  Error = 1,
  BadDeviceId = 2,
  Allocated = 4,
  NoMemory = 7,
  InvalidParameter = 11,
  StillPlaying = 65,
  NoDevice = 68,
};

// The bytes of one SysEx message, from its leading 0xF0; the caller keeps them alive until unprepared.
struct LongMessage {
  const uint8* data = nullptr;
  uint32 length = 0;
  bool prepared = false;
  std::atomic<bool> done{false};
};

class Output {
public:
  virtual ~Output() = default;
  // status | data1 << 8 | data2 << 16.
  virtual int32 shortMessage(uint32 packed) = 0;
  virtual int32 prepare(LongMessage& message) = 0;
  // Sends a prepared message; `done` is set once it has gone out.
  virtual int32 longMessage(LongMessage& message) = 0;
  // StillPlaying while the message is going out.
  virtual int32 unprepare(LongMessage& message) = 0;
};

class Backend {
public:
  virtual ~Backend() = default;
  virtual uint32 deviceCount() = 0;
  // The default output; `result` is NoError or the reason it did not open.
  virtual std::unique_ptr<Output> open(int32& result) = 0;
};

using BackendEntry = platform::BackendEntry<Backend>;

// fluidsynth, fake.
std::span<const BackendEntry> Backends();

// The installed double, else the back end TLV_MIDI_BACKEND names, else the first entry that
// starts; made once and kept for the process. Null, with `error` telling why, when there is none.
Backend* ChosenBackend(std::string& error);

} // namespace tlv::platform::midi
