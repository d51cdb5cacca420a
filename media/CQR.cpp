#include "media/CQR.hpp"
