#pragma once
// The looks of GUI windows and of their widgets.
#include "core/Color.hpp"
#include "core/Optional.hpp"
#include "core/Types.hpp"
#include "graphics/Texture.hpp"
#include "text/Font.hpp"

namespace tlv {

struct Padding {
  int32 top = 0;
  int32 right = 0;
  int32 bottom = 0;
  int32 left = 0;

  constexpr bool operator==(const Padding&) const noexcept = default;
};

struct BackgroundStyle {
  Optional<Texture> texture;
  Optional<Color> color;
  // 0 to 6 (6 when empty): how the texture covers the window; other values draw no texture.
  Optional<int32> textureMode;
};

struct GUIStyle {
  // The defaults; the font is the GUI component's default font.
  GUIStyle();

  Padding padding{10, 10, 10, 10};
  BackgroundStyle background;
  Optional<int32> width; // empty: the content's width
  Optional<Color> frameColor;
  Optional<ColorF> shadowColor;
  double roundness = 8.0; // corner radius; 0 or less gives square corners
  Font font;
  int32 order = 0; // higher values are drawn on top
  bool showTitle = false;
  bool movable = true;
  bool enabled = true;
  bool visible = true;
  bool showBoxes = false; // debug frames around the widgets
};

struct WidgetStyle {
  // The defaults; the font is the GUI component's default font.
  WidgetStyle();

  Padding margin{0, 0, 0, 0}; // negative sides count as 0
  Padding padding{5, 5, 5, 5};
  Optional<int32> textAlign;  // texts: 0 left, 1 right, 2 centre
  BackgroundStyle background; // texts use its colour only
  Optional<int32> width;      // empty: the text's width
  Optional<Color> color;      // text colour; black when empty
  Font font;
};

} // namespace tlv
