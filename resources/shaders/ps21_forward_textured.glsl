#version 450
// Forward textured: the texel times the interpolated colour, fogged.
//! stage pixel
//! cbuffer 0 16
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec3 vWorldPosition;
layout(location = 1) in vec4 vColor;
layout(location = 2) in vec2 vTexcoord;
layout(location = 0) out vec4 outColor;

//! include common/forward_mesh.glsl

void main() {
  const vec4 c = texture(texture0, vTexcoord) * vColor;
  outColor = vec4(fogged(c.rgb, vWorldPosition), c.a);
}
