#pragma once
// The font back end over FreeType (glyphs, metrics, strokes) and fontconfig (system faces).
#include <memory>

#include "platform/fonts/Backend.hpp"

namespace tlv::fonts::freetype {

// Null when FreeType or fontconfig does not start.
std::unique_ptr<Backend> Create();

} // namespace tlv::fonts::freetype
