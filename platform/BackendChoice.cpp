/*
 * Passes the UTF-8 reason for a missing back end to the Logger.
 */
#include "platform/BackendChoice.hpp"

#include "core/TextConversion.hpp"
#include "services/Logger.hpp"

namespace tlv::platform {

void LogChoiceError(const std::string& error) { Logger::Write(LogLevel::Error, FromUTF8(error)); }

} // namespace tlv::platform
