/*
 * Creates fonts through a font layer that is started on demand and keeps them under numeric ids,
 * where 0 stands for the null font. init has to run first: it installs and registers the engine's
 * font files, then makes the null font that find hands out for ids without a record. create stores
 * a FontData only when it came out valid, and the getters read whatever record find returns.
 * Registered files and memory fonts are remembered so that the destructor can withdraw them from
 * the layer.
 */
#include "text/CFont.hpp"

#include "io/BinaryReader.hpp"
#include "io/EngineCache.hpp"
#include "io/IReader.hpp"
#include "io/ZIPReader.hpp"
#include "platform/fonts/Fonts.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

// Each early return leaves valid false, which is how create and init learn that the font cannot be
// used.
FontData::FontData(fonts::FontLayer* fontLayer, const String& faceName, int32 fontSize, FontStyle fontStyle) {
  if (faceName.size() >= 32) {
    Logger::Write(LogLevel::Fail, u"フォントの名前が長すぎるため、Font の作成に失敗しました。");
    return;
  }
  if (fontSize < 1 || fontSize > 128) {
    Logger::Write(LogLevel::Fail, u"Font のサイズは 1 以上 128 以下にしてください。");
    return;
  }
  if (!fontLayer) return;
  const int32 s = static_cast<int32>(fontStyle);
  const bool outlineStyle = fontStyle == FontStyle::Outline;
  const bool known = s >= 0 && s <= 8;
  fonts::FontRequest request;
  request.face = faceName;
  // Outline glyphs are requested at four times the usual height: size 10 asks for 80 instead of
  // 20.
  request.height = outlineStyle ? fontSize * 8 : fontSize * 2;
  // Among styles 0 to 8 other than Outline, bit 0 selects weight 700 and bit 1 italic, while 4 to
  // 7 are monochrome; 5 is therefore bold, upright and monochrome.
  request.weight = known && !outlineStyle && (s & 1) ? 700 : 0;
  request.italic = known && !outlineStyle && (s & 2);
  request.monochrome = s >= 4 && s <= 7;
  font = fontLayer->createFont(request);
  if (font == 0) return;
  // Set before the metrics are read, so that the destructor still deletes the font when that read
  // fails.
  layer = fontLayer;
  if (!layer->metrics(font, metrics)) return;
  atlasHeight = detail::initialAtlasHeight(fontSize);
  name = faceName;
  size = fontSize;
  style = fontStyle;
  bitmap = s >= 4 && s <= 7;
  isOutline = outlineStyle;
  valid = true;
}

FontData::~FontData() {
  if (layer) layer->deleteFont(font);
}

CFont::CFont() = default;

CFont::~CFont() {
  // Fonts go first, because a FontData destructor calls into the layer and its face may come from
  // a file removed below.
  fonts_.clear();
  if (layer_) {
    for (const String& path : fontFiles_) layer_->removeFontFile(path);
    for (uint32 id : memoryFonts_) layer_->removeFontMemory(id);
  }
}

fonts::FontLayer* CFont::layer() {
  if (!layerTried_) {
    // Noted before the attempt, so a failed start is not retried and later calls return null.
    layerTried_ = true;
    layer_ = fonts::FontLayer::Create();
  }
  return layer_.get();
}

bool CFont::init() {
  const String cache = detail::getEngineCacheDirectory();
  const FilePath folder = cache + u"fonts/";
  // A font that cannot be installed is skipped and does not fail init; only the null font decides
  // the result.
  for (int32 i = 0; i < detail::EngineFontCount; ++i) {
    const String& base = detail::EngineFontFileNames[static_cast<size_t>(i)];
    const FilePath path = folder + base + u".ttf";
    if (FileSystem::Exists(path)) {
      registerFontFile(path);
      continue;
    }
    const ZIPReader zip(u"/" + ToString(detail::FirstFontResource + i));
    if (!zip.isOpened()) continue;
    FileSystem::CreateDirectories(folder);
    zip.extract(0, folder);
    if (FileSystem::Exists(path))
      registerFontFile(path);
    else
      Logger::Write(LogLevel::Fail, String(u"フォント ") + base + u": インストールに失敗しました。");
  }
  auto null = std::make_shared<FontData>(layer(), u"Meiryo", 24, FontStyle::Regular);
  if (!null->valid) {
    Logger::Write(LogLevel::Fail, u"CFont: Null Font の作成に失敗しました。");
    return false;
  }
  fonts_.setNullData(std::move(null));
  return true;
}

// Takes the bytes from the reader's current position to its end. With nothing left, or after a
// short read, id stays 0 and the call fails.
bool CFont::registerFontFromReader(IReader& reader) {
  fonts::MemoryFontId id = 0;
  if (reader.isOpened() && layer()) {
    const int64 n = reader.size() - reader.getPos();
    std::vector<uint8> bytes(n > 0 ? static_cast<size_t>(n) : 0);
    if (!bytes.empty() && reader.read(bytes.data(), n) == n) id = layer_->addFontMemory(std::move(bytes));
  }
  if (id == 0) {
    Logger::Write(LogLevel::Fail, u"IReader からのフォントのシステム登録に失敗しました。");
    return false;
  }
  memoryFonts_.push_back(id);
  return true;
}

bool CFont::registerFontFile(const FilePath& path) {
  if (fontFiles_.contains(path)) {
    Logger::Write(LogLevel::Warning, String(u"フォント \"") + path + u"\" はすでにシステムに登録されています。");
    return true;
  }
  // A resource font is tracked by its memory id, not by its path in fontFiles_.
  if (detail::isResourcePath(path)) {
    BinaryReader reader(path);
    return registerFontFromReader(reader);
  }
  if (!layer() || !layer_->addFontFile(path)) {
    Logger::Write(LogLevel::Fail,
                  String(u"システムに登録しようとしたフォント \"") + path + u"\" が見つかりませんでした。");
    return false;
  }
  fontFiles_.insert(path);
  return true;
}

uint32 CFont::create(const String& faceName, int32 fontSize, FontStyle fontStyle) {
  if (faceName.empty()) {
    Logger::Write(LogLevel::Fail, u"CFont: 空のフォント名です。");
    return 0;
  }
  auto data = std::make_shared<FontData>(layer(), faceName, fontSize, fontStyle);
  if (!data->valid) {
    Logger::Write(LogLevel::Fail, u"CFont: Font の作成に失敗しました。");
    return 0;
  }
  return fonts_.add(std::move(data));
}

void CFont::release(uint32 id) {
  // Ids without a record stop here, so the profiler hears only of fonts that were really held.
  if (id == 0 || !fonts_.get(id)) return;
  fonts_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

std::shared_ptr<FontData> CFont::find(uint32 id) const {
  if (auto data = fonts_.get(id)) return data;
  return fonts_.get(0);
}

String CFont::name(uint32 id) {
  const auto f = find(id);
  return f ? f->name : String();
}

int32 CFont::size(uint32 id) {
  const auto f = find(id);
  return f ? f->size : 0;
}

FontStyle CFont::style(uint32 id) {
  const auto f = find(id);
  return f ? f->style : FontStyle::Regular;
}

// The reference points into the font's record, so it must not be kept past the release of that
// font.
const TextMetrics& CFont::metrics(uint32 id) {
  static const TextMetrics none;
  const auto f = find(id);
  return f ? f->metrics : none;
}

const OutlineStyle& CFont::outlineStyle(uint32 id) {
  static const OutlineStyle none;
  const auto f = find(id);
  return f ? f->outline : none;
}

bool CFont::changeOutlineStyle(uint32 id, const OutlineStyle& newStyle) {
  const auto f = find(id);
  // Refused once the atlas exists, since its cells already carry the old colours and stroke width.
  if (!f || !f->atlas.isEmpty()) return false;
  f->outline = newStyle;
  return true;
}

} // namespace tlv
