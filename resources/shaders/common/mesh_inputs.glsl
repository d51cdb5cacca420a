// The mesh vertex and its instance as the deferred and shadow input layout gives them.
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 NORMAL;
layout(location = 2) in vec2 TEXCOORD;
layout(location = 3) in vec4 MATRIX0;
layout(location = 4) in vec4 MATRIX1;
layout(location = 5) in vec4 MATRIX2;
layout(location = 6) in vec4 MATRIX3;
layout(location = 7) in vec4 COLOR;

// The vertex constants of the G-buffer and shadow passes. Matrices arrive as the CPU's rows:
// read column-major, M * p is the row vector p times the CPU matrix.
layout(std140, binding = 0) uniform vscbMesh0 { mat4 g_viewProjectionMatrix; };
