// The forward renderer's vertex constants. Matrices arrive as the CPU's rows: read column-major,
// M * p is the row vector p times the CPU matrix.
layout(std140, binding = 0) uniform vscbMesh0 {
  mat4 g_viewProjectionMatrix;
  vec4 g_ambientColor;
  // Per light: position (w 1 for a point light), diffuse colour, attenuation.
  vec4 g_lights[12];
};
