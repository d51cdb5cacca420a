/*
 * Turns CPU mesh data into GPU vertex and index buffers and hands them out by id. A record enters
 * the table only once make has marked it initialized, which takes a device, indices inside the
 * vertex range and both buffers, so init must supply the device before create can succeed. Sizes
 * are fixed at creation: the fill methods take only dynamic meshes and exactly the element count
 * recorded. Lookups that find no record give zero, a default box or false.
 */
#include "render3d/CMeshD3D11.hpp"

#include <algorithm>
#include <cstring>

#include "graphics/CD3D11.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

gpu::Result makeBuffer(gpu::Device& device, const void* data, uint32 bytes, uint32 bindFlag, bool dynamic,
                       gpu::Ref<gpu::Buffer>* buffer) {
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  // An immutable buffer takes its contents only at creation, which is why the fill methods turn
  // away meshes that are not dynamic.
  desc.usage = dynamic ? gpu::Usage::Dynamic : gpu::Usage::Immutable;
  desc.bindFlags = bindFlag;
  desc.cpuAccessFlags = dynamic ? gpu::CpuAccess::Write : 0;
  gpu::SubresourceData initial;
  initial.sysMem = data;
  return device.createBuffer(desc, &initial, buffer);
}

// Maps the buffer discarding its contents and copies `bytes` into it.
bool rewrite(gpu::Context* context, gpu::Buffer* buffer, const void* data, size_t bytes, bool wait) {
  if (!context || !buffer) return false;
  gpu::MappedSubresource mapped;
  if (gpu::Failed(context->map(buffer, 0, gpu::MapType::WriteDiscard, wait ? 0 : gpu::MapFlagDoNotWait, &mapped)))
    return false;
  // Discarding leaves the old contents undefined, so the copy has to cover the whole buffer; the
  // callers' equal-count tests see to that.
  std::memcpy(mapped.data, data, bytes);
  context->unmap(buffer, 0);
  return true;
}

} // namespace

CMeshD3D11::CMeshD3D11() : meshes_(u"Mesh") {}

CMeshD3D11::~CMeshD3D11() { meshes_.clear(); }

bool CMeshD3D11::init() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  D3D11Device* device = graphics ? graphics->getDevice() : nullptr;
  return init(device ? device->getDevice() : nullptr);
}

bool CMeshD3D11::init(gpu::Device* device) {
  device_ = device;
  context_ = device ? &device->immediateContext() : nullptr;
  // With no device, make returns an uninitialized record, so init fails here instead of storing a
  // null mesh without buffers.
  std::shared_ptr<MeshData11> null = make(MeshData::Box(Vec3{3, 3, 3}, false), false);
  if (!null->initialized) {
    Logger::Write(LogLevel::Fail, u"CMeshD3D11: Null Mesh の作成に失敗しました。");
    return false;
  }
  meshes_.setNullData(std::move(null));
  return true;
}

std::shared_ptr<MeshData11> CMeshD3D11::make(const MeshData& data, bool dynamic) {
  auto record = std::make_shared<MeshData11>();
  const auto vertexCount = static_cast<uint32>(data.vertices.size());
  // An index at or past the vertices would make the GPU read outside the vertex buffer.
  const bool inRange = std::all_of(data.indices.begin(), data.indices.end(), [&](uint32 i) { return i < vertexCount; });
  // The record comes back with initialized still false; callers test that flag, not the pointer.
  if (!device_ || !inRange) return record;
  // Sizes are in bytes: 4 vertices at stride 32 ask for 128, and 6 indices of 4 bytes ask for 24.
  if (gpu::Failed(makeBuffer(*device_, data.vertices.data(), vertexCount * Stride, gpu::BindFlag::VertexBuffer, dynamic,
                             &record->vertexBuffer)))
    return record;
  if (gpu::Failed(makeBuffer(*device_, data.indices.data(), static_cast<uint32>(data.indices.size() * sizeof(uint32)),
                             gpu::BindFlag::IndexBuffer, dynamic, &record->indexBuffer)))
    return record;
  record->bounds = data.computeBoundingBox();
  record->vertexCount = vertexCount;
  record->indexCount = static_cast<uint32>(data.indices.size());
  record->stride = Stride;
  // Set only after both buffers exist; on an earlier return a vertex buffer already made goes away
  // with the dropped record.
  record->initialized = true;
  record->dynamic = dynamic;
  return record;
}

uint32 CMeshD3D11::create(const MeshData& data, bool dynamic) {
  // Empty indices would pass the range test in make, as there is none to fail it, and lead to a
  // request for a zero-byte buffer.
  if (data.vertices.empty() || data.indices.empty()) {
    Logger::Write(LogLevel::Fail, u"CMeshD3D11: 空の MeshData から Mesh を作成することはできません。");
    return 0;
  }
  std::shared_ptr<MeshData11> record = make(data, dynamic);
  if (!record->initialized) {
    Logger::Write(LogLevel::Fail, u"CMeshD3D11: Mesh の作成に失敗しました。");
    // Id 0 is the Null mesh, so a caller that goes on with a failed id draws the cube.
    return 0;
  }
  return meshes_.add(std::move(record));
}

void CMeshD3D11::release(uint32 id) {
  if (id == 0) return;
  meshes_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

uint32 CMeshD3D11::vertexCount(uint32 id) {
  const std::shared_ptr<MeshData11> m = meshes_.get(id);
  return m ? m->vertexCount : 0;
}

uint32 CMeshD3D11::indexCount(uint32 id) {
  const std::shared_ptr<MeshData11> m = meshes_.get(id);
  return m ? m->indexCount : 0;
}

OrientedBox CMeshD3D11::boundingBox(uint32 id) {
  const std::shared_ptr<MeshData11> m = meshes_.get(id);
  return m ? m->bounds : OrientedBox{};
}

bool CMeshD3D11::fillIndices(uint32 id, const Array<uint32>& indices, bool wait) {
  const std::shared_ptr<MeshData11> m = meshes_.get(id);
  // A mesh of 4 vertices and 6 indices takes exactly 6 values from 0 to 3; one value of 4 refuses
  // the call before the buffer is mapped.
  if (!m || !m->dynamic || indices.size() != m->indexCount) return false;
  // Indices past the vertices would make the GPU read outside the vertex buffer.
  for (uint32 i : indices)
    if (i >= m->vertexCount) return false;
  return rewrite(context_, m->indexBuffer.get(), indices.data(), indices.size() * sizeof(uint32), wait);
}

bool CMeshD3D11::fillVertices(uint32 id, const Array<MeshVertex>& vertices, bool wait) {
  const std::shared_ptr<MeshData11> m = meshes_.get(id);
  // The Null mesh is static, so id 0 is refused here too. The recorded bounds are not recomputed
  // after a rewrite.
  if (!m || !m->dynamic || vertices.size() != m->vertexCount) return false;
  return rewrite(context_, m->vertexBuffer.get(), vertices.data(), vertices.size() * Stride, wait);
}

void CMeshD3D11::bindBuffers(uint32 id) {
  const std::shared_ptr<MeshData11> m = meshes_.get(id);
  // For an unknown id the buffers bound earlier stay bound.
  if (!m || !context_) return;
  const uint32 stride = Stride, offset = 0;
  context_->iaSetVertexBuffers(0, 1, &m->vertexBuffer, &stride, &offset);
  context_->iaSetIndexBuffer(m->indexBuffer, gpu::Format::R32_Uint, 0);
}

} // namespace tlv
