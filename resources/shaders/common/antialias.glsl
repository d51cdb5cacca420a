// Fast approximate edge smoothing on the luma stored in alpha, then each colour channel raised
// to the power 1 / 2.2. The including program first sets the distances, in pixels, of the
// successive probes along an edge: const int kSteps, const float kStepLength[kSteps].
layout(binding = 16) uniform sampler2D texture0;
layout(std140, binding = 16) uniform cbScreenInfo { vec4 screenSizeInv; };
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec3 outColor;

const float kEdgeThreshold = 0.166;
const float kEdgeThresholdMin = 0.0833;
const float kSubpixel = 0.75;

float lumaAt(vec2 uv) { return textureLod(texture0, uv, 0.0).a; }
// A neighbour at a whole-pixel offset sits on a texel centre, where filtering reads that texel
// alone: fetched directly, clamped to the edge as the sampler clamps.
ivec2 texelAt(vec2 uv) { return ivec2(floor(uv * vec2(textureSize(texture0, 0)))); }
float lumaAt(ivec2 p, ivec2 offset) {
  return texelFetch(texture0, clamp(p + offset, ivec2(0), textureSize(texture0, 0) - 1), 0).a;
}

//! include gamma.glsl

vec3 smoothed(vec2 uv) {
  const vec2 texel = screenSizeInv.xy;
  const ivec2 p = texelAt(uv);
  const vec4 center = texelFetch(texture0, p, 0);
  const float lumaM = center.a;
  const float lumaN = lumaAt(p, ivec2(0, -1));
  const float lumaS = lumaAt(p, ivec2(0, 1));
  const float lumaW = lumaAt(p, ivec2(-1, 0));
  const float lumaE = lumaAt(p, ivec2(1, 0));

  // Low contrast: no edge here.
  const float lumaMax = max(lumaM, max(max(lumaN, lumaS), max(lumaW, lumaE)));
  const float lumaMin = min(lumaM, min(min(lumaN, lumaS), min(lumaW, lumaE)));
  const float range = lumaMax - lumaMin;
  if (range < max(kEdgeThresholdMin, lumaMax * kEdgeThreshold)) return center.rgb;

  const float lumaNW = lumaAt(p, ivec2(-1, -1));
  const float lumaNE = lumaAt(p, ivec2(1, -1));
  const float lumaSW = lumaAt(p, ivec2(-1, 1));
  const float lumaSE = lumaAt(p, ivec2(1, 1));

  // Sub-pixel aliasing: how far the centre stands out from its 3 x 3 neighbourhood.
  const float average = (2.0 * (lumaN + lumaS + lumaW + lumaE) + lumaNW + lumaNE + lumaSW + lumaSE) / 12.0;
  const float contrast = clamp(abs(average - lumaM) / range, 0.0, 1.0);
  const float shaped = (-2.0 * contrast + 3.0) * contrast * contrast;
  const float subpixelOffset = shaped * shaped * kSubpixel;

  // Edge orientation: second differences down the columns (a horizontal edge) against those
  // along the rows (a vertical edge).
  const float rowChange = abs(lumaNW - 2.0 * lumaW + lumaSW) + 2.0 * abs(lumaN - 2.0 * lumaM + lumaS) +
                          abs(lumaNE - 2.0 * lumaE + lumaSE);
  const float columnChange = abs(lumaNW - 2.0 * lumaN + lumaNE) + 2.0 * abs(lumaW - 2.0 * lumaM + lumaE) +
                             abs(lumaSW - 2.0 * lumaS + lumaSE);
  const bool horizontal = rowChange >= columnChange;

  // The side of the edge with the larger gradient.
  const float luma1 = horizontal ? lumaN : lumaW;
  const float luma2 = horizontal ? lumaS : lumaE;
  const float gradient1 = luma1 - lumaM;
  const float gradient2 = luma2 - lumaM;
  const bool side1 = abs(gradient1) >= abs(gradient2);
  const float gradientScaled = 0.25 * max(abs(gradient1), abs(gradient2));
  float stepAcross = horizontal ? texel.y : texel.x;
  float localAverage;
  if (side1) {
    stepAcross = -stepAcross;
    localAverage = 0.5 * (luma1 + lumaM);
  } else {
    localAverage = 0.5 * (luma2 + lumaM);
  }

  // Walk along the edge, half a pixel towards that side, until its contrast ends.
  vec2 onEdge = uv;
  if (horizontal)
    onEdge.y += stepAcross * 0.5;
  else
    onEdge.x += stepAcross * 0.5;
  const vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
  vec2 uv1 = onEdge - along * kStepLength[0];
  vec2 uv2 = onEdge + along * kStepLength[0];
  float end1 = lumaAt(uv1) - localAverage;
  float end2 = lumaAt(uv2) - localAverage;
  bool done1 = abs(end1) >= gradientScaled;
  bool done2 = abs(end2) >= gradientScaled;
  for (int i = 1; i < kSteps && !(done1 && done2); ++i) {
    if (!done1) {
      uv1 -= along * kStepLength[i];
      end1 = lumaAt(uv1) - localAverage;
      done1 = abs(end1) >= gradientScaled;
    }
    if (!done2) {
      uv2 += along * kStepLength[i];
      end2 = lumaAt(uv2) - localAverage;
      done2 = abs(end2) >= gradientScaled;
    }
  }

  // Blend towards the side of the edge by how close the nearer end is.
  const float distance1 = horizontal ? uv.x - uv1.x : uv.y - uv1.y;
  const float distance2 = horizontal ? uv2.x - uv.x : uv2.y - uv.y;
  const bool nearer1 = distance1 < distance2;
  const float nearest = min(distance1, distance2);
  const float edgeLength = distance1 + distance2;
  const float edgeOffset = -nearest / edgeLength + 0.5;
  const bool centerSmaller = lumaM < localAverage;
  const bool rightVariation = ((nearer1 ? end1 : end2) < 0.0) != centerSmaller;
  const float offset = max(rightVariation ? edgeOffset : 0.0, subpixelOffset);

  vec2 finalUV = uv;
  if (horizontal)
    finalUV.y += offset * stepAcross;
  else
    finalUV.x += offset * stepAcross;
  return textureLod(texture0, finalUV, 0.0).rgb;
}

void main() { outColor = toGamma(smoothed(vTexcoord)); }
