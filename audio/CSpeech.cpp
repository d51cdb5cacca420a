#include "audio/CSpeech.hpp"
