#include "media/QRDecoder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "media/QRFinder.hpp"
#include "media/QRGrid.hpp"

namespace tlv::detail {

namespace {

// ---- The symbol's tables -------------------------------------------------------------------

// Check bytes per block and number of blocks, by level (L, M, Q, H) and version.
constexpr int8 EccPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr int8 BlockCount[4][41] = {
    {-1, 1, 1, 1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7, 8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// The format field's level bits (0 M, 1 L, 2 H, 3 Q) as rows of the tables above.
constexpr int LevelRow[4] = {1, 0, 3, 2};

int sizeOf(int version) { return version * 4 + 17; }

int rawCodewords(int version) {
  int bits = (16 * version + 128) * version + 64;
  if (version >= 2) {
    const int n = version / 7 + 2;
    bits -= (25 * n - 10) * n - 55;
    if (version >= 7) bits -= 36;
  }
  return bits / 8;
}

std::vector<int> alignmentPositions(int version) {
  if (version == 1) return {};
  const int n = version / 7 + 2;
  const int step = version == 32 ? 26 : (version * 4 + n * 2 + 1) / (n * 2 - 2) * 2;
  std::vector<int> result(n);
  result[0] = 6;
  for (int i = n - 1, pos = sizeOf(version) - 7; i >= 1; --i, pos -= step) result[i] = pos;
  return result;
}

} // namespace

int32 QRDataCodewords(int32 version, int32 level) {
  if (version < 1 || version > 40 || level < 0 || level > 3) return 0;
  return rawCodewords(version) - EccPerBlock[level][version] * BlockCount[level][version];
}

namespace {

uint32 formatBits(uint32 data) {
  uint32 rem = data;
  for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
  return ((data << 10) | (rem & 0x3ff)) ^ 0x5412;
}

uint32 versionBits(uint32 version) {
  uint32 rem = version;
  for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1f25);
  return (version << 12) | (rem & 0xfff);
}

// ---- GF(256) and Reed-Solomon ---------------------------------------------------------------

struct Field {
  uint8 exp[512];
  uint8 log[256];
  constexpr Field() : exp(), log() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = static_cast<uint8>(x);
      log[x] = static_cast<uint8>(i);
      x <<= 1;
      if (x & 0x100) x ^= 0x11d;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
  }
  constexpr uint8 mul(uint8 a, uint8 b) const { return (a && b) ? exp[log[a] + log[b]] : 0; }
  constexpr uint8 div(uint8 a, uint8 b) const { return a ? exp[log[a] + 255 - log[b]] : 0; }
  constexpr uint8 pow(int e) const { return exp[((e % 255) + 255) % 255]; }
};
constexpr Field GF;

// Polynomial with coefficient i for x^i.
uint8 evaluate(const std::vector<uint8>& poly, uint8 x) {
  uint8 y = 0;
  for (std::size_t i = poly.size(); i-- > 0;) y = GF.mul(y, x) ^ poly[i];
  return y;
}

bool syndromes(const std::vector<uint8>& block, int eccCount, std::vector<uint8>& s) {
  s.assign(eccCount, 0);
  bool clean = true;
  for (int i = 0; i < eccCount; ++i) {
    const uint8 x = GF.pow(i);
    uint8 y = 0;
    for (const uint8 c : block) y = GF.mul(y, x) ^ c;
    s[i] = y;
    if (y) clean = false;
  }
  return clean;
}

} // namespace

bool CorrectQRBlock(std::vector<uint8>& block, int32 eccCount, int32 maxErrors) {
  const int n = static_cast<int>(block.size());
  if (eccCount <= 0 || eccCount >= n || n > 255) return false;
  std::vector<uint8> s;
  if (syndromes(block, eccCount, s)) return true;

  // Berlekamp-Massey: the error locator.
  std::vector<uint8> lambda{1}, prev{1};
  int errors = 0;
  int shift = 1;
  uint8 prevDiscrepancy = 1;
  for (int k = 0; k < eccCount; ++k) {
    uint8 d = s[k];
    for (int i = 1; i <= errors && i < static_cast<int>(lambda.size()); ++i) d ^= GF.mul(lambda[i], s[k - i]);
    if (d == 0) {
      ++shift;
      continue;
    }
    std::vector<uint8> next = lambda;
    const uint8 factor = GF.div(d, prevDiscrepancy);
    if (next.size() < prev.size() + shift) next.resize(prev.size() + shift, 0);
    for (std::size_t i = 0; i < prev.size(); ++i) next[i + shift] ^= GF.mul(factor, prev[i]);
    if (2 * errors <= k) {
      errors = k + 1 - errors;
      prev = lambda;
      prevDiscrepancy = d;
      shift = 1;
    } else {
      ++shift;
    }
    lambda = std::move(next);
  }
  while (lambda.size() > 1 && lambda.back() == 0) lambda.pop_back();
  errors = static_cast<int>(lambda.size()) - 1;
  if (errors == 0 || 2 * errors > eccCount || (maxErrors >= 0 && errors > maxErrors)) return false;

  // Error evaluator: S(x) Lambda(x) mod x^eccCount.
  std::vector<uint8> omega(eccCount, 0);
  for (int i = 0; i < eccCount; ++i) {
    for (int j = 0; j <= i && j < static_cast<int>(lambda.size()); ++j) omega[i] ^= GF.mul(s[i - j], lambda[j]);
  }
  // Formal derivative: the odd terms.
  std::vector<uint8> derivative(lambda.size() > 1 ? lambda.size() - 1 : 1, 0);
  for (std::size_t i = 1; i < lambda.size(); i += 2) derivative[i - 1] = lambda[i];

  // Chien search over the positions (power p is the byte n - 1 - p), Forney for the values.
  int found = 0;
  for (int p = 0; p < n; ++p) {
    const uint8 xInv = GF.pow(-p);
    if (evaluate(lambda, xInv) != 0) continue;
    const uint8 denominator = evaluate(derivative, xInv);
    if (denominator == 0) return false;
    const uint8 value = GF.mul(GF.pow(p), GF.div(evaluate(omega, xInv), denominator));
    block[n - 1 - p] ^= value;
    ++found;
  }
  if (found != errors) return false;
  return syndromes(block, eccCount, s);
}

namespace {

// ---- The picture and the grid -------------------------------------------------------------

// Grey values between pixel centres; outside the picture, the nearest edge pixel.
class Grey {
public:
  Grey(const uint8* grey, int width, int height) : grey_(grey), width_(width), height_(height) {}

  double at(const Vec2& p) const {
    if (!(std::fabs(p.x) < 1e7 && std::fabs(p.y) < 1e7)) return 255;
    const double x = std::clamp(p.x - 0.5, 0.0, width_ - 1.0), y = std::clamp(p.y - 0.5, 0.0, height_ - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = pixel(x0, y0) * (1 - fx) + pixel(x1, y0) * fx;
    const double bottom = pixel(x0, y1) * (1 - fx) + pixel(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
  }

private:
  double pixel(int x, int y) const { return grey_[static_cast<std::size_t>(y) * width_ + x]; }
  const uint8* grey_;
  int width_, height_;
};

// The module whose centre is (u, v): its middle and four points around it.
double moduleValue(const Grey& g, const Homography& h, double u, double v) {
  constexpr double d = 0.2;
  return (2 * g.at(h.map(u, v)) + g.at(h.map(u - d, v - d)) + g.at(h.map(u + d, v - d)) + g.at(h.map(u - d, v + d)) +
          g.at(h.map(u + d, v + d))) /
         6;
}

std::vector<float> sampleModules(const Grey& g, const Homography& h, int size) {
  std::vector<float> values(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      values[static_cast<std::size_t>(y) * size + x] = static_cast<float>(moduleValue(g, h, x + 0.5, y + 0.5));
  return values;
}

// The value that best splits the samples in two, and the distance of the two sides' means.
double splitValue(const std::vector<float>& values, double& contrast) {
  std::array<uint32, 256> histogram{};
  for (const float v : values) ++histogram[std::clamp(static_cast<int>(v), 0, 255)];
  return QRSplitLevel(histogram, contrast);
}

std::vector<uint8> darkModules(const std::vector<float>& values, double split) {
  std::vector<uint8> dark(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) dark[i] = values[i] < split;
  return dark;
}

// How well an alignment pattern centred on module coordinates (u, v) reads: the light ring's
// mean over the dark rings', 0 unless nearly every module is on its side.
double alignmentScore(const Grey& g, const Homography& h, double u, double v, double contrast) {
  double values[25];
  double darkSum = 0, lightSum = 0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const double value = g.at(h.map(u + i, v + j));
      values[(j + 2) * 5 + i + 2] = value;
      (std::max(std::abs(i), std::abs(j)) == 1 ? lightSum : darkSum) += value;
    }
  }
  const double light = lightSum / 8, dark = darkSum / 17;
  if (light - dark < contrast * 0.35) return 0;
  const double middle = (light + dark) / 2;
  int right = 0;
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i)
      right += (values[(j + 2) * 5 + i + 2] > middle) == (std::max(std::abs(i), std::abs(j)) == 1);
  return right >= 23 ? light - dark : 0;
}

// The picture point of the alignment pattern nearest to the module centre (u, v) within `reach`
// modules, through the mapping.
std::optional<Vec2> findAlignment(const Grey& g, const Homography& h, double u, double v, double reach,
                                  double contrast) {
  const double step = reach > 2 ? 0.5 : 0.25;
  double best = 0, bu = u, bv = v, bestDistance = 0;
  for (double dv = -reach; dv <= reach + 1e-9; dv += step) {
    for (double du = -reach; du <= reach + 1e-9; du += step) {
      const double score = alignmentScore(g, h, u + du, v + dv, contrast);
      const double distance = du * du + dv * dv;
      if (score > best * 1.02 || (score > best * 0.98 && score > 0 && distance < bestDistance)) {
        best = score, bu = u + du, bv = v + dv, bestDistance = distance;
      }
    }
  }
  if (best <= 0) return std::nullopt;
  // The middle of the offsets that read almost as well.
  double su = 0, sv = 0, weight = 0, top = 0;
  std::vector<std::array<double, 3>> fine;
  for (double dv = -0.5; dv <= 0.5 + 1e-9; dv += 0.125) {
    for (double du = -0.5; du <= 0.5 + 1e-9; du += 0.125) {
      const double score = alignmentScore(g, h, bu + du, bv + dv, contrast);
      fine.push_back({bu + du, bv + dv, score});
      top = std::max(top, score);
    }
  }
  for (const auto& [fu, fv, score] : fine) {
    if (score >= top * 0.9 && score > 0) su += fu * score, sv += fv * score, weight += score;
  }
  if (weight <= 0) return std::nullopt;
  return h.map(su / weight, sv / weight);
}

// The mapping fitted to the anchors and to every alignment pattern found, the patterns taken
// from the anchors outwards so that each is looked for where the ones before it put it.
Homography alignGrid(const Grey& g, const Homography& start, int version, std::vector<GridPoint> points,
                     double contrast) {
  if (version < 2) return start;
  Homography h = start;
  const auto pos = alignmentPositions(version);
  const int last = static_cast<int>(pos.size()) - 1;
  struct Site {
    int i, j;
  };
  std::vector<Site> sites;
  for (int j = 0; j <= last; ++j)
    for (int i = 0; i <= last; ++i) {
      if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0)) continue;
      sites.push_back({i, j});
    }
  // Nearest to a finder pattern first.
  auto toFinder = [&](const Site& s) { return std::min({s.i + s.j, last - s.i + s.j, s.i + last - s.j}); };
  std::stable_sort(sites.begin(), sites.end(), [&](const Site& a, const Site& b) { return toFinder(a) < toFinder(b); });
  const double size = sizeOf(version);
  int sinceFit = 0, found = 0;
  for (const Site& s : sites) {
    const double u = pos[s.i] + 0.5, v = pos[s.j] + 0.5;
    // The first patterns are looked for widely: the anchors alone may not know the perspective.
    const double reach = found >= 2 ? 2.5 : std::clamp(size * (version < 7 ? 0.15 : 0.08), 2.0, 8.0);
    const auto at = findAlignment(g, h, u, v, reach, contrast);
    if (!at) continue;
    ++found;
    points.push_back({{u, v}, *at});
    if (found <= 4 || ++sinceFit >= 4) {
      sinceFit = 0;
      if (const auto fitted = FitHomography(points)) h = *fitted;
    }
  }
  if (const auto fitted = FitHomography(points)) h = *fitted;
  return h;
}

std::vector<uint8> functionMask(int version) {
  const int size = sizeOf(version);
  std::vector<uint8> f(static_cast<std::size_t>(size) * size, 0);
  auto fill = [&](int x0, int y0, int w, int hgt) {
    for (int y = y0; y < y0 + hgt; ++y)
      for (int x = x0; x < x0 + w; ++x) f[static_cast<std::size_t>(y) * size + x] = 1;
  };
  fill(0, 0, 9, 9);
  fill(size - 8, 0, 8, 9);
  fill(0, size - 8, 9, 8);
  fill(6, 0, 1, size);
  fill(0, 6, size, 1);
  const auto pos = alignmentPositions(version);
  const int last = static_cast<int>(pos.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    for (int j = 0; j <= last; ++j) {
      if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0)) continue;
      fill(pos[i] - 2, pos[j] - 2, 5, 5);
    }
  }
  if (version >= 7) {
    fill(size - 11, 0, 3, 6);
    fill(0, size - 11, 6, 3);
  }
  return f;
}

bool masked(int mask, int x, int y) {
  switch (mask) {
  case 0: return (x + y) % 2 == 0;
  case 1: return y % 2 == 0;
  case 2: return x % 3 == 0;
  case 3: return (x + y) % 3 == 0;
  case 4: return (x / 3 + y / 2) % 2 == 0;
  case 5: return x * y % 2 + x * y % 3 == 0;
  case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
  default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
  }
}

std::vector<uint8> readCodewords(const std::vector<uint8>& dark, int version, int mask) {
  const int size = sizeOf(version);
  const auto function = functionMask(version);
  const int total = rawCodewords(version);
  std::vector<uint8> words(total, 0);
  int bit = 0;
  for (int right = size - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    for (int vert = 0; vert < size; ++vert) {
      for (int j = 0; j < 2; ++j) {
        const int x = right - j;
        const bool upward = ((right + 1) & 2) == 0;
        const int y = upward ? size - 1 - vert : vert;
        if (function[static_cast<std::size_t>(y) * size + x] || bit >= total * 8) continue;
        if ((dark[static_cast<std::size_t>(y) * size + x] != 0) != masked(mask, x, y))
          words[bit >> 3] |= static_cast<uint8>(0x80 >> (bit & 7));
        ++bit;
      }
    }
  }
  return words;
}

// Check bytes that the smallest symbols keep against a wrong correction (the rest correct).
int protectionBytes(int version, int row) {
  if (version == 1) return row == 0 ? 3 : row == 1 ? 2 : 1;
  if (version == 2 && row == 0) return 2;
  if (version == 3 && row == 0) return 1;
  return 0;
}

std::optional<std::vector<uint8>> correctedData(const std::vector<uint8>& words, int version, int levelBits) {
  const int row = LevelRow[levelBits];
  const int blocks = BlockCount[row][version];
  const int ecc = EccPerBlock[row][version];
  const int raw = rawCodewords(version);
  const int shortLength = raw / blocks;
  const int shortBlocks = blocks - raw % blocks;
  std::vector<std::vector<uint8>> split(blocks);
  std::size_t k = 0;
  for (int i = 0; i <= shortLength; ++i) {
    for (int j = 0; j < blocks; ++j) {
      if (j < shortBlocks && i == shortLength - ecc) continue;
      split[j].push_back(words[k++]);
    }
  }
  const int maxErrors = (ecc - protectionBytes(version, row)) / 2;
  std::vector<uint8> data;
  for (auto& block : split) {
    if (!CorrectQRBlock(block, ecc, maxErrors)) return std::nullopt;
    data.insert(data.end(), block.begin(), block.end() - ecc);
  }
  return data;
}

class BitReader {
public:
  explicit BitReader(const std::vector<uint8>& bytes) : bytes_(bytes) {}
  std::size_t left() const { return bytes_.size() * 8 - position_; }
  std::optional<uint32> read(int count) {
    if (left() < static_cast<std::size_t>(count)) return std::nullopt;
    uint32 v = 0;
    for (int i = 0; i < count; ++i, ++position_) v = v << 1 | ((bytes_[position_ >> 3] >> (7 - (position_ & 7))) & 1);
    return v;
  }

private:
  const std::vector<uint8>& bytes_;
  std::size_t position_ = 0;
};

constexpr char AlphanumericSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

bool parseSegments(const std::vector<uint8>& data, int version, QRDecoded& out) {
  const int bracket = version <= 9 ? 0 : version <= 26 ? 1 : 2;
  const int countBits[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
  BitReader in(data);
  while (in.left() >= 4) {
    const uint32 mode = *in.read(4);
    if (mode == 0) break;
    if (mode == 7) {
      auto first = in.read(8);
      if (!first) return false;
      const int extra = (*first & 0x80) == 0 ? 0 : (*first & 0x40) == 0 ? 8 : 16;
      if (extra && !in.read(extra)) return false;
      continue;
    }
    if (mode == 3) {
      if (!in.read(16)) return false;
      continue;
    }
    if (mode == 5) continue;
    if (mode == 9) {
      if (!in.read(8)) return false;
      continue;
    }
    const int type = mode == 1 ? 0 : mode == 2 ? 1 : mode == 4 ? 2 : mode == 8 ? 3 : -1;
    if (type < 0) return false;
    auto count = in.read(countBits[type][bracket]);
    if (!count) return false;
    out.segmentTypes |= static_cast<int32>(mode);
    uint32 n = *count;
    switch (type) {
    case 0:
      while (n > 0) {
        const int digits = n >= 3 ? 3 : static_cast<int>(n);
        auto v = in.read(digits == 3 ? 10 : digits == 2 ? 7 : 4);
        if (!v || *v >= (digits == 3 ? 1000u : digits == 2 ? 100u : 10u)) return false;
        for (int d = digits - 1; d >= 0; --d) {
          uint32 p = 1;
          for (int e = 0; e < d; ++e) p *= 10;
          out.data.push_back(static_cast<uint8>('0' + *v / p % 10));
        }
        n -= digits;
      }
      break;
    case 1:
      while (n > 0) {
        if (n >= 2) {
          auto v = in.read(11);
          if (!v || *v >= 45 * 45) return false;
          out.data.push_back(static_cast<uint8>(AlphanumericSet[*v / 45]));
          out.data.push_back(static_cast<uint8>(AlphanumericSet[*v % 45]));
          n -= 2;
        } else {
          auto v = in.read(6);
          if (!v || *v >= 45) return false;
          out.data.push_back(static_cast<uint8>(AlphanumericSet[*v]));
          n = 0;
        }
      }
      break;
    case 2:
      for (; n > 0; --n) {
        auto v = in.read(8);
        if (!v) return false;
        out.data.push_back(static_cast<uint8>(*v));
      }
      break;
    default:
      for (; n > 0; --n) {
        auto v = in.read(13);
        if (!v) return false;
        uint32 code = (*v / 0xc0) << 8 | (*v % 0xc0);
        code += code + 0x8140 <= 0x9ffc ? 0x8140 : 0xc140;
        out.data.push_back(static_cast<uint8>(code >> 8));
        out.data.push_back(static_cast<uint8>(code & 0xff));
      }
      break;
    }
  }
  return true;
}

int hamming(uint32 a, uint32 b) { return std::popcount(a ^ b); }

bool at(const std::vector<uint8>& dark, int size, int x, int y) {
  return dark[static_cast<std::size_t>(y) * size + x] != 0;
}

// The format field (level << 3 | mask), or nothing when both copies are too damaged.
std::optional<int> readFormat(const std::vector<uint8>& dark, int size) {
  uint32 first = 0, second = 0;
  auto bit = [&](int x, int y) { return static_cast<uint32>(at(dark, size, x, y)); };
  for (int i = 0; i <= 5; ++i) first |= bit(8, i) << i;
  first |= bit(8, 7) << 6 | bit(8, 8) << 7 | bit(7, 8) << 8;
  for (int i = 9; i < 15; ++i) first |= bit(14 - i, 8) << i;
  for (int i = 0; i < 8; ++i) second |= bit(size - 1 - i, 8) << i;
  for (int i = 8; i < 15; ++i) second |= bit(8, size - 15 + i) << i;
  int best = 16, value = -1;
  for (uint32 d = 0; d < 32; ++d) {
    const uint32 code = formatBits(d);
    const int distance = std::min(hamming(code, first), hamming(code, second));
    if (distance < best) best = distance, value = static_cast<int>(d);
  }
  if (best > 3) return std::nullopt;
  return value;
}

// The version the version fields hold (7 and above), or nothing when neither copy reads.
std::optional<int> readVersion(const std::vector<uint8>& dark, int size) {
  if (size < 45) return std::nullopt;
  uint32 first = 0, second = 0;
  for (int i = 0; i < 18; ++i) {
    const int a = size - 11 + i % 3, b = i / 3;
    first |= static_cast<uint32>(at(dark, size, a, b)) << i;
    second |= static_cast<uint32>(at(dark, size, b, a)) << i;
  }
  int best = 19, value = -1;
  for (uint32 v = 7; v <= 40; ++v) {
    const uint32 code = versionBits(v);
    const int distance = std::min(hamming(code, first), hamming(code, second));
    if (distance < best) best = distance, value = static_cast<int>(v);
  }
  if (best > 3) return std::nullopt;
  return value;
}

// What a grid's finder, timing and version modules read, thresholded among themselves.
struct GridCheck {
  // Share of the finder and timing modules that are as they should be.
  double score = 0;
  double contrast = 0;
  std::optional<int> version;
};

GridCheck checkGrid(const Grey& g, const Homography& h, int size) {
  struct Module {
    int x, y;
    // 1 dark, 0 light, -1 a version bit.
    int expected;
  };
  std::vector<Module> modules;
  const int origins[3][2] = {{0, 0}, {size - 7, 0}, {0, size - 7}};
  for (const auto& o : origins) {
    for (int dy = 0; dy < 7; ++dy)
      for (int dx = 0; dx < 7; ++dx)
        modules.push_back({o[0] + dx, o[1] + dy, std::max(std::abs(dx - 3), std::abs(dy - 3)) != 2});
  }
  for (int i = 8; i < size - 8; ++i) {
    modules.push_back({i, 6, i % 2 == 0});
    modules.push_back({6, i, i % 2 == 0});
  }
  const std::size_t patternCount = modules.size();
  if (size >= 45) {
    for (int i = 0; i < 18; ++i) {
      modules.push_back({size - 11 + i % 3, i / 3, -1});
      modules.push_back({i / 3, size - 11 + i % 3, -1});
    }
  }
  std::vector<float> values(modules.size());
  for (std::size_t i = 0; i < modules.size(); ++i)
    values[i] = static_cast<float>(moduleValue(g, h, modules[i].x + 0.5, modules[i].y + 0.5));
  GridCheck check;
  const double split = splitValue(values, check.contrast);
  int good = 0;
  for (std::size_t i = 0; i < patternCount; ++i) good += (values[i] < split) == (modules[i].expected == 1);
  check.score = static_cast<double>(good) / patternCount;
  if (size >= 45) {
    std::vector<uint8> dark(static_cast<std::size_t>(size) * size, 0);
    for (std::size_t i = patternCount; i < modules.size(); ++i)
      dark[static_cast<std::size_t>(modules[i].y) * size + modules[i].x] = values[i] < split;
    check.version = readVersion(dark, size);
  }
  return check;
}

std::vector<uint8> transposed(const std::vector<uint8>& dark, int size) {
  std::vector<uint8> t(dark.size());
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      t[static_cast<std::size_t>(x) * size + y] = dark[static_cast<std::size_t>(y) * size + x];
  return t;
}

// The symbol the modules hold, as seen or mirrored.
std::optional<QRDecoded> decodeModules(const std::vector<uint8>& seen, int version, bool& mirrored) {
  const int size = sizeOf(version);
  for (const bool mirror : {false, true}) {
    const std::vector<uint8> dark = mirror ? transposed(seen, size) : seen;
    // Version fields that read as another version rule this reading out.
    if (const auto read = readVersion(dark, size); read && *read != version) continue;
    const auto format = readFormat(dark, size);
    if (!format) continue;
    const int levelBits = *format >> 3;
    const auto data = correctedData(readCodewords(dark, version, *format & 7), version, levelBits);
    if (!data) continue;
    QRDecoded out;
    if (!parseSegments(*data, version, out)) continue;
    out.version = version;
    out.level = levelBits;
    mirrored = mirror;
    return out;
  }
  return std::nullopt;
}

// Moves the grid onto the alignment patterns it finds, samples the symbol through it and reads
// it.
std::optional<QRDecoded> readGrid(const Grey& g, const Homography& start, int version,
                                  const std::vector<GridPoint>& anchors, double contrast) {
  const Homography h = alignGrid(g, start, version, anchors, contrast);
  const int size = sizeOf(version);
  const std::vector<float> values = sampleModules(g, h, size);
  double sampledContrast = 0;
  const double split = splitValue(values, sampledContrast);
  if (sampledContrast < 8) return std::nullopt;
  bool mirrored = false;
  auto result = decodeModules(darkModules(values, split), version, mirrored);
  if (!result) return std::nullopt;
  // Corners in the symbol's own order: a mirrored reading swaps the top-right and bottom-left.
  const double n = size;
  result->corners = {h.map(0, 0), h.map(n, 0), h.map(n, n), h.map(0, n)};
  if (mirrored) std::swap(result->corners[1], result->corners[3]);
  return result;
}

} // namespace

std::optional<QRDecoded> DecodeQRSymbol(const uint8* grey, int32 width, int32 height,
                                        const std::array<Vec2, 4>& corners) {
  if (!grey || width <= 0 || height <= 0) return std::nullopt;
  for (const Vec2& c : corners) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
  }
  const Grey g(grey, width, height);

  // The rotation and version whose finder and timing patterns read best.
  struct Candidate {
    double score;
    int rotation;
    int version;
    Homography h;
    double contrast;
  };
  std::vector<Candidate> candidates;
  for (int r = 0; r < 4; ++r) {
    const std::array<Vec2, 4> ordered = {corners[r], corners[(r + 1) % 4], corners[(r + 2) % 4], corners[(r + 3) % 4]};
    for (int v = 1; v <= 40; ++v) {
      const double n = sizeOf(v);
      const auto h = SolveHomography({Vec2{0, 0}, Vec2{n, 0}, Vec2{n, n}, Vec2{0, n}}, ordered);
      if (!h) continue;
      const GridCheck check = checkGrid(g, *h, sizeOf(v));
      if (check.contrast >= 8 && check.score >= 0.75) candidates.push_back({check.score, r, v, *h, check.contrast});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  if (candidates.size() > 4) candidates.resize(4);
  for (const Candidate& c : candidates) {
    const double n = sizeOf(c.version);
    std::vector<GridPoint> anchors;
    for (int i = 0; i < 4; ++i) {
      const Vec2 corner{i == 1 || i == 2 ? n : 0, i >= 2 ? n : 0};
      anchors.push_back({corner, corners[(c.rotation + i) % 4]});
    }
    if (auto result = readGrid(g, c.h, c.version, anchors, c.contrast)) return result;
  }
  return std::nullopt;
}

std::optional<QRDecoded> DecodeQRFinders(const uint8* grey, int32 width, int32 height, const QRFinderTriple& t) {
  if (!grey || width <= 0 || height <= 0) return std::nullopt;
  const Grey g(grey, width, height);
  const Vec2 tl = t.centres[0], tr = t.centres[1], bl = t.centres[2];
  const double top = (tr - tl).length() / ((t.topModule[0] + t.topModule[1]) / 2);
  const double left = (bl - tl).length() / ((t.leftModule[0] + t.leftModule[1]) / 2);
  const int guess = std::clamp(static_cast<int>(std::lround(((top + left) / 2 + 7 - 17) / 4)), 1, 40);
  const bool edges = t.hasEdges[0] && t.hasEdges[1] && t.hasEdges[2];

  // The centres, and the rings' edges (which see the perspective), as points of the grid of
  // `version`: an edge crossed along the top side lies on a column line, one along the left
  // side on a row line.
  auto anchors = [&](int version) {
    const double n = sizeOf(version);
    const Vec2 origins[3] = {{3.5, 3.5}, {n - 3.5, 3.5}, {3.5, n - 3.5}};
    std::vector<GridPoint> points;
    for (int f = 0; f < 3; ++f) {
      const Vec2 o = origins[f];
      points.push_back({o, t.centres[f]});
      if (!edges) continue;
      points.push_back({{o.x + 3.5, o.y}, t.edges[f][0], true, false});
      points.push_back({{o.x - 3.5, o.y}, t.edges[f][1], true, false});
      points.push_back({{o.x, o.y + 3.5}, t.edges[f][2], false, true});
      points.push_back({{o.x, o.y - 3.5}, t.edges[f][3], false, true});
    }
    return points;
  };
  // Without the edges, the centres as an affine grid.
  auto mapping = [&](int version) -> std::optional<Homography> {
    if (edges) return FitHomography(anchors(version));
    const double n = sizeOf(version);
    return SolveHomography({Vec2{3.5, 3.5}, Vec2{n - 3.5, 3.5}, Vec2{n - 3.5, n - 3.5}, Vec2{3.5, n - 3.5}},
                           {tl, tr, tr + bl - tl, bl});
  };

  // Versions near the estimate: the one the version fields give first (when it is near), then
  // the likeliest by their finder and timing patterns.
  const int reach = guess < 10 ? 1 : guess < 25 ? 2 : 3;
  struct Candidate {
    double rank;
    int version;
    Homography h;
    double contrast;
  };
  std::vector<Candidate> candidates;
  for (int v = std::max(1, guess - reach); v <= std::min(40, guess + reach); ++v) {
    const auto h = mapping(v);
    if (!h) continue;
    const GridCheck check = checkGrid(g, *h, sizeOf(v));
    if (check.contrast < 8) continue;
    if (v == guess && check.version && *check.version != v && std::abs(*check.version - guess) <= reach) {
      if (const auto read = mapping(*check.version)) candidates.push_back({-2, *check.version, *read, check.contrast});
    }
    candidates.push_back({check.version == v ? -2 : -check.score, v, *h, check.contrast});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  std::vector<int> tried;
  for (const Candidate& c : candidates) {
    if (std::find(tried.begin(), tried.end(), c.version) != tried.end()) continue;
    tried.push_back(c.version);
    if (auto result = readGrid(g, c.h, c.version, anchors(c.version), c.contrast)) return result;
  }
  return std::nullopt;
}

std::optional<QRDecoded> LocateAndDecodeQR(const uint8* grey, int32 width, int32 height) {
  if (!grey || width <= 0 || height <= 0) return std::nullopt;
  constexpr std::size_t MaxTriples = 12;
  for (const bool smooth : {false, true}) {
    const std::vector<uint8> dark = BinariseForQR(grey, width, height, smooth);
    const auto triples = GroupQRFinderPatterns(FindQRFinderPatterns(dark, width, height), dark, width, height);
    for (std::size_t i = 0; i < triples.size() && i < MaxTriples; ++i) {
      if (auto result = DecodeQRFinders(grey, width, height, triples[i])) return result;
    }
  }
  return std::nullopt;
}

} // namespace tlv::detail
