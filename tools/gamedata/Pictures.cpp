// The game's pictures, painted shape by shape on a float canvas with 4 x 4 samples per pixel.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "GameData.hpp"

namespace gamedata {
namespace {

// Describes each picture as a stack of shapes, where a shape is a function that is negative inside
// and a paint is a function from a point to a colour. The canvas samples the shape, turns the hits
// into coverage and blends the colour over what is already there, so the order of the calls
// decides what hides what. Coordinates are in pixels with y growing downwards, and a pixel's
// centre lies at + 0.5. Shapes combine by arithmetic: min joins two, max keeps their common part,
// a minus sign turns one inside out, and subtracting a number grows it. Once drawn, the canvas is
// rounded to bytes and handed out as a named picture.
constexpr double Pi = 3.14159265358979323846;

struct RGBA {
  double r = 0, g = 0, b = 0, a = 0;
};

// Colour channels are given as 0 to 255 but alpha as 0 to 1, so rgb(255, 255, 255, 0.9) is white
// at 90 percent.
constexpr RGBA rgb(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

RGBA mix(const RGBA& x, const RGBA& y, double t) {
  // Gradients below rely on this clamp: their t often runs past 0 or 1 and then holds the end
  // colour.
  t = std::clamp(t, 0.0, 1.0);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Signed distances (negative inside).
double circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }
double ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  // The sign is exact, but the size is a true distance only for a circle. With radii 22 and 10, a
  // point 2.2 beyond the long end has k = 1.1 and returns 1, so an outline of fixed width comes
  // out thicker there.
  const double k = std::hypot((x - cx) / rx, (y - cy) / ry);
  return (k - 1) * std::min(rx, ry);
}
double box(double x, double y, double left, double top, double right, double bottom, double radius) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  // The box is shrunk by the radius, measured, and grown again, which rounds the corners. For a
  // 100 x 200 box of radius 10 the corner point has dx = dy = 10, giving 14.1 - 10 = 4.1, so it
  // lies outside. The radius must not exceed half the shorter side.
  const double hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
  const double dx = std::fabs(x - cx) - hx, dy = std::fabs(y - cy) - hy;
  return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) + std::min(std::max(dx, dy), 0.0) - radius;
}
// A segment from (ax, ay) to (bx, by) with round ends of radius r.
double capsule(double x, double y, double ax, double ay, double bx, double by, double r) {
  const double px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
  // t is the nearest point along the segment, held to its ends so that they come out round. The
  // two ends must differ, or this divides zero by zero.
  const double t = std::clamp((px * vx + py * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  return std::hypot(px - vx * t, py - vy * t) - r;
}
// Inside the triangle: all three edge distances share a sign, whichever way it winds.
double triangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
  auto edge = [&](double x0, double y0, double x1, double y1) {
    // Distance to the endless line through the edge, its sign telling the side. Two equal corners
    // would make len zero.
    const double nx = y1 - y0, ny = x0 - x1, len = std::hypot(nx, ny);
    return ((x - x0) * nx + (y - y0) * ny) / len;
  };
  const double d0 = edge(ax, ay, bx, by), d1 = edge(bx, by, cx, cy), d2 = edge(cx, cy, ax, ay);
  // One winding makes the inside all negative, the other all positive, so one of the two maxima is
  // below zero exactly there. Because lines rather than corners are measured, growing a triangle
  // by subtraction keeps its corners sharp.
  return std::min(std::max({d0, d1, d2}), std::max({-d0, -d1, -d2}));
}
// half is half the band's thickness: r = 30 and half = 3 cover the radii from 27 to 33.
double ring(double x, double y, double cx, double cy, double r, double half) {
  return std::fabs(std::hypot(x - cx, y - cy) - r) - half;
}

// Pixels are kept row by row from the top, with straight alpha: the colour is not multiplied by
// it. Shapes and paints are called during the drawing call and not stored, so callers can capture
// their locals by reference.
class Canvas {
public:
  Canvas(int w, int h, RGBA fill = {}) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, fill) {}

  using Shape = std::function<double(double, double)>;
  using Paint = std::function<RGBA(double, double)>;

  // Paints where shape < 0, with the share of the pixel's samples inside as coverage. Pixels
  // outside the bounds are not sampled: they must hold no point where shape < 0.
  void fill(const Shape& shape, const Paint& paint, double left = 0, double top = 0, double right = 1e9,
            double bottom = 1e9) {
    // Rounding outwards keeps pixels that the bounds only touch. The default 1e9 means no limit:
    // it still fits an int before the canvas size cuts it down.
    const int x0 = std::max(0, static_cast<int>(std::floor(left))), y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int x1 = std::min(w_, static_cast<int>(std::ceil(right))),
              y1 = std::min(h_, static_cast<int>(std::ceil(bottom)));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (shape(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) < 0) ++inside;
        // The paint is not called for pixels the shape misses. Along an edge it is called even
        // when the pixel's centre lies just outside the shape, so it must give a sensible colour
        // there too.
        if (inside == 0) continue;
        RGBA c = paint(x + 0.5, y + 0.5);
        // Coverage scales the paint's own alpha: 8 of 16 samples under a paint of alpha 0.9 blend
        // at 0.45.
        c.a *= inside / 16.0;
        blend(x, y, c);
      }
  }
  void fill(const Shape& shape, const RGBA& colour, double left = 0, double top = 0, double right = 1e9,
            double bottom = 1e9) {
    fill(
        shape, [colour](double, double) { return colour; }, left, top, right, bottom);
  }
  // A disc, sampled only in its square (one pixel wider on each side).
  template <class PaintOrColour>
  void disc(double cx, double cy, double r, const PaintOrColour& paint) {
    fill([=](double x, double y) { return circle(x, y, cx, cy, r); }, paint, cx - r - 1, cy - r - 1, cx + r + 1,
         cy + r + 1);
  }
  // Every pixel, opaque or not, from a function of its centre.
  void paint(const Paint& paint) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) blend(x, y, paint(x + 0.5, y + 0.5));
  }
  void blend(int x, int y, const RGBA& top) {
    RGBA& under = px_[static_cast<std::size_t>(y) * w_ + x];
    // Source-over for straight alpha: both colours are weighted by their share and divided by the
    // joint alpha. White at 0.5 over opaque black gives alpha 1 and grey 0.5; over an empty pixel
    // it stays pure white at 0.5.
    const double a = top.a + under.a * (1 - top.a);
    // Two fully transparent layers would divide by zero below.
    if (a <= 0) {
      under = {};
      return;
    }
    auto over = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    under = {over(top.r, under.r), over(top.g, under.g), over(top.b, under.b), a};
  }
  // Clears the pixels where shape < 0 (a hole through everything drawn).
  void clear(const Shape& shape) {
    // Only the centre is tested, so the hole's edge is hard; put straight edges on whole pixels to
    // get an exact size.
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (shape(x + 0.5, y + 0.5) < 0) px_[static_cast<std::size_t>(y) * w_ + x] = {};
  }

  Picture finish(std::string file) const {
    Picture p{std::move(file), w_, h_, {}};
    p.rgba.reserve(px_.size() * 4);
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (const RGBA& c : px_) {
      const std::uint8_t a = byte(c.a);
      // A pixel whose alpha rounds to 0 gets zero colour bytes as well, whatever was blended
      // there.
      p.rgba.push_back(a ? byte(c.r) : 0);
      p.rgba.push_back(a ? byte(c.g) : 0);
      p.rgba.push_back(a ? byte(c.b) : 0);
      p.rgba.push_back(a);
    }
    return p;
  }

private:
  int w_, h_;
  std::vector<RGBA> px_;
};

// A blossom: five round petals around a yellow centre.
void blossom(Canvas& c, double cx, double cy, double r, const RGBA& petal) {
  for (int k = 0; k < 5; ++k) {
    // Petals stand 72 degrees apart, and the quarter turn puts the first one straight up, as y
    // grows downwards.
    const double a = 2 * Pi * k / 5 - Pi / 2;
    // Petals reach 0.55 + 0.5 = 1.05 times r, so the flower is slightly larger than r says.
    c.disc(cx + std::cos(a) * r * 0.55, cy + std::sin(a) * r * 0.55, r * 0.5, petal);
  }
  c.disc(cx, cy, r * 0.25, rgb(255, 214, 90));
}

Picture background() {
  Canvas c(800, 600);
  c.paint([](double, double y) {
    if (y < 380) return mix(rgb(110, 170, 235), rgb(250, 222, 200), y / 380);
    return mix(rgb(120, 170, 90), rgb(70, 120, 60), (y - 380) / 220);
  });
  // The sun and its glow.
  c.disc(640, 110, 90, [](double x, double y) {
    // Full strength, 0.35, up to the sun's radius of 40, then fading to nothing at 90, where the
    // disc ends. At distance 65 the alpha is 0.175.
    return RGBA{1, 0.96, 0.8, 0.35 * std::clamp(1 - (std::hypot(x - 640, y - 110) - 40) / 50, 0.0, 1.0)};
  });
  c.disc(640, 110, 40, rgb(255, 245, 200));
  // Clouds.
  const double clouds[][3] = {{150, 90, 1.0}, {420, 60, 0.8}, {300, 180, 0.6}, {740, 220, 0.7}};
  for (const auto& cl : clouds)
    for (int k = 0; k < 4; ++k) {
      // Four puffs in a row, the middle two larger and 14 higher. The first cloud has puffs at x
      // 99, 133, 167 and 201. They are slightly see-through, so overlaps look denser.
      const double cx = cl[0] + (k - 1.5) * 34 * cl[2], cy = cl[1] - (k == 1 || k == 2 ? 14 : 0) * cl[2];
      c.disc(cx, cy, (k == 1 || k == 2 ? 32 : 24) * cl[2], rgb(255, 255, 255, 0.9));
    }
  // Far hills, then nearer ones (no crest above 300 - 37 and 345 - 28).
  c.fill([](double x, double y) { return 300 + 25 * std::sin(x / 90) + 12 * std::sin(x / 37 + 1) - y; },
         rgb(150, 175, 200), 0, 262);
  // The crest's height minus y is negative below the crest, which is the side that gets filled. If
  // the waves are made taller, the top bound must go up with them, or the crests are cut off flat.
  c.fill([](double x, double y) { return 345 + 20 * std::sin(x / 70 + 2) + 8 * std::sin(x / 23) - y; },
         rgb(115, 160, 120), 0, 316);
  return c.finish("Background.png");
}

Picture cardPanel() {
  Canvas c(800, 150);
  c.paint([](double x, double y) {
    // Horizontal stripes about 19 pixels apart, which the inner sine bends up and down by as much
    // as 6 pixels.
    const double grain = 0.5 + 0.5 * std::sin(y / 3.0 + 2 * std::sin(x / 60));
    RGBA wood = mix(rgb(150, 95, 55), rgb(120, 72, 40), grain * 0.6);
    // Darkens the top six rows into an edge, fading from dark brown back to the wood.
    if (y < 6) wood = mix(rgb(90, 52, 28), wood, y / 6);
    return wood;
  });
  // Recesses behind the four card slots (x 60 + 140 i, 10 below the panel's top).
  for (int i = 0; i < 4; ++i) {
    const double left = 55 + 140 * i;
    // The box ends at 200, below the panel's 150, so its lower corners fall off the canvas and the
    // recess runs open to the bottom edge. The left edges are 55, 195, 335 and 475.
    c.fill([=](double x, double y) { return box(x, y, left, 5, left + 110, 200, 10); }, rgb(70, 40, 20, 0.45));
  }
  return c.finish("CardPanel.png");
}

// Horizontal phase of a strip that tiles: columns 0 and 799 are the same column.
double strip(double x) { return std::fmod(x, 799.0) / 799.0; }

Picture foreground1() {
  Canvas c(800, 77);
  auto hedgeTop = [](double x) {
    const double u = strip(x);
    // Frequencies over u must be whole numbers, here 9 and 23, so that both ends of the strip meet
    // at the same height; a fraction would show a step at the seam. The top stays between 7 and
    // 25.
    return 16 + 6 * std::sin(2 * Pi * 9 * u) + 3 * std::sin(2 * Pi * 23 * u + 1);
  };
  c.fill([=](double x, double y) { return hedgeTop(x) - y; },
         [=](double x, double y) {
           const double u = strip(x);
           // Only the x part has to repeat, so its 61 waves are whole while the y part is free.
           const double spots = 0.5 + 0.5 * std::sin(2 * Pi * 61 * u) * std::sin(y / 2.3);
           return mix(rgb(70, 135, 60), rgb(45, 100, 45), spots * 0.7 + (y - hedgeTop(x)) / 80);
         });
  // The path.
  c.fill([](double, double y) { return 44 - y; },
         [](double x, double y) {
           // The path is tiled in the same way, with 97 waves; adding y to the phase slants the
           // pebbles.
           const double u = strip(x);
           const double pebbles = 0.5 + 0.5 * std::sin(2 * Pi * 97 * u + y) * std::sin(y * 1.7);
           return mix(rgb(190, 150, 100), rgb(160, 120, 80), pebbles * 0.5 + (y - 44) / 60);
         });
  return c.finish("Foreground1.png");
}

Picture foreground2() {
  Canvas c(800, 36);
  // Blades: a row of peaks, 57 to a tile, over a solid band at the bottom.
  auto grass = [](double x) {
    const double u = strip(x);
    // The absolute value turns each half wave into a peak, so 57 half waves still meet at the seam
    // although the count is odd. Cubing narrows the peaks into blades.
    const double blade = std::pow(std::fabs(std::sin(Pi * 57 * u)), 3.0);
    const double swell = 0.5 + 0.5 * std::sin(2 * Pi * 5 * u);
    // Blades rise 12 to 22 above a band of 11, so the tallest reaches 33 and stays inside the 36
    // rows.
    return 11 + blade * (12 + 10 * swell);
  };
  c.fill([=](double x, double y) { return (36 - grass(x)) - y; },
         [](double, double y) { return mix(rgb(140, 205, 90), rgb(40, 110, 40), y / 36); });
  return c.finish("Foreground2.png");
}

Picture cherryTree() {
  Canvas c(300, 300);
  const RGBA bark = rgb(105, 70, 50);
  // Subtracting 4 thickens the trunk on both sides beyond the triangle's own 36-pixel base.
  c.fill([](double x, double y) { return triangle(x, y, 132, 299.9, 168, 299.9, 150, 150) - 4; }, bark);
  c.fill([](double x, double y) { return capsule(x, y, 150, 200, 95, 130, 7); }, bark);
  c.fill([](double x, double y) { return capsule(x, y, 150, 185, 210, 120, 6); }, bark);
  const double puffs[][3] = {{150, 110, 70}, {90, 130, 50}, {210, 125, 52}, {120, 70, 48},
                             {185, 70, 46},  {60, 165, 30}, {240, 165, 32}, {150, 160, 40}};
  for (const auto& p : puffs)
    c.disc(p[0], p[1], p[2], [&](double, double y) {
      // Each puff has its own gradient, from its top to its bottom: for the first, t is 0 at y =
      // 40 and 1 at y = 180. This keeps overlapping puffs apart to the eye.
      return mix(rgb(255, 205, 225), rgb(240, 150, 185), (y - p[1] + p[2]) / (2 * p[2]));
    });
  const double flowers[][2] = {{110, 60},  {170, 50},  {215, 100}, {80, 120},
                               {140, 120}, {195, 150}, {60, 160},  {245, 160}};
  for (const auto& f : flowers) blossom(c, f[0], f[1], 12, rgb(255, 240, 245));
  return c.finish("CherryTree.png");
}

// One pose of the run: phase 0 to 3 swings the legs and arms.
Picture girl(int pose) {
  Canvas c(105, 145);
  // The four poses give 0.5, 0.87, -0.5 and -0.87. The offset of Pi / 6 keeps the swing away from
  // zero, so the legs are apart in each pose.
  const double swing = std::sin(pose * Pi / 2 + Pi / 6);
  const double hipX = 52, hipY = 100;
  const RGBA skin = rgb(255, 220, 195), hair = rgb(90, 50, 35), dress = rgb(215, 60, 80);
  // Legs: the planted one reaches the bottom row.
  const double frontX = hipX + 22 * swing, backX = hipX - 22 * swing;
  // The foot that swings to the right is the planted one: 141.5 plus the shoe's 3.5 is 145, the
  // canvas height. The other is lifted by 4.5.
  const double frontY = swing > 0 ? 141.5 : 137, backY = swing > 0 ? 137 : 141.5;
  c.fill([&](double x, double y) { return capsule(x, y, hipX - 5, hipY, backX, backY, 5); }, skin);
  c.fill([&](double x, double y) { return capsule(x, y, hipX + 5, hipY, frontX, frontY, 5); }, skin);
  // Shoes sit 3 to the right of the ankle, so the feet point right.
  c.fill([&](double x, double y) { return ellipse(x, y, backX + 3, backY, 8, 3.5); }, rgb(60, 40, 40));
  c.fill([&](double x, double y) { return ellipse(x, y, frontX + 3, frontY, 8, 3.5); }, rgb(60, 40, 40));
  // Back arm, body, front arm.
  c.fill([&](double x, double y) { return capsule(x, y, 52, 66, 52 - 20 * swing, 90, 4.5); }, skin);
  c.fill([](double x, double y) { return triangle(x, y, 52, 52, 24, 108, 80, 108) - 3; }, dress);
  c.fill([](double x, double y) { return box(x, y, 38, 56, 66, 70, 5); }, rgb(250, 250, 250));
  c.fill([&](double x, double y) { return capsule(x, y, 52, 66, 52 + 20 * swing, 90, 4.5); }, skin);
  // Head: hair behind, face, fringe, ponytail that bobs.
  c.fill([&](double x, double y) { return capsule(x, y, 40, 24, 14, 40 + 4 * swing, 8); }, hair);
  // The order matters: the face covers most of this disc and leaves a rim of hair, then the fringe
  // covers the top of the face.
  c.fill([](double x, double y) { return circle(x, y, 54, 32, 25); }, hair);
  c.fill([](double x, double y) { return circle(x, y, 56, 36, 20); }, skin);
  c.fill([](double x, double y) { return ellipse(x, y, 54, 20, 22, 10); }, hair);
  c.fill([](double x, double y) { return ellipse(x, y, 64, 37, 2.5, 4); }, rgb(40, 30, 60));
  c.fill([](double x, double y) { return ellipse(x, y, 50, 37, 2.5, 4); }, rgb(40, 30, 60));
  c.fill([](double x, double y) { return ellipse(x, y, 68, 45, 4, 2.5); }, rgb(255, 150, 160, 0.8));
  return c.finish("Girl" + std::to_string(pose) + ".png");
}

// Enemy of kind 1 to 4: a round creature, larger and fiercer with the kind, feet on the bottom row.
Picture enemy(int kind) {
  // Whole-number division: the widths are 80, 93, 106 and 120, the heights 100, 113, 126 and 140.
  const int w = 80 + (kind - 1) * 40 / 3, h = 100 + (kind - 1) * 40 / 3;
  Canvas c(w, h);
  const RGBA bodies[] = {rgb(120, 200, 110), rgb(100, 150, 230), rgb(240, 150, 60), rgb(150, 80, 170)};
  // kind must be 1 to 4, as nothing checks the index.
  const RGBA body = bodies[kind - 1];
  const double cx = w / 2.0, feetY = h - 4.0;
  c.fill([&](double x, double y) { return ellipse(x, y, cx - w * 0.2, feetY, w * 0.14, 4.5); }, rgb(70, 50, 50));
  c.fill([&](double x, double y) { return ellipse(x, y, cx + w * 0.2, feetY, w * 0.14, 4.5); }, rgb(70, 50, 50));
  // Drawn before the body, which then hides the inner part of the horns' base.
  if (kind >= 3) {
    // Horns.
    c.fill([&](double x,
               double y) { return triangle(x, y, cx - w * 0.3, h * 0.25, cx - w * 0.12, h * 0.2, cx - w * 0.3, 2); },
           rgb(240, 235, 220));
    c.fill([&](double x,
               double y) { return triangle(x, y, cx + w * 0.3, h * 0.25, cx + w * 0.12, h * 0.2, cx + w * 0.3, 2); },
           rgb(240, 235, 220));
  }
  c.fill([&](double x, double y) { return ellipse(x, y, cx, h * 0.56, w * 0.46, h * 0.4); },
         [&](double, double y) { return mix(body, rgb(40, 40, 60), (y - h * 0.2) / (h * 1.6)); });
  c.fill([&](double x, double y) { return ellipse(x, y, cx, h * 0.66, w * 0.28, h * 0.2); }, rgb(255, 255, 255, 0.25));
  // s mirrors the eyes about the middle: -1 is the left one, 1 the right.
  for (int s = -1; s <= 1; s += 2) {
    const double ex = cx + s * w * 0.16, ey = h * 0.45;
    c.fill([&](double x, double y) { return circle(x, y, ex, ey, w * 0.1); }, rgb(255, 255, 255));
    // This shift is not multiplied by s, so both pupils move left and the creature looks that way.
    c.fill([&](double x, double y) { return circle(x, y, ex - w * 0.03, ey + 1, w * 0.05); }, rgb(30, 20, 30));
    if (kind >= 2)
      c.fill(
          [&](double x, double y) {
            return capsule(x, y, ex - s * w * 0.12, ey - h * 0.12, ex + s * w * 0.06, ey - h * 0.08, 2);
          },
          rgb(40, 25, 30));
  }
  // max keeps only the part of the ellipse below its middle, an open mouth with a flat upper edge.
  c.fill([&](double x, double y) { return std::max(ellipse(x, y, cx, h * 0.62, w * 0.16, h * 0.08), h * 0.62 - y); },
         rgb(120, 30, 40));
  return c.finish("enemy" + std::to_string(kind) + ".png");
}

Picture heart() {
  Canvas c(20, 20);
  const RGBA red = rgb(230, 40, 70);
  // Two overlapping discs make the lobes, and the triangle below fills the gap between them and
  // forms the point.
  c.fill([](double x, double y) { return circle(x, y, 6, 7, 4.8); }, red);
  c.fill([](double x, double y) { return circle(x, y, 14, 7, 4.8); }, red);
  c.fill([](double x, double y) { return triangle(x, y, 1.6, 8.6, 18.4, 8.6, 10, 18); }, red);
  c.fill([](double x, double y) { return circle(x, y, 6, 5.5, 1.6); }, rgb(255, 255, 255, 0.7));
  return c.finish("Heart.png");
}

// A card of kind 1 to 4 in its bullet's colour, kind pips on the face.
Picture card(int kind) {
  const RGBA faces[] = {rgb(255, 255, 255), rgb(173, 255, 47), rgb(255, 165, 0), rgb(128, 0, 128)};
  Canvas c(100, 200);
  c.fill([](double x, double y) { return box(x, y, 0, 0, 100, 200, 10); }, rgb(60, 60, 70));
  // The face is inset by 4 on each side, so the dark box underneath remains as a border.
  c.fill([](double x, double y) { return box(x, y, 4, 4, 96, 196, 7); }, faces[kind - 1]);
  // The fourth face is dark purple and needs pale ink to be readable.
  const RGBA ink = kind == 4 ? rgb(255, 240, 255) : rgb(60, 50, 70);
  c.fill([](double x, double y) { return ring(x, y, 50, 100, 30, 3); }, ink);
  for (int i = 0; i < kind; ++i) {
    // Centres the row on x = 50 whatever the count: three pips fall at 32, 50 and 68, four at 23,
    // 41, 59 and 77.
    const double px = 50 + (i - (kind - 1) / 2.0) * 18;
    c.fill([=](double x, double y) { return circle(x, y, px, 100, 6); }, ink);
    c.fill([=](double x, double y) { return circle(x, y, px, 30, 5); }, ink);
    c.fill([=](double x, double y) { return circle(x, y, px, 170, 5); }, ink);
  }
  return c.finish("Card" + std::to_string(kind) + ".png");
}

Picture cardBack() {
  Canvas c(100, 200);
  c.fill([](double x, double y) { return box(x, y, 0, 0, 100, 200, 10); }, rgb(200, 160, 60));
  c.fill([](double x, double y) { return box(x, y, 5, 5, 95, 195, 7); },
         [](double x, double y) {
           // Each term is a zigzag from 10 to 0 along one diagonal, and their sum falls below 4 in
           // small squares set in staggered rows. At (10, 0) both terms are 0, which is light; at
           // (0, 0) both are 10, which is dark. Adding 400 keeps x - y positive, because fmod
           // would return negative values otherwise.
           const double d = std::fabs(std::fmod(x + y + 400, 20.0) - 10) + std::fabs(std::fmod(x - y + 400, 20.0) - 10);
           return d < 4 ? rgb(60, 80, 170) : rgb(35, 45, 110);
         });
  blossom(c, 50, 100, 24, rgb(255, 200, 220));
  return c.finish("CardBack.png");
}

// Stroke letters of the title, each a list of segments in a 40 x 60 cell.
Picture logo() {
  Canvas c(480, 180);
  c.fill([](double x, double y) { return box(x, y, 12, 16, 472, 172, 30); }, rgb(0, 0, 0, 0.25));
  c.fill([](double x, double y) { return box(x, y, 6, 8, 466, 164, 30); },
         [](double, double y) { return mix(rgb(255, 190, 215), rgb(230, 110, 160), (y - 8) / 156); });
  struct Seg {
    double ax, ay, bx, by;
  };
  const std::vector<std::vector<Seg>> letters = {
      {{0, 60, 0, 0}, {0, 0, 40, 60}, {40, 60, 40, 0}},                                      // N
      {{0, 0, 0, 42}, {40, 0, 40, 42}, {0, 42, 10, 56}, {10, 56, 30, 56}, {30, 56, 40, 42}}, // U
      {{0, 60, 0, 0}, {0, 0, 20, 34}, {20, 34, 40, 0}, {40, 0, 40, 60}},                     // M
      {},                                                                                    // O (a ring)
      {{0, 60, 0, 0}, {0, 0, 28, 0}, {28, 0, 40, 14}, {40, 14, 28, 30}, {28, 30, 0, 30}, {14, 30, 40, 60}}, // R
      {{20, 0, 20, 60}, {8, 0, 32, 0}, {8, 60, 32, 60}},                                                    // I
  };
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // Cells start 64 apart, which leaves 24 between them, or 12 once the strokes have their width.
    const double ox = 56 + 64.0 * i, oy = 56;
    auto shape = [&](double x, double y) {
      // An empty list stands for the O: the outer ellipse without the inner one. The band is 12
      // thick, matching strokes of radius 6.
      if (letters[i].empty())
        return std::max(ellipse(x, y, ox + 20, oy + 30, 25, 34), -ellipse(x, y, ox + 20, oy + 30, 13, 22));
      double d = 1e9;
      // The minimum joins the strokes into one shape, so where they cross nothing is blended
      // twice.
      for (const Seg& s : letters[i]) d = std::min(d, capsule(x, y, ox + s.ax, oy + s.ay, ox + s.bx, oy + s.by, 6));
      return d;
    };
    // Every letter lies within 6 of its 40 x 60 cell (the O within 5 x 4 of it).
    const double left = ox - 8, top = oy - 8, right = ox + 48, bottom = oy + 68;
    // Sampling at x - 3, y - 3 moves the letter 3 right and down, and the bounds have to move with
    // it. The shadow goes first so that the letter lies over it.
    c.fill([&](double x, double y) { return shape(x - 3, y - 3); }, rgb(120, 30, 70, 0.6), left + 3, top + 3, right + 3,
           bottom + 3);
    c.fill(
        shape, [&](double, double y) { return mix(rgb(255, 255, 255), rgb(255, 235, 140), (y - oy) / 60); }, left, top,
        right, bottom);
  }
  blossom(c, 34, 34, 22, rgb(255, 245, 250));
  blossom(c, 446, 138, 22, rgb(255, 245, 250));
  return c.finish("Logo.png");
}

// A round button with a symbol.
Picture roundButton(const std::string& file, const RGBA& base, bool shop) {
  Canvas c(100, 100);
  // The white disc shows as a rim 5 wide around the coloured one.
  c.fill([](double x, double y) { return circle(x, y, 50, 50, 49); }, rgb(255, 255, 255));
  c.fill([](double x, double y) { return circle(x, y, 50, 50, 44); },
         [&](double, double y) { return mix(base, rgb(40, 40, 60), (y - 6) / 140); });
  const RGBA ink = rgb(255, 255, 255);
  if (shop) {
    // A bag with a handle.
    c.fill([](double x, double y) { return box(x, y, 30, 42, 70, 76, 6); }, ink);
    // Keeps the ring only above y = 42, the bag's top edge, so that it becomes a handle.
    c.fill([](double x, double y) { return std::max(ring(x, y, 50, 42, 11, 3), y - 42); }, ink);
    c.fill([](double x, double y) { return circle(x, y, 50, 58, 5); }, base);
  } else {
    // A turning arrow.
    c.fill([](double x, double y) { return std::max(ring(x, y, 52, 52, 18, 4.5), 52 - x); }, ink);
    // The half ring ends at (52, 34) and (52, 70); these bars start there with the same half
    // thickness of 4.5, so the line runs on evenly into the arrowhead.
    c.fill([](double x, double y) { return capsule(x, y, 52, 70, 36, 70, 4.5); }, ink);
    c.fill([](double x, double y) { return capsule(x, y, 52, 34, 40, 34, 4.5); }, ink);
    c.fill([](double x, double y) { return triangle(x, y, 24, 34, 40, 21, 40, 47); }, ink);
  }
  return c.finish(file);
}

Picture gaugeFrame() {
  Canvas c(420, 64);
  c.fill([](double x, double y) { return box(x, y, 1, 2, 419, 62, 18); }, rgb(70, 45, 30));
  c.fill([](double x, double y) { return box(x, y, 4, 5, 416, 59, 15); },
         [](double, double y) { return mix(rgb(220, 180, 120), rgb(170, 120, 70), (y - 5) / 54); });
  // A bottle on the left.
  c.fill([](double x, double y) { return box(x, y, 22, 18, 52, 56, 8); }, rgb(80, 150, 110));
  c.fill([](double x, double y) { return box(x, y, 32, 6, 42, 20, 2); }, rgb(80, 150, 110));
  c.fill([](double x, double y) { return box(x, y, 26, 30, 48, 44, 3); }, rgb(250, 245, 230));
  // The window's rim, then the window itself.
  c.fill([](double x, double y) { return box(x, y, 76, 19, 402, 45, 3); }, rgb(60, 35, 20));
  // Must come after everything drawn over the window, since it removes all layers. The hole is 320
  // x 20, the size of the gauge picture, and its edges lie on whole pixels.
  c.clear([](double x, double y) { return box(x, y, 79, 22, 399, 42, 0); });
  return c.finish("AlcholGaugeFrame.png");
}

Picture gauge() {
  Canvas c(320, 20);
  c.paint([](double x, double y) {
    RGBA fill = mix(rgb(230, 120, 40), rgb(255, 215, 80), x / 320);
    // The top six rows fade from near white into the fill, as a highlight.
    if (y < 6) fill = mix(rgb(255, 250, 220), fill, y / 6);
    return fill;
  });
  return c.finish("AlcholGauge.png");
}

// Fills the shape and draws its outline, `width` wide on either side, as line art does.
void inked(Canvas& c, const Canvas::Shape& shape, const RGBA& colour, double width) {
  c.fill(shape, colour);
  // The absolute value makes the distance smallest on the edge, so the band lies half inside and
  // half outside. It is drawn second because it covers the rim of the fill.
  c.fill([&](double x, double y) { return std::fabs(shape(x, y)) - width; }, rgb(35, 25, 30));
}

} // namespace

Picture DrawPortrait() {
  Canvas c(160, 160, rgb(235, 240, 250));
  const RGBA hair = rgb(90, 50, 35), skin = rgb(255, 220, 195), ink = rgb(35, 25, 30);
  const double cx = 80, cy = 80, r = 42;
  // Hair behind the head and down to the shoulders.
  inked(
      c,
      [&](double x, double y) {
        // Joins the head of hair with a larger ellipse that is kept only below y = 80. It reaches
        // past the bottom edge, so the hair runs out of the picture.
        return std::min(ellipse(x, y, cx, cy - 8, r + 16, r + 18),
                        std::max(ellipse(x, y, cx, cy + 28, r + 20, 56), cy - y));
      },
      hair, 1.5);
  // The face: a round top and a pointed chin.
  inked(
      c,
      [&](double x, double y) {
        // The join is made before inking, so the outline follows the whole face and no line
        // crosses where the two parts overlap.
        return std::min(ellipse(x, y, cx, cy, r, r * 0.9), triangle(x, y, cx - r, cy + 4, cx + r, cy + 4, cx, cy + 46));
      },
      skin, 1.5);
  // The fringe: seven locks hanging over the forehead, cut to the hair's outline.
  inked(
      c,
      [&](double x, double y) {
        double d = ellipse(x, y, cx, cy - 34, r + 8, 18);
        for (int i = -3; i <= 3; ++i) {
          const double lock = cx + i * 14;
          // Locks are 22 wide but only 14 apart, so they merge at the top. Tips lean outwards by
          // 1.5 per step, and the two beside the middle hang 4 lower: for i = 1 the base runs from
          // 83 to 105 and the tip is at (95.5, 76).
          d = std::min(d, triangle(x, y, lock - 11, cy - 40, lock + 11, cy - 40, lock + i * 1.5,
                                   cy - 8 + (std::abs(i) == 1 ? 4 : 0)));
        }
        // This is the same ellipse as the head of hair, so the two must be changed together.
        return std::max(d, ellipse(x, y, cx, cy - 8, r + 16, r + 18));
      },
      hair, 1.5);
  // Large eyes: white, iris, pupil, a heavy upper lid, a highlight; a thin brow above.
  for (const int side : {-1, 1}) {
    const double ex = cx + side * 20, ey = cy + 8, rx = 11, ry = 14;
    const auto eye = [=](double x, double y) { return ellipse(x, y, ex, ey, rx, ry); };
    c.fill(eye, rgb(255, 255, 255));
    // The iris is cut to the eye's outline, since its lower end would otherwise spill onto the
    // cheek.
    c.fill([&](double x, double y) { return std::max(ellipse(x, y, ex, ey + 2, rx * 0.78, ry * 0.9), eye(x, y)); },
           rgb(70, 110, 170));
    c.fill([&](double x, double y) { return ellipse(x, y, ex, ey + 3, rx * 0.4, ry * 0.45); }, rgb(25, 25, 50));
    c.fill(
        [&](double x, double y) {
          // Only the part of the flat ellipse above ey - 7.7 is kept, a curved lid with a straight
          // lower edge that spans y 73.3 to 80.3.
          return std::max(ellipse(x, y, ex, ey - ry * 0.5, rx * 1.25, ry * 0.55), y - (ey - ry * 0.55));
        },
        ink);
    c.disc(ex - rx * 0.35 * side, ey - ry * 0.2, rx * 0.28, rgb(255, 255, 255));
    c.fill([&](double x, double y) { return capsule(x, y, ex - rx, ey - ry - 7, ex + rx, ey - ry - 9, 1); },
           rgb(80, 50, 40));
  }
  c.fill([&](double x, double y) { return capsule(x, y, cx - 4, cy + 33, cx + 4, cy + 33, 1); }, rgb(180, 70, 70));
  return c.finish("Portrait.png");
}

std::vector<Picture> DrawPictures() {
  std::vector<Picture> all;
  // The loop limits match the colour tables that card and enemy index with kind - 1.
  for (int k = 1; k <= 4; ++k) all.push_back(card(k));
  all.push_back(cardBack());
  for (int k = 1; k <= 4; ++k) all.push_back(enemy(k));
  all.push_back(background());
  all.push_back(foreground1());
  all.push_back(foreground2());
  all.push_back(cardPanel());
  all.push_back(cherryTree());
  all.push_back(gaugeFrame());
  all.push_back(gauge());
  for (int pose = 0; pose < 4; ++pose) all.push_back(girl(pose));
  all.push_back(heart());
  all.push_back(logo());
  all.push_back(roundButton("Shop2.png", rgb(60, 170, 90), true));
  all.push_back(roundButton("Return2.png", rgb(70, 120, 210), false));
  return all;
}

} // namespace gamedata
