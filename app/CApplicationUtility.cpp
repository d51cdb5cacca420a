/*
 * Collects debug text between frames and draws it in one pass. print fills current_ and moves
 * finished lines to lines_, which persist until clearPrint or until newer lines push them out,
 * while placed texts last for a single draw. The font is created by the first draw that has
 * something to show.
 */
#include "app/CApplicationUtility.hpp"

#include <algorithm>

#include "services/Window.hpp"

namespace tlv {

namespace {

constexpr Color Shadow(0, 0, 0, 255);
constexpr Color Face(255, 255, 255, 255);

} // namespace

void CApplicationUtility::putText(const String& text, const Vec2& position, bool hasPosition) {
  placed_.push_back({hasPosition, position, text});
}

void CApplicationUtility::print(const String& text) {
  // Counted in UTF-16 units, not measured in pixels: a window 1280 wide wraps at 80 units, and one
  // narrower than 176 at 10.
  const std::size_t limit = static_cast<std::size_t>(std::max(10, Window::Width() / 16));
  for (const char16_t unit : text) {
    if (unit == u'\n') {
      finishLine();
      continue;
    }
    current_.push_back(unit);
    if (current_.size() >= limit) finishLine();
  }
}

void CApplicationUtility::finishLine() {
  if (lines_.size() >= MaxLines) lines_.pop_front();
  lines_.push_back(std::move(current_));
  // A moved-from string has no specified content, so it is emptied explicitly.
  current_.clear();
}

const Font& CApplicationUtility::font() const {
  static const Font null;
  return font_ ? *font_ : null;
}

void CApplicationUtility::draw() {
  if (lines_.empty() && current_.empty() && placed_.empty()) return;
  if (!font_ || font_->isEmpty()) font_ = Font(11, u"Meiryo", FontStyle::Regular);
  const Font& font = *font_;

  for (const PlacedText& p : placed_) {
    if (p.positionGiven) {
      font.drawAt(p.text, p.position + Vec2{1.0, 1.0}, Shadow);
      font.drawAt(p.text, p.position, Face);
    } else {
      font.draw(p.text, p.position + Vec2{1.0, 1.0}, Shadow);
      font.draw(p.text, p.position, Face);
    }
  }
  placed_.clear();

  frameText_.clear();
  const int32 lineHeight = font.height();
  // With a line height of 19, a window 600 high shows the newest (600 - 30) / 19 = 30 finished
  // lines, plus the one being filled.
  const int32 rows = std::max(5, lineHeight > 0 ? (Window::Height() - 30) / lineHeight : 5);
  const std::size_t first = lines_.size() > static_cast<std::size_t>(rows) ? lines_.size() - rows : 0;
  for (std::size_t i = first; i < lines_.size(); ++i) {
    frameText_.append(lines_[i]);
    frameText_.push_back(u'\n');
  }
  frameText_.append(current_);
  if (frameText_.empty()) return;
  font.draw(frameText_, Vec2{11.0, 11.0}, Shadow);
  font.draw(frameText_, Vec2{10.0, 10.0}, Face);
}

void CApplicationUtility::clearPrint() {
  lines_.clear();
  current_.clear();
}

} // namespace tlv
