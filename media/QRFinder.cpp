/*
 * Turns a grey picture into a map of dark and light pixels, finds the square 1:1:3:1:1 patterns in
 * it and groups them by threes into candidate symbols. The map from BinariseForQR, nonzero for
 * dark, feeds both later steps, which need the same map and the same width and height.
 * FindQRFinderPatterns scans rows and confirms each hit down the column, along the row and on both
 * diagonals. GroupQRFinderPatterns relies on its result being sorted by hits, tests each three for
 * a plausible corner, and returns the survivors best score first.
 */
#include "media/QRFinder.hpp"

#include <algorithm>
#include <cmath>

namespace tlv::detail {

namespace {

// Side of a block in pixels; with a reach of 3 a full window is 7 blocks, or 56 pixels, across.
constexpr int BlockSide = 8;
// Blocks on each side of a block whose means set its threshold.
constexpr int BlockReach = 3;
// Patterns kept per picture (a busy picture shows many that are none).
constexpr std::size_t MaxPatterns = 256;

// Whether five runs (dark, light, dark, light, dark) stand as 1:1:3:1:1; `module` their unit.
bool finderRatio(const int runs[5], double& module) {
  const int total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  // The pattern is seven modules wide, so fewer than seven pixels cannot hold it.
  if (total < 7) return false;
  module = total / 7.0;
  const double slack = module * 0.6;
  for (const int i : {0, 1, 3, 4}) {
    // Runs 3, 2, 5, 2, 2 give a module of 2 and a slack of 1.2, so the outer 3 passes; the centre
    // is 1 away from 6, within its limit of 2.6.
    if (std::fabs(runs[i] - module) > slack) return false;
  }
  return std::fabs(runs[2] - 3 * module) < module * 1.3;
}

// A view of the dark map that keeps a reference, so the vector must outlive it. dark() does not
// check its range; callers test inside() first.
class Picture {
public:
  Picture(const std::vector<uint8>& dark, int width, int height) : dark_(dark), width_(width), height_(height) {}
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  bool dark(int x, int y) const { return dark_[static_cast<std::size_t>(y) * width_ + x] != 0; }
  bool darkAt(double x, double y) const {
    // Floor, not a plain cast, which would round -0.3 to 0 and read a point outside as the first
    // pixel.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    return inside(ix, iy) && dark(ix, iy);
  }

  // The five runs through (x, y) in steps of (dx, dy), the centre run holding the point; the
  // offset of the centre run's middle from the point, in steps.
  bool crossRuns(int x, int y, int dx, int dy, int maxRun, int runs[5], double& offset) const {
    if (!inside(x, y) || !dark(x, y)) return false;
    int back[3], ahead[3];
    if (!walk(x, y, -dx, -dy, maxRun, back) || !walk(x, y, dx, dy, maxRun, ahead)) return false;
    // Both walks leave the starting pixel out, hence the 1 added to the centre run.
    runs[0] = back[2], runs[1] = back[1], runs[2] = back[0] + ahead[0] + 1, runs[3] = ahead[1], runs[4] = ahead[2];
    // With 2 dark pixels behind the point and 4 ahead, the centre run is 7 long and its middle
    // lies 1 step ahead.
    offset = (ahead[0] - back[0]) / 2.0;
    return true;
  }

  // Distance from `c` along the unit vector `u` to the outer edge of the pattern's dark ring.
  double ringEdge(const Vec2& c, const Vec2& u, double limit) const {
    constexpr double Step = 0.5;
    double t = 0;
    // The phases are the dark centre, the light gap and the dark ring. Outside the picture darkAt
    // reads as not dark, so the border ends a dark phase, while a light phase running out of the
    // picture ends at the limit with -1.
    for (int phase = 0; phase < 3; ++phase) {
      const bool want = phase != 1;
      double length = 0;
      while (darkAt(c.x + u.x * t, c.y + u.y * t) == want) {
        t += Step, length += Step;
        if (length > limit) return -1;
      }
      if (phase > 0 && length == 0) return -1;
    }
    // The edge lies between the last sample in the ring and the first one past it, so half a step
    // is taken back.
    return t - Step / 2;
  }

private:
  // From (x, y) on in steps of (dx, dy), the point left out: the dark run it is in, the light
  // run after it and the dark run after that; false where one is missing or longer than maxRun.
  bool walk(int x, int y, int dx, int dy, int maxRun, int lengths[3]) const {
    int i = 0;
    for (int phase = 0; phase < 3; ++phase) {
      const bool want = phase != 1;
      lengths[phase] = 0;
      // The offset i carries on from phase to phase; the picture's border ends a run just as a
      // change of colour does.
      while (inside(x + (i + 1) * dx, y + (i + 1) * dy) && dark(x + (i + 1) * dx, y + (i + 1) * dy) == want) {
        ++i;
        if (++lengths[phase] > maxRun) return false;
      }
      if (phase > 0 && lengths[phase] == 0) return false;
    }
    return true;
  }

  const std::vector<uint8>& dark_;
  int width_, height_;
};

// The outer edges of the pattern's dark ring at `c` along `u` and `w`, both ways; false when a
// ring does not read.
bool ringEdges(const Picture& p, const Vec2& c, const Vec2& u, const Vec2& w, double module,
               std::array<Vec2, 4>& edges) {
  const double limit = module * 4 + 2;
  // Opposite directions sit in pairs, 0 and 1 along u, 2 and 3 along w; the module widths in
  // GroupQRFinderPatterns index the edges by this order.
  const Vec2 directions[4] = {u, -u, w, -w};
  for (int i = 0; i < 4; ++i) {
    const double t = p.ringEdge(c, directions[i], limit);
    if (t < 0) return false;
    edges[i] = c + directions[i] * t;
  }
  return true;
}

double cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
double dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }

} // namespace

// Picks the split with the largest variance between the two classes (Otsu's method) and sets
// contrast to the distance between their means. Half the pixels at 50 and half at 200 give
// threshold 51 and contrast 150. A picture of a single level has no split and keeps 128 and 0.
int QRSplitLevel(const std::array<uint32, 256>& histogram, double& contrast) {
  double total = 0, sum = 0;
  for (int i = 0; i < 256; ++i) total += histogram[i], sum += static_cast<double>(i) * histogram[i];
  double below = 0, belowSum = 0, best = -1;
  int threshold = 128;
  contrast = 0;
  for (int t = 0; t < 256; ++t) {
    below += histogram[t];
    belowSum += static_cast<double>(t) * histogram[t];
    const double above = total - below;
    if (below == 0 || above == 0) continue;
    const double m0 = belowSum / below, m1 = (sum - belowSum) / above;
    const double between = below * above * (m1 - m0) * (m1 - m0);
    // Levels up to and including t are the dark class, so the threshold is t + 1 to suit a "less
    // than" test. Among equal splits the lowest stays.
    if (between > best) best = between, threshold = t + 1, contrast = m1 - m0;
  }
  return threshold;
}

std::vector<uint8> BinariseForQR(const uint8* grey, int32 width, int32 height, bool smooth) {
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::vector<uint8> source;
  if (smooth) {
    source.resize(n);
    for (int y = 0; y < height; ++y) {
      const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, height - 1);
      for (int x = 0; x < width; ++x) {
        const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, width - 1);
        int sum = 0, count = 0;
        for (int yy = y0; yy <= y1; ++yy)
          for (int xx = x0; xx <= x1; ++xx) sum += grey[static_cast<std::size_t>(yy) * width + xx], ++count;
        // At the borders fewer than nine pixels are averaged; adding half the count rounds to
        // nearest.
        source[static_cast<std::size_t>(y) * width + x] = static_cast<uint8>((sum + count / 2) / count);
      }
    }
    // From here on grey points into source, which therefore has to live until the function
    // returns.
    grey = source.data();
  }
  std::array<uint32, 256> histogram{};
  for (std::size_t i = 0; i < n; ++i) ++histogram[grey[i]];
  double contrast = 0;
  const int global = QRSplitLevel(histogram, contrast);
  // The spread of block means below which a neighbourhood counts as plain: 52.5 at a contrast of
  // 150, and never under 8.
  const double flat = std::max(8.0, contrast * 0.35);

  // Rounded up so that a partial block covers the remainder: a width of 20 gives 3 blocks, the
  // last 4 pixels wide. Its mean is divided by its real area.
  const int bw = (width + BlockSide - 1) / BlockSide, bh = (height + BlockSide - 1) / BlockSide;
  std::vector<float> means(static_cast<std::size_t>(bw) * bh);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      const int x0 = bx * BlockSide, y0 = by * BlockSide;
      const int x1 = std::min(x0 + BlockSide, width), y1 = std::min(y0 + BlockSide, height);
      uint32 sum = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += grey[static_cast<std::size_t>(y) * width + x];
      means[static_cast<std::size_t>(by) * bw + bx] = static_cast<float>(sum) / ((x1 - x0) * (y1 - y0));
    }
  }
  std::vector<uint8> dark(n);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      float lo = 255, hi = 0;
      for (int y = std::max(by - BlockReach, 0); y <= std::min(by + BlockReach, bh - 1); ++y) {
        for (int x = std::max(bx - BlockReach, 0); x <= std::min(bx + BlockReach, bw - 1); ++x) {
          const float m = means[static_cast<std::size_t>(y) * bw + x];
          lo = std::min(lo, m), hi = std::max(hi, m);
        }
      }
      // A plain neighbourhood has no dark and light to split, and a midpoint there would turn
      // noise into patterns, so the global level is used. Otherwise means from 60 to 180 give 120.
      const double threshold = hi - lo < flat ? global : (lo + hi) / 2;
      const int x0 = bx * BlockSide, y0 = by * BlockSide;
      const int x1 = std::min(x0 + BlockSide, width), y1 = std::min(y0 + BlockSide, height);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          dark[static_cast<std::size_t>(y) * width + x] = grey[static_cast<std::size_t>(y) * width + x] < threshold;
    }
  }
  return dark;
}

// Needs a map of width times height entries and a width of at least 1, since the first pixel of
// each row is read unconditionally.
std::vector<QRFinderPattern> FindQRFinderPatterns(const std::vector<uint8>& dark, int32 width, int32 height) {
  const Picture p(dark, width, height);
  std::vector<QRFinderPattern> found;
  std::vector<int> runs, ends;
  for (int y = 0; y < height; ++y) {
    // The row's runs, the first one dark or light as the row starts, and where each ends.
    runs.clear();
    const uint8* row = dark.data() + static_cast<std::size_t>(y) * width;
    const bool firstDark = row[0] != 0;
    int length = 1;
    for (int x = 1; x < width; ++x) {
      if ((row[x] != 0) == (row[x - 1] != 0)) {
        ++length;
      } else {
        runs.push_back(length);
        length = 1;
      }
    }
    runs.push_back(length);
    ends.resize(runs.size());
    for (std::size_t i = 0, end = 0; i < runs.size(); ++i) ends[i] = static_cast<int>(end += runs[i]);
    // Steps of two keep the start on a dark run.
    for (std::size_t i = firstDark ? 0 : 1; i + 4 < runs.size(); i += 2) {
      double module = 0;
      if (!finderRatio(&runs[i], module)) continue;
      // Down the column through the centre run, along the row again through the column's middle,
      // then along both diagonals.
      const int maxRun = static_cast<int>(module * 5) + 2;
      auto across = [&](double x, double y, int dx, int dy, double& unit, double& offset) {
        int lengths[5];
        return p.crossRuns(static_cast<int>(x), static_cast<int>(y), dx, dy, maxRun, lengths, offset) &&
               finderRatio(lengths, unit);
      };
      // Runs 10, 2, 2, 6, 2, 2 with the first one light put the centre run's end at 20 and its
      // middle at 17.
      const double cx = ends[i + 2] - runs[i + 2] / 2.0;
      double vModule = 0, hModule = 0, dModule = 0, vOffset = 0, hOffset = 0, dOffset = 0;
      if (!across(cx, y, 0, 1, vModule, vOffset)) continue;
      const double cy = y + 0.5 + vOffset;
      if (!across(cx, cy, 1, 0, hModule, hOffset)) continue;
      const double centreX = std::floor(cx) + 0.5 + hOffset;
      // The diagonals only accept or reject; the centre and the size come from the column and the
      // row.
      if (!across(centreX, cy, 1, 1, dModule, dOffset) || !across(centreX, cy, 1, -1, dModule, dOffset)) continue;
      if (vModule > hModule * 2.2 || hModule > vModule * 2.2) continue;
      const Vec2 centre{centreX, cy};
      const double size = (vModule + hModule) / 2;
      bool merged = false;
      for (QRFinderPattern& f : found) {
        // Neighbouring rows through one pattern land here again and are averaged by weight: a
        // centre at 10 with 3 hits and a new one at 12 give 10.5. The size test keeps sizes 4 and
        // 7 apart, but lets 4 and 6 merge.
        if ((f.centre - centre).length() < std::max(f.moduleSize, size) * 1.5 &&
            std::max(f.moduleSize, size) < std::min(f.moduleSize, size) * 1.6) {
          const double w = f.hits;
          f.centre = (f.centre * w + centre) / (w + 1);
          f.moduleSize = (f.moduleSize * w + size) / (w + 1);
          ++f.hits;
          merged = true;
          break;
        }
      }
      // Once the list is full, further hits can still strengthen the patterns already in it.
      if (!merged && found.size() < MaxPatterns) found.push_back({centre, size, 1});
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.hits > b.hits; });
  return found;
}

std::vector<QRFinderTriple> GroupQRFinderPatterns(const std::vector<QRFinderPattern>& patterns,
                                                  const std::vector<uint8>& dark, int32 width, int32 height) {
  const Picture p(dark, width, height);
  // Patterns hit by a single row are noise unless there is nothing else.
  std::vector<QRFinderPattern> pool;
  for (const QRFinderPattern& f : patterns) {
    if (f.hits >= 2 || patterns.size() <= 12) pool.push_back(f);
  }
  // Keeps the ones with most hits, as the input is sorted, and bounds the triple loop at 4060
  // combinations.
  if (pool.size() > 30) pool.resize(30);

  std::vector<QRFinderTriple> triples;
  const int n = static_cast<int>(pool.size());
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      for (int k = j + 1; k < n; ++k) {
        // The corner is the pattern facing the longest side.
        const QRFinderPattern* f[3] = {&pool[i], &pool[j], &pool[k]};
        const double d01 = (f[0]->centre - f[1]->centre).length(), d02 = (f[0]->centre - f[2]->centre).length(),
                     d12 = (f[1]->centre - f[2]->centre).length();
        // When 0 and 1 are farthest apart, 2 is the corner and moves to the front; when 1 and 2
        // are, 0 already is.
        if (d01 >= d02 && d01 >= d12)
          std::swap(f[0], f[2]);
        else if (d02 >= d01 && d02 >= d12)
          std::swap(f[0], f[1]);
        Vec2 a = f[1]->centre - f[0]->centre, b = f[2]->centre - f[0]->centre;
        // With y growing downwards, a positive product means b is clockwise from a, so f[1] ends
        // the top side and f[2] the left side.
        if (cross(a, b) < 0) {
          std::swap(f[1], f[2]);
          std::swap(a, b);
        }
        const double la = a.length(), lb = b.length();
        const double sizes[3] = {f[0]->moduleSize, f[1]->moduleSize, f[2]->moduleSize};
        const double smallest = std::min({sizes[0], sizes[1], sizes[2]}),
                     largest = std::max({sizes[0], sizes[1], sizes[2]});
        if (largest > smallest * 2.5 || la > lb * 1.8 || lb > la * 1.8) continue;
        const double cosine = dot(a, b) / (la * lb);
        // Accepts angles from about 63 to 117 degrees, which leaves room for slant and
        // perspective.
        if (std::fabs(cosine) > 0.45) continue;
        const double mean = (sizes[0] + sizes[1] + sizes[2]) / 3;
        if (std::min(la, lb) < mean * 8 || std::max(la, lb) > mean * 190) continue;

        QRFinderTriple t;
        t.centres = {f[0]->centre, f[1]->centre, f[2]->centre};
        const Vec2 ua = a / la, ub = b / lb;
        for (int m = 0; m < 3; ++m) t.hasEdges[m] = ringEdges(p, t.centres[m], ua, ub, sizes[m], t.edges[m]);
        // The ring's opposite outer edges are seven modules apart; where the ring did not read,
        // the pattern's scanned size stands in.
        auto across = [&](int m, int axis, double fallback) {
          return t.hasEdges[m] ? (t.edges[m][2 * axis] - t.edges[m][2 * axis + 1]).length() / 7 : fallback;
        };
        t.topModule[0] = across(0, 0, sizes[0]);
        t.topModule[1] = across(1, 0, sizes[1]);
        t.leftModule[0] = across(0, 1, sizes[0]);
        t.leftModule[1] = across(2, 1, sizes[2]);
        // Centres lie 3.5 modules inside each end, hence the 7: a distance of 56 at 4 pixels per
        // module gives 21 modules. Averaging the module at both ends allows for perspective.
        const double top = la / ((t.topModule[0] + t.topModule[1]) / 2) + 7;
        const double left = lb / ((t.leftModule[0] + t.leftModule[1]) / 2) + 7;
        if (top < 15 || left < 15 || top > 190 || left > 190) continue;
        // A log ratio treats both sides alike; 21 against 25 gives 0.17 and passes, 21 against 33
        // gives 0.45 and fails.
        const double agreement = std::fabs(std::log(top / left));
        if (agreement > 0.4) continue;
        // The shape terms are penalties, zero for a perfect square; hits add at most 0.6, so a
        // well-seen triple cannot outweigh a badly distorted shape.
        t.score = -(agreement + std::fabs(cosine) + std::fabs(std::log(la / lb)) * 0.5 +
                    std::fabs(std::log(largest / smallest)) * 0.5) +
                  0.02 * std::min(f[0]->hits + f[1]->hits + f[2]->hits, 30);
        triples.push_back(t);
      }
    }
  }
  // Triples may share patterns, as nothing here removes overlapping ones.
  std::sort(triples.begin(), triples.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
  return triples;
}

} // namespace tlv::detail
