#pragma once
// Result codes of the mixer layer: negative values are failures, as with the codes they stand in for.
#include "core/Types.hpp"

namespace tlv::platform::audio {

enum class Result : uint32 {
  Ok = 0,
  Fail = 0x80004005,
  InvalidArg = 0x80070057,
  OutOfMemory = 0x8007000E,
  InvalidCall = 0x88960001,       // a call the voice's state or the calling thread does not allow
  DeviceInvalidated = 0x88960004, // the output went away
  NotStarted = 0x88960005,        // no output back end could be started (no device)
};

constexpr bool Succeeded(Result r) noexcept { return static_cast<int32>(r) >= 0; }
constexpr bool Failed(Result r) noexcept { return static_cast<int32>(r) < 0; }
constexpr uint32 Code(Result r) noexcept { return static_cast<uint32>(r); }

} // namespace tlv::platform::audio
