#pragma once
// The model component (engine slot 44): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoModel {
public:
  virtual ~ITalvoModel() = default;
  virtual bool init() = 0;
};

class CModel : public ITalvoModel {
public:
  bool init() override;
};

} // namespace tlv
