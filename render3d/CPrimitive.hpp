#pragma once
// The primitive component (engine slot 43): seven ready-made static meshes, built at init:
// 0 floor plane (XZ, facing +Y), 1 unit cube, 2 sphere of radius 1, 3 disc, 4 cylinder,
// 5 cone, 6 upright plane (XY, facing -Z).
#include <array>

#include "render3d/Mesh.hpp"

namespace tlv {

class ITalvoPrimitive {
public:
  virtual ~ITalvoPrimitive() = default;
  // Builds the seven meshes; always true (a failed one holds the Null mesh).
  virtual bool init() = 0;
  // The mesh at 0 to 6; any other index gives the empty mesh (id 0).
  virtual const Mesh& getMesh(uint32 index) = 0;
};

class CPrimitive : public ITalvoPrimitive {
public:
  static constexpr uint32 Count = 7;

  bool init() override;
  const Mesh& getMesh(uint32 index) override;

private:
  std::array<Mesh, Count> meshes_;
  Mesh none_;
};

} // namespace tlv
