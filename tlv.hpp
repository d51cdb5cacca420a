#pragma once
// The engine's public API: everything a game uses.

#include "core/Types.hpp"
#include "core/String.hpp"
#include "core/Format.hpp"
#include "core/TextConversion.hpp"
#include "core/Optional.hpp"
#include "core/Geometry.hpp"
#include "core/Random.hpp"
#include "core/Time.hpp"
#include "core/DateTime.hpp"
#include "core/Stopwatch.hpp"
#include "core/Uncopyable.hpp"
#include "app/Logger.hpp"
#include "app/System.hpp"
