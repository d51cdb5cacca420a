#pragma once
// What a Kinect v2 sensor gives the game: tracked bodies with their joints, and the audio beam.
#include <array>

#include "core/Geometry.hpp"
#include "core/Types.hpp"
#include "core/Vec3.hpp"

namespace tlv {

struct KinectV2Joint {
  Vec3 position;   // camera space, metres
  Vec2 colorPos;   // colour-image pixels
  Vec2 depthPos;   // depth-image pixels
  int32 state = 0; // 0 not tracked, 1 inferred, 2 tracked
};

struct KinectV2Body {
  std::array<KinectV2Joint, 25> joints{}; // the runtime's joint order
  Vec2 lean;
  int32 leftHandState = 0;
  int32 rightHandState = 0;
  bool leftHandHighConfidence = false;
  bool rightHandHighConfidence = false;
};

struct KinectV2AudioBeam {
  double angle = 0.0; // radians
  double confidence = 0.0;
};

// Bits of tlv::ITalvoKinectV2::start.
enum KinectV2Flags : uint32 {
  KinectV2Color = 0x01,
  KinectV2Depth = 0x02,
  KinectV2BodyIndex = 0x04,
  KinectV2Bodies = 0x08,
  KinectV2Infrared = 0x10,
  KinectV2Audio = 0x20,
};

} // namespace tlv
