#pragma once
// The outcome of the last run: its distance and the money its card flips cost; after 180 frames
// a click returns to the title.
#include "CommonData.hpp"

class Result : public SceneBase {
public:
  void init() override;
  void update() override;
  void draw() const override;

  tlv::int32 frameCounter = 0; // active frames so far
};
