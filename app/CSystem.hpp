#pragma once
// The system component (engine slot 3): brings the engine up in its fixed order, closes every
// frame, and decides through the exit-event word when the application ends.
#include <atomic>

#include "app/System.hpp"
#include "core/DateTime.hpp"
#include "core/Types.hpp"

namespace tlv {

class ITalvoSystem {
public:
  virtual ~ITalvoSystem() = default;
  // The start-up sequence; true when every mandatory step succeeded.
  virtual bool init() = 0;
  // Sets the System::Exit() bit in the event word.
  virtual void exit() = 0;
  // Closes the current frame and opens the next; false ends the game's loop.
  virtual bool update() = 0;
  // ORs event bits into the word, unless the System::Exit() bit is set (window thread).
  virtual void addEvents(int32 bits) = 0;
  virtual void setExitEvent(int32 mask) = 0;
  virtual int32 getPreviousEvents() const = 0;
  // Stops the splash window, then destroys the main window.
  virtual void destroyWindow() = 0;
  virtual int32 getFrameCount() const = 0;
  virtual void resetFrameCount() = 0;
};

class CSystem : public ITalvoSystem {
public:
  // The bit of the word that System::Exit() sets; always part of the effective mask.
  static constexpr int32 ExitCalled = 0x10000000;
  static constexpr int32 DefaultExitMask = ExitEvent::CloseButton | ExitEvent::EscapeKey;

  CSystem();
  ~CSystem() override;

  bool init() override;
  void exit() override;
  bool update() override;
  void addEvents(int32 bits) override;
  void setExitEvent(int32 mask) override { exitEventMask_ = mask; }
  int32 getPreviousEvents() const override { return previousEvents_; }
  void destroyWindow() override;
  int32 getFrameCount() const override { return frameCount_; }
  void resetFrameCount() override { frameCount_ = 0; }

  // 0 constructed, 1 initialised (no frame closed yet), 2 running.
  int32 state() const { return state_; }

private:
  bool runStartupSteps();
  void drawOverlays();
  // True when an exit event matched (it is logged); otherwise the word is emptied.
  bool checkExit();

  int32 exitEventMask_ = DefaultExitMask;
  int32 previousEvents_ = 0;
  int32 frameCount_ = 0;
  int32 state_ = 0;
};

namespace detail {
// The date and time as the log's start and end lines show it ("yyyy/M/d HH:mm:ss").
String formatLogTimestamp(const DateTime& time);
// The process-wide exit-event word, shared by the window thread and the user thread.
std::atomic<int32>& exitEventWord();
} // namespace detail

} // namespace tlv
