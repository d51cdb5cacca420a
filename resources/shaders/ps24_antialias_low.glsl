#version 450
#ifdef MARK_EDGES
#extension GL_ARB_shader_stencil_export : require
#endif
// Anti-aliasing, low quality: fast approximate edge smoothing on the luma stored in alpha,
// then each colour channel raised to the power 1 / 2.2; alpha is not written.
//! stage pixel
//! texture 0 0 2d 16
//! cbuffer 0 16
//! outputs 1
// Distances, in pixels, of the successive probes along an edge.
const int kSteps = 4;
const float kStepLength[kSteps] = float[kSteps](1.0, 1.5, 2.0, 8.0);
//! include common/antialias.glsl
