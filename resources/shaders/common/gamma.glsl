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
// unorm view, without decoding): two polynomials in the square root of s, one for the levels up to
// 15 (which it decodes linearly) and one for the levels above, fitted to the 8-bit levels that
// program 23 gives: 255 times each is within 0.4962 of its level, so that the store rounds it to
// that level. Every level lands in [0, 1]: no clamp. A device that decodes otherwise gives other
// levels: the full-screen passes check every level once and bind these programs only where they
// agree.
vec3 levelsToGamma(vec3 s) {
  const vec3 u = sqrt(s);
  vec3 p = vec3(-0.341978648);
  p = p * u + 1.35651119;
  p = p * u - 1.89498713;
  p = p * u + 2.264176;
  p = p * u - 0.478707506;
  p = p * u + 0.0947976864;
  vec3 q = vec3(-0.0944833234);
  q = q * u + 0.375163585;
  q = q * u + 0.00177830909;
  return mix(p, q, lessThan(s, vec3(15.5 / 255.0)));
}
