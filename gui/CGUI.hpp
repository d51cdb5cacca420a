#pragma once
// The GUI component (engine slot 39): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoGUI {
public:
  virtual ~ITalvoGUI() = default;
  virtual bool init() = 0;
  virtual void update() = 0;
  virtual void draw() = 0;
};

class CGUI : public ITalvoGUI {
public:
  bool init() override;
  void update() override;
  void draw() override;
};

} // namespace tlv
