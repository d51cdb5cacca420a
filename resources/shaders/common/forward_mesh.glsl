// The forward renderer's pixel constants and the fogged colour of a pixel at a world position.
layout(std140, binding = 16) uniform pscbMesh0 {
  vec3 g_cameraPosition;
  uint g_fogType;
  vec4 g_fogParam;
  vec4 g_fogColor;
};

//! include fog.glsl

vec3 fogged(vec3 colour, vec3 worldPosition) {
  const vec3 v = worldPosition - g_cameraPosition;
  const float d = length(v);
  const float rayY = d > 0.0 ? v.y / d : 0.0;
  const float f = fogFactor(g_fogType, g_fogParam, d, g_cameraPosition.y, rayY);
  return g_fogColor.rgb + f * (colour - g_fogColor.rgb);
}
