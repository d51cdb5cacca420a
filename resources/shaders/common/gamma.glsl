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
