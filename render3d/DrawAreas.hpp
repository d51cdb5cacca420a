#pragma once
// The window areas of a frame's 3D draws, for the passes that run only where the draws wrote the
// 3D image (D3D11RenderTarget::markDrawnArea).
#include "core/Mat4x4.hpp"
#include "graphics/D3D11RenderTarget.hpp"
#include "render3d/MeshData.hpp"

namespace tlv {

// Marks the window area of each of `count` instances of a mesh of bounding box `box` (its corners
// through the instance's world matrix and the view-projection, then the viewport); the whole
// image where a corner reaches behind the eye.
void MarkInstanceAreas(D3D11RenderTarget& targets, const OrientedBox& box, const Mat4x4* worlds, uint32 count,
                       const Mat4x4& viewProjection, const gpu::Viewport& viewport);

} // namespace tlv
