#pragma once
// The start scene: scenery and the logo; a click plays the jingle, and 240 frames after the
// first click the run begins.
#include "CommonData.hpp"

class Title : public SceneBase {
public:
  void init() override;
  void update() override;
  void draw() const override;

  tlv::int32 frameCounter = 0; // frames since the first click, that frame included
  bool started = false;
};
