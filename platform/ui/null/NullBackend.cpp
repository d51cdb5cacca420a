/*
 * Writes a box's caption and text to the log and returns the style's default button without
 * waiting.
 */
#include "platform/ui/null/NullBackend.hpp"

#include "services/Logger.hpp"

namespace tlv::platform::ui {

std::int32_t NullBackend::messageBox(const MessageBoxRequest& request) {
  Logger::Write(LogLevel::Info, Format(u"MessageBox [", request.caption, u"] ", request.text));
  return DefaultButton(request.style);
}

} // namespace tlv::platform::ui
