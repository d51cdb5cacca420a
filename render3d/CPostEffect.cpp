#include "render3d/CPostEffect.hpp"
