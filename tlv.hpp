#pragma once
// The engine's public API: everything a game uses.

#include "core/Types.hpp"
#include "core/String.hpp"
#include "core/Format.hpp"
#include "core/TextConversion.hpp"
#include "app/Logger.hpp"
#include "app/System.hpp"
