/*
 * Stands between callers and the chosen font back end and answers unusable arguments itself, with
 * false, 0, GlyphError or an empty name. The rest is passed on, with paths converted to UTF-8.
 */
#include "platform/fonts/Fonts.hpp"

#include "core/TextConversion.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv::fonts {

std::unique_ptr<FontLayer> FontLayer::Create() {
  std::string error;
  platform::Chosen<Backend> chosen = ChooseBackend(error);
  // The reason is logged here, so the caller only has to test for null.
  if (!chosen.backend) {
    platform::LogChoiceError(error);
    return nullptr;
  }
  return std::make_unique<FontLayer>(std::move(chosen.backend), chosen.name);
}

FontLayer::FontLayer(platform::BackendPtr<Backend> backend, const char* name)
    : backend_(std::move(backend)), name_(name) {}

bool FontLayer::addFontFile(const String& path) { return !path.empty() && backend_->addFontFile(ToUTF8(path)); }

bool FontLayer::removeFontFile(const String& path) { return !path.empty() && backend_->removeFontFile(ToUTF8(path)); }

MemoryFontId FontLayer::addFontMemory(std::vector<uint8> bytes) {
  return bytes.empty() ? 0 : backend_->addFontMemory(std::move(bytes));
}

bool FontLayer::removeFontMemory(MemoryFontId id) { return id != 0 && backend_->removeFontMemory(id); }

FontId FontLayer::createFont(const FontRequest& request) {
  if (request.face.empty() || request.height < 1) return 0;
  return backend_->createFont(request);
}

void FontLayer::deleteFont(FontId id) {
  if (id != 0) backend_->deleteFont(id);
}

String FontLayer::faceName(FontId id) { return id == 0 ? String() : backend_->faceName(id); }

bool FontLayer::metrics(FontId id, TextMetrics& out) { return id != 0 && backend_->metrics(id, out); }

uint32 FontLayer::glyph(FontId id, char16_t c, GlyphFormat format, GlyphMetrics& metrics, uint32 bufferSize,
                        uint8* buffer) {
  // Cleared first so that no old values survive an early return, and again after a failure, when
  // the back end may have filled in a part.
  metrics = {};
  if (id == 0) return GlyphError;
  // A size without a buffer becomes 0, which makes the call a plain size query.
  if (!buffer) bufferSize = 0;
  const uint32 n = backend_->glyph(id, c, format, metrics, bufferSize, buffer);
  if (n == GlyphError) metrics = {};
  return n;
}

bool FontLayer::outlineCell(FontId id, char16_t c, int32 penWidth, OutlineCell& cell) {
  cell = {};
  // A pen width of 0 is allowed; only negative widths are refused.
  if (id == 0 || penWidth < 0) return false;
  return backend_->outlineCell(id, c, penWidth, cell);
}

} // namespace tlv::fonts
