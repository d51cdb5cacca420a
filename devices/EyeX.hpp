#pragma once
// What the eye tracker gives the game: one snapshot per frame of eyes, gaze and presence.
#include "core/Geometry.hpp"
#include "core/Vec3.hpp"

namespace tlv {

struct EyeXData {
  Vec3 leftEye;
  Vec3 leftEyeNormalized;
  Vec3 rightEye;
  Vec3 rightEyeNormalized;
  Point gazePoint;      // screen pixels
  Point fixationPoint;  // screen pixels
  Vec2 gazePointClient; // the gaze point in the main window's client coordinates
  Vec2 fixationPointClient;
  Vec2 displaySize; // the tracker's display size
  Point screenBounds;
  bool userPresent = false;
};

} // namespace tlv
