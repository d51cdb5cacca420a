/*
 * Logs a full table here, so that the HandleManager template's header needs no Logger include.
 */
#include "services/HandleManager.hpp"

#include "services/Logger.hpp"

namespace tlv::detail {

namespace {
// "{} これ以上のデータを確保できません。"
constexpr MessageID TableFull = 81;
} // namespace

void logHandleTableFull(const String& name) { Logger::WriteMessage(LogLevel::Fail, TableFull, name); }

} // namespace tlv::detail
