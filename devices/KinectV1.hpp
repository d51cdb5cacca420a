#pragma once
// What a Kinect v1 sensor gives the game: tracked bodies and their joints.
#include <array>

#include "core/Geometry.hpp"
#include "core/Types.hpp"
#include "core/Vec3.hpp"

namespace tlv {

struct KinectV1Joint {
  Vec3 position;   // metres, camera space
  Vec2 depthPos;   // depth-image pixels
  int32 state = 0; // 0 not tracked, 1 inferred, 2 tracked
};

struct KinectV1Body {
  std::array<KinectV1Joint, 20> joints{}; // the runtime's skeleton-position order
  Vec3 position;
  Vec2 depthPos;
  uint32 trackingId = 0;
};

// Bits of tlv::ITalvoKinectV1::start.
enum KinectV1Flags : uint32 {
  KinectV1Color80x60 = 0x01,
  KinectV1Color320x240 = 0x02,
  KinectV1Color640x480 = 0x04,
  KinectV1Depth80x60 = 0x08,
  KinectV1Depth320x240 = 0x10,
  KinectV1Depth640x480 = 0x20,
  KinectV1BodyIndex = 0x40,
  KinectV1Bodies = 0x80,
  KinectV1NearMode = 0x1000,
  KinectV1Seated = 0x2000,
};

// The depth-image position of a camera-space point (metres) in a depth image of width x height
// (80 x 60, 320 x 240, anything else is taken as 640 x 480); (0, 0) for z at or below 2^-23.
Vec2 KinectV1SkeletonToDepth(const Vec3& p, int32 width, int32 height);

} // namespace tlv
