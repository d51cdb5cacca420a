/*
 * Saves level 0 of a GPU texture as a DDS file. The format is looked up in a table, the texels are
 * copied into a staging texture the CPU can read, and that is mapped and packed row by row without
 * padding. 8-bit RGBA goes through an Image and its own DDS writer, while float formats go through
 * a SampleGrid and the encoder from the table. The mapping has to stay open until the rows are
 * copied out.
 */
#include <cstring>

#include "graphics/TextureDDS.hpp"
#include "graphics/TextureData11.hpp"
#include "image/DdsIO.hpp"
#include "image/Image.hpp"
#include "io/SaveWhole.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

using Encoder = bool (*)(const void*, int32, int32, IWriter&);

// A format without an entry cannot be saved. elementBytes must be the true texel size, since it
// picks the SampleGrid type whose packed samples the encoder reads.
struct SavedFormat {
  gpu::Format format;
  uint32 elementBytes;
  Encoder encode; // null: 8-bit RGBA through the image
};

constexpr SavedFormat kFormats[] = {
    {gpu::Format::R8G8B8A8_Unorm, 4, nullptr},
    {gpu::Format::R8G8B8A8_Unorm_SRGB, 4, nullptr},
    {gpu::Format::R32G32B32A32_Float, 16, ddsIO::EncodeRGBA32F},
    {gpu::Format::R16G16B16A16_Float, 8, ddsIO::EncodeRGBA16F},
    {gpu::Format::R32G32_Float, 8, ddsIO::EncodeRG32F},
    {gpu::Format::R16G16_Float, 4, ddsIO::EncodeRG16F},
    {gpu::Format::R32_Float, 4, ddsIO::EncodeR32F},
    {gpu::Format::R16_Float, 2, ddsIO::EncodeR16F},
};

// Copies the mapped rows into a packed buffer.
void copyRows(void* dst, const gpu::MappedSubresource& mapped, uint32 width, uint32 height, uint32 elementBytes) {
  // Computed as size_t so that wide textures do not overflow 32 bits. The mapped pitch may exceed
  // it: with a row of 400 bytes and a pitch of 512, row 2 is read at 1024 and written at 800.
  const size_t row = size_t{width} * elementBytes;
  if (mapped.rowPitch == row) {
    std::memcpy(dst, mapped.data, row * height);
    return;
  }
  for (uint32 y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8*>(dst) + y * row,
                static_cast<const uint8*>(mapped.data) + size_t{y} * mapped.rowPitch, row);
}

template <std::size_t N>
bool writeGrid(const gpu::MappedSubresource& mapped, uint32 width, uint32 height, Encoder encode,
               const FilePath& path) {
  SampleGrid<N> grid;
  grid.samples.resize(size_t{width} * height);
  grid.width = static_cast<int32>(width);
  grid.height = static_cast<int32>(height);
  copyRows(grid.samples.data(), mapped, width, height, N);
  // A zero width or height leaves no samples, and no file is written.
  if (grid.isEmpty()) return false;
  return detail::saveWhole(
      path, [&](IWriter& writer) { return encode(grid.samples.data(), grid.width, grid.height, writer); });
}

} // namespace

bool TextureData11::saveDDS(gpu::Device& device, gpu::Context& context, const FilePath& path) const {
  if (!texture || path.empty()) return false;
  const SavedFormat* saved = nullptr;
  for (const SavedFormat& f : kFormats)
    if (f.format == desc.format) saved = &f;
  if (!saved) {
    Logger::Write(LogLevel::Fail, u"TextureData11::saveDDS() : 保存に対応していないフォーマットです。");
    return false;
  }

  gpu::Texture2DDesc d = detail::ZeroTextureDesc();
  d.width = desc.width;
  d.height = desc.height;
  d.mipLevels = 1;
  d.arraySize = 1;
  // The copies below move bits and convert nothing, so both textures need the same format.
  d.format = desc.format;
  d.sampleDesc = {1, 0};
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::CpuAccess::Read;
  gpu::Ref<gpu::Texture2D> readback;
  if (gpu::Failed(device.createTexture2D(d, nullptr, &readback))) {
    Logger::Write(LogLevel::Fail, u"TextureData11::saveDDS() : device->CreateTexture2D() failed.");
    return false;
  }
  // A mipped texture gives its level 0; a whole copy needs equal level counts.
  if (desc.mipLevels == 1 && desc.sampleDesc.count <= 1)
    context.copyResource(readback.get(), texture.get());
  else
    context.copySubresourceRegion(readback.get(), 0, 0, 0, 0, texture.get(), 0, nullptr);

  gpu::MappedSubresource mapped;
  // With no flags the map waits until the GPU has finished the copy, so the rows read are
  // complete.
  if (gpu::Failed(context.map(readback.get(), 0, gpu::MapType::Read, 0, &mapped))) {
    Logger::Write(LogLevel::Fail, u"TextureData11::saveDDS() : context->Map) failed.");
    return false;
  }
  bool result = false;
  // sRGB texels are copied as stored, with no colour conversion.
  if (!saved->encode) {
    Image image(static_cast<int32>(desc.width), static_cast<int32>(desc.height));
    if (!image.isEmpty()) copyRows(image.data(), mapped, desc.width, desc.height, 4);
    result = image.saveDDS(path, DDSFormat::RGBA8);
  } else {
    // Turns the run-time size into a template argument. The default case is the 2-byte R16_Float,
    // the one size in the table not listed above.
    switch (saved->elementBytes) {
    case 16: result = writeGrid<16>(mapped, desc.width, desc.height, saved->encode, path); break;
    case 8: result = writeGrid<8>(mapped, desc.width, desc.height, saved->encode, path); break;
    case 4: result = writeGrid<4>(mapped, desc.width, desc.height, saved->encode, path); break;
    default: result = writeGrid<2>(mapped, desc.width, desc.height, saved->encode, path); break;
    }
  }
  // Reached by success and failure alike, since the outcome is kept in `result` until the mapping
  // is closed.
  context.unmap(readback.get(), 0);
  return result;
}

} // namespace tlv
