// Gamma conversions of colour channels: |c| to the power 2.2 or 1 / 2.2, as exp2(k log2 |c|);
// 0 stays 0 (log2 of 0 is not finite).
vec3 toLinear(vec3 c) {
  const vec3 a = abs(c);
  const vec3 p = exp2(2.2 * log2(max(a, vec3(1.0e-30))));
  return mix(vec3(0.0), p, greaterThan(a, vec3(0.0)));
}

vec3 toGamma(vec3 c) {
  const vec3 a = abs(c);
  const vec3 p = exp2(0.454545 * log2(max(a, vec3(1.0e-30))));
  return mix(vec3(0.0), p, greaterThan(a, vec3(0.0)));
}

// toGamma for channels in [0, 1] without exp2 and log2: a polynomial in t = |c|^(1/8) fitted to
// t^(8/2.2), within 3e-6 of the power (every 8-bit level rounds as the power does).
vec3 toGammaUnit(vec3 c) {
  const vec3 t = sqrt(sqrt(sqrt(abs(c))));
  vec3 p = vec3(-0.0480287337);
  p = p * t + 0.221689321;
  p = p * t - 0.48490435;
  p = p * t + 1.12273067;
  p = p * t + 0.199208347;
  p = p * t - 0.0110224097;
  p = p * t + 0.000327307034;
  p = p * t - 3.20196815e-07;
  return clamp(p, 0.0, 1.0);
}

// toGammaUnit of the linear value the software rasteriser (llvmpipe) decodes from each 8-bit
// sRGB level, from the level itself as a unorm value s in [0, 1] (the texture read through a
// unorm view, without decoding): two polynomials, the levels up to 15 (which it decodes
// linearly) and the levels above, each within 0.0044 of a level of its result. A device that
// decodes otherwise gives other levels: the full-screen passes check every level once and bind
// these programs only where they agree.
vec3 levelsToGamma(vec3 s) {
  const vec3 x = s * 2.13389111 - 1.13389122;
  vec3 p = vec3(-0.0114886155);
  p = p * x + 0.00308359112;
  p = p * x + 0.00769387512;
  p = p * x - 0.00228572986;
  p = p * x - 0.000140034099;
  p = p * x + 0.00204120576;
  p = p * x + 0.000219436755;
  p = p * x + 0.0146819418;
  p = p * x + 0.456656516;
  p = p * x + 0.527594447;
  const vec3 t = s * 34.0 - 1.0;
  vec3 q = vec3(-0.0907744989);
  q = q * t + 0.0284748599;
  q = q * t + 0.107523344;
  q = q * t - 0.0134148384;
  q = q * t - 0.0424524471;
  q = q * t + 0.0305507611;
  q = q * t + 0.06533283;
  return clamp(mix(p, q, lessThan(s, vec3(15.5 / 255.0))), 0.0, 1.0);
}
