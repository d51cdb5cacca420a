#pragma once
// tlv::Array: the engine's growable contiguous array.
#include <vector>

namespace tlv {

template <class T, class Allocator = std::allocator<T>>
using Array = std::vector<T, Allocator>;

} // namespace tlv
