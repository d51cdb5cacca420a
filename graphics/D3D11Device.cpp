/*
 * Creates the Direct3D 11 device and works out the multisample setting of the scene targets.
 * Creation first has the back end chosen and its adapters listed, then tries the configured
 * adapter, the default hardware adapter and WARP in turn, keeping the first device that comes up.
 * Each try drops the device and context of the one before. The multisample probe reads the
 * finished device and its permission flag, so it belongs after a successful init.
 */
#include "graphics/D3D11Device.hpp"

#include <algorithm>
#include <cctype>

#include "core/TextConversion.hpp"
#include "io/INIReader.hpp"
#include "platform/gpu/Backend.hpp"
#include "services/ITalvoConfig.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace detail {

String featureLevelName(gpu::FeatureLevel level) {
  switch (level) {
  case gpu::FeatureLevel::Level11_0: return u"11_0";
  case gpu::FeatureLevel::Level10_1: return u"10_1";
  case gpu::FeatureLevel::Level10_0: return u"10_0";
  default: return u"UNKNOWN";
  }
}

// Reads like C's strtoul with base 0: "12abc" gives 12, "0x1F" gives 31, "010" gives 8 and "08"
// gives 0, since the 8 ends an octal number. Empty text or a sign alone gives no value.
Optional<uint32> parseCUnsigned(const String& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  uint32 base = 10;
  bool digits = false;
  if (i < text.size() && text[i] == u'0') {
    digits = true; // "0" alone, or the octal or hexadecimal prefix
    ++i;
    base = 8;
    if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
      // Without a hexadecimal digit after it the x is no prefix, so "0xg" reads as 0. Characters
      // from 128 up are replaced first, because the cast would cut one such as U+0130 to 0x30, a
      // digit.
      const bool hexDigit =
          i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1] < 128 ? text[i + 1] : 0));
      if (hexDigit) {
        base = 16;
        ++i;
      }
    }
  }
  uint64 value = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    uint32 d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      break;
    if (d >= base) break;
    digits = true;
    value = value * base + d;
    if (value > 0xFFFFFFFFull) overflow = true;
  }
  if (!digits) return {};
  uint32 result = overflow ? 0xFFFFFFFFu : static_cast<uint32>(value);
  // A minus sign wraps round, so "-1" becomes 0xFFFFFFFF, while a number that overflowed stays at
  // the maximum with either sign.
  if (negative && !overflow) result = 0u - result;
  return result;
}

} // namespace detail

namespace {

// Ordered from the highest level down, the order of preference in device creation. The creation
// call passes the length as a literal 3, so the two change together.
constexpr gpu::FeatureLevel kLevels[] = {gpu::FeatureLevel::Level11_0, gpu::FeatureLevel::Level10_1,
                                         gpu::FeatureLevel::Level10_0};

bool vendorAllowsMsaa(uint32 vendor) { return vendor == 0x10DE || vendor == 0x1002 || vendor == 0x8086; }

} // namespace

bool AdapterSelector::init() {
  std::string error;
  const platform::Chosen<gpu::Backend> choice = gpu::ChooseBackend(error);
  if (!choice.backend) {
    Logger::Write(LogLevel::Fail, FromUTF8(error));
    return false;
  }
  Logger::Write(LogLevel::Info, u"GPU back end: " + FromUTF8(choice.name));
  gpu::Backend& backend = *choice.backend;
  Logger::Write(LogLevel::Info, u"グラフィックスアダプター:");
  for (uint32 index = 0;; ++index) {
    Record record;
    const gpu::Result r = backend.enumAdapters(index, &record.adapter);
    if (r == gpu::Result::NotFound) break;
    if (gpu::Failed(r)) {
      // A failure at the first adapter fails the selector; a later one only ends the list and
      // keeps the adapters found. NotFound at index 0 leaves an empty list, which still counts as
      // success, and device creation goes on to the default adapter.
      if (index == 0) {
        Logger::Write(LogLevel::Fail, u"failed : CreateDXGIFactory1()");
        return false;
      }
      break;
    }
    record.adapter->getDesc(&record.desc);
    Logger::Write(LogLevel::Info,
                  Format(u"[", index, u"] ", record.desc.description, u" (VRAM: ",
                         FormatDataSize(static_cast<int64>(record.desc.dedicatedVideoMemory)), u", System: ",
                         FormatDataSize(static_cast<int64>(record.desc.dedicatedSystemMemory)), u", Shared: ",
                         FormatDataSize(static_cast<int64>(record.desc.sharedSystemMemory)), u")"));
    adapters_.push_back(std::move(record));
  }
  // The configured index counts in this sorted order, not in the order logged above: adapters of 2
  // GB and 8 GB are logged as 0 and 1, and index 0 then takes the 8 GB one.
  std::stable_sort(adapters_.begin(), adapters_.end(), [](const Record& a, const Record& b) {
    return a.desc.dedicatedVideoMemory > b.desc.dedicatedVideoMemory;
  });
  return true;
}

D3D11Device::~D3D11Device() {
  // The context pointer borrows from the device, so it is cleared before the device goes.
  context_ = nullptr;
  device_.reset();
}

bool D3D11Device::init() {
  Settings settings;
  if (ITalvoConfig* config = TalvoEngine::GetConfig()) {
    const INIReader& ini = config->getINI();
    settings.adapterIndex = ini.getOptional(u"D3D11.uAdapterIndex");
    settings.driverType = ini.getOptional(u"D3D11.eDriverType");
  }
  return init(settings);
}

bool D3D11Device::init(const Settings& settings) {
  // The layer stands in for the runtime library.
  Logger::Write(LogLevel::Info, u"d3d11.dll をロードしました。");

  AdapterSelector selector;
  if (!selector.init()) {
    Logger::Write(LogLevel::Fail, u"failed : adapterSelector.init()");
    return false;
  }

  gpu::Ref<gpu::Adapter> userAdapter;
  bool userMsaa = false;
  if (settings.adapterIndex) {
    const Optional<uint32> index = detail::parseCUnsigned(*settings.adapterIndex);
    // An index that does not parse or lies past the list is passed over, and creation goes on with
    // the default adapter.
    if (index && *index < selector.adapters().size()) {
      Logger::Write(LogLevel::Info, Format(u"ユーザによって指定されたグラフィックスアダプター: [", *index, u"]"));
      userAdapter = selector.adapters()[*index].adapter;
      userMsaa = vendorAllowsMsaa(selector.adapters()[*index].desc.vendorId);
    }
  }
  // The match is exact; another value, or none, means hardware first. WARP skips both hardware
  // stages, even with an adapter configured.
  const bool warp = settings.driverType && *settings.driverType == u"WARP";

  gpu::Backend* backend = gpu::CurrentBackend();
  if (!backend) return false;
  auto attempt = [&](const gpu::Ref<gpu::Adapter>& adapter, gpu::DriverType type, uint32 flags) {
    device_.reset();
    context_ = nullptr;
    gpu::Ref<gpu::Device> device;
    gpu::FeatureLevel level{};
    if (gpu::Failed(backend->createDevice(adapter, type, flags, kLevels, 3, &device, &level)) || !device) return false;
    device_ = std::move(device);
    context_ = &device_->immediateContext();
    featureLevel_ = level;
    return true;
  };
  auto created = [&](const char16_t* kind) {
    Logger::Write(LogLevel::Info, Format(u"Direct3D 11 driver type: ", kind, u" (feature level: ",
                                         detail::featureLevelName(featureLevel_), u")"));
  };

  if (userAdapter && !warp) {
    Logger::Write(LogLevel::Info, u"グラフィックスデバイスを作成します。");
    // Plain flags come first, then the single-threaded pair. An explicit adapter goes with driver
    // type Unknown, as Direct3D requires.
    constexpr uint32 flags[2] = {0, gpu::CreateDeviceFlag::SingleThreaded |
                                        gpu::CreateDeviceFlag::PreventInternalThreadingOptimizations};
    for (uint32 f : flags)
      if (attempt(userAdapter, gpu::DriverType::Unknown, f)) {
        msaaAllowed_ = userMsaa;
        created(u"Hardware");
        return true;
      }
  }
  if (!warp) {
    Logger::Write(LogLevel::Info, u"デフォルトのグラフィックスアダプターのグラフィックスデバイスを作成します。");
    for (int i = 0; i < 2; ++i)
      if (attempt(nullptr, gpu::DriverType::Hardware, 0)) {
        msaaAllowed_ = true;
        created(u"Hardware");
        return true;
      }
  }
  Logger::Write(LogLevel::Info, u"D3D_DRIVER_TYPE_WARP デバイスの作成を試みます。");
  // msaaAllowed_ is not set here, so a new object on WARP keeps false and probe stays at one
  // sample.
  for (int i = 0; i < 2; ++i)
    if (attempt(nullptr, gpu::DriverType::Warp, 0)) {
      created(u"WARP");
      return true;
    }
  Logger::Write(LogLevel::Fail, u"D3D11 デバイスの作成に失敗しました。");
  return false;
}

bool D3D11Device::makeCurrent() { return device_ && device_->makeCurrent(); }

void D3D11Device::releaseCurrent() {
  if (device_) device_->releaseCurrent();
}

void D3D11MultiSample::probe(const D3D11Device& device) {
  gpu::Device* d = device.getDevice();
  if (!d) return;
  const uint32 limit = device.msaaAllowed() ? 4 : 1;
  for (uint32 i = 1; i <= 32; ++i) {
    // The formats of the scene target and its depth buffer.
    uint32 colorLevels = 0, depthLevels = 0;
    const bool colorOk = gpu::Succeeded(d->checkMultisampleQualityLevels(gpu::Format::R8G8B8A8_Unorm, i, &colorLevels));
    const bool depthOk =
        gpu::Succeeded(d->checkMultisampleQualityLevels(gpu::Format::D32_Float_S8X24_Uint, i, &depthLevels));
    if (colorOk && depthOk && colorLevels != 0 && depthLevels != 0 && i <= limit) {
      count = i;
      // Quality runs from 0 to the reported number of levels less one: 4 samples with 17 and 9
      // levels give min(4, 8) = 4, and a single level gives 0.
      quality = std::min(i, std::min(colorLevels, depthLevels) - 1);
    }
  }
  if (count == 3 || count == 0) {
    count = 1;
    quality = 0;
  }
}

} // namespace tlv
