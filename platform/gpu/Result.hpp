#pragma once
// Result codes of the GPU layer: negative values are failures, as with the codes they stand in for.
#include "core/Types.hpp"

namespace tlv::gpu {

enum class Result : uint32 {
  Ok = 0,
  False = 1,
  Occluded = 0x087A0001, // present: the window cannot be seen, nothing was shown
  Fail = 0x80004005,
  NoInterface = 0x80004002,
  OutOfMemory = 0x8007000E,
  InvalidArg = 0x80070057,
  InvalidCall = 0x887A0001, // a call made in a state that does not allow it
  NotFound = 0x887A0002,    // enumeration past the end
  Unsupported = 0x887A0004, // the device cannot do what was asked
  DeviceRemoved = 0x887A0005,
  WasStillDrawing = 0x887A000A // a map that was asked not to wait
};

constexpr bool Succeeded(Result r) noexcept { return static_cast<int32>(r) >= 0; }
constexpr bool Failed(Result r) noexcept { return static_cast<int32>(r) < 0; }
constexpr uint32 Code(Result r) noexcept { return static_cast<uint32>(r); }

} // namespace tlv::gpu
