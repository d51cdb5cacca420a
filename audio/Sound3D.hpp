#pragma once
// Where a 3D sound is heard from: its emitter and the listener, in the engine's left-handed space.
namespace tlv {

struct SoundEmitter3D {
  double positionX = 0, positionY = 0, positionZ = 0;
  double velocityX = 0, velocityY = 0, velocityZ = 0;
  double unused = 0;
  double curveDistanceScaler = 1.0;
  double dopplerScaler = 1.0;
};

struct SoundListener3D {
  double positionX = 0, positionY = 0, positionZ = 0;
  double velocityX = 0, velocityY = 0, velocityZ = 0;
};

} // namespace tlv
