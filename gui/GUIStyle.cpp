/*
 * Builds the default looks, taking the font from the GUI component at construction; without a
 * component the font is a default-constructed Font.
 */
#include "gui/GUIStyle.hpp"

#include "gui/CGUI.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

Font defaultFont() {
  ITalvoGUI* gui = TalvoEngine::GetGUI();
  return gui ? gui->defaultFont() : Font();
}

} // namespace

GUIStyle::GUIStyle()
    : background{none, Color(242, 242, 242, 255), none}, frameColor(Color(90, 90, 90, 70)),
      shadowColor(ColorF(0.0, 0.0, 0.0, 0.6)), font(defaultFont()) {}

WidgetStyle::WidgetStyle() : font(defaultFont()) {}

} // namespace tlv
