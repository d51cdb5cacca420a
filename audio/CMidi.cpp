#include "audio/CMidi.hpp"
