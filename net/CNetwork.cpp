#include "net/CNetwork.hpp"
