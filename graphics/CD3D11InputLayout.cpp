/*
 * Creates vertex input layouts from element descriptions and vertex shader bytecode, keeps them by
 * id and binds them to the device context. create checks its input before it calls the device and
 * returns 0 on failure. bind remembers the last id, so binding the same layout again costs no
 * device call. init has to supply the device first, or create fails.
 */
#include "graphics/CD3D11InputLayout.hpp"

#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/Shader.hpp"
#include "platform/gpu/Formats.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

uint32 ITalvoInputLayout::create(const Array<InputElementDesc>& elements, const VertexShader& vertexShader) {
  const D3D11VertexShader* data = vertexShader.isEmpty() ? nullptr : vertexShader.getData();
  // A shader without data is passed on as empty bytecode, so the other overload logs the failure
  // and returns 0.
  if (!data) return create(elements, std::span<const uint8>());
  return create(elements, std::span<const uint8>(reinterpret_cast<const uint8*>(data->bytecode.data()),
                                                 static_cast<size_t>(data->bytecode.size())));
}

CD3D11InputLayout::CD3D11InputLayout() : layouts_(u"InputLayout") {}

CD3D11InputLayout::~CD3D11InputLayout() {
  // The bound handle is let go while layouts_ still exists, and only then are the records cleared.
  bound_ = InputLayout();
  boundId_ = 0;
  layouts_.clear();
}

bool CD3D11InputLayout::init() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  D3D11Device* device = graphics ? graphics->getDevice() : nullptr;
  return init(device ? device->getDevice() : nullptr);
}

bool CD3D11InputLayout::init(gpu::Device* device) {
  device_ = device;
  layouts_.setNullData(std::make_shared<D3D11InputLayout>());
  return true;
}

uint32 CD3D11InputLayout::create(const Array<InputElementDesc>& elements, std::span<const uint8> vsBytecode) {
  if (elements.empty()) {
    Logger::Write(LogLevel::Fail, u"空の InputElementDesc から InputLayout を作成することはできません。");
    return 0;
  }
  if (vsBytecode.empty()) {
    Logger::Write(LogLevel::Fail, u"空の VertexShader から InputLayout を作成することはできません。");
    return 0;
  }
  auto record = std::make_shared<D3D11InputLayout>();
  std::vector<gpu::InputElementDesc> descs;
  descs.reserve(elements.size());
  for (const InputElementDesc& e : elements) {
    // The numbers are checked before they become enum values; one bad element rejects the whole
    // layout.
    const auto format = gpu::FormatOfNumber(e.format);
    if (!format || e.inputSlotClass > gpu::Number(gpu::InputClass::PerInstance)) {
      Logger::Write(LogLevel::Fail, u"InputElementDesc の format または inputSlotClass が不正な値です。");
      return 0;
    }
    // The description borrows the name's characters, so elements must stay alive until
    // createInputLayout returns.
    descs.push_back({e.semanticName.c_str(), e.semanticIndex, *format, e.inputSlot, e.alignedByteOffset,
                     static_cast<gpu::InputClass>(e.inputSlotClass), e.instanceDataStepRate});
  }
  // Without a device the test stops at its first half and counts as a failed creation.
  if (!device_ || gpu::Failed(device_->createInputLayout(descs.data(), static_cast<uint32>(descs.size()),
                                                         vsBytecode.data(), vsBytecode.size(), &record->layout))) {
    Logger::Write(LogLevel::Fail, u"InputLayout の作成に失敗しました。");
  } else {
    record->created = true;
  }
  if (record->created) return layouts_.add(std::move(record));
  Logger::Write(LogLevel::Fail, u"InputLayout の作成に失敗しました。");
  return 0;
}

void CD3D11InputLayout::release(uint32 id) {
  // 0 is what create returns on failure, so there is no record to erase and nothing to report.
  if (id == 0) return;
  layouts_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

void CD3D11InputLayout::bind(const InputLayout& layout) {
  // boundId_ starts at 0, so an id of 0 before any other bind is skipped too.
  if (layout.id() == boundId_) return;
  const auto record = layouts_.get(layout.id());
  if (device_) device_->immediateContext().iaSetInputLayout(record ? record->layout : nullptr);
  bound_ = layout;
  boundId_ = layout.id();
}

} // namespace tlv
