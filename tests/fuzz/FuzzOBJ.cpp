// Any OBJ text (and the MTL text every "mtllib" line reads) through the OBJ reader: no parts, or
// parts whose triangles index only their own vertices, never a crash. Bytes: the OBJ text, then
// optionally a line "%%" and the MTL text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render3d/ObjFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find("\n%%\n");
  const std::string_view obj = all.substr(0, cut);
  const std::string_view mtl = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 4);
  if (const auto parts = tlv::detail::readOBJ(obj, mtl)) {
    for (const tlv::detail::ObjPart& p : *parts) {
      if (p.data.indices.size() % 3 != 0) std::abort();
      for (const tlv::uint32 i : p.data.indices)
        if (i >= p.data.vertices.size()) std::abort();
      if (p.material.diffuse.a != 0.0 && p.material.diffuse.a != 1.0) std::abort();
    }
  }
  return 0;
}
