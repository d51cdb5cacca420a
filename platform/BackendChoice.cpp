#include "platform/BackendChoice.hpp"

#include "services/Logger.hpp"
#include "core/TextConversion.hpp"

namespace tlv::platform {

void LogChoiceError(const std::string& error) { Logger::Write(LogLevel::Error, FromUTF8(error)); }

} // namespace tlv::platform
