// The running test binary's name, as it was started (the base name of argv[0]).
#pragma once

#include <cerrno>
#include <string>

namespace tlv::test {

inline std::string BinaryName() { return program_invocation_short_name; }

} // namespace tlv::test
