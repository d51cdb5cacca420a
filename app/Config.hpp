#pragma once
// Settings as the game meets them: the setter a setting is registered with, and the one reading
// of a boolean setting's text.
#include <functional>

#include "core/Optional.hpp"
#include "core/String.hpp"

namespace tlv {

// Applies a setting's text to its component; false refuses the text.
using ConfigSetter = std::function<bool(const String&)>;

// "true" or "false" after trimming and lower-casing; anything else nothing.
Optional<bool> ParseBool(const String& text);

} // namespace tlv
