#include "app/CWindow.hpp"

#include "platform/window/Events.hpp"

namespace tlv {

bool CWindow::init() { return true; }
void CWindow::show() {}
bool CWindow::update() { return true; }
const void* CWindow::getHandle() const { return nullptr; }
void CWindow::destroy() { platform::window::Events().postQuit(); }
void CWindow::setTopmost() {}

} // namespace tlv
