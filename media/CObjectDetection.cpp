#include "media/CObjectDetection.hpp"
