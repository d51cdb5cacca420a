#pragma once
// The face detection component (engine slot 8): not yet built.

namespace tlv {

class ITalvoObjectDetection {
public:
  virtual ~ITalvoObjectDetection() = default;
};

class CObjectDetection : public ITalvoObjectDetection {};

} // namespace tlv
