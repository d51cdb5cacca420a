/*
 * Answers questions about texture and vertex formats from one constant table, searched linearly by
 * FindFormat. The size and depth queries build on that search and give 0 or false for a format it
 * does not find. Converting a raw number accepts more formats than the search does, and the mip
 * count is plain arithmetic that uses no table.
 */
#include "platform/gpu/Formats.hpp"

#include <algorithm>
#include <array>

#include "platform/gpu/Descriptors.hpp"

namespace tlv::gpu {

namespace {

using K = FormatKind;

// Keep the array size equal to the number of rows: a larger size would still compile and leave
// unlisted rows for FindFormat to search.
constexpr std::array<FormatInfo, 24> kFormats{{
    {Format::R32G32B32A32_Float, 16, 4, K::Float, false, true, true, true},
    {Format::R32G32B32_Float, 12, 3, K::Float, false, false, false, true},
    {Format::R16G16B16A16_Float, 8, 4, K::Float, false, true, true, true},
    {Format::R32G32_Float, 8, 2, K::Float, false, true, true, true},
    {Format::R32G8X24_Typeless, 8, 2, K::DepthTypeless, true, false, true, false},
    {Format::D32_Float_S8X24_Uint, 8, 2, K::Depth, true, false, false, false},
    {Format::R32_Float_X8X24_Typeless, 8, 1, K::DepthTypeless, true, false, true, false},
    {Format::R8G8B8A8_Typeless, 4, 4, K::Unorm, false, true, true, false},
    {Format::R8G8B8A8_Unorm, 4, 4, K::Unorm, false, true, true, true},
    {Format::R8G8B8A8_Unorm_SRGB, 4, 4, K::Srgb, false, true, true, false},
    {Format::R8G8B8A8_Uint, 4, 4, K::Uint, false, true, true, true},
    {Format::R16G16_Float, 4, 2, K::Float, false, true, true, true},
    {Format::R32_Typeless, 4, 1, K::DepthTypeless, false, false, true, false},
    {Format::D32_Float, 4, 1, K::Depth, false, false, false, false},
    {Format::R32_Float, 4, 1, K::Float, false, true, true, true},
    {Format::R32_Uint, 4, 1, K::Uint, false, true, true, true},
    {Format::R32_Sint, 4, 1, K::Sint, false, true, true, true},
    {Format::R24G8_Typeless, 4, 2, K::DepthTypeless, true, false, true, false},
    {Format::D24_Unorm_S8_Uint, 4, 2, K::Depth, true, false, false, false},
    {Format::R24_Unorm_X8_Typeless, 4, 1, K::DepthTypeless, true, false, true, false},
    {Format::R16_Float, 2, 1, K::Float, false, true, true, true},
    {Format::D16_Unorm, 2, 1, K::Depth, false, false, false, false},
    {Format::A8_Unorm, 1, 1, K::Unorm, false, true, true, false},
    {Format::B8G8R8A8_Unorm, 4, 4, K::Unorm, false, true, true, true},
}};

} // namespace

// The pointer refers to static storage, so callers may keep it; null means the format has no
// entry.
const FormatInfo* FindFormat(Format format) {
  for (const auto& f : kFormats)
    if (f.format == format) return &f;
  // R16_Uint is found here but stays out of the table, with all four of its capability flags off.
  if (format == Format::R16_Uint) {
    static constexpr FormatInfo r16{Format::R16_Uint, 2, 1, K::Uint, false, false, false, false};
    return &r16;
  }
  return nullptr;
}

uint32 BytesPerPixel(Format format) {
  const FormatInfo* f = FindFormat(format);
  return f ? f->bytesPerPixel : 0;
}

bool IsDepthFormat(Format format) {
  const FormatInfo* f = FindFormat(format);
  // Typeless formats of the depth family count too: R32_Typeless gives true, R32_Float false.
  return f && (f->kind == K::Depth || f->kind == K::DepthTypeless);
}

std::optional<Format> FormatOfNumber(uint32 number) {
  const auto format = static_cast<Format>(number);
  switch (format) {
  // These formats are valid numbers without a FormatInfo, so a returned format can still make
  // FindFormat give null. Number 3 is accepted here, 57 through the search, and 1 gives nullopt.
  case Format::Unknown:
  case Format::R32G32B32A32_Uint:
  case Format::R32G32B32A32_Sint:
  case Format::R32G32B32_Uint:
  case Format::R32G32B32_Sint:
  case Format::R32G32_Uint:
  case Format::R32G32_Sint: return format;
  default: return FindFormat(format) ? std::optional<Format>(format) : std::nullopt;
  }
}

// The larger side decides, rounding down at each halving: 5 by 3 goes 5, 2, 1 and gives 3 levels.
// A size of 0 by 0 gives 1.
uint32 FullMipCount(uint32 width, uint32 height) {
  uint32 size = std::max(width, height);
  uint32 count = 1;
  while (size > 1) {
    size /= 2;
    ++count;
  }
  return count;
}

} // namespace tlv::gpu
