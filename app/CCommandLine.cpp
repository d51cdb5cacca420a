/*
 * Converts the process's UTF-8 arguments to String once, at construction, keeping their order.
 */
#include "app/CCommandLine.hpp"

#include "core/TextConversion.hpp"
#include "platform/os/Process.hpp"

namespace tlv {

CCommandLine::CCommandLine() {
  for (const auto& argument : platform::ProcessArguments()) arguments_.push_back(FromUTF8(argument));
}

} // namespace tlv
