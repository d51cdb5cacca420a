#pragma once
// The main window as the game sees it: its state block and the tlv::Window functions.
#include "core/Geometry.hpp"
#include "core/String.hpp"

namespace tlv {

// Bit 2: the window has a frame; bit 4: it can be resized.
enum class WindowType : int32 {
  NoFrame = 1,
  Standard = 3,
  Sizeable = 7,
};

struct WindowState {
  int32 clientWidth = 640;
  int32 clientHeight = 480;
  int32 windowWidth = 0;
  int32 windowHeight = 0;
  int32 displayWidth = 0;
  int32 displayHeight = 0;
  double dpiScale = 1.0;
  int32 posX = 0;
  int32 posY = 0;
  int32 frameThicknessX = 0;
  int32 frameThicknessY = 0;
  int32 titleBarHeight = 0;
  int32 taskbarX = 0;
  int32 taskbarY = 0;
  int32 taskbarWidth = 0;
  int32 taskbarHeight = 0;
  // 0 bottom, 1 left, 2 top, 3 right edge of the display.
  int32 taskbarPosition = 0;
  int32 windowType = static_cast<int32>(WindowType::Standard);
  bool fullScreen = false;
  bool displayChanged = false;
  bool cursorOnClient = false;
  bool cursorOnWindow = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool sizeChanged = false;
};

namespace Window {

int32 Width();
int32 Height();
// The client size as a point.
Point Size();
Point Center();
Rect ClientRect();
double AspectRatio();
bool IsActive();
bool IsMaximized();
bool IsWindowed();
bool HasFrame();
bool IsSizable();
const WindowState& GetState();
void Resize(int32 width, int32 height, bool centering = true);
void Resize(const tlv::Size& size, bool centering = true);
void SetTitle(const String& title);
// Moves the window to the middle of the display area the taskbar leaves free (not in full
// screen).
void Centering();

} // namespace Window

namespace detail {
// Where Window::Centering puts the window's top-left corner for a state.
Point centeringPosition(const WindowState& state);
} // namespace detail

} // namespace tlv
