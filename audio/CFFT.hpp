#pragma once
// The FFT component (engine slot 13): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoFFT {
public:
  virtual ~ITalvoFFT() = default;
  virtual bool init() = 0;
};

class CFFT : public ITalvoFFT {
public:
  bool init() override;
};

} // namespace tlv
