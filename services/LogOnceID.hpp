#pragma once
// The write-once log ids: one per call site, so that one call site's entry never silences another's.
// Add new call sites at the end.
#include "core/Types.hpp"

namespace tlv::LogOnceID {

enum : int32 {
  // Add-on registry
  AddonUpdateFailed = 0,
  AddonAlreadyRegistered,
  AddonInitFailed,
  // Main window
  WindowMaximizeNotSizeable,
  // Asset registry
  AssetGetUnknownGroup,
  AssetGetUnknownName,
  AssetPreloadUnknownGroup,
  AssetPreloadUnknownName,
  AssetPreloadByTagUnknownGroup,
  AssetPreloadGroupUnknownGroup,
  AssetReleaseUnknownGroup,
  AssetReleaseUnknownName,
  AssetReleaseByTagUnknownGroup,
  AssetReleaseGroupUnknownGroup,
  // Sound
  SoundVoiceError,
  // MIDI
  MidiNoOutputDevice,
  // Shader component: a shader object the device refuses
  ShaderVertexObjectFailed,
  ShaderPixelObjectFailed,
  // MIDI and speech: the back-end variable names no back end
  MidiBackendUnknown,
  SpeechBackendUnknown,
  // 2D renderer: constants that do not fill their buffer
  Renderer2DConstantBufferSize,
};

} // namespace tlv::LogOnceID
