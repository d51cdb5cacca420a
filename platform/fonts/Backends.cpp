// The table of font back ends: the real one first.
#include "platform/fonts/Backend.hpp"
#include "platform/fonts/fake/FakeBackend.hpp"
#include "platform/fonts/freetype/FreeTypeBackend.hpp"

namespace tlv::fonts {

std::span<const BackendEntry> Backends() {
  static constexpr BackendEntry table[] = {
      {"freetype", &freetype::Create},
      {"fake", &fake::Create},
  };
  return table;
}

} // namespace tlv::fonts
