#include "audio/CSoundTouch.hpp"
