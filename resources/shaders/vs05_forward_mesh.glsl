#version 450
// Lit meshes: the instance's world position, the colour lit by the ambient colour and four lights.
//! stage vertex
//! input POSITION 0 0 6
//! input NORMAL 0 1 6
//! input TEXCOORD 0 2 16
//! input MATRIX 0 3 2
//! input MATRIX 1 4 2
//! input MATRIX 2 5 2
//! input MATRIX 3 6 2
//! input COLOR 0 7 2
//! cbuffer 0 0
//! outputs 0
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 NORMAL;
layout(location = 2) in vec2 TEXCOORD;
layout(location = 3) in vec4 MATRIX0;
layout(location = 4) in vec4 MATRIX1;
layout(location = 5) in vec4 MATRIX2;
layout(location = 6) in vec4 MATRIX3;
layout(location = 7) in vec4 COLOR;

//! include common/forward_vs.glsl

out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec4 vColor;
layout(location = 2) out vec2 vTexcoord;

void main() {
  const mat4 world = mat4(MATRIX0, MATRIX1, MATRIX2, MATRIX3);
  const vec4 w = world * vec4(POSITION, 1.0);
  gl_Position = g_viewProjectionMatrix * w;
  const vec3 n = mat3(world) * NORMAL;
  const vec3 N = dot(n, n) > 0.0 ? normalize(n) : n;
  vec3 lit = g_ambientColor.rgb;
  // Lights after the last one with a colour add nothing: the loop ends there, which a software
  // rasterizer running every lane through every unrolled light cannot see for itself. A variant
  // packed with LIGHT_COUNT knows that number, and its loop reads each light at a fixed place.
#ifdef LIGHT_COUNT
  const int lights = LIGHT_COUNT;
#else
  int lights = 0;
  for (int k = 0; k < 4; ++k)
    if (g_lights[3 * k + 1].rgb != vec3(0.0)) lights = k + 1;
#endif
  for (int k = 0; k < lights; ++k) {
    const vec4 position = g_lights[3 * k];
    const vec4 diffuse = g_lights[3 * k + 1];
    const vec4 attenuation = g_lights[3 * k + 2];
    float f;
    if (position.w == 0.0) {
      f = clamp(dot(N, position.xyz), 0.0, 1.0);
    } else {
      const vec3 v = position.xyz - w.xyz;
      const float r = length(v);
      const float a = attenuation.x + attenuation.y * r + attenuation.z * r * r;
      f = r > 0.0 && a > 0.0 ? clamp(dot(v / r, N), 0.0, 1.0) / a : 0.0;
    }
    lit += f * diffuse.rgb;
  }
  vWorldPosition = w.xyz;
  vColor = vec4(lit * COLOR.rgb, COLOR.a * g_ambientColor.a);
  vTexcoord = TEXCOORD;
}
