// Fast approximate edge smoothing on the luma stored in alpha, then each colour channel raised
// to the power 1 / 2.2. The including program first sets the distances, in pixels, of the
// successive probes along an edge: const int kSteps, const float kStepLength[kSteps].
// With MARK_EDGES (and the stencil export extension enabled) the program is the first of two
// passes instead: every pixel gets the centre's colour raised to 1 / 2.2 and a stencil value of
// 1 where the second pass, the smoothing, is to run, else 0. Of the edge test's five lumas it
// fetches three, the centre and the neighbours outside its 2 x 2 group of pixels, which costs a
// software device less than five fetches or the two gathers.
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

// Low contrast among the centre and its four neighbours: no edge here. x the largest luma, y the
// range.
vec2 lumaSpread(float m, float n, float s, float w, float e) {
  const float lumaMax = max(m, max(max(n, s), max(w, e)));
  const float lumaMin = min(m, min(min(n, s), min(w, e)));
  return vec2(lumaMax, lumaMax - lumaMin);
}
bool isEdge(vec2 spread) { return spread.y >= max(kEdgeThresholdMin, spread.x * kEdgeThreshold); }

#ifdef MARK_EDGES
// The edge test on lumas that may each be off by an ulp or two: never false where isEdge on the
// exact lumas is true (a pixel marked without an edge is smoothed to its own colour).
bool mayBeEdge(vec2 spread) { return spread.y + 1.0e-6 >= max(kEdgeThresholdMin, spread.x * kEdgeThreshold); }

void main() {
  // Clamped: the group's helper pixels past the edge read the edge texel, as the sampler does.
  const ivec2 p = clamp(texelAt(vTexcoord), ivec2(0), textureSize(texture0, 0) - 1);
  const vec4 centre = texelFetch(texture0, p, 0);
  // Each pixel's neighbour within its 2 x 2 group, across and along, comes from the luma's
  // difference across the group; the neighbour on the other side is fetched. The first column
  // and row of a group (even window coordinates) have their partner at +1 in window space; the
  // image's rows run with or against the window's, as the texture coordinate's slope shows.
  const bvec2 first = equal(ivec2(gl_FragCoord.xy) & 1, ivec2(0));
  const vec2 toPartner = mix(vec2(-1.0), vec2(1.0), first);
  const float across = centre.a + toPartner.x * dFdxFine(centre.a);
  const float along = centre.a + toPartner.y * dFdyFine(centre.a);
  const ivec2 rowStep = ivec2(1, dFdyFine(vTexcoord.y) > 0.0 ? 1 : -1);
  const ivec2 away = -ivec2(toPartner) * rowStep;
  const float acrossAway = lumaAt(p, ivec2(away.x, 0));
  const float alongAway = lumaAt(p, ivec2(0, away.y));
  gl_FragStencilRefARB = mayBeEdge(lumaSpread(centre.a, along, alongAway, across, acrossAway)) ? 1 : 0;
  // The colour of a pixel without an edge: the smoothing's exp2 and log2 give the same 8-bit
  // levels. With LEVELS the texture is a unorm view of the sRGB image (the lumas in alpha are
  // the same).
#ifdef LEVELS
  outColor = levelsToGamma(centre.rgb);
#else
  outColor = toGammaUnit(centre.rgb);
#endif
}
#else

// The shader runs both sides of a branch on some devices; a loop's body stops where no pixel
// of the group still needs it. So every probe of the edge search, and the final fetch, is made
// by the one loop, which a group without edge pixels leaves after its first pass.
vec3 smoothed(vec2 uv) {
  const vec2 texel = screenSizeInv.xy;
  const ivec2 p = texelAt(uv);
  const vec3 center = texelFetch(texture0, p, 0).rgb;
  // The lumas of the 2 x 2 texels at the centre's top-left and bottom-right corners, clamped to
  // the edge by the sampler: (W, M, N, NW) and (S, SE, E, M).
  const vec2 size = vec2(textureSize(texture0, 0));
  const vec4 quadNW = textureGather(texture0, vec2(p) / size, 3);
  const vec4 quadSE = textureGather(texture0, (vec2(p) + 1.0) / size, 3);
  const float lumaM = quadNW.y;
  const float lumaN = quadNW.z;
  const float lumaS = quadSE.x;
  const float lumaW = quadNW.x;
  const float lumaE = quadSE.z;

  const vec2 spread = lumaSpread(lumaM, lumaN, lumaS, lumaW, lumaE);
  const float range = spread.y;
  const bool edge = isEdge(spread);

  const float lumaNW = quadNW.w;
  const float lumaNE = lumaAt(p, ivec2(1, -1));
  const float lumaSW = lumaAt(p, ivec2(-1, 1));
  const float lumaSE = quadSE.y;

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

  // Walk along the edge, half a pixel towards that side, until its contrast ends at both ends;
  // then fetch the colour moved across the edge.
  vec2 onEdge = uv;
  if (horizontal)
    onEdge.y += stepAcross * 0.5;
  else
    onEdge.x += stepAcross * 0.5;
  const vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
  vec2 uv1 = onEdge, uv2 = onEdge;
  float end1 = 0.0, end2 = 0.0;
  bool done1 = false, done2 = false;
  vec3 result = center;
  bool finished = !edge;
  for (int i = 0; !finished; ++i) {
    const bool searching = i < kSteps && !(done1 && done2);
    vec2 finalUV = uv;
    if (searching) {
      const float stepLength = kStepLength[min(i, kSteps - 1)];
      if (!done1) uv1 -= along * stepLength;
      if (!done2) uv2 += along * stepLength;
    } else {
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
      if (horizontal)
        finalUV.y += offset * stepAcross;
      else
        finalUV.x += offset * stepAcross;
    }
    const vec4 sample1 = textureLod(texture0, searching ? uv1 : finalUV, 0.0);
    const float luma2Probe = lumaAt(uv2);
    if (!searching) {
      result = sample1.rgb;
      finished = true;
    } else {
      if (!done1) {
        end1 = sample1.a - localAverage;
        done1 = abs(end1) >= gradientScaled;
      }
      if (!done2) {
        end2 = luma2Probe - localAverage;
        done2 = abs(end2) >= gradientScaled;
      }
    }
  }
  return result;
}

void main() { outColor = toGamma(smoothed(vTexcoord)); }
#endif
