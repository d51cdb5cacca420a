/*
 * Builds test pictures of QR symbols together with the texts and corner positions a reader should
 * find in them. SetSpecs lays out a list of specs, and MakeSample turns one into grey pixels: it
 * encodes random text, places each symbol through a homography, renders the light reaching each
 * pixel, then applies blur, contrast and noise. A single Dice seeded from the spec feeds all these
 * steps, so adding, removing or reordering a draw changes everything after it. ToImage and
 * WriteGreyPNG take the finished sample.
 */
#include "QRSet.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "core/TextConversion.hpp"
#include "media/CQR.hpp"
#include "media/QRDecoder.hpp"
#include "media/QRGrid.hpp"

namespace tlv::qrset {

namespace {

constexpr double Pi = 3.14159265358979323846;
// The margin, in modules, that the QR standard asks for on each side; it widens the bounds used to
// space symbols apart.
constexpr int QuietModules = 4;

// Uniform numbers from a fixed generator, the same on every machine.
class Dice {
public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // The C++ standard fixes the output of mt19937 but not that of its distributions, so the scaling
  // is done by hand. Dividing by 2^32 gives 0 up to but not including 1.
  double uniform(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }
  // Both ends are included, so hi must not be below lo.
  int integer(int lo, int hi) { return lo + static_cast<int>(engine_() % static_cast<std::uint32_t>(hi - lo + 1)); }
  bool chance(double p) { return uniform(0, 1) < p; }
  // The Box-Muller transform, at two draws a number. The floor on u keeps the logarithm finite and
  // limits the result to about 7.4 either way.
  double gaussian() {
    const double u = std::max(uniform(0, 1), 1e-12), v = uniform(0, 1);
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * Pi * v);
  }

private:
  std::mt19937 engine_;
};

// Width of the character count field, which grows at versions 10 and 27.
int countBits(int mode, int version) {
  static constexpr int bits[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
  return bits[mode][version <= 9 ? 0 : version <= 26 ? 1 : 2];
}

// Characters (bytes, for mode 2) that one segment of the mode holds in the version.
int capacity(int version, int level, int mode) {
  // Lets makeSymbol ask for the capacity below version 1.
  if (version < 1) return 0;
  // The 4 bits are the mode indicator. Version 1 at level L has 19 codewords, 152 bits, which
  // leaves 138 for digits.
  const int bits = detail::QRDataCodewords(version, level) * 8 - 4 - countBits(mode, version);
  switch (mode) {
  // Three digits take 10 bits, a leftover pair 7 and a single one 4: 138 bits give 13 groups and 8
  // spare bits, so 39 + 2 = 41 digits.
  case 0: return bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
  // Two characters share 11 bits; a last single one takes 6.
  case 1: return bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
  case 2: return bits / 8;
  default: return bits / 13;
  }
}

constexpr std::string_view Alphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
// One byte each in UTF-8, so makeText can always fill a byte text to its exact length.
constexpr std::string_view Printable = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_/:?=&#!";
// Kana and common Kanji, all in the double-byte ranges of the Kanji mode.
constexpr std::u16string_view Kanji =
    u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン"
    u"日本語漢字東京大阪山川田中学生先年月火水木金土人小上下左右前後名前電話番号住所会社";
// UTF-8 words mixed into some byte texts.
constexpr std::string_view Accented[] = {"\xC3\xBC", "\xC3\xA9", "\xC3\x9F", "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"};

// `length` characters of the mode (bytes of UTF-8 for mode 2).
std::string makeText(Dice& dice, int mode, int length) {
  std::string text;
  if (mode == 0) {
    for (int i = 0; i < length; ++i) text += static_cast<char>('0' + dice.integer(0, 9));
  } else if (mode == 1) {
    for (int i = 0; i < length; ++i) text += Alphanumeric[dice.integer(0, static_cast<int>(Alphanumeric.size()) - 1)];
  } else if (mode == 2) {
    const bool accents = dice.chance(1.0 / 3);
    while (static_cast<int>(text.size()) < length) {
      if (accents && dice.chance(0.08)) {
        // The range must match the number of entries in Accented.
        const std::string_view word = Accented[dice.integer(0, 4)];
        // A word that would overshoot is dropped and the loop draws again, so a character is never
        // cut in half.
        if (static_cast<int>(text.size() + word.size()) <= length) text += word;
      } else {
        text += Printable[dice.integer(0, static_cast<int>(Printable.size()) - 1)];
      }
    }
  } else {
    String kanji;
    for (int i = 0; i < length; ++i) kanji += Kanji[dice.integer(0, static_cast<int>(Kanji.size()) - 1)];
    text = ToUTF8(kanji);
  }
  return text;
}

// `dark` holds size * size modules row by row, 1 for dark. Size 0 means that no symbol could be
// made.
struct Symbol {
  int size = 0;
  std::vector<std::uint8_t> dark;
  std::string text;
};

// A symbol of exactly the version, its text as long as the version's own capacity allows.
Symbol makeSymbol(CQR& qr, Dice& dice, int version, int level, int mode) {
  // The shortest text is one character more than the previous version holds, so the text really
  // needs this version: for version 2, level L, digits, that is 42 to 77.
  const int hi = capacity(version, level, mode), lo = std::min(hi, capacity(version - 1, level, mode) + 1);
  int length = dice.integer(std::max(lo, 1), std::max(hi, 1));
  for (int attempt = 0; attempt < 20 && length > 0; ++attempt) {
    const std::string text = makeText(dice, mode, length);
    const Image image = qr.encode(FromUTF8(text), mode, level, version);
    if (image.isEmpty()) return {};
    // A symbol is 17 + 4 * version modules wide, 21 for version 1, and the encoder's picture is
    // read at one pixel a module. Any other width means another version came out.
    if (image.width() == 17 + 4 * version) {
      Symbol s{image.width(), {}, text};
      s.dark.resize(static_cast<std::size_t>(s.size) * s.size);
      for (int y = 0; y < s.size; ++y)
        for (int x = 0; x < s.size; ++x) s.dark[static_cast<std::size_t>(y) * s.size + x] = image[y][x].r == 0;
      return s;
    }
    // Integer division removes at least one character each time, so even a length of 1 falls to 0
    // and ends the loop. The next attempt draws a fresh text.
    length = length * 19 / 20;
  }
  return {};
}

// Where a symbol lands: module coordinates to picture coordinates (before the canvas offset).
detail::Homography place(Dice& dice, int size, double px, double degrees, double tiltDegrees) {
  const double half = size * px / 2;
  const double a = degrees * Pi / 180, c = std::cos(a), s = std::sin(a);
  // The sheet tilted about an axis in its plane, seen by a pinhole at `distance` in front.
  const double axis = dice.uniform(0, Pi), tilt = tiltDegrees * Pi / 180;
  const double ax = std::cos(axis), ay = std::sin(axis), ct = std::cos(tilt), st = std::sin(tilt);
  // At 3.5 half-widths or more the pinhole stays well clear of the sheet: at a tilt of 30 degrees
  // a corner comes at most 0.71 half-widths nearer, so the divisor below stays positive.
  const double distance = half * dice.uniform(3.5, 7.0);
  std::array<Vec2, 4> from, to;
  const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    const double x = corners[i].x * half, y = corners[i].y * half;
    // Rodrigues' rotation about (ax, ay, 0).
    const double along = x * ax + y * ay;
    // The axis lies in the plane, so the sine term of the rotation affects depth only and is
    // missing from x and y.
    const double rx = x * ct + ax * along * (1 - ct), ry = y * ct + ay * along * (1 - ct);
    const double rz = (ax * y - ay * x) * st;
    const double k = distance / (distance + rz);
    const double px2 = rx * k, py2 = ry * k;
    // The turn within the picture comes after the projection, so it leaves the perspective itself
    // unchanged.
    to[i] = {c * px2 - s * py2, s * px2 + c * py2};
    // Corners from -1 to 1 become module coordinates from 0 to size.
    from[i] = {(corners[i].x + 1) / 2 * size, (corners[i].y + 1) / 2 * size};
  }
  return *detail::SolveHomography(from, to);
}

// `symbol` points into the caller's vector, which must not grow or go away while this is in use.
// toPicture maps modules to pixels and toModules is its inverse; the bounds are in pixels and
// include the quiet zone.
struct Placed {
  const Symbol* symbol;
  detail::Homography toPicture, toModules;
  double x0, y0, x1, y1;
};

// Light 1 and dark 0 at a picture point, with the quiet zone and the paper light.
double lightAt(const Placed& p, double x, double y) {
  const Vec2 m = p.toModules.map(x, y);
  // floor, not a plain cast: a cast would turn -0.5 into 0 and smear the first row and column into
  // the quiet zone.
  const int u = static_cast<int>(std::floor(m.x)), v = static_cast<int>(std::floor(m.y));
  const int n = p.symbol->size;
  if (u < 0 || v < 0 || u >= n || v >= n) return 1;
  return p.symbol->dark[static_cast<std::size_t>(v) * n + u] ? 0 : 1;
}

std::vector<float> render(const std::vector<Placed>& placed, int width, int height) {
  std::vector<float> light(static_cast<std::size_t>(width) * height, 1.0f);
  for (const Placed& p : placed) {
    // The box is clipped to the picture; the extra 2 makes the exclusive end cover a partly filled
    // last pixel.
    const int x0 = std::max(0, static_cast<int>(p.x0)), x1 = std::min(width, static_cast<int>(p.x1) + 2);
    const int y0 = std::max(0, static_cast<int>(p.y0)), y1 = std::min(height, static_cast<int>(p.y1) + 2);
    // The value at each pixel corner of the row above and below.
    std::vector<double> above(x1 - x0 + 1), below(x1 - x0 + 1);
    for (int x = x0; x <= x1; ++x) above[x - x0] = lightAt(p, x, y0);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x <= x1; ++x) below[x - x0] = lightAt(p, x, y + 1);
      for (int x = x0; x < x1; ++x) {
        const int i = x - x0;
        // Three by three samples a pixel, unless its corners agree.
        double value = above[i];
        // Equal corners are taken to mean a pixel of one shade, a shortcut that suits modules
        // several pixels wide. On an edge the nine samples give a fraction, such as 3 light of 9
        // for 0.33.
        if (value != above[i + 1] || value != below[i] || value != below[i + 1]) {
          value = 0;
          for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) value += lightAt(p, x + (k + 0.5) / 3, y + (j + 0.5) / 3);
          value /= 9;
        }
        float& out = light[static_cast<std::size_t>(y) * width + x];
        // Keeps the darker value, so the light surroundings of one symbol can't erase a neighbour
        // where their boxes meet.
        out = std::min(out, static_cast<float>(value));
      }
      // The lower corners of this row are the upper ones of the next, so each is computed once.
      std::swap(above, below);
    }
  }
  return light;
}

// Blurs rows into `tmp`, then columns back into `image`, which equals a full two-dimensional
// Gaussian at far less cost. Sigma must be above 0. The kernel reaches three sigmas, so 1.2 gives
// a radius of 4 and 9 weights.
void gaussianBlur(std::vector<float>& image, int width, int height, double sigma) {
  const int radius = static_cast<int>(std::ceil(sigma * 3));
  std::vector<float> kernel(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += kernel[i + radius] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
  // Weights that add up to 1 leave flat areas at their brightness.
  for (float& k : kernel) k /= sum;
  std::vector<float> tmp(image.size());
  // Repeats the border pixel beyond the edge, so the margins don't darken.
  auto at = [](int i, int n) { return std::clamp(i, 0, n - 1); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float v = 0;
      for (int i = -radius; i <= radius; ++i)
        v += kernel[i + radius] * image[static_cast<std::size_t>(y) * width + at(x + i, width)];
      tmp[static_cast<std::size_t>(y) * width + x] = v;
    }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float v = 0;
      for (int i = -radius; i <= radius; ++i)
        v += kernel[i + radius] * tmp[static_cast<std::size_t>(at(y + i, height)) * width + x];
      image[static_cast<std::size_t>(y) * width + x] = v;
    }
}

} // namespace

// The names follow the order of the enum, and the value indexes them unchecked; a new kind needs a
// name here and a higher DistortionCount.
const char* DistortionName(Distortion d) {
  static constexpr const char* names[DistortionCount] = {"clean", "rotated",      "perspective", "blur",
                                                         "noise", "low contrast", "several",     "combined"};
  return names[static_cast<int>(d)];
}

std::vector<SampleSpec> SetSpecs(int count) {
  std::vector<SampleSpec> specs;
  // The fixed seed makes a shorter list the beginning of a longer one.
  Dice dice(20240611);
  for (int i = 0; i < count; ++i) {
    SampleSpec s;
    // The kind changes with every spec, the version every 8 and the level every 320. Spec 1000 has
    // kind 0, round 125, version 6, turn 3, level 3 and mode (3 + 6 + 0) % 4 = 1.
    s.kind = static_cast<Distortion>(i % DistortionCount);
    const int round = i / DistortionCount;
    s.version = 1 + round % 40;
    const int turn = round / 40;
    s.level = turn % 4;
    // For a given kind and version, the four turns pass through each mode once, as they do each
    // level.
    s.mode = (turn + s.version + i % DistortionCount) % 4;
    s.modulePixels = s.kind == Distortion::Clean ? dice.integer(3, 8) : dice.uniform(3, 8);
    s.seed = static_cast<std::uint32_t>(dice.integer(1, 1 << 30));
    specs.push_back(s);
  }
  return specs;
}

Sample MakeSample(CQR& qr, const SampleSpec& spec) {
  Sample sample;
  sample.spec = spec;
  Dice dice(spec.seed);
  const double px = spec.modulePixels;
  const Distortion kind = spec.kind;

  std::vector<Symbol> symbols;
  symbols.push_back(makeSymbol(qr, dice, spec.version, spec.level, spec.mode));
  if (kind == Distortion::Several) {
    const int more = dice.integer(1, 2);
    for (int i = 0; i < more; ++i)
      symbols.push_back(makeSymbol(qr, dice, dice.integer(1, 10), dice.integer(0, 3), dice.integer(0, 3)));
  }
  // An empty symbol ends the work with only the spec filled in, so callers can tell failure by the
  // empty `grey`.
  for (const Symbol& s : symbols) {
    if (s.size == 0) return sample;
  }

  // Each symbol with its turn and tilt, side by side with the quiet zones between.
  std::vector<Placed> placed;
  double cursor = 0;
  for (const Symbol& s : symbols) {
    double degrees = 0, tilt = 0;
    switch (kind) {
    case Distortion::Clean: break;
    case Distortion::Perspective:
      degrees = dice.uniform(-45, 45);
      tilt = dice.uniform(10, 30);
      break;
    case Distortion::Combined:
      degrees = dice.uniform(-45, 45);
      tilt = dice.uniform(5, 20);
      break;
    case Distortion::Rotated: degrees = dice.uniform(3, 45) * (dice.chance(0.5) ? 1 : -1); break;
    // Blur, noise, low contrast and several symbols get only a slight turn, so their own
    // distortion stays the main difficulty.
    default: degrees = dice.uniform(-8, 8); break;
    }
    // Takes the address of an element, so `symbols` must be complete before this loop.
    Placed p{&s, place(dice, s.size, px, degrees, tilt), {}, 0, 0, 0, 0};
    // The bounds of the symbol with its quiet zone.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    const double q = QuietModules, n = s.size;
    // The mapping keeps straight lines straight, so the four outer corners are enough to bound the
    // whole area.
    for (const Vec2 corner : {Vec2{-q, -q}, Vec2{n + q, -q}, Vec2{n + q, n + q}, Vec2{-q, n + q}}) {
      const Vec2 at = p.toPicture.map(corner);
      x0 = std::min(x0, at.x), y0 = std::min(y0, at.y), x1 = std::max(x1, at.x), y1 = std::max(y1, at.y);
    }
    const double shift = cursor - x0;
    // Moves the result by `shift` and -y0 after the perspective division: adding shift times the
    // third row to the first gives (X + shift * W) / W = X / W + shift. Changing only the constant
    // terms would be right only without tilt.
    p.toPicture.m = {p.toPicture.m[0] + shift * p.toPicture.m[6],
                     p.toPicture.m[1] + shift * p.toPicture.m[7],
                     p.toPicture.m[2] + shift * p.toPicture.m[8],
                     p.toPicture.m[3] - y0 * p.toPicture.m[6],
                     p.toPicture.m[4] - y0 * p.toPicture.m[7],
                     p.toPicture.m[5] - y0 * p.toPicture.m[8],
                     p.toPicture.m[6],
                     p.toPicture.m[7],
                     p.toPicture.m[8]};
    p.x0 = cursor, p.x1 = cursor + (x1 - x0), p.y0 = 0, p.y1 = y1 - y0;
    // Quiet zones never overlap; up to four more modules of paper separate the boxes.
    cursor = p.x1 + dice.uniform(0, 4) * px;
    placed.push_back(p);
  }
  // A margin of paper around them all, uneven.
  const double left = dice.uniform(1, 6) * px, top = dice.uniform(1, 6) * px;
  double right = 0, bottom = 0;
  for (Placed& p : placed) {
    auto& m = p.toPicture.m;
    m = {m[0] + left * m[6],
         m[1] + left * m[7],
         m[2] + left * m[8],
         m[3] + top * m[6],
         m[4] + top * m[7],
         m[5] + top * m[8],
         m[6],
         m[7],
         m[8]};
    p.x0 += left, p.x1 += left, p.y0 += top, p.y1 += top;
    // Inverted only here, after the last change to toPicture; render looks up modules through it.
    p.toModules = *p.toPicture.inverse();
    right = std::max(right, p.x1), bottom = std::max(bottom, p.y1);
  }
  sample.width = static_cast<int>(std::ceil(right + dice.uniform(1, 6) * px));
  sample.height = static_cast<int>(std::ceil(bottom + dice.uniform(1, 6) * px));

  std::vector<float> light = render(placed, sample.width, sample.height);
  // Sigma is a share of the module, so blur is equally hard at any scale: at 4 pixels a module,
  // 0.8 to 1.8 pixels.
  if (kind == Distortion::Blur) gaussianBlur(light, sample.width, sample.height, dice.uniform(0.2, 0.45) * px);
  if (kind == Distortion::Combined) gaussianBlur(light, sample.width, sample.height, dice.uniform(0.15, 0.3) * px);

  double dark = dice.uniform(10, 50), paper = dice.uniform(200, 245), noise = 0, slope = 0;
  if (kind == Distortion::LowContrast) {
    dark = dice.uniform(90, 120);
    // Leaves only 30 to 55 grey levels between ink and paper.
    paper = dark + dice.uniform(30, 55);
    // Spread over the width, the brightness changes by at most 8 levels from side to side, with
    // the middle unchanged.
    slope = dice.uniform(-8, 8) / std::max(sample.width, 1);
  }
  if (kind == Distortion::Noise) noise = dice.uniform(8, 25);
  if (kind == Distortion::Combined) noise = dice.uniform(4, 10);
  sample.grey.resize(light.size());
  for (int y = 0; y < sample.height; ++y) {
    for (int x = 0; x < sample.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * sample.width + x;
      // Light 0 gives ink and 1 gives paper: with 30 and 230, an edge pixel of light 1/3 becomes
      // 97.
      double v = dark + (paper - dark) * light[i] + slope * (x - sample.width / 2.0);
      if (noise > 0) v += noise * dice.gaussian();
      // Clamped before narrowing, or noise that takes a value to -3 would wrap round to 253.
      sample.grey[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  for (const Symbol& s : symbols) sample.texts.push_back(s.text);
  // `placed` keeps the order of `symbols`, so corners and texts match by index. These corners
  // exclude the quiet zone.
  for (const Placed& p : placed) {
    const double n = p.symbol->size;
    sample.corners.push_back(
        {p.toPicture.map(0, 0), p.toPicture.map(n, 0), p.toPicture.map(n, n), p.toPicture.map(0, n)});
  }
  return sample;
}

Image ToImage(const Sample& sample) {
  Image image(sample.width, sample.height);
  for (std::size_t i = 0; i < sample.grey.size(); ++i) {
    const std::uint8_t g = sample.grey[i];
    image.data()[i] = Color(g, g, g, 255);
  }
  return image;
}

bool WriteGreyPNG(const std::string& path, const Sample& sample) {
  // Closes the file on every return, including the one reached by setjmp.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file || sample.grey.empty()) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by jumping back here, so a failure in any later png call frees its
  // structures and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  // The fastest compression level, trading size for speed.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, sample.width, sample.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < sample.height; ++y)
    png_write_row(png, sample.grey.data() + static_cast<std::size_t>(y) * sample.width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Pushes buffered data out while a failure, such as a full disk, can still be reported; the
  // result of the closing fclose is lost.
  return std::fflush(file.get()) == 0;
}

// The masks keep both table indices from 0 to 3 whatever the spec holds; the kind has no such
// guard.
std::string Describe(const SampleSpec& spec) {
  static constexpr const char* levels[4] = {"L", "M", "Q", "H"};
  static constexpr const char* modes[4] = {"digits", "alphanumeric", "bytes", "Kanji"};
  char text[160];
  std::snprintf(text, sizeof text, "version %d, level %s, %s, %.1f px, %s", spec.version, levels[spec.level & 3],
                modes[spec.mode & 3], spec.modulePixels, DistortionName(spec.kind));
  return text;
}

} // namespace tlv::qrset
