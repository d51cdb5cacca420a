#include "gui/CGUI.hpp"

namespace tlv {

bool CGUI::init() { return true; }
void CGUI::update() {}
void CGUI::draw() {}

} // namespace tlv
