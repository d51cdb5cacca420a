#version 450
// Composition: albedo times the accumulated light, fogged by the light's alpha; the luma's
// square root in alpha. Where nothing was drawn the target keeps its colour.
//! stage pixel
//! cbuffer 0 16
//! texture 0 0 2d 16
//! texture 1 1 2d 17
//! outputs 1
layout(std140, binding = 16) uniform pscbFinalize { vec4 fogColor; };
layout(binding = 16) uniform sampler2D textureAlbedo;
layout(binding = 17) uniform sampler2D textureLightAccumulation;
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec4 a = texture(textureAlbedo, vTexcoord);
  if (a.a == 0.0) discard;
  const vec4 l = texture(textureLightAccumulation, vTexcoord);
  const vec3 c = fogColor.rgb + l.a * (l.rgb * a.rgb - fogColor.rgb);
  outColor = vec4(c, sqrt(max(0.299 * c.r + 0.587 * c.g + 0.114 * c.b, 0.0)));
}
