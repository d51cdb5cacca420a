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

private:
  // A line of the form prefix + value + suffix, made again only when its value changes.
  struct NumberLine {
    const tlv::String& of(const char16_t* prefix, tlv::int32 value, const char16_t* suffix);

    bool made = false;
    tlv::int32 value = 0;
    tlv::String text;
  };
  mutable NumberLine distanceLine, moneyLine;
};
