/*
 * Lays out, drags, updates and draws a table of windows, each a record with its own style, widgets
 * and position. The component walks the records by ascending order, so a higher order is drawn
 * later and lands on top. Within a record, place() advances a cursor and grows the content size
 * from which rect() and innerSize() derive the geometry, so layout() runs first in each update. Id
 * 0 is a null record that answers queries for unknown ids; add(), setTitle() and setPos() refuse
 * to change it.
 */
#include "gui/CGUI.hpp"

#include <algorithm>
#include <new>

#include "core/Line.hpp"
#include "core/RoundRect.hpp"
#include "input/Cursor.hpp"
#include "input/Key.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"
#include "text/CFont.hpp"

namespace tlv {

namespace {

RoundRect rounded(const Rect& r, double radius) {
  return RoundRect{double(r.x), double(r.y), double(r.w), double(r.h), radius};
}

constexpr char16_t Ellipsis[] = u"...";

} // namespace

// ---- one window

int32 GUIData::titleHeight() const { return style.showTitle ? static_cast<int32>(style.font.height() * 1.3) : 0; }

// A fixed style width replaces content plus padding; the height always follows the content.
// Content 100 x 40 with padding 10 on each side and a title bar of 20 gives 120 x 80.
Rect GUIData::rect() const {
  if (widgets.empty()) return {};
  const Padding& p = style.padding;
  const int32 w = style.width ? *style.width : contentSize.width + p.left + p.right;
  return {position.x, position.y, w, contentSize.height + p.top + p.bottom + titleHeight()};
}

// With a fixed width the horizontal padding comes off it, a negative padding counting as 0: width
// 200 with paddings 10 and -5 leaves 190.
Size GUIData::innerSize() const {
  if (widgets.empty()) return {};
  const Padding& p = style.padding;
  const int32 w = style.width ? *style.width - std::max(p.right, 0) - std::max(p.left, 0) : contentSize.width;
  return {w, contentSize.height};
}

Point GUIData::widgetOrigin() const {
  return {position.x + style.padding.left, position.y + titleHeight() + style.padding.top};
}

// Flows widgets left to right. A line break goes below everything placed so far, not just below
// the last widget: 50 x 20 and 30 x 40 side by side make the content 80 x 40, and the next line
// starts at (0, 40).
void GUIData::place(WidgetEntry& entry) {
  const IWidget& w = *entry.widget;
  if (w.newLineBefore()) layoutCursor = {0, contentSize.height};
  entry.position = layoutCursor;
  const Size size = w.getSize();
  contentSize.width = std::max(contentSize.width, layoutCursor.x + size.width);
  contentSize.height = std::max(contentSize.height, layoutCursor.y + size.height);
  layoutCursor.x += size.width;
  if (w.newLineAfter()) layoutCursor = {0, contentSize.height};
}

// Starts from zero each time, so a widget whose size has changed since it was added shifts the
// ones after it.
void GUIData::layout() {
  layoutCursor = {};
  contentSize = {};
  for (WidgetEntry& e : widgets) place(e);
}

WidgetState GUIData::widgetState() const { return {Point{}, innerSize(), style.showBoxes, style.enabled}; }

void GUIData::update() {
  layout();
  if (style.movable && style.showTitle) {
    // Tested before the offset is used, so the window no longer follows the cursor in the frame of
    // the release.
    if (MouseL.released()) dragOffset = none;
    if (dragOffset) position = Cursor::Pos() - *dragOffset;
    const Rect r = rect();
    // The upper limit comes first, so that 0 wins when the window is wider than the screen: 1000
    // on 800 gives -200, then 0. Vertically only the title bar has to fit, and the body may hang
    // below the screen.
    position.x = std::min(position.x, Window::Width() - r.w);
    position.y = std::min(position.y, Window::Height() - titleHeight());
    position.x = std::max(position.x, 0);
    position.y = std::max(position.y, 0);
    // Taken again after clamping, so the click test and the new drag offset use the position the
    // window really has.
    const Rect moved = rect();
    if (Rect{moved.x, moved.y, moved.w, titleHeight()}.leftClicked())
      dragOffset = Cursor::Pos() - Point{moved.x, moved.y};
  }
  // Built after the drag, so widgets get this frame's position; only the position differs from one
  // widget to the next.
  WidgetState state = widgetState();
  const Point origin = widgetOrigin();
  for (WidgetEntry& e : widgets) {
    state.position = origin + e.position;
    e.widget->update(state);
  }
}

void GUIData::draw() const {
  if (widgets.empty() || !style.visible) return;
  drawFrame();
  WidgetState state = widgetState();
  const Point origin = widgetOrigin();
  for (const WidgetEntry& e : widgets) {
    state.position = origin + e.position;
    e.widget->draw(state);
  }
}

// Paints back to front: shadow, background colour, texture, outline, title bar. draw() adds the
// widgets on top afterwards.
void GUIData::drawFrame() const {
  const Rect R = rect();
  if (style.shadowColor) Rect{R.x, R.y + 2, R.w + 1, R.h - 1}.drawShadow({0.0, 5.0}, 20.0, 2.0, *style.shadowColor);
  if (style.background.color && style.background.color->a != 0) {
    if (style.roundness > 0.0)
      rounded(R, style.roundness).draw(*style.background.color);
    else
      R.draw(*style.background.color);
  }
  if (style.background.texture) drawTexture(R);
  if (style.frameColor) {
    if (style.roundness > 0.0)
      rounded(R, style.roundness).drawFrame(0.0, 1.0, *style.frameColor);
    else
      R.drawFrame(0.0, 1.0, *style.frameColor);
  }
  if (style.showTitle) drawTitleBar();
}

void GUIData::drawTexture(const Rect& R) const {
  const Texture& t = *style.background.texture;
  const int32 w = t.width(), h = t.height();
  // Also keeps the divisions in modes 1 and 2 away from zero.
  if (w <= 0 || h <= 0) return;
  const Vec2 at{double(R.x), double(R.y)};
  // Modes 0 to 2 crop to the window on the axes they don't stretch; a 64 wide texture in a 256
  // wide window is scaled by 4 in mode 1. Modes 4 to 6 may ask for a region larger than the
  // texture. Unset means 6, and other values draw nothing.
  switch (style.background.textureMode.value_or(6)) {
  case 0: t(0, 0, std::min(w, R.w), std::min(h, R.h)).draw(at); break;
  case 1: t(0, 0, w, std::min(h, R.h)).scale(double(R.w) / w, 1.0).draw(at); break;
  case 2: t(0, 0, std::min(w, R.w), h).scale(1.0, double(R.h) / h).draw(at); break;
  case 3: t.resized({double(R.w), double(R.h)}).draw(at); break;
  case 4: t(0, 0, R.w, std::min(h, R.h)).draw(at); break;
  case 5: t(0, 0, std::min(w, R.w), R.h).draw(at); break;
  case 6: t(0, 0, R.w, R.h).draw(at); break;
  default: break;
  }
}

void GUIData::drawTitleBar() const {
  const Rect R = rect();
  const int32 T = titleHeight();
  const Rect bar{R.x, R.y, R.w, T};
  if (style.roundness > 0.0)
    rounded(bar, style.roundness).drawTopRounded(Color(226, 226, 226, 255));
  else
    bar.draw(Color(226, 226, 226, 255));
  const Color clear(0, 0, 0, 0), shade(0, 0, 0, 16);
  Rect{R.x, R.y + 7, R.w, T - 7}.draw(clear, clear, shade, shade);

  const Font& font = style.font;
  String shown = title;
  // The text may take the bar's width less its height. With a bar of 200 x 20, a title wider than
  // 180 is cut, and an ellipsis 10 wide leaves 170 for its characters; if none fit, the ellipsis
  // stands alone.
  if (font.region(title).w > R.w - T) {
    const int32 n = font.countFittingCharacters(title, R.w - font.region(Ellipsis).w - T);
    shown = n <= 0 ? String(Ellipsis) : String(title.substr(0, static_cast<std::size_t>(n))) + Ellipsis;
  }
  font.drawAt(shown, Vec2{double(R.x + R.w / 2), double(R.y + T / 2)}, Color(0, 0, 0, 255));
  // The half pixel puts the line on the centre of the bar's last pixel row: a height of 20 gives
  // R.y + 19.5.
  const double y = R.y + T - 1 + 0.5;
  Line{{R.x + R.w - 1 + 0.5, y}, {R.x + 0.5, y}}.draw(Color(160, 160, 160, 255));
}

// ---- the component

CGUI::~CGUI() {
  // Windows go before the default font; implicit destruction would run the other way, as guis_ is
  // declared first.
  guis_.clear();
  defaultFont_.reset();
}

const Font& CGUI::defaultFont() const {
  static const Font null;
  return defaultFont_ ? *defaultFont_ : null;
}

bool CGUI::init() {
  defaultFont_ = Font(11, u"M+ 1p medium", FontStyle::Regular);
  try {
    guis_.setNullData(std::make_shared<GUIData>());
  } catch (const std::bad_alloc&) {}
  // A failed allocation above is caught and shows up here as an empty slot 0.
  if (!guis_.get(0)) {
    Logger::Write(LogLevel::Fail, u"CGUI: Null GUI の作成に失敗しました。");
    return false;
  }
  return true;
}

// Null comes back only when the null record is missing too, as before init().
std::shared_ptr<GUIData> CGUI::find(uint32 id) const {
  if (auto data = guis_.get(id)) return data;
  if (auto null = guis_.get(0)) return null;
  return nullptr;
}

// Moving the member out lets a nested call build its own list. Equal orders have no guaranteed
// sequence, since std::sort is not stable.
Array<std::shared_ptr<GUIData>> CGUI::sorted() {
  Array<std::shared_ptr<GUIData>> list = std::move(sortedList_);
  list.clear();
  list.reserve(guis_.size());
  guis_.forEach([&](uint32, const std::shared_ptr<GUIData>& data) { list.push_back(data); });
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->style.order < b->style.order; });
  return list;
}

// Clearing drops the references, so released windows don't live on until the next frame. The
// larger storage wins if a nested call has already returned its list.
void CGUI::keep(Array<std::shared_ptr<GUIData>>&& list) {
  list.clear();
  if (list.capacity() >= sortedList_.capacity()) sortedList_ = std::move(list);
}

void CGUI::update() {
  Array<std::shared_ptr<GUIData>> list = sorted();
  // The list shares ownership, so a window released by a widget during the loop stays alive until
  // the list is cleared.
  for (const auto& gui : list) gui->update();
  keep(std::move(list));
}

void CGUI::draw() {
  Array<std::shared_ptr<GUIData>> list = sorted();
  for (const auto& gui : list) gui->draw();
  keep(std::move(list));
}

// Returns 0 on failure, an id no real window has.
uint32 CGUI::create() {
  uint32 id = 0;
  try {
    id = guis_.add(std::make_shared<GUIData>());
  } catch (const std::bad_alloc&) {}
  if (id == 0) Logger::Write(LogLevel::Fail, u"CGUI: GUI の作成に失敗しました。");
  return id;
}

void CGUI::release(uint32 id) {
  // The profiler hears only of records that existed, and the null record can't be released.
  if (id == 0 || !guis_.get(id)) return;
  guis_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

std::shared_ptr<IWidget> CGUI::widget(uint32 id, const String& type, const String& name) {
  const auto data = find(id);
  if (!data) return nullptr;
  // With duplicate names of one type, the widget added first is found.
  for (const WidgetEntry& e : data->widgets)
    if (e.widget->getType() == type && e.name == name) return e.widget;
  return nullptr;
}

void CGUI::add(uint32 id, const String& name, const std::shared_ptr<IWidget>& widget) {
  if (id == 0 || !widget) return;
  const auto data = guis_.get(id);
  if (!data) return;
  data->widgets.push_back({name, Point{}, widget});
  // Placed at once, so rect() covers the new widget before the next update.
  data->place(data->widgets.back());
}

String CGUI::title(uint32 id) {
  const auto data = find(id);
  return data ? data->title : String();
}

// Setting a title also turns the title bar on, which makes the window taller by titleHeight().
void CGUI::setTitle(uint32 id, const String& text) {
  if (id == 0) return;
  const auto data = guis_.get(id);
  if (!data) return;
  data->title = text.removed_if([](char16_t c) { return detail::isControlCharacter(c); });
  data->style.showTitle = true;
}

Point CGUI::pos(uint32 id) {
  const auto data = find(id);
  return data ? data->position : Point{};
}

// For a movable window with a title bar, the next update() clamps this position to the screen, and
// a drag in progress replaces it.
void CGUI::setPos(uint32 id, const Point& pos) {
  if (id == 0) return;
  if (const auto data = guis_.get(id)) data->position = pos;
}

Rect CGUI::rect(uint32 id) {
  const auto data = find(id);
  return data ? data->rect() : Rect{};
}

// Must always have something to refer to: the window, else the null record, else a record made on
// first need. The reference lasts only as long as that record.
GUIStyle& CGUI::style(uint32 id) {
  if (const auto data = find(id)) return data->style;
  if (!fallback_) fallback_ = std::make_shared<GUIData>();
  return fallback_->style;
}

} // namespace tlv
