#version 450
// 2D textured: texture times vertex colour; with PLAIN_TEXTURE (every vertex colour white), the
// texture alone, the same pixels without the product.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;
layout(location = 1) in vec4 vColor;
layout(location = 0) out vec4 outColor;

void main() {
#ifdef PLAIN_TEXTURE
  outColor = texture(texture0, vTexcoord);
#else
  outColor = texture(texture0, vTexcoord) * vColor;
#endif
}
