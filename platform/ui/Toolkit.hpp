#pragma once
// The desktop toolkit (GTK 3) on the window thread: brought up on first use, iterated by the
// window thread's pump, and run in modal loops that keep that pump going.
namespace tlv::platform::ui {

// Window thread: true once GTK is up (false without a display, or off the window thread).
bool ToolkitAvailable();
// Window thread: handles GTK's pending work (clipboard requests of other programs), except
// inside a modal loop, which does that itself.
void PumpToolkit();

} // namespace tlv::platform::ui
