#include "services/TalvoHandle.hpp"
