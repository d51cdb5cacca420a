#pragma once
// The GUI component (engine slot 39): the table of GUI windows, laid out, updated and drawn by
// the system every frame above the program's drawing.
#include <memory>

#include "core/Array.hpp"
#include "gui/GUIStyle.hpp"
#include "gui/Widgets.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

struct WidgetEntry {
  String name;
  Point position; // set by the layout, relative to the content area
  std::shared_ptr<IWidget> widget;
};

struct GUIData {
  GUIStyle style;
  Array<WidgetEntry> widgets; // in the order added
  String title;
  Optional<Point> dragOffset; // set while the title bar is dragged
  Point position;             // top-left corner of the window
  Point layoutCursor;
  Size contentSize;

  // int(font height x 1.3) with a title, else 0.
  int32 titleHeight() const;
  // (0, 0, 0, 0) without widgets.
  Rect rect() const;
  // The content size handed to widgets: (0, 0) without widgets.
  Size innerSize() const;
  // Top-left of the content area.
  Point widgetOrigin() const;

  // Places one entry at the layout cursor.
  void place(WidgetEntry& entry);
  void layout();
  void update();
  void draw() const;

private:
  WidgetState widgetState() const;
  void drawFrame() const;
  void drawTitleBar() const;
  void drawTexture(const Rect& r) const;
};

class ITalvoGUI {
public:
  virtual ~ITalvoGUI() = default;
  virtual bool init() = 0;
  virtual const Font& defaultFont() const = 0;
  virtual void update() = 0;
  virtual void draw() = 0;
  virtual uint32 create() = 0;
  virtual void release(uint32 id) = 0;
  virtual std::shared_ptr<IWidget> widget(uint32 id, const String& type, const String& name) = 0;
  virtual void add(uint32 id, const String& name, const std::shared_ptr<IWidget>& widget) = 0;
  virtual String title(uint32 id) = 0;
  virtual void setTitle(uint32 id, const String& text) = 0;
  virtual Point pos(uint32 id) = 0;
  virtual void setPos(uint32 id, const Point& pos) = 0;
  virtual Rect rect(uint32 id) = 0;
  virtual GUIStyle& style(uint32 id) = 0;
};

class CGUI : public ITalvoGUI {
public:
  ~CGUI() override;

  bool init() override;
  const Font& defaultFont() const override;
  void update() override;
  void draw() override;
  uint32 create() override;
  void release(uint32 id) override;
  std::shared_ptr<IWidget> widget(uint32 id, const String& type, const String& name) override;
  void add(uint32 id, const String& name, const std::shared_ptr<IWidget>& widget) override;
  String title(uint32 id) override;
  void setTitle(uint32 id, const String& text) override;
  Point pos(uint32 id) override;
  void setPos(uint32 id, const Point& pos) override;
  Rect rect(uint32 id) override;
  GUIStyle& style(uint32 id) override;

private:
  // The record of the id, or the null GUI's.
  std::shared_ptr<GUIData> find(uint32 id) const;
  // Every record, by order ascending, in the kept list (its storage serves every frame); a
  // nested call while the list is out gets a list of its own.
  Array<std::shared_ptr<GUIData>> sorted();
  // Empties the list and keeps it with its storage for the next call.
  void keep(Array<std::shared_ptr<GUIData>>&& list);

  HandleManager<GUIData> guis_{u"GUI"};
  Optional<Font> defaultFont_;
  std::shared_ptr<GUIData> fallback_; // answers before init
  Array<std::shared_ptr<GUIData>> sortedList_;
};

} // namespace tlv
