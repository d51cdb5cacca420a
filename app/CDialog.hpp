#pragma once
// The common dialog component (engine slot 22): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoDialog {
public:
  virtual ~ITalvoDialog() = default;
  virtual bool init() = 0;
  virtual void executeOpen() = 0;
  virtual void executeSave() = 0;
  virtual void executeColor() = 0;
  virtual void executeFolder() = 0;
  virtual void executeFont() = 0;
};

class CDialog : public ITalvoDialog {
public:
  bool init() override;
  void executeOpen() override;
  void executeSave() override;
  void executeColor() override;
  void executeFolder() override;
  void executeFont() override;
};

} // namespace tlv
