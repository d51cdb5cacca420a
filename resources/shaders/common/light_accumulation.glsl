// The lighting pass over the G-buffer: up to 128 lights, one shadow-casting light and the fog
// factor in alpha. The including program sets the fog mode: const uint kFogMode. With
// NO_SHADOW_LIGHT the program leaves out the shadow-casting light, as the buffer's flag 0 does.
//
// The CPU's buffer places a float3 right after a 32-bit field, which std140 cannot declare: the
// block is read as vectors and unpacked here.
layout(std140, binding = 16) uniform pscbLightAccumulation { vec4 v[394]; };
layout(binding = 16) uniform sampler2D textureDepth;
layout(binding = 17) uniform sampler2D textureNormal;
layout(binding = 18) uniform sampler2DShadow textureShadow;
layout(location = 0) in vec2 vTexcoord;
layout(location = 1) in vec3 vViewRay;
layout(location = 0) out vec4 outColor;

//! include fog.glsl

void main() {
  const vec4 ambient = v[384];
  const vec3 eye = v[385].xyz;
  const uint directional = floatBitsToUint(v[385].w);
  const uint lights = min(floatBitsToUint(v[386].x), 128u);
  const vec4 fogParam = v[387];
  const bool shadowed = floatBitsToUint(v[388].x) != 0u;
  const vec3 shadowNormal = v[388].yzw;
  const mat4 lightViewProjection = mat4(v[389], v[390], v[391], v[392]);
  const vec2 delta = v[393].xy;

  const vec3 N = texture(textureNormal, vTexcoord).xyz;
  const float d = texture(textureDepth, vTexcoord).r;
  const vec3 ray = dot(vViewRay, vViewRay) > 0.0 ? normalize(vViewRay) : vec3(0.0);
  const vec3 P = eye + ray * d;

  vec3 L = vec3(0.0);
  for (uint i = 0u; i < min(directional, lights); ++i)
    L += clamp(dot(N, v[3u * i].xyz), 0.0, 1.0) * v[3u * i + 1u].rgb;
  for (uint i = directional; i < lights; ++i) {
    const vec3 toLight = v[3u * i].xyz - P;
    const float r = length(toLight);
    const vec4 attenuation = v[3u * i + 2u];
    const float denominator = attenuation.x + attenuation.y * r + attenuation.z * r * r;
    if (r > 0.0 && denominator > 0.0)
      L += v[3u * i + 1u].rgb * (1.0 / denominator) * clamp(dot(toLight / r, N), 0.0, 1.0);
  }

#ifndef NO_SHADOW_LIGHT
  if (shadowed) {
    const vec4 c = lightViewProjection * vec4(P + N * 0.0625, 1.0);
    const vec3 q = c.xyz / c.w;
    const vec2 uv = vec2(0.5 * q.x + 0.5, 1.0 - (0.5 * q.y + 0.5));
    const float s = texture(textureShadow, vec3(uv + vec2(-delta.x, -delta.y), q.z)) +
                    texture(textureShadow, vec3(uv + vec2(delta.x, -delta.y), q.z)) +
                    texture(textureShadow, vec3(uv + vec2(-delta.x, delta.y), q.z)) +
                    texture(textureShadow, vec3(uv + vec2(delta.x, delta.y), q.z));
    const float k = dot(shadowNormal, N);
    const float f = k * k < 0.25 ? 4.0 * k * k : 1.0;
    L *= 0.5 + f * s / 8.0;
  }
#endif

  outColor = vec4(L + ambient.rgb, fogFactor(kFogMode, fogParam, d, eye.y, ray.y));
}
