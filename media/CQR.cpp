#include "media/CQR.hpp"

#include <algorithm>
#include <cstdint>

#include "core/TextConversion.hpp"
#include "media/QRDecoder.hpp"
#include "platform/qrencode/QREncode.hpp"
#include "platform/vision/Vision.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

constexpr int32 ModeNumeric = 0, ModeAlphanumeric = 1, ModeBytes = 2, ModeKanji = 3, ModeOther = 4;
constexpr int32 MaxVersion = 40;

bool isAlphanumeric(char16_t c) {
  return c < 128 &&
         std::u16string_view(u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:").find(c) != std::u16string_view::npos;
}

String upperAscii(const String& text) {
  String result = text;
  for (char16_t& c : result) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return result;
}

Image toImage(const platform::QRSymbol& symbol) {
  Image image(symbol.width, symbol.width);
  for (int32 y = 0; y < symbol.width; ++y) {
    Color* row = image[y];
    for (int32 x = 0; x < symbol.width; ++x) {
      const bool dark = symbol.dark[static_cast<std::size_t>(y) * symbol.width + x];
      row[x] = dark ? Color(0, 0, 0, 255) : Color(255, 255, 255, 255);
    }
  }
  return image;
}

} // namespace

struct CQR::Symbol {
  platform::QRSymbol value;
};

CQR::CQR() = default;
CQR::~CQR() = default;

bool CQR::load() {
  if (!libraryLoaded_) {
    encoder_ = std::make_unique<platform::QREncoder>();
    if (!encoder_->opened()) {
      Logger::Write(LogLevel::Error, u"Engine/dll(x86)/libqrencode/libqrencode.dll のロードに失敗しました。");
    }
    libraryLoaded_ = encoder_->loaded();
  }
  return *libraryLoaded_;
}

Optional<CQR::Symbol> CQR::encodeText(const String& text, int32 mode, int32 ecLevel, int32 version) {
  if (!load() || text.empty() || mode < ModeNumeric || mode >= ModeOther) return none;
  if (version < 0 || version > MaxVersion) return none;
  std::optional<platform::QRSymbol> symbol;
  if (mode == ModeNumeric || mode == ModeAlphanumeric) {
    const String data = mode == ModeNumeric ? text : upperAscii(text);
    const bool encodable =
        mode == ModeNumeric ? std::all_of(data.begin(), data.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })
                            : std::all_of(data.begin(), data.end(), isAlphanumeric);
    if (!encodable) return none;
    const std::string bytes = detail::narrowAscii(data.data(), static_cast<int32>(data.size()));
    symbol = encoder_->encodeSegment(mode, reinterpret_cast<const uint8*>(bytes.data()), static_cast<int>(bytes.size()),
                                     version, ecLevel);
  } else {
    const std::string bytes = mode == ModeKanji ? text.narrow() : ToUTF8(text);
    if (bytes.empty() || bytes.find('\0') != std::string::npos) return none;
    symbol = encoder_->encodeString(bytes.c_str(), version, ecLevel, mode == ModeBytes ? 2 : 3);
  }
  if (!symbol) return none;
  return Symbol{std::move(*symbol)};
}

Optional<CQR::Symbol> CQR::encodeBytes(const void* data, std::size_t size, int32 ecLevel, int32 version) {
  if (!load() || !data || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return none;
  if (version < 0 || version > MaxVersion) return none;
  auto symbol = encoder_->encodeData(static_cast<const uint8*>(data), static_cast<int>(size), version, ecLevel);
  if (!symbol) return none;
  return Symbol{std::move(*symbol)};
}

Optional<int32> CQR::minimumVersion(const String& text, int32 mode, int32 ecLevel) {
  const auto symbol = encodeText(text, mode, ecLevel, 0);
  if (!symbol) return none;
  return symbol->value.version;
}

Optional<int32> CQR::minimumVersionBinary(const void* data, std::size_t size, int32 ecLevel) {
  const auto symbol = encodeBytes(data, size, ecLevel, 0);
  if (!symbol) return none;
  return symbol->value.version;
}

Image CQR::encode(const String& text, int32 mode, int32 ecLevel, Optional<int32> version) {
  const auto symbol = encodeText(text, mode, ecLevel, version ? *version : 0);
  return symbol ? toImage(symbol->value) : Image();
}

Image CQR::encodeBinary(const void* data, std::size_t size, int32 ecLevel, Optional<int32> version) {
  const auto symbol = encodeBytes(data, size, ecLevel, version ? *version : 0);
  return symbol ? toImage(symbol->value) : Image();
}

bool CQR::decode(const Image& image, QRContent& content) {
  if (image.isEmpty()) return false;
  luminance_.resize(image.numPixels());
  const Color* pixels = image.data();
  for (std::size_t i = 0; i < luminance_.size(); ++i) {
    const Color& c = pixels[i];
    luminance_[i] = static_cast<uint8>(0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
  }
  // The engine's own locator first; where it reads nothing, OpenCV's corners.
  auto decoded = detail::LocateAndDecodeQR(luminance_.data(), image.width(), image.height());
  if (!decoded) {
    if (!locator_) locator_ = std::make_unique<platform::QRLocator>();
    if (const auto quad = locator_->locate(luminance_.data(), image.width(), image.height())) {
      std::array<Vec2, 4> corners;
      for (int i = 0; i < 4; ++i) corners[i] = {(*quad)[i].x, (*quad)[i].y};
      decoded = detail::DecodeQRSymbol(luminance_.data(), image.width(), image.height(), corners);
    }
  }
  if (!decoded) return false;

  int32 mode = ModeOther;
  if (decoded->segmentTypes & 8)
    mode = ModeKanji;
  else if (decoded->segmentTypes & 4)
    mode = ModeBytes;
  else if (decoded->segmentTypes & 2)
    mode = ModeAlphanumeric;
  else if (decoded->segmentTypes & 1)
    mode = ModeNumeric;
  const std::string_view bytes(reinterpret_cast<const char*>(decoded->data.data()), decoded->data.size());
  content.corners = decoded->corners;
  content.mode = mode;
  content.version = decoded->version;
  content.errorCorrection = decoded->level;
  if (mode == ModeNumeric || mode == ModeAlphanumeric)
    content.text = detail::widenAscii(bytes);
  else if (mode == ModeKanji)
    content.text = Widen(bytes);
  else
    content.text = FromUTF8(bytes);
  content.data = ByteArray(decoded->data.data(), decoded->data.size());
  return true;
}

} // namespace tlv
