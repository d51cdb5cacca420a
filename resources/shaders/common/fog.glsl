// The fog factor F of the five fog modes for the distance d from the eye, with p the fog's four
// parameters, eyeY the eye's height and rayY the y of the normalised ray from the eye:
// 0 none, 1 linear, 2 exponential, 4 height, any other the squared exponential.
float fogFactor(uint mode, vec4 p, float d, float eyeY, float rayY) {
  if (mode == 0u) return 1.0;
  if (mode == 1u) return clamp(p.x - p.y * d, 0.0, 1.0);
  if (mode == 2u) return exp(-p.x * d);
  if (mode == 4u) {
    const float h = d * rayY;
    // (1 - exp(-p.x d h)) / h tends to p.x d as h goes to 0 (a level ray).
    const float fraction = abs(h) < 1.0e-4 ? p.x * d : (1.0 - exp(-p.x * d * h)) / h;
    return 1.0 - clamp(p.y * exp(-eyeY * p.x) * fraction, 0.0, 1.0);
  }
  const float e = p.x * d;
  return exp(-e * e);
}
