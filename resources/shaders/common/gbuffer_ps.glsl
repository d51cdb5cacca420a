// The G-buffer outputs: albedo, the distance from the eye and the unit normal.
layout(std140, binding = 16) uniform pscbMesh0 { vec4 cameraPosition; };
layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec3 vWorldPosition;
layout(location = 2) in vec4 vColor;
layout(location = 0) out vec4 outAlbedo;
layout(location = 1) out float outDepth;
layout(location = 2) out vec4 outNormal;

void writeGBuffer(vec4 albedo) {
  outAlbedo = albedo;
  outDepth = distance(cameraPosition.xyz, vWorldPosition);
  outNormal = vec4(dot(vNormal, vNormal) > 0.0 ? normalize(vNormal) : vNormal, 1.0);
}
