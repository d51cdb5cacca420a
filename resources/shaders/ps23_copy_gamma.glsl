#version 450
// Copy to gamma-encoded RGB: each channel raised to the power 1 / 2.2; alpha is not written.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec3 outColor;

//! include common/gamma.glsl

#ifdef LEVELS
// The texture is read through a unorm view of the sRGB image: the stored levels.
void main() { outColor = levelsToGamma(texture(texture0, vTexcoord).rgb); }
#else
void main() { outColor = toGammaUnit(texture(texture0, vTexcoord).rgb); }
#endif
