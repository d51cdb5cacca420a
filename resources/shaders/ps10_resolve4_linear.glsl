#version 450
// Resolve of 4 samples, then each colour channel raised to the power 2.2.
//! stage pixel
//! texture 0 0 ms 16
//! outputs 1
layout(binding = 16) uniform sampler2DMS texture0;
layout(location = 0) out vec4 outColor;

//! include common/gamma.glsl

void main() {
  const ivec2 p = ivec2(gl_FragCoord.xy);
  const vec3 c = (texelFetch(texture0, p, 0).rgb + texelFetch(texture0, p, 1).rgb +
                  texelFetch(texture0, p, 2).rgb + texelFetch(texture0, p, 3).rgb) * 0.25;
  outColor = vec4(toLinear(c), 1.0);
}
