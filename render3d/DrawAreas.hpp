#pragma once
// The window areas of a frame's 3D draws, for the passes that run only where the draws wrote the
// 3D image (D3D11RenderTarget::markDrawnArea).
#include "core/Mat4x4.hpp"
#include "graphics/D3D11RenderTarget.hpp"
#include "render3d/InstanceBuffer3D.hpp"
#include "render3d/MeshData.hpp"

namespace tlv {

// Marks the window area of each of `count` instances from `first` of a mesh of bounding box `box`
// (its corners through the instance's world matrix and the view-projection, then the viewport);
// the whole image where a corner reaches behind the eye or the instances pass the buffer's.
void MarkInstanceAreas(D3D11RenderTarget& targets, const OrientedBox& box, const InstanceBuffer3D& instances,
                       uint32 first, uint32 count, const Mat4x4& viewProjection, const gpu::Viewport& viewport);

} // namespace tlv
