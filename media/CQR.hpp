#pragma once
// The QR code component (engine slot 9): not yet built.

namespace tlv {

class ITalvoQR {
public:
  virtual ~ITalvoQR() = default;
};

class CQR : public ITalvoQR {};

} // namespace tlv
