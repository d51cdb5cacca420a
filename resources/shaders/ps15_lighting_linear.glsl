#version 450
// Light accumulation with linear fog.
//! stage pixel
//! cbuffer 0 16
//! texture 0 0 2d 16
//! texture 1 0 2d 17
//! texture 2 2 shadow 18
//! outputs 1
const uint kFogMode = 1u;
//! include common/light_accumulation.glsl
