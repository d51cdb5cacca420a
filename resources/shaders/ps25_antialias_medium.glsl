#version 450
// Anti-aliasing, medium quality: fast approximate edge smoothing on the luma stored in alpha,
// then each colour channel raised to the power 1 / 2.2; alpha is not written.
//! stage pixel
//! texture 0 0 2d 16
//! cbuffer 0 16
//! outputs 1
// Distances, in pixels, of the successive probes along an edge.
const int kSteps = 8;
const float kStepLength[kSteps] = float[kSteps](1.0, 1.5, 2.0, 2.0, 2.0, 2.0, 4.0, 8.0);
//! include common/antialias.glsl
