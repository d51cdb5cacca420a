#include "media/QRDecoder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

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

bool CorrectQRBlock(std::vector<uint8>& block, int32 eccCount) {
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
  if (errors == 0 || 2 * errors > eccCount) return false;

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

// ---- Geometry --------------------------------------------------------------------------------

struct Homography {
  double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Vec2 map(double u, double v) const {
    const double w = m[6] * u + m[7] * v + m[8];
    return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
  }
};

std::optional<Homography> solveHomography(const std::array<Vec2, 4>& from, const std::array<Vec2, 4>& to) {
  double a[8][9] = {};
  for (int i = 0; i < 4; ++i) {
    const double u = from[i].x, v = from[i].y, x = to[i].x, y = to[i].y;
    double* r0 = a[2 * i];
    double* r1 = a[2 * i + 1];
    r0[0] = u, r0[1] = v, r0[2] = 1, r0[6] = -u * x, r0[7] = -v * x, r0[8] = x;
    r1[3] = u, r1[4] = v, r1[5] = 1, r1[6] = -u * y, r1[7] = -v * y, r1[8] = y;
  }
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (std::fabs(a[pivot][c]) < 1e-12) return std::nullopt;
    if (pivot != c) std::swap(a[pivot], a[c]);
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
    }
  }
  Homography h;
  for (int i = 0; i < 8; ++i) h.m[i] = a[i][8] / a[i][i];
  h.m[8] = 1;
  return h;
}

class Sampler {
public:
  Sampler(const uint8* grey, int width, int height, uint8 threshold)
      : grey_(grey), width_(width), height_(height), threshold_(threshold) {}

  // Module (column u, row v) of the symbol, by its centre.
  bool dark(const Homography& h, double u, double v) const {
    const Vec2 p = h.map(u, v);
    // A degenerate mapping (corners in a line) gives infinite or undefined points: outside.
    if (!(p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_)) return false;
    const int x = static_cast<int>(p.x);
    const int y = static_cast<int>(p.y);
    return grey_[static_cast<std::size_t>(y) * width_ + x] < threshold_;
  }
  bool module(const Homography& h, int column, int row) const { return dark(h, column + 0.5, row + 0.5); }

private:
  const uint8* grey_;
  int width_, height_;
  uint8 threshold_;
};

std::optional<Homography> symbolHomography(const std::array<Vec2, 4>& corners, int size) {
  const double n = size;
  return solveHomography({Vec2{0, 0}, Vec2{n, 0}, Vec2{n, n}, Vec2{0, n}}, corners);
}

// Share of the finder and timing modules that read as they should.
double patternScore(const Sampler& s, const Homography& h, int size) {
  int good = 0, total = 0;
  const int origins[3][2] = {{0, 0}, {size - 7, 0}, {0, size - 7}};
  for (const auto& o : origins) {
    for (int dy = 0; dy < 7; ++dy) {
      for (int dx = 0; dx < 7; ++dx) {
        const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
        good += s.module(h, o[0] + dx, o[1] + dy) == (ring != 2);
        ++total;
      }
    }
  }
  for (int i = 8; i < size - 8; ++i) {
    good += s.module(h, i, 6) == (i % 2 == 0);
    good += s.module(h, 6, i) == (i % 2 == 0);
    total += 2;
  }
  return static_cast<double>(good) / total;
}

// Moves the mapping so that the bottom-right alignment pattern lands where it is seen.
Homography refineOnAlignment(const Sampler& s, const Homography& h, int version) {
  if (version < 2) return h;
  const int n = sizeOf(version);
  const double centre = n - 6.5;
  int best = -1;
  double bestU = centre, bestV = centre, bestDistance = 0;
  for (int iy = -12; iy <= 12; ++iy) {
    for (int ix = -12; ix <= 12; ++ix) {
      const double cu = centre + ix * 0.25, cv = centre + iy * 0.25;
      int good = 0;
      for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) good += s.dark(h, cu + i, cv + j) == (std::max(std::abs(i), std::abs(j)) != 1);
      }
      const double distance = ix * ix + iy * iy;
      if (good > best || (good == best && distance < bestDistance)) {
        best = good;
        bestU = cu;
        bestV = cv;
        bestDistance = distance;
      }
    }
  }
  if (best < 22) return h;
  const std::array<Vec2, 4> from = {Vec2{3.5, 3.5}, Vec2{n - 3.5, 3.5}, Vec2{n - 6.5, n - 6.5}, Vec2{3.5, n - 3.5}};
  const std::array<Vec2, 4> to = {h.map(3.5, 3.5), h.map(n - 3.5, 3.5), h.map(bestU, bestV), h.map(3.5, n - 3.5)};
  return solveHomography(from, to).value_or(h);
}

int hamming(uint32 a, uint32 b) { return std::popcount(a ^ b); }

// The format field (level << 3 | mask), or nothing when both copies are too damaged.
std::optional<int> readFormat(const Sampler& s, const Homography& h, int size) {
  uint32 first = 0, second = 0;
  auto bit = [&](int column, int row) { return static_cast<uint32>(s.module(h, column, row)); };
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

std::optional<int> readVersion(const Sampler& s, const Homography& h, int size) {
  uint32 first = 0, second = 0;
  for (int i = 0; i < 18; ++i) {
    const int a = size - 11 + i % 3, b = i / 3;
    first |= static_cast<uint32>(s.module(h, a, b)) << i;
    second |= static_cast<uint32>(s.module(h, b, a)) << i;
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

std::vector<uint8> readCodewords(const Sampler& s, const Homography& h, int version, int mask) {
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
        if (s.module(h, x, y) != masked(mask, x, y)) words[bit >> 3] |= static_cast<uint8>(0x80 >> (bit & 7));
        ++bit;
      }
    }
  }
  return words;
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
  std::vector<uint8> data;
  for (auto& block : split) {
    if (!CorrectQRBlock(block, ecc)) return std::nullopt;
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

std::optional<QRDecoded> decodeWith(const Sampler& s, const std::array<Vec2, 4>& ordered, int version) {
  auto h = symbolHomography(ordered, sizeOf(version));
  if (!h) return std::nullopt;
  Homography mapping = refineOnAlignment(s, *h, version);
  if (version >= 7) {
    const auto read = readVersion(s, mapping, sizeOf(version));
    if (!read) return std::nullopt;
    if (*read != version) {
      version = *read;
      h = symbolHomography(ordered, sizeOf(version));
      if (!h) return std::nullopt;
      mapping = refineOnAlignment(s, *h, version);
    }
  }
  const int size = sizeOf(version);
  const auto format = readFormat(s, mapping, size);
  if (!format) return std::nullopt;
  const int levelBits = *format >> 3;
  const auto words = readCodewords(s, mapping, version, *format & 7);
  const auto data = correctedData(words, version, levelBits);
  if (!data) return std::nullopt;
  QRDecoded out;
  if (!parseSegments(*data, version, out)) return std::nullopt;
  out.version = version;
  out.level = levelBits;
  const double n = size;
  out.corners = {mapping.map(0, 0), mapping.map(n, 0), mapping.map(n, n), mapping.map(0, n)};
  return out;
}

} // namespace

std::optional<QRDecoded> DecodeQRSymbol(const uint8* grey, int32 width, int32 height,
                                        const std::array<Vec2, 4>& corners) {
  if (!grey || width <= 0 || height <= 0) return std::nullopt;
  // Threshold halfway between the darkest and lightest pixel around the symbol.
  double x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (const Vec2& c : corners) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return std::nullopt;
    x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
  }
  const int ix0 = std::clamp(static_cast<int>(x0), 0, width - 1), iy0 = std::clamp(static_cast<int>(y0), 0, height - 1);
  const int ix1 = std::clamp(static_cast<int>(x1), 0, width - 1), iy1 = std::clamp(static_cast<int>(y1), 0, height - 1);
  uint8 lo = 255, hi = 0;
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      const uint8 v = grey[static_cast<std::size_t>(y) * width + x];
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  }
  if (hi - lo < 16) return std::nullopt;
  const Sampler s(grey, width, height, static_cast<uint8>((lo + hi + 1) / 2));

  // The rotation and version whose finder and timing patterns read best.
  struct Candidate {
    double score;
    int rotation;
    int version;
  };
  std::vector<Candidate> candidates;
  for (int r = 0; r < 4; ++r) {
    const std::array<Vec2, 4> ordered = {corners[r], corners[(r + 1) % 4], corners[(r + 2) % 4], corners[(r + 3) % 4]};
    for (int v = 1; v <= 40; ++v) {
      const auto h = symbolHomography(ordered, sizeOf(v));
      if (!h) continue;
      const double score = patternScore(s, *h, sizeOf(v));
      if (score >= 0.8) candidates.push_back({score, r, v});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  if (candidates.size() > 4) candidates.resize(4);
  for (const Candidate& c : candidates) {
    // As seen, then mirrored.
    for (const int step : {1, 3}) {
      const std::array<Vec2, 4> ordered = {corners[c.rotation], corners[(c.rotation + step) % 4],
                                           corners[(c.rotation + 2 * step) % 4], corners[(c.rotation + 3 * step) % 4]};
      if (auto result = decodeWith(s, ordered, c.version)) return result;
    }
  }
  return std::nullopt;
}

} // namespace tlv::detail
