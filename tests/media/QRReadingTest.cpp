#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "QRSet.hpp"
#include "core/TextConversion.hpp"
#include "media/CQR.hpp"
#include "media/QRDecoder.hpp"
#include "platform/qrencode/QREncode.hpp"

namespace tlv {
namespace {

using qrset::Distortion;

constexpr int32 ReadL = 0, ReadM = 1, ReadQ = 2, ReadH = 3;
// What the symbol stores for each encoder level.
constexpr int32 LevelStored[4] = {1, 0, 3, 2};

struct PictureCase {
  const char* name;
  qrset::SampleSpec spec;
};

// Each kind of picture of the generated set, and large symbols at 4 pixels a module.
const PictureCase Pictures[] = {
    {"clean, version 1 at 3 px", {Distortion::Clean, 1, ReadL, 0, 3, 11}},
    {"clean, version 15 at 4 px", {Distortion::Clean, 15, ReadM, 2, 4, 12}},
    {"clean, version 27 at 4 px", {Distortion::Clean, 27, ReadQ, 1, 4, 13}},
    {"clean, version 40 at 4 px", {Distortion::Clean, 40, ReadH, 3, 4, 14}},
    {"rotated, version 10", {Distortion::Rotated, 10, ReadQ, 2, 5.5, 15}},
    {"rotated, version 33 at 3.5 px", {Distortion::Rotated, 33, ReadL, 0, 3.5, 16}},
    {"perspective, version 1", {Distortion::Perspective, 1, ReadL, 3, 6.794, 924769810}},
    {"perspective, version 19", {Distortion::Perspective, 19, ReadM, 1, 5.704, 307375915}},
    {"blur, version 9", {Distortion::Blur, 9, ReadL, 0, 4.689, 275014771}},
    {"noise, version 17 at 3.5 px", {Distortion::Noise, 17, ReadH, 1, 3.535, 976182443}},
    {"low contrast, version 31", {Distortion::LowContrast, 31, ReadQ, 0, 7.108, 290871094}},
    {"several, version 1 among others", {Distortion::Several, 1, ReadM, 3, 4.277, 444127857}},
    {"combined, version 13 at 3.2 px", {Distortion::Combined, 13, ReadL, 0, 3.163, 980298029}},
    {"combined, version 40", {Distortion::Combined, 40, ReadQ, 3, 6.103, 593941237}},
};

// The payload as UTF-8 text: Kanji segments are CP932.
std::string readText(const detail::QRDecoded& d) {
  const std::string bytes(d.data.begin(), d.data.end());
  return d.segmentTypes & 8 ? ToUTF8(Widen(bytes)) : bytes;
}

class QRReadingTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!platform::QREncoder().loaded()) GTEST_SKIP() << platform::QREncoder::Soname << " is not installed";
  }
  CQR qr;
};

// Through the file system and the component, one picture after another, as a program reads them.
TEST_F(QRReadingTest, ReadsEveryKindOfGeneratedPictureFromItsFile) {
  char pattern[] = "/tmp/tlv-qr-reading-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  for (const PictureCase& c : Pictures) {
    SCOPED_TRACE(std::string(c.name) + ": " + qrset::Describe(c.spec));
    const qrset::Sample sample = qrset::MakeSample(qr, c.spec);
    ASSERT_FALSE(sample.grey.empty());
    const std::string file = (folder / "picture.png").string();
    ASSERT_TRUE(qrset::WriteGreyPNG(file, sample));
    const Image picture{FilePath(FromUTF8(file))};
    ASSERT_EQ(picture.width(), sample.width);

    // The engine's own locator alone, without OpenCV's behind it.
    const auto own = detail::LocateAndDecodeQR(sample.grey.data(), sample.width, sample.height);
    ASSERT_TRUE(own.has_value()) << "the engine's own locator";
    EXPECT_NE(std::find(sample.texts.begin(), sample.texts.end(), readText(*own)), sample.texts.end())
        << "a text that is none of the picture's";

    QRContent content;
    ASSERT_TRUE(qr.decode(picture, content));
    const auto found = std::find(sample.texts.begin(), sample.texts.end(), ToUTF8(content.text));
    ASSERT_NE(found, sample.texts.end()) << "a text that is none of the picture's";
    const std::size_t which = static_cast<std::size_t>(found - sample.texts.begin());
    const double module = (sample.corners[which][1] - sample.corners[which][0]).length() / (content.version * 4 + 17);
    for (int i = 0; i < 4; ++i) {
      EXPECT_LT((content.corners[i] - sample.corners[which][i]).length(), module) << "corner " << i;
    }
    if (which == 0) {
      EXPECT_EQ(content.version, c.spec.version);
      EXPECT_EQ(content.errorCorrection, LevelStored[c.spec.level]);
      EXPECT_EQ(content.mode, c.spec.mode);
    }
  }
  std::filesystem::remove_all(folder);
}

// The reader behind another locator's corners: given in any order, half a module off.
TEST_F(QRReadingTest, ReadsFromRoughCornersInAnyOrder) {
  const struct {
    const char* name;
    int first;
    double offset;
  } cases[] = {{"as found", 0, 0}, {"turned", 1, 0}, {"reversed", 3, 0}, {"half a module off", 2, 0.5}};
  for (const PictureCase& p : {Pictures[6], Pictures[1], Pictures[7], Pictures[10]}) {
    const qrset::Sample sample = qrset::MakeSample(qr, p.spec);
    const double module = (sample.corners[0][1] - sample.corners[0][0]).length() / (p.spec.version * 4 + 17);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ", corners " + c.name);
      std::array<Vec2, 4> corners;
      for (int i = 0; i < 4; ++i) {
        // Each corner pushed outwards, away from the symbol's middle.
        const Vec2 middle = (sample.corners[0][0] + sample.corners[0][2]) / 2;
        const Vec2 out = sample.corners[0][i] - middle;
        corners[(i + 4 - c.first) % 4] = sample.corners[0][i] + out / out.length() * (c.offset * module);
      }
      if (c.first == 3) std::swap(corners[1], corners[3]);
      const auto read = detail::DecodeQRSymbol(sample.grey.data(), sample.width, sample.height, corners);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(readText(*read), sample.texts[0]);
      EXPECT_LT((read->corners[0] - sample.corners[0][0]).length(), module);
    }
  }
}

// Light falling off across the picture, as in a shadow: each part is read against the light
// around it.
TEST_F(QRReadingTest, ReadsUnderUnevenLight) {
  const qrset::Sample even = qrset::MakeSample(qr, {Distortion::Rotated, 8, ReadM, 2, 5, 41});
  for (const double falloff : {0.5, 0.8}) {
    SCOPED_TRACE("falloff " + std::to_string(falloff));
    qrset::Sample s = even;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        uint8& g = s.grey[static_cast<std::size_t>(y) * s.width + x];
        g = static_cast<uint8>(g * (1 - falloff * x / s.width));
      }
    const auto own = detail::LocateAndDecodeQR(s.grey.data(), s.width, s.height);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(readText(*own), s.texts[0]);
  }
}

// A symbol in the picture, then the same picture with damage: a read is the symbol's text, or none.
TEST_F(QRReadingTest, DamageGivesTheRightTextOrNone) {
  const qrset::Sample sample = qrset::MakeSample(qr, {Distortion::Rotated, 5, ReadL, 2, 5, 21});
  const std::array<Vec2, 4>& corners = sample.corners[0];
  // Covers a share of the symbol (between its top-left and bottom-right corners) with paper.
  auto covered = [&](double share) {
    qrset::Sample s = sample;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const Vec2 p{x + 0.5, y + 0.5};
        const Vec2 d = corners[2] - corners[0];
        const double along = ((p - corners[0]).x * d.x + (p - corners[0]).y * d.y) / (d.x * d.x + d.y * d.y);
        if (along > 1 - share) s.grey[static_cast<std::size_t>(y) * s.width + x] = 230;
      }
    return s;
  };
  for (const double share : {0.0, 0.1, 0.25, 0.4}) {
    SCOPED_TRACE("covered " + std::to_string(share));
    const qrset::Sample s = covered(share);
    QRContent content;
    const bool read = qr.decode(qrset::ToImage(s), content);
    if (share == 0) {
      EXPECT_TRUE(read);
    }
    if (share >= 0.4) {
      EXPECT_FALSE(read) << "more damage than level L corrects";
    }
    if (read) {
      EXPECT_EQ(ToUTF8(content.text), sample.texts[0]);
    }
  }
}

// Version 1 at level L keeps three of its seven check bytes against wrong corrections: two wrong
// codewords are corrected, three refused (which the plain decoder would still correct).
TEST_F(QRReadingTest, SmallSymbolsKeepTheirCheckBytesAgainstWrongCorrections) {
  const Image symbol = qr.encode(u"PROTECTED", 1, 0, 1);
  ASSERT_EQ(symbol.width(), 21);
  for (const int wrong : {2, 3}) {
    SCOPED_TRACE(std::to_string(wrong) + " wrong codewords");
    // The first codewords fill columns 19 and 20 upwards from the bottom, four rows each.
    Image damaged = symbol;
    for (int32 y = 21 - 4 * wrong; y < 21; ++y)
      for (const int32 x : {19, 20}) {
        Color& c = damaged[y][x];
        c = c.r == 0 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255);
      }
    Image picture(21 * 4 + 32, 21 * 4 + 32, Color(255, 255, 255, 255));
    for (int32 y = 0; y < picture.height() - 32; ++y)
      for (int32 x = 0; x < picture.width() - 32; ++x) picture[y + 16][x + 16] = damaged[y / 4][x / 4];
    QRContent content;
    EXPECT_EQ(qr.decode(picture, content), wrong == 2);
    if (wrong == 2) {
      EXPECT_EQ(content.text, String(u"PROTECTED"));
    }
  }
}

// Pictures without a symbol, or with only its finder patterns, read nothing.
TEST_F(QRReadingTest, PicturesWithoutASymbolReadNothing) {
  const qrset::Sample sample = qrset::MakeSample(qr, {Distortion::Clean, 3, ReadM, 2, 6, 31});
  const int module = 6;
  // The data area painted over: finder patterns, timing and format remain.
  qrset::Sample finders = sample;
  const Vec2 origin = sample.corners[0][0];
  for (int y = 0; y < finders.height; ++y)
    for (int x = 0; x < finders.width; ++x) {
      const double u = (x + 0.5 - origin.x) / module, v = (y + 0.5 - origin.y) / module;
      if (u > 9 && v > 9 && u < 29 - 1 && v < 29 - 1)
        finders.grey[static_cast<std::size_t>(y) * finders.width + x] = 235;
    }
  qrset::Sample noise = sample;
  std::uint32_t state = 12345;
  for (auto& g : noise.grey) {
    state = state * 1664525u + 1013904223u;
    g = static_cast<uint8>(state >> 24);
  }
  for (const auto& [name, s] : {std::pair{"finders only", &finders}, std::pair{"noise", &noise}}) {
    SCOPED_TRACE(name);
    QRContent content;
    content.text = u"untouched";
    EXPECT_FALSE(qr.decode(qrset::ToImage(*s), content));
    EXPECT_EQ(content.text, String(u"untouched"));
    EXPECT_FALSE(detail::LocateAndDecodeQR(s->grey.data(), s->width, s->height).has_value());
  }
}

} // namespace
} // namespace tlv
