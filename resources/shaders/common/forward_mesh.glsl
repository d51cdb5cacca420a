// The forward renderer's pixel constants and the fogged colour of a pixel at a world position.
layout(std140, binding = 16) uniform pscbMesh0 {
  vec3 g_cameraPosition;
  uint g_fogType;
  vec4 g_fogParam;
  vec4 g_fogColor;
};

//! include fog.glsl

// A variant packed with FOG_MODE computes that mode only; without it the constant buffer's mode
// chooses (a software rasterizer runs every branch of a uniform choice).
#ifdef FOG_MODE
#define FORWARD_FOG_MODE uint(FOG_MODE)
#else
#define FORWARD_FOG_MODE g_fogType
#endif

vec3 fogged(vec3 colour, vec3 worldPosition) {
  const vec3 v = worldPosition - g_cameraPosition;
  const float d = length(v);
  const float rayY = d > 0.0 ? v.y / d : 0.0;
  const float f = fogFactor(FORWARD_FOG_MODE, g_fogParam, d, g_cameraPosition.y, rayY);
  // F = 1 gives the colour exactly, in a variant that knows it and in the program that does not.
  return colour + (1.0 - f) * (g_fogColor.rgb - colour);
}
