#include "core/TalvoHandle.hpp"
