#include "app/CSplash.hpp"

namespace tlv {

void CSplash::start() {}
void CSplash::stop() {}

} // namespace tlv
