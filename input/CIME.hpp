#pragma once
// The IME component (engine slot 25): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoIME {
public:
  virtual ~ITalvoIME() = default;
  virtual bool init() = 0;
  // Window thread: a composition began; its window follows the caret.
  virtual void updateCompositionWindow() = 0;
};

class CIME : public ITalvoIME {
public:
  bool init() override;
  void updateCompositionWindow() override {}
};

} // namespace tlv
