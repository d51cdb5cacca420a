/*
 * Supplies the fixed message of the exception for empty reads.
 */
#include "core/Optional.hpp"

namespace tlv {

const char* bad_optional_access::what() const noexcept { return "bad Optional access"; }

} // namespace tlv
