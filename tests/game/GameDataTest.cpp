// The game's generated Data/: every file under its exact name, pictures at the sizes the scenes
// draw them, sounds the MP3 loader recognises at exactly the synthesised length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "GameData.hpp"
#include "audio/Wave.hpp"
#include "game/GameHarness.hpp"
#include "tlv.hpp"

namespace {

namespace fs = std::filesystem;
using tlv::test::GameHarness;

// Which corners are clear (alpha 0) and which solid (255): top-left, top-right, bottom-left, bottom-right.
enum Corners { Clear, Solid, ClearAbove };

// The exact size in pixels and the expected alpha at the corners. For Solid the whole picture must
// be opaque, not just its corners.
struct PictureCase {
  const char* file;
  int width, height;
  Corners corners;
};

// Together with the sounds these are the 31 files the tool must write, so a new entry also changes
// the count in TwoRunsWriteTheSameBytes.
const PictureCase pictures[] = {
    {"Background.png", 800, 600, Solid},      {"CardPanel.png", 800, 150, Solid},
    {"Foreground1.png", 800, 77, ClearAbove}, {"Foreground2.png", 800, 36, ClearAbove},
    {"CherryTree.png", 300, 300, Clear},      {"Girl0.png", 105, 145, Clear},
    {"Girl1.png", 105, 145, Clear},           {"Girl2.png", 105, 145, Clear},
    {"Girl3.png", 105, 145, Clear},           {"enemy1.png", 80, 100, Clear},
    {"enemy2.png", 93, 113, Clear},           {"enemy3.png", 106, 126, Clear},
    {"enemy4.png", 120, 140, Clear},          {"Heart.png", 20, 20, Clear},
    {"Card1.png", 100, 200, Clear},           {"Card2.png", 100, 200, Clear},
    {"Card3.png", 100, 200, Clear},           {"Card4.png", 100, 200, Clear},
    {"CardBack.png", 100, 200, Clear},        {"Logo.png", 480, 180, Clear},
    {"Shop2.png", 100, 100, Clear},           {"Return2.png", 100, 100, Clear},
    {"AlcholGaugeFrame.png", 420, 64, Clear}, {"AlcholGauge.png", 320, 20, Solid},
};

struct SoundCase {
  const char* file;
  double maxSeconds;
};

// In the order in which SynthesiseSounds() returns its clips, because
// SoundsLoadAsTheSynthesisedSamples pairs the two by index. The seconds are an upper limit that
// must not be reached.
const SoundCase sounds[] = {
    {"luckyBGM.mp3", 17.0}, {"title.mp3", 3.5},  {"enemy1.mp3", 0.6}, {"enemy2.mp3", 0.6},
    {"enemy3.mp3", 0.6},    {"enemy4.mp3", 0.6}, {"coin.mp3", 0.25},
};

// A file that cannot be opened gives an empty string, not an error, so callers notice it by size
// or by comparison.
std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A relative name, as the engine's loaders are given it; raw bytes are read through
// GameHarness::DataFolder() instead.
tlv::String data(const char* file) { return u"Data/" + tlv::FromUTF8(file); }

class GameData : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests can count on a ready
  // harness. Each test gets its own.
  void SetUp() override { ASSERT_TRUE(harness.ready()); }
  GameHarness harness;
};

TEST_F(GameData, EveryFileHasItsExactNameAndNothingElseIsThere) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(GameHarness::DataFolder())) names.insert(e.path().filename().string());
  std::set<std::string> wanted;
  for (const auto& p : pictures) wanted.insert(p.file);
  for (const auto& s : sounds) wanted.insert(s.file);
  // Comparing whole sets reports missing and surplus files alike.
  EXPECT_EQ(names, wanted);
  // A set swallows repeated names, so only the count shows that a table lists a file twice.
  EXPECT_EQ(wanted.size(), std::size(pictures) + std::size(sounds)) << "a name twice in the tables";
}

TEST_F(GameData, PicturesHaveTheirSizesAndClearOrSolidCorners) {
  for (const PictureCase& c : pictures) {
    SCOPED_TRACE(c.file);
    const tlv::Image image(data(c.file));
    // Fatal, because the pixel reads below index by the table's size and would run outside a
    // smaller picture.
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    const int right = c.width - 1, bottom = c.height - 1;
    // The pair (top, low) is (255, 255) for Solid, (0, 0) for Clear and (0, 255) for ClearAbove,
    // which is clear at the top and opaque at the bottom.
    const int top = c.corners == Solid ? 255 : 0;
    const int low = c.corners == Clear ? 0 : 255;
    EXPECT_EQ(image[0][0].a, top);
    EXPECT_EQ(image[0][right].a, top);
    EXPECT_EQ(image[bottom][0].a, low);
    EXPECT_EQ(image[bottom][right].a, low);
    if (c.corners == Solid) {
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) ASSERT_EQ(image[y][x].a, 255) << x << ", " << y;
    }
    std::size_t partial = 0;
    // Counts pixels that are neither fully clear nor fully opaque; a hard-edged cutout would have
    // none.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) partial += image[y][x].a != 0 && image[y][x].a != 255;
    if (c.corners != Solid) {
      EXPECT_GT(partial, 0u) << "edges are smoothed";
    }
  }
  // Straight alpha: the smoothed edge of a plain figure keeps the figure's colour.
  struct Edge {
    const char* file;
    tlv::Color colour;
    double fromRadius; // only pixels this far from the centre
  };
  // The heart is checked at each of its partly clear pixels. Shop2.png is 100 pixels wide, so a
  // radius of 47 keeps only its outer rim and leaves out smoothed edges further in.
  for (const Edge& e : {Edge{"Heart.png", {230, 40, 70}, 0}, Edge{"Shop2.png", {255, 255, 255}, 47}}) {
    const tlv::Image image(data(e.file));
    int seen = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const tlv::Color p = image[y][x];
        // Distance from the pixel's centre to the picture's centre, hence the 0.5. In a 100 by 100
        // picture, pixel (49, 49) is about 0.7 away.
        const double r = std::hypot(x + 0.5 - image.width() / 2.0, y + 0.5 - image.height() / 2.0);
        if (p.a == 0 || p.a == 255 || r < e.fromRadius) continue;
        ++seen;
        // With premultiplied colour a half-clear edge of the heart would have red near 115 instead
        // of 230 and fail here.
        EXPECT_EQ(tlv::Color(p.r, p.g, p.b), e.colour) << e.file << " at " << x << ", " << y << " alpha " << int(p.a);
      }
    // Guards against passing without having compared a single pixel.
    EXPECT_GT(seen, 0) << e.file;
  }
}

TEST_F(GameData, FiguresStandOnTheBottomRowAndStripsTile) {
  for (const char* file : {"Girl0.png", "Girl1.png", "Girl2.png", "Girl3.png", "enemy1.png", "enemy2.png", "enemy3.png",
                           "enemy4.png", "CherryTree.png"}) {
    const tlv::Image image(data(file));
    ASSERT_FALSE(image.isEmpty()) << file;
    int solid = 0;
    // Looks only at the last row, and counts pixels more than half opaque, so a faint smoothed
    // edge does not pass for standing on the ground.
    for (int x = 0; x < image.width(); ++x) solid += image[image.height() - 1][x].a > 128;
    EXPECT_GT(solid, 0) << file << ": nothing on the bottom row";
  }
  for (const char* file : {"Foreground1.png", "Foreground2.png"}) {
    const tlv::Image image(data(file));
    ASSERT_FALSE(image.isEmpty()) << file;
    int differ = 0, opaqueRows = 0;
    for (int y = 0; y < image.height(); ++y) {
      // Compares whole pixels, alpha included. Equal first and last columns let copies of the
      // strip stand side by side.
      differ += image[y][0] != image[y][image.width() - 1];
      // Taken from the first column alone; the count must lie strictly between 0 and the height,
      // so the strip has both a solid and a see-through part there.
      opaqueRows += image[y][0].a == 255;
    }
    EXPECT_EQ(differ, 0) << file << ": first and last columns";
    EXPECT_GT(opaqueRows, 0) << file;
    EXPECT_LT(opaqueRows, image.height()) << file;
  }
  // The gauge's window: clear inside (79, 22) to (398, 41), its rim solid.
  const tlv::Image frame(data("AlcholGaugeFrame.png"));
  ASSERT_EQ(frame.size(), (tlv::Size{420, 64}));
  // The four corners of the window and a point inside. It spans 398 - 79 + 1 = 320 by 41 - 22 + 1
  // = 20 pixels, exactly the size of AlcholGauge.png.
  for (const auto& [x, y] : {std::pair{79, 22}, {398, 22}, {79, 41}, {398, 41}, {240, 32}})
    EXPECT_EQ(frame[y][x].a, 0) << x << "," << y;
  // One pixel outside the window on each side, so a window even one pixel too large fails.
  for (const auto& [x, y] : {std::pair{78, 32}, {399, 32}, {240, 21}, {240, 42}})
    EXPECT_EQ(frame[y][x].a, 255) << x << "," << y;
  // Cards are faced in their bullets' colours.
  const tlv::Color faces[] = {{255, 255, 255}, {173, 255, 47}, {255, 165, 0}, {128, 0, 128}};
  for (int k = 1; k <= 4; ++k) {
    const tlv::Image card(data(("Card" + std::to_string(k) + ".png").c_str()));
    ASSERT_EQ(card.size(), (tlv::Size{100, 200})) << "card " << k;
    // Pixels are indexed row first: this is x = 12, y = 60. Card numbers start at 1, the colours
    // at 0.
    EXPECT_EQ(card[60][12], faces[k - 1]) << "card " << k;
  }
}

TEST_F(GameData, SoundsLoadAsTheSynthesisedSamples) {
  const auto clips = gamedata::SynthesiseSounds();
  ASSERT_EQ(clips.size(), std::size(sounds));
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const SoundCase& c = sounds[i];
    SCOPED_TRACE(c.file);
    // Fatal, since a different order would compare each sound with the wrong clip.
    ASSERT_EQ(clips[i].file, c.file);
    const std::string bytes = bytesOf(GameHarness::DataFolder() / c.file);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFB) << "MPEG-1 Layer III without CRC, no ID3 tag";
    // 44100 Hz in the header's rate bits; the bitrate as chosen.
    const int rateBits = (static_cast<unsigned char>(bytes[2]) >> 2) & 3;
    EXPECT_EQ(rateBits, 0);
    const tlv::Wave wave = tlv::Wave::Load(data(c.file));
    ASSERT_FALSE(wave.isEmpty());
    EXPECT_EQ(wave.samplingRate(), 44100u);
    EXPECT_EQ(wave.size(), clips[i].frames()) << "gapless: exactly the synthesised length";
    EXPECT_LT(wave.size(), c.maxSeconds * 44100);
    // The decoded sound follows the synthesised one (mono files decode to both channels).
    double error = 0, energy = 0;
    const int ch = clips[i].channels;
    for (std::size_t n = 0; n < std::min(wave.size(), clips[i].frames()); ++n) {
      // The samples are interleaved, so n * ch is the first channel of frame n. Only that channel
      // is compared, with the decoded left one.
      const double want = clips[i].pcm[n * ch];
      error += (wave[n].left - want) * (wave[n].left - want);
      energy += want * want;
    }
    // MP3 is lossy, so the samples may differ, but the squared error must stay below 5 % of the
    // clip's energy. A silent clip would fail, as 0 is not less than 0.
    EXPECT_LT(error, energy * 0.05) << "decoded samples stray from the synthesised ones";
  }
}

// Eight bars of four beats at half a second each make 16 seconds, or 705600 samples. A single
// extra sample of encoder padding would fail the size check and be heard as a gap in the loop.
TEST_F(GameData, MusicLoopsWholeBarsAndItsEndJoinsItsStart) {
  const tlv::Wave wave = tlv::Wave::Load(u"Data/luckyBGM.mp3");
  ASSERT_FALSE(wave.isEmpty());
  // Eight bars at 120 beats a minute.
  EXPECT_EQ(wave.size(), 16u * 44100);
  // The jump from the last sample to the first is no larger than the steps inside the loop.
  double largestStep = 0;
  // Starts at 1 because each step needs a sample before it. Only the left channel is measured, and
  // both seams are judged by it.
  for (std::size_t i = 1; i < wave.size(); ++i)
    largestStep = std::max(largestStep, std::abs(double(wave[i].left) - wave[i - 1].left));
  const double seam = std::abs(double(wave[0].left) - wave[wave.size() - 1].left);
  const double seamR = std::abs(double(wave[0].right) - wave[wave.size() - 1].right);
  // The allowed jump is half the largest step, so the seam has to be clearly smoother than the
  // steepest place in the music.
  EXPECT_LE(seam, largestStep * 0.5);
  EXPECT_LE(seamR, largestStep * 0.5);
}

TEST_F(GameData, PicturesLoadAsTexturesAtTheirSizes) {
  for (const PictureCase& c : pictures) {
    const tlv::String name = tlv::FromUTF8(c.file);
    ASSERT_TRUE(tlv::TextureAsset::Register(name, data(c.file)));
  }
  // Runs after all names are registered and before any texture is fetched by its name below.
  tlv::TextureAsset::PreloadAll();
  for (const PictureCase& c : pictures) {
    const tlv::Texture texture = tlv::TextureAsset(tlv::FromUTF8(c.file));
    EXPECT_EQ(texture.size(), (tlv::Size{c.width, c.height})) << c.file;
  }
  for (const char* file : {"enemy1.png", "enemy2.png", "enemy3.png", "enemy4.png"}) {
    const tlv::Texture texture = tlv::TextureAsset(tlv::FromUTF8(file));
    EXPECT_GE(texture.height(), 80) << file;
  }
}

// Uses its own harness and not the fixture's, because the files to leave out must be chosen before
// it is built.
TEST(GameHarnessFolder, LeavesOutTheChosenFilesAndTheirTexturesStayEmpty) {
  GameHarness::Options options;
  options.withoutFiles = {"Heart.png", "coin.mp3"};
  GameHarness without(options);
  ASSERT_TRUE(without.ready());
  EXPECT_FALSE(fs::exists("Data/Heart.png"));
  EXPECT_FALSE(fs::exists("Data/coin.mp3"));
  EXPECT_TRUE(tlv::Texture(u"Data/Heart.png").isEmpty());
  // An untouched picture still loads, which shows that the empty texture above comes from the
  // missing file and not from a broken folder.
  EXPECT_EQ(tlv::Texture(u"Data/Card1.png").size(), (tlv::Size{100, 200}));
}

TEST(GameDataTool, TwoRunsWriteTheSameBytes) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("tlv-gamedata-" + std::to_string(::getpid()));
  for (const char* run : {"a", "b"}) {
    const std::string command = std::string(TLV_GAMEDATA_TOOL) + " " + (root / run).string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  int files = 0;
  for (const auto& e : fs::directory_iterator(root / "a")) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(bytesOf(e.path()), bytesOf(root / "b" / name)) << name;
    // The second comparison ties both runs to the data the other tests use, so the output must
    // also not depend on where or when the tool ran.
    EXPECT_EQ(bytesOf(e.path()), bytesOf(GameHarness::DataFolder() / name)) << name << " differs from the build's";
    ++files;
  }
  EXPECT_EQ(files, 31);
  fs::remove_all(root);
}

TEST(GameDataTool, AFolderItCannotWriteNamesTheFileAndLeavesNoPart) {
  const fs::path root = fs::temp_directory_path() / ("tlv-gamedata-ro-" + std::to_string(::getpid()));
  fs::create_directories(root / "Data");
  // A folder where the first picture goes: its rename fails.
  fs::create_directories(root / "Data" / "Card1.png" / "occupied");
  const std::string command =
      std::string(TLV_GAMEDATA_TOOL) + " " + (root / "Data").string() + " 2>" + (root / "err.txt").string();
  // The shell sends the messages to err.txt beside Data and not inside it, so the scan of Data
  // below meets only what the tool left and the blocking folder.
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_NE(bytesOf(root / "err.txt").find("Card1.png"), std::string::npos) << bytesOf(root / "err.txt");
  // The blocking folder is itself named Card1.png and passes. Any other extension means that a
  // file was left behind under a temporary name.
  for (const auto& e : fs::directory_iterator(root / "Data"))
    EXPECT_EQ(e.path().extension(), ".png") << "a part file stayed: " << e.path();
  EXPECT_FALSE(fs::exists(root / "Data" / "Card2.png")) << "went on after the failure";
  fs::remove_all(root);
}

} // namespace
