#pragma once
// The mesh component (engine slot 42): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoMesh {
public:
  virtual ~ITalvoMesh() = default;
  virtual bool init() = 0;
};

class CMeshD3D11 : public ITalvoMesh {
public:
  bool init() override;
};

} // namespace tlv
