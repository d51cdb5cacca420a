#pragma once
// The debug-text overlay component (engine slot 51): a scrolling console of printed lines and
// texts placed for one frame, drawn white with a black shadow above everything else.
#include <deque>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "text/Font.hpp"

namespace tlv {

class ITalvoApplicationUtility {
public:
  virtual ~ITalvoApplicationUtility() = default;
  // One text for the next draw: centred on `position` when `hasPosition`, else its top-left there.
  virtual void putText(const String& text, const Vec2& position, bool hasPosition) = 0;
  // Adds the text to the console, wrapping at the window's width.
  virtual void print(const String& text) = 0;
  // Per frame, after the cursor: the placed texts, then the console.
  virtual void draw() = 0;
  virtual void clearPrint() = 0;
};

class CApplicationUtility : public ITalvoApplicationUtility {
public:
  static constexpr std::size_t MaxLines = 100;

  void putText(const String& text, const Vec2& position, bool hasPosition) override;
  void print(const String& text) override;
  void draw() override;
  void clearPrint() override;

  // Finished console lines, oldest first, and the line being filled.
  const std::deque<String>& lines() const noexcept { return lines_; }
  const String& currentLine() const noexcept { return current_; }
  // The null font until there is first something to draw.
  const Font& font() const;

private:
  struct PlacedText {
    bool positionGiven = false;
    Vec2 position;
    String text;
  };

  void finishLine();

  std::deque<String> lines_;
  Array<PlacedText> placed_;
  String current_;
  String frameText_;
  Optional<Font> font_;
};

} // namespace tlv
