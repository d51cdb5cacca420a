// Texture handles, the texture component and its records on the recording fake of the GPU layer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/TextConversion.hpp"
#include "graphics/D3D11Device.hpp"
#include "graphics/DynamicTexture.hpp"
#include "graphics/TextureData11.hpp"
#include "graphics/TextureRegion.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "image/Image.hpp"
#include "io/FullDisk.hpp"
#include "platform/gpu/Formats.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using testing::CountingProfiler;
using testing::RecordingRenderer2D;
using testing::TextureShaderFixture;

// Log checks compare whole texts, so these must match the component's messages character for
// character. An image that cannot be loaded and an Image with no pixels both lead to this one.
const String kEmptyImage = u"CTextureD3D11: 空の Image から Texture を作成することはできません。";
const String kEmptySrc = u"CTextureD3D11: 空の src から Texture を作成することはできません。";
// The general text. When creation itself fails it follows the more specific one logged by the
// creating method; an empty image is refused earlier and does not log it.
const String kCreateFailed = u"CTextureD3D11: Texture の作成に失敗しました。";
// Outline glyph writes expect this same text, with mapFont() in it, because the usage check is
// shared by both kinds of glyph.
const String kUsage = u"failed: CTextureD3D11::mapFont() Texture usage が Dyanmic ではありません。";

// Gives each test a fresh fake device and an initialised texture component, with the null texture
// already at id 0. Tests create textures through gpu.textures() and read the stored bytes back
// with texels().
class Textures : public ::testing::Test {
protected:
  void SetUp() override {
    // GoogleTest calls SetUp() after the object is fully built, so this virtual call reaches the
    // override in PaddedTextures. From a constructor it would give the base value.
    gpu.fake->rowAlignment = rowAlignment();
    gpu.device = gputest::MakeDevice(*gpu.fake);
    // A fatal failure in SetUp() keeps the test body from running, so the tests may use the device
    // and the component without checking them again.
    ASSERT_TRUE(gpu.device);
    ASSERT_TRUE(gpu.textures().init(*gpu.device, nullptr));
  }
  // An alignment of 1 leaves the mapped rows packed: the row pitch is then exactly width times
  // bytes per pixel.
  virtual uint32 rowAlignment() const { return 1; }

  // The bytes of level `level` of a texture, rows packed.
  std::vector<uint8> texels(uint32 id, uint32 level = 0) {
    // The id must be live: getData() returns null for a released id and the result is dereferenced
    // here. The Ref keeps the texture alive while its bytes are read.
    gpu::Ref<gpu::Texture2D> texture = gpu.textures().getData(id)->texture;
    const gpu::FakeTexels t = gpu::ReadFakeTexture(texture, level);
    const uint32 bpp = gpu::BytesPerPixel(texture->desc().format);
    std::vector<uint8> out;
    // Steps through the level by its row pitch but copies only width * bpp bytes of each row. The
    // result can therefore be indexed as y * width * bpp whatever the padding; a 5 x 3 RGBA
    // texture gives 60 bytes.
    for (uint32 y = 0; y < t.height; ++y)
      out.insert(out.end(), t.data + size_t{y} * t.rowPitch, t.data + size_t{y} * t.rowPitch + size_t{t.width} * bpp);
    return out;
  }
  // The reference points into the component's own data, so it must not be used after the id is
  // released.
  const gpu::Texture2DDesc& desc(uint32 id) { return gpu.textures().getData(id)->desc; }
  // Null data with size 0 and stride 0 is the accepted way to ask for a texture without initial
  // pixels. Null with a nonzero size is refused.
  uint32 dynamicA8(int32 w, int32 h) {
    return gpu.textures().createDynamic(w, h, nullptr, 0, 0, TextureFormat::A8_Unorm);
  }

  TextureShaderFixture gpu{TextureShaderFixture::Backend::Fake};
};

// Mapped rows padded past the texel rows, as hardware aligns them.
class PaddedTextures : public Textures {
protected:
  // A row of five RGBA texels fills 20 bytes but the next one starts at 256, so a writer that
  // steps by the texel width puts every row after the first in the wrong place. A 64 texel RGBA
  // row fills a mapped row exactly.
  uint32 rowAlignment() const override { return 256; }
};

TEST_F(Textures, TheNullTextureIsSixteenByOpaqueYellow) {
  EXPECT_EQ(gpu.textures().getSize(0), (Size{16, 16}));
  EXPECT_EQ(gpu.textures().getFormat(0), TextureFormat::R8G8B8A8_Unorm);
  EXPECT_FALSE(gpu.textures().hasMipmaps(0));
  const std::vector<uint8> t = texels(0);
  ASSERT_EQ(t.size(), 16u * 16u * 4u);
  // Four bytes to a texel in the order R, G, B, A; yellow is full red and green without blue.
  for (size_t i = 0; i < t.size(); i += 4) {
    ASSERT_EQ(t[i], 255);
    ASSERT_EQ(t[i + 1], 255);
    ASSERT_EQ(t[i + 2], 0);
    ASSERT_EQ(t[i + 3], 255);
  }
}

TEST_F(Textures, InitFailsWithoutItsNullTexture) {
  const String text = u"CTextureD3D11: Null Texture(Yellow) の作成に失敗しました。";
  {
    // The recorder lives only in this block, so the text logged by the first failure cannot
    // satisfy the check on the second one below.
    detail::LogRecorder log;
    CTextureD3D11 component;
    gpu.fakeDevice().failCalls("CreateTexture2D", gpu::Result::OutOfMemory);
    EXPECT_FALSE(component.init(*gpu.device, nullptr));
    EXPECT_TRUE(log.hasText(text));
  }
  detail::LogRecorder log;
  CTextureD3D11 component;
  EXPECT_FALSE(component.init()); // the engine's graphics component has no device yet
  EXPECT_TRUE(log.hasText(text));
}

TEST_F(Textures, AMissingFileGivesTheCountedNullTexture) {
  detail::LogRecorder log;
  const Texture texture(u"no-such-picture.png", TextureDesc::Unmipped);
  EXPECT_TRUE(texture.isEmpty());
  EXPECT_EQ(texture.id(), 0u);
  EXPECT_EQ(texture.size(), (Size{16, 16}));
  // The handle is counted as created although the id it holds is 0.
  EXPECT_EQ(CountingProfiler::created, 1);
  EXPECT_TRUE(log.hasText(kEmptyImage));
  // The empty image is refused before the device is asked for a texture, so the general creation
  // text does not follow.
  EXPECT_FALSE(log.hasText(kCreateFailed));
  texture.draw(4, 8);
  ASSERT_EQ(RecordingRenderer2D::rects.size(), 1u);
  EXPECT_EQ(RecordingRenderer2D::rects[0].texture, 0u);
  // FloatRect holds edges, not a size: drawing the 16 x 16 null texture at (4, 8) ends at 4 + 16 =
  // 20 and 8 + 16 = 24.
  EXPECT_EQ(RecordingRenderer2D::rects[0].rect, (FloatRect{4, 8, 20, 24}));
}

TEST_F(Textures, ATextureFromAFileKeepsItsPixels) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's file.
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-tlv-textures-test.bmp");
  Image image(3, 2, Color(10, 20, 30, 255));
  // Row 1, column 2 is the last texel of the 3 x 2 image. Its colour differs from the rest and its
  // channels differ from each other, so flipped rows or swapped red and blue would show.
  image[1][2] = Color(200, 100, 50, 255);
  ASSERT_TRUE(image.save(FromUTF8(path.string())));
  const Texture texture(FromUTF8(path.string()), TextureDesc::Unmipped);
  // The pixels are in the texture by now. Removing the file before the checks means that a failing
  // check does not leave it behind.
  std::filesystem::remove(path);
  ASSERT_FALSE(texture.isEmpty());
  EXPECT_EQ(texture.size(), (Size{3, 2}));
  const std::vector<uint8> t = texels(texture.id());
  EXPECT_EQ(std::vector<uint8>(t.begin(), t.begin() + 4), (std::vector<uint8>{10, 20, 30, 255}));
  EXPECT_EQ(std::vector<uint8>(t.end() - 4, t.end()), (std::vector<uint8>{200, 100, 50, 255}));
}

TEST_F(Textures, RegionsAreInUnitsOfTheTextureSize) {
  const Texture texture(Array<Image>{Image(32, 16, Color(1, 2, 3))}, TextureDesc::Unmipped);
  ASSERT_EQ(texture.size(), (Size{32, 16}));
  struct Case {
    const char* name;
    TextureRegion region;
    FloatRect uv;
    Vec2 size;
  };
  // Each edge is divided by the texture size, 32 x 16. The inner part runs from 8 / 32 = 0.25 and
  // 4 / 16 = 0.25 to 16 / 32 = 0.5 and 12 / 16 = 0.75. A region at the origin may be larger than
  // the texture: 64 / 32 = 2 repeats it twice. resized() changes the drawn size and leaves the uv
  // whole.
  const Case cases[] = {
      {"whole texture", texture(0, 0, 32, 16), {0, 0, 1, 1}, {32, 16}},
      {"inner part", texture(8, 4, 8, 8), {0.25f, 0.25f, 0.5f, 0.75f}, {8, 8}},
      {"from a RectF", texture(RectF{16, 8, 16, 8}), {0.5f, 0.5f, 1, 1}, {16, 8}},
      {"at origin, repeating", texture.regionAtOrigin(64, 16), {0, 0, 2, 1}, {64, 16}},
      {"at origin from a size", texture.regionAtOrigin(Vec2{8, 32}), {0, 0, 0.25f, 2}, {8, 32}},
      {"resized", texture.resized(Vec2{100, 50}), {0, 0, 1, 1}, {100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact comparison works because all these quotients are sums of powers of two, which a float
    // holds without rounding.
    EXPECT_EQ(c.region.uvRect, c.uv);
    EXPECT_EQ(c.region.size, c.size);
    EXPECT_EQ(c.region.texture.id(), texture.id());
  }
}

TEST_F(Textures, DrawingHandsRectanglesToThe2DRenderer) {
  const Texture texture(Array<Image>{Image(16, 16, Color(1, 2, 3))}, TextureDesc::Unmipped);
  const Color tint(10, 20, 30, 40);
  // drawAt() takes the centre: 100 - 16 / 2 = 92. The returned RectF is position and size, while
  // the recorded rectangle below holds edges, so its far corner is 92 + 16 = 108.
  EXPECT_EQ(texture.drawAt(Vec2{100, 100}, tint), (RectF{92, 92, 16, 16}));
  EXPECT_EQ(texture.draw(Vec2{1.5, 2}), (RectF{1.5, 2, 16, 16}));
  // Drawing a region uses the size of the region, not of the texture; 8 of 16 texels give uv edges
  // of 0.5.
  EXPECT_EQ(texture(0, 0, 8, 8).draw(5, 6), (RectF{5, 6, 8, 8}));
  ASSERT_EQ(RecordingRenderer2D::rects.size(), 3u);
  const auto& at = RecordingRenderer2D::rects[0];
  EXPECT_EQ(at.texture, texture.id());
  EXPECT_EQ(at.rect, (FloatRect{92, 92, 108, 108}));
  EXPECT_EQ(at.uv, (FloatRect{0, 0, 1, 1}));
  EXPECT_EQ(at.color, tint);
  EXPECT_EQ(RecordingRenderer2D::rects[1].rect, (FloatRect{1.5f, 2, 17.5f, 18}));
  EXPECT_EQ(RecordingRenderer2D::rects[2].rect, (FloatRect{5, 6, 13, 14}));
  EXPECT_EQ(RecordingRenderer2D::rects[2].uv, (FloatRect{0, 0, 0.5f, 0.5f}));
}

TEST_F(Textures, TheLastCopyReleasesTheId) {
  Texture first(Array<Image>{Image(4, 4, Color(1, 2, 3))}, TextureDesc::Unmipped);
  const uint32 id = first.id();
  ASSERT_NE(id, 0u);
  // The copy shares the id and makes no new texture, so the id now has two holders.
  Texture second = first;
  first.release();
  EXPECT_TRUE(first.isEmpty());
  // The second handle still holds the id, so the texture stays and no release is counted.
  EXPECT_NE(gpu.textures().getData(id), nullptr);
  EXPECT_EQ(CountingProfiler::released, 0);
  first.release(); // empty: nothing to give back
  EXPECT_EQ(CountingProfiler::released, 0);
  // Assigning an empty handle drops the last holder, and this is the point where the texture goes
  // away.
  second = Texture();
  EXPECT_EQ(gpu.textures().getData(id), nullptr);
  EXPECT_EQ(CountingProfiler::released, 1);
  // Releasing id 0 does nothing: the null texture has to outlive all handles, since empty ones
  // draw with it.
  gpu.textures().release(0);
  EXPECT_EQ(CountingProfiler::released, 1);
  EXPECT_NE(gpu.textures().getData(0), nullptr);
}

// The level count is the number of halvings of the shorter side down to 1, plus one. For 300 x 200
// that side goes 200, 100, 50, 25, 12, 6, 3, 1, which makes 8 levels. A full Direct3D chain
// follows the longer side instead: 3 x 1000 would have 10 levels there and has 2 here.
TEST(TextureMipLevels, TheChainStopsWhenTheShorterSideReachesOne) {
  struct Case {
    int32 w, h, levels;
  };
  const Case cases[] = {{256, 256, 9}, {256, 64, 7}, {640, 480, 9}, {1, 100, 1},
                        {1, 1, 1},     {2, 2, 2},    {300, 200, 8}, {3, 1000, 2}};
  for (const Case& c : cases) EXPECT_EQ(detail::mipLevelCount(c.w, c.h), c.levels) << c.w << " x " << c.h;
}

TEST_F(Textures, RecipesFromImagesDescribeTheirTextures) {
  struct Case {
    const char* name;
    TextureDesc desc;
    int32 w, h;
    uint32 format, levels;
  };
  // The sRGB recipes differ from the plain ones only in the format number, 29 instead of 28. A 1 x
  // 1 image has a chain of one level, so even the mipped recipe gives a texture without mipmaps.
  const Case cases[] = {
      {"unmipped", TextureDesc::Unmipped, 300, 200, 28, 1},
      {"unmipped sRGB", TextureDesc::UnmippedSRGB, 300, 200, 29, 1},
      {"mipped", TextureDesc::Mipped, 300, 200, 28, 8},
      {"mipped sRGB", TextureDesc::MippedSRGB, 300, 200, 29, 8},
      {"1 x 1 mipped", TextureDesc::Mipped, 1, 1, 28, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32 id = gpu.textures().createFromImage(Image(c.w, c.h, Color(9, 9, 9)), c.desc);
    ASSERT_NE(id, 0u);
    const gpu::Texture2DDesc& d = desc(id);
    EXPECT_EQ(d.width, static_cast<uint32>(c.w));
    EXPECT_EQ(d.height, static_cast<uint32>(c.h));
    EXPECT_EQ(d.mipLevels, c.levels);
    EXPECT_EQ(gpu::Number(d.format), c.format);
    EXPECT_EQ(d.usage, gpu::Usage::Immutable);
    EXPECT_EQ(d.bindFlags, 8u);
    EXPECT_EQ(d.cpuAccessFlags, 0u);
    // The view has to cover as many levels as the texture, or the smaller ones could not be
    // sampled.
    EXPECT_EQ(gpu.textures().getData(id)->srvDesc.mipLevels, c.levels);
    EXPECT_EQ(gpu.textures().hasMipmaps(id), c.levels > 1);
    // Without a staging copy there is nothing to write through, which is why fill() and
    // fillColor() refuse textures made from images.
    EXPECT_EQ(gpu.textures().getData(id)->staging, nullptr);
  }
  // The last level of a 300 x 200 chain is 2 x 1, reduced from the level above.
  const uint32 id = gpu.textures().createFromImage(Image(300, 200, Color(40, 80, 120)), TextureDesc::Mipped);
  ASSERT_NE(id, 0u);
  // Level 7 is the eighth: 300 >> 7 = 2 and 200 >> 7 = 1. The image has a single colour, so
  // averaging must hand the same channel values down the whole chain.
  const gpu::FakeTexels last = gpu::ReadFakeTexture(gpu.textures().getData(id)->texture, 7);
  ASSERT_EQ(last.width, 2u);
  ASSERT_EQ(last.height, 1u);
  EXPECT_EQ(last.data[0], 40);
  EXPECT_EQ(last.data[2], 120);
}

TEST_F(Textures, GivenLevelsAreCappedByTheChainLength) {
  // Level k is 16 >> k on a side, held at 1 once the shift reaches 0, and has 10 * k as its red
  // value to tell the levels apart. Seven levels measure 16, 8, 4, 2, 1, 1 and 1.
  auto levels = [](int n) {
    Array<Image> images;
    for (int k = 0; k < n; ++k)
      images.emplace_back(std::max(16 >> k, 1), std::max(16 >> k, 1), Color(static_cast<uint8>(10 * k), 0, 0));
    return images;
  };
  const uint32 three = gpu.textures().createFromMipImages(levels(3), TextureDesc::Mipped);
  EXPECT_EQ(desc(three).mipLevels, 3u);
  const uint32 seven = gpu.textures().createFromMipImages(levels(7), TextureDesc::MippedSRGB);
  // A 16 x 16 chain ends after 16, 8, 4, 2, 1, so the last two of the seven images are ignored.
  EXPECT_EQ(desc(seven).mipLevels, 5u);
  EXPECT_EQ(gpu::Number(desc(seven).format), 29u);
  const std::vector<uint8> level4 = texels(seven, 4);
  ASSERT_EQ(level4.size(), 4u);
  EXPECT_EQ(level4[0], 40); // element 4 is level 4
  // The unmipped recipe takes the first image and leaves the others unused.
  const uint32 unmipped = gpu.textures().createFromMipImages(levels(3), TextureDesc::Unmipped);
  EXPECT_EQ(desc(unmipped).mipLevels, 1u);

  // A level smaller than its place in the chain would be read past its end: nothing is made.
  Array<Image> wrong = levels(3);
  // Level 2 of this chain is 4 x 4 texels, or 64 bytes, but this image holds only 4.
  wrong[2] = Image(1, 1);
  detail::LogRecorder log;
  EXPECT_EQ(gpu.textures().createFromMipImages(wrong, TextureDesc::Mipped), 0u);
  EXPECT_TRUE(log.hasText(kCreateFailed));
  // An empty list is reported as an empty image, not as a failed creation.
  EXPECT_EQ(gpu.textures().createFromMipImages({}, TextureDesc::Mipped), 0u);
  EXPECT_TRUE(log.hasText(kEmptyImage));
}

TEST(TextureOpacity, EveryAlphaByteOfEveryRowMustBeFull) {
  // Two rows of three texels, eight bytes of padding after each row.
  std::vector<uint8> texels(2 * 20, 0x00);
  // Sets only the alpha bytes, at offsets 3, 7, 11 and 23, 27, 31. Colours and padding stay 0, so
  // the pixels count as opaque by their alpha alone. Called before each case to undo the previous
  // change.
  const auto fill = [&] {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) texels[size_t(y) * 20 + size_t(x) * 4 + 3] = 0xFF;
  };
  fill();
  EXPECT_TRUE(detail::AlphaIsOpaque(texels.data(), 3, 2, 20)) << "padding is not read";
  struct Case {
    const char* what;
    size_t byte;
    uint8 value;
  };
  // Row 1 starts at byte 20, so 20 + 11 = 31 is the alpha of its third texel and 20 + 4 = 24 is
  // the red of its second.
  const Case cases[] = {{"first texel", 3, 0xFE},
                        {"last texel of the last row", 20 + 11, 0x00},
                        {"a colour byte does not count", 20 + 4, 0x00}};
  for (const Case& c : cases) {
    fill();
    texels[c.byte] = c.value;
    // The row pitch of 20 is a multiple of 4, so in both rows a texel byte is an alpha byte
    // exactly when its offset leaves 3 after division by 4.
    EXPECT_EQ(detail::AlphaIsOpaque(texels.data(), 3, 2, 20), c.byte % 4 != 3) << c.what;
  }
  // No pixels, through a null pointer or a zero width, counts as not opaque.
  EXPECT_FALSE(detail::AlphaIsOpaque(nullptr, 3, 2, 20));
  EXPECT_FALSE(detail::AlphaIsOpaque(texels.data(), 0, 2, 20));
}

TEST_F(Textures, OnlyTexturesMadeFromOpaquePixelsAreKnownOpaque) {
  Image translucentCorner(8, 8, Color(1, 2, 3));
  // One step below full in the very last texel: a check that stops early or rounds would miss it.
  translucentCorner[7][7].a = 254;
  Array<Image> levels{Image(8, 8, Color(1, 2, 3)), Image(4, 4, Color(1, 2, 3))};
  Array<Image> translucentLevel = levels;
  // The base level stays opaque and only level 1 has a transparent texel, so all levels must be
  // looked at.
  translucentLevel[1][0][0].a = 0;
  // The same 64 bytes serve as 4 x 4 RGBA with a stride of 16 and as 8 x 8 A8 with a stride of 8.
  const std::vector<uint8> opaqueData(4 * 4 * 4, 0xFF);
  const D3D11MultiSample single;
  struct Case {
    const char* what;
    uint32 id;
    bool opaque;
  };
  // The ids are made while the table is built; one that failed shows as 0 in the loop. The dynamic
  // texture is not known to be opaque although its first pixels are, because fill() can replace
  // them later. Render textures are drawn into, so the same holds for them.
  const Case cases[] = {
      {"an opaque image, mipped", gpu.textures().createFromImage(Image(8, 8, Color(1, 2, 3)), TextureDesc::Mipped),
       true},
      {"one texel of alpha 254", gpu.textures().createFromImage(translucentCorner, TextureDesc::Unmipped), false},
      {"opaque levels", gpu.textures().createFromMipImages(levels, TextureDesc::Mipped), true},
      {"a level with a transparent texel", gpu.textures().createFromMipImages(translucentLevel, TextureDesc::Mipped),
       false},
      {"opaque RGBA data",
       gpu.textures().createFromData(4, 4, opaqueData.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm), true},
      {"A8 data", gpu.textures().createFromData(8, 8, opaqueData.data(), 64, 8, TextureFormat::A8_Unorm), false},
      {"a dynamic texture",
       gpu.textures().createDynamic(4, 4, opaqueData.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm), false},
      {"a render texture", gpu.textures().createRenderTexture({4, 4}, TextureFormat::R8G8B8A8_Unorm, single), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.id, 0u);
    const TextureTraits traits = gpu.textures().getTraits(c.id);
    EXPECT_EQ(traits.opaque, c.opaque);
    // The traits gather what the separate getters return, so the two ways of asking must agree.
    EXPECT_EQ(traits.size, gpu.textures().getSize(c.id));
    EXPECT_EQ(traits.mipped, gpu.textures().hasMipmaps(c.id));
    EXPECT_EQ(traits.format, gpu.textures().getFormat(c.id));
  }
  EXPECT_EQ(gpu.textures().getTraits(999999).size, Size{}) << "an unknown id";
}

TEST_F(Textures, CreationFailuresLogTheirTexts) {
  {
    detail::LogRecorder log;
    EXPECT_EQ(gpu.textures().createFromImage(Image(), TextureDesc::Unmipped), 0u);
    // Exactly one entry: the empty image is refused before the general creation text could be
    // logged.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, kEmptyImage);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Fail);
  }
  // The failure stays in force, so this one call serves all the cases below.
  gpu.fakeDevice().failCalls("CreateTexture2D", gpu::Result::OutOfMemory);
  struct Case {
    const char* name;
    // Creation is wrapped in a function so that it runs inside the loop, while that case's own
    // recorder is listening.
    std::function<uint32()> create;
    String recipeText;
  };
  // The lambdas capture this by reference, so it has to live as long as the table.
  const uint32 pixel = 0;
  // The texts differ between the creating methods, down to "fail" and "failed", and are compared
  // exactly. The dynamic one ends with the error code in hexadecimal; 8007000e is the Windows code
  // for out of memory.
  const Case cases[] = {
      {"image", [&] { return gpu.textures().createFromImage(Image(2, 2), TextureDesc::Unmipped); },
       u"failed: CreateTexture2D"},
      {"mipped image", [&] { return gpu.textures().createFromImage(Image(4, 4), TextureDesc::Mipped); },
       u"failed: mipped CreateTexture2D"},
      {"one given level", [&] { return gpu.textures().createFromMipImages({Image(4, 4)}, TextureDesc::Mipped); },
       u"fail: CreateTexture2D"},
      {"raw data", [&] { return gpu.textures().createFromData(1, 1, &pixel, 4, 4, TextureFormat::R8G8B8A8_Unorm); },
       u"failed: CreateTexture2D"},
      {"dynamic", [&] { return gpu.textures().createDynamic(4, 4, nullptr, 0, 0, TextureFormat::R8G8B8A8_Unorm); },
       u"fail: CreateTexture2D D3D11_USAGE_DEFAULT. Error code: 8007000e"},
      {"render target",
       [&] {
         return gpu.textures().createRenderTexture({4, 4}, TextureFormat::R8G8B8A8_Unorm, D3D11MultiSample{});
       },
       u"レンダーテクスチャの作成に失敗しました。"},
      {"depth stencil",
       [&] {
         return gpu.textures().createDepthStencil({4, 4}, static_cast<TextureFormat>(40), D3D11MultiSample{});
       },
       u"深度ステンシルテクスチャの作成に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::LogRecorder log;
    EXPECT_EQ(c.create(), 0u);
    const auto entries = log.entries();
    // Two entries in a fixed order: the creating method's own text, then the general one.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, c.recipeText);
    EXPECT_EQ(entries[1].text, kCreateFailed);
  }
}

TEST_F(Textures, DynamicTexturesTakeNoDataOrEnoughData) {
  detail::LogRecorder log;
  const uint32 id = gpu.textures().createDynamic(64, 64, nullptr, 0, 0, TextureFormat::R8G8B8A8_Unorm);
  ASSERT_NE(id, 0u);
  // A dynamic texture is a pair: a default usage texture for the shaders and a staging copy that
  // the CPU can map. Writes go into the staging copy first and reach the texture from there.
  EXPECT_EQ(desc(id).usage, gpu::Usage::Default);
  EXPECT_EQ(desc(id).bindFlags, 8u);
  const auto& staging = gpu.textures().getData(id)->staging;
  ASSERT_NE(staging, nullptr);
  EXPECT_EQ(staging->desc().usage, gpu::Usage::Staging);
  EXPECT_EQ(staging->desc().cpuAccessFlags, 0x10000u);
  // Direct3D 11 does not let a staging texture be bound to the pipeline, so it must have no bind
  // flags.
  EXPECT_EQ(staging->desc().bindFlags, 0u);
  EXPECT_TRUE(log.entries().empty());

  // A size without a pointer is refused with its own text, unlike the null, 0, 0 call above that
  // asks for no data.
  EXPECT_EQ(gpu.textures().createDynamic(64, 64, nullptr, 100, 256, TextureFormat::R8G8B8A8_Unorm), 0u);
  EXPECT_TRUE(log.hasText(kEmptySrc));
  // 255 * 64 = 16320 bytes, while 64 rows of 256 need 16384.
  const std::vector<uint8> short_(255 * 64);
  EXPECT_EQ(gpu.textures().createDynamic(64, 64, short_.data(), static_cast<uint32>(short_.size()), 256,
                                         TextureFormat::R8G8B8A8_Unorm),
            0u);
  std::vector<uint8> data(4 * 4 * 4);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8>(i);
  const uint32 filled = gpu.textures().createDynamic(4, 4, data.data(), 64, 16, TextureFormat::R8G8B8A8_Unorm);
  ASSERT_NE(filled, 0u);
  EXPECT_EQ(texels(filled), data);
}

TEST_F(PaddedTextures, FillWritesWholeRowsOrRefuses) {
  // 64 RGBA texels take 64 * 4 = 256 bytes, exactly one mapped row at this alignment. A source
  // stride of 256 therefore just fits and one of 300 does not.
  const uint32 id = gpu.textures().createDynamic(64, 64, nullptr, 0, 0, TextureFormat::R8G8B8A8_Unorm);
  ASSERT_NE(id, 0u);
  std::vector<uint8> src(64 * 64 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8>(i * 7);
  struct Case {
    const char* name;
    uint32 size, stride;
    TextureFormat format;
    bool ok;
  };
  const Case cases[] = {
      {"whole image", 16384, 256, TextureFormat::R8G8B8A8_Unorm, true},
      {"one byte short", 16383, 256, TextureFormat::R8G8B8A8_Unorm, false},
      {"other format", 16384, 256, TextureFormat::R8G8B8A8_Unorm_SRGB, false},
      {"rows longer than the mapped rows", 300 * 64, 300, TextureFormat::R8G8B8A8_Unorm, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is grown to the size the case claims, so fill() is never told of more bytes than
    // there are.
    std::vector<uint8> big(src);
    big.resize(std::max<size_t>(big.size(), c.size));
    EXPECT_EQ(gpu.textures().fill(id, big.data(), c.size, c.stride, c.format, true), c.ok);
  }
  EXPECT_EQ(texels(id), src);
  EXPECT_FALSE(gpu.textures().fill(id, nullptr, 16384, 256, TextureFormat::R8G8B8A8_Unorm, true));

  // Not waiting on a busy staging copy fails at once and writes nothing.
  gpu.fakeContext().setBusy(gpu.textures().getData(id)->staging.get(), true);
  // Zeros differ from the pixels in place, so a write that slipped through would show in the next
  // comparison.
  const std::vector<uint8> zeros(src.size());
  // The last argument says whether to wait for the staging copy. Without waiting a busy copy makes
  // the call fail; the same call with waiting goes through further down.
  EXPECT_FALSE(gpu.textures().fill(id, zeros.data(), 16384, 256, TextureFormat::R8G8B8A8_Unorm, false));
  EXPECT_FALSE(gpu.textures().fillColor(id, zeros.data(), 4, false));
  EXPECT_EQ(texels(id), src);
  EXPECT_TRUE(gpu.textures().fill(id, zeros.data(), 16384, 256, TextureFormat::R8G8B8A8_Unorm, true));
  EXPECT_EQ(texels(id), zeros);

  // Immutable textures have no staging copy.
  const uint32 image = gpu.textures().createFromImage(Image(64, 64), TextureDesc::Unmipped);
  EXPECT_FALSE(gpu.textures().fill(image, src.data(), 16384, 256, TextureFormat::R8G8B8A8_Unorm, true));
  // The null texture cannot be written either, so a fill through an empty handle cannot change
  // what the others draw.
  EXPECT_FALSE(gpu.textures().fillColor(0, src.data(), 4, true));
}

TEST_F(PaddedTextures, FillColorSetsEveryPixel) {
  const uint32 id = gpu.textures().createDynamic(5, 3, nullptr, 0, 0, TextureFormat::R8G8B8A8_Unorm);
  const uint8 pixel[4] = {1, 2, 3, 4};
  EXPECT_TRUE(gpu.textures().fillColor(id, pixel, 4, true));
  const std::vector<uint8> t = texels(id);
  // texels() has removed the padding, so byte i belongs to channel i % 4 in all rows.
  for (size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], pixel[i % 4]);
  // A pixel size of 0 is refused.
  EXPECT_FALSE(gpu.textures().fillColor(id, pixel, 0, true));
  EXPECT_FALSE(gpu.textures().fillColor(id, pixel, 1024, true)); // longer than a mapped row
}

// The A8 texels of a w x h texture as rows of '#' (written) and '.'.
std::vector<std::string> picture(const std::vector<uint8>& t, int32 w) {
  std::vector<std::string> rows;
  // The size of t must be a multiple of w, since the inner loop reads t[i + x] unchecked. The
  // packed rows from texels() meet this for a one byte format.
  for (size_t i = 0; i < t.size(); i += w) {
    std::string row;
    for (int32 x = 0; x < w; ++x) row += t[i + x] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(PaddedTextures, FillRegionColorIsClippedToTheTexture) {
  struct Case {
    const char* name;
    Rect rect;
    bool ok;
    std::vector<std::string> picture;
  };
  // Rectangles are x, y, width, height on a 6 x 4 texture. {-10, -10, 12, 11} ends at x = 2 and y
  // = 1, which leaves two texels of the first row. {4, 2, 10, 10} is cut at 6 and 4, which leaves
  // 2 x 2. Nothing left to write is a success, not a failure. The negative pair has a positive
  // area of 4, so each side has to be checked on its own.
  const Case cases[] = {
      {"inside", {1, 1, 2, 1}, true, {"......", ".##...", "......", "......"}},
      {"over the top-left corner", {-10, -10, 12, 11}, true, {"##....", "......", "......", "......"}},
      {"over the bottom-right corner", {4, 2, 10, 10}, true, {"......", "......", "....##", "....##"}},
      {"right of the texture", {7, 0, 5, 5}, true, {"......", "......", "......", "......"}},
      {"at the right edge", {6, 0, 5, 5}, true, {"......", "......", "......", "......"}},
      {"negative width", {3, 1, -2, 2}, true, {"......", "......", "......", "......"}},
      {"negative width and height", {3, 2, -2, -2}, true, {"......", "......", "......", "......"}},
      {"zero height", {0, 0, 6, 0}, true, {"......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32 id = dynamicA8(6, 4);
    const uint8 zero = 0, full = 255;
    // Clears the new texture first, so that the picture shows only what the region fill wrote.
    ASSERT_TRUE(gpu.textures().fillColor(id, &zero, 1, true));
    EXPECT_EQ(gpu.textures().fillRegionColor(id, &full, 1, c.rect, true), c.ok);
    EXPECT_EQ(picture(texels(id), 6), c.picture);
  }
  const uint32 id = dynamicA8(6, 4);
  const uint8 full = 255;
  EXPECT_FALSE(gpu.textures().fillRegionColor(id, &full, 0, {0, 0, 2, 2}, true));
}

TEST_F(PaddedTextures, FillRegionCopiesTheRectangleOfAWholeSource) {
  const uint32 id = dynamicA8(6, 4);
  std::vector<uint8> src(24);
  // The values start at 1, so no source byte can be mistaken for an untouched texel, which is 0.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8>(i + 1);
  // The source covers the whole texture and is read at the same coordinates as the destination.
  // The rectangle is clipped to columns 4 and 5 of rows 2 and 3, so texel (4, 2) gets src[2 * 6 +
  // 4] = 17.
  EXPECT_TRUE(gpu.textures().fillRegion(id, src.data(), 24, 1, 6, {4, 2, 5, 5}, true));
  const std::vector<uint8> t = texels(id);
  ASSERT_EQ(t.size(), 24u);
  for (int32 y = 0; y < 4; ++y)
    for (int32 x = 0; x < 6; ++x) EXPECT_EQ(t[y * 6 + x], x >= 4 && y >= 2 ? src[y * 6 + x] : 0) << x << ", " << y;
  // The source must have the shape of the texture. A stride of 5 at one byte per texel means 5
  // columns instead of 6, and below, 18 bytes at a stride of 6 mean 3 rows instead of 4.
  EXPECT_FALSE(gpu.textures().fillRegion(id, src.data(), 24, 1, 5, {0, 0, 2, 2}, true)); // another width
  EXPECT_FALSE(gpu.textures().fillRegion(id, src.data(), 18, 1, 6, {0, 0, 2, 2}, true)); // another height
  EXPECT_FALSE(gpu.textures().fillRegion(id, src.data(), 24, 1, 0, {0, 0, 2, 2}, true)); // no stride
  EXPECT_FALSE(gpu.textures().fillRegion(id, src.data(), 24, 0, 6, {0, 0, 2, 2}, true)); // no pixel size
  EXPECT_FALSE(gpu.textures().fillRegion(id, nullptr, 24, 1, 6, {0, 0, 2, 2}, true));
  EXPECT_TRUE(gpu.textures().fillRegion(id, src.data(), 24, 1, 6, {9, 0, 2, 2}, true));   // outside
  EXPECT_TRUE(gpu.textures().fillRegion(id, src.data(), 24, 1, 6, {2, 2, -1, -1}, true)); // empty
}

TEST_F(PaddedTextures, GlyphLevelsBecomeAlphaBytes) {
  const Texture atlas = DynamicTexture(8, 2, TextureFormat::A8_Unorm);
  ASSERT_FALSE(atlas.isEmpty());
  struct Case {
    const char* name;
    int32 glyphFormat;
    std::vector<uint8> bitmap;
    uint32 pitch;
    int32 w;
    std::vector<uint8> written;
  };
  // One bit glyphs are read from the highest bit down: 0xA0 is 1010 0000, so its first three
  // texels are on, off, on. The other formats scale to 255 and drop the fraction: 32 of 64 gives
  // 127.5, stored as 127, and 1 of 4 gives 63.75, stored as 63.
  const Case cases[] = {
      {"one bit", 1, {0xA0}, 4, 3, {255, 0, 255}},
      {"one bit past a byte", 1, {0x01, 0x80}, 4, 8, {0, 0, 0, 0, 0, 0, 0, 255}},
      {"0..64", 6, {64, 32, 1, 0}, 4, 4, {255, 127, 3, 0}},
      {"0..4", 4, {4, 1, 2, 0}, 4, 4, {255, 63, 127, 0}},
      {"0..16", 5, {16, 8, 1, 0}, 4, 4, {255, 127, 15, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8> bitmap(c.bitmap);
    // Makes two full rows of the given pitch, zero past the listed bytes, so the reader can step
    // by the pitch inside the buffer.
    bitmap.resize(c.pitch * 2);
    EXPECT_TRUE(gpu.textures().mapFont(atlas, {0, 1, c.w, 1}, bitmap.data(), c.pitch, c.glyphFormat));
    const std::vector<uint8> t = texels(atlas.id());
    // The glyph was placed in row 1 of an atlas 8 texels wide, so its bytes begin at 8.
    EXPECT_EQ(std::vector<uint8>(t.begin() + 8, t.begin() + 8 + c.w), c.written);
  }
}

TEST_F(PaddedTextures, GlyphsAreClippedToTheAtlas) {
  const Texture atlas = DynamicTexture(4, 4, TextureFormat::A8_Unorm);
  // 64 is full coverage in the 0..64 format, so all texels that are reached become 255.
  const std::vector<uint8> bitmap(16 * 16, 64);
  EXPECT_TRUE(gpu.textures().mapFont(atlas, {2, 3, 16, 16}, bitmap.data(), 16, 6));
  EXPECT_EQ(picture(texels(atlas.id()), 4), (std::vector<std::string>{"....", "....", "....", "..##"}));
  // The rectangle ends at -15 + 16 = 1 on both axes, so only the glyph's last texel lands, on (0,
  // 0). The two texels from the first glyph must stay.
  EXPECT_TRUE(gpu.textures().mapFont(atlas, {-15, -15, 16, 16}, bitmap.data(), 16, 6));
  EXPECT_EQ(picture(texels(atlas.id()), 4), (std::vector<std::string>{"#...", "....", "....", "..##"}));

  const Texture rgba = DynamicTexture(4, 2, TextureFormat::R8G8B8A8_Unorm);
  Image glyph(3, 3, Color(1, 2, 3, 4));
  glyph[0][1] = Color(9, 8, 7, 6);
  // At (2, 1) in a 4 x 2 atlas only the first two texels of the glyph's top row fit.
  EXPECT_TRUE(gpu.textures().mapOutlineFont(rgba, {2, 1, 3, 3}, glyph));
  const std::vector<uint8> t = texels(rgba.id());
  // Row 1, column 2 starts at 1 * 16 + 2 * 4 = 24. The second texel carries the odd colour of
  // glyph[0][1], which shows that columns are not swapped.
  EXPECT_EQ(std::vector<uint8>(t.begin() + 24, t.begin() + 32), (std::vector<uint8>{1, 2, 3, 4, 9, 8, 7, 6}));
  EXPECT_EQ(std::vector<uint8>(t.begin(), t.begin() + 24), std::vector<uint8>(24, 0));
}

TEST_F(Textures, GlyphWritesRefuseOtherTextures) {
  const uint8 bitmap[4] = {};
  struct Case {
    const char* name;
    Texture atlas;
    bool outline;
    String text;
  };
  // Usage is checked before the format, so an immutable or null texture gives the usage text
  // whatever its format. Each refusal logs one text only.
  const Case cases[] = {
      {"immutable", Texture(Array<Image>{Image(4, 4)}, TextureDesc::Unmipped), false, kUsage},
      {"immutable, outline", Texture(Array<Image>{Image(4, 4)}, TextureDesc::Unmipped), true, kUsage},
      {"the null texture", Texture(), false, kUsage},
      {"dynamic RGBA", DynamicTexture(4, 4, TextureFormat::R8G8B8A8_Unorm), false,
       u"failed: CTextureD3D11::mapFont() TextureFormat が A8_Unorm ではありません。"},
      {"dynamic A8, outline", DynamicTexture(4, 4, TextureFormat::A8_Unorm), true,
       u"failed: CTextureD3D11::mapOutlineFont() TextureFormat が R8G8B8A8_Unorm ではありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::LogRecorder log;
    const bool ok = c.outline ? gpu.textures().mapOutlineFont(c.atlas, {0, 0, 1, 1}, Image(1, 1))
                              : gpu.textures().mapFont(c.atlas, {0, 0, 1, 1}, bitmap, 1, 1);
    EXPECT_FALSE(ok);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, c.text);
  }
  // A render target has default usage but no CPU copy to write through.
  const uint32 target = gpu.textures().createRenderTexture({4, 4}, TextureFormat::A8_Unorm, D3D11MultiSample{});
  ASSERT_NE(target, 0u);
  // createRenderTexture() returns a bare id while mapFont() takes a Texture. This type reaches the
  // inherited handle_ to wrap the id.
  struct Held : Texture {
    explicit Held(uint32 id) { handle_ = TalvoHandle<Texture::Handle>::Make(id); }
  };
  const Held held(target);
  detail::LogRecorder log;
  EXPECT_FALSE(gpu.textures().mapFont(held, {0, 0, 1, 1}, bitmap, 1, 1));
  EXPECT_TRUE(log.hasText(kUsage));
}

TEST_F(PaddedTextures, DynamicTextureFillMakesOrRewritesTheTexture) {
  Image image(5, 3, Color(1, 2, 3, 4));
  DynamicTexture texture;
  // The texture is still empty, so this first fill creates it with the size of the image.
  EXPECT_TRUE(texture.fill(image));
  ASSERT_FALSE(texture.isEmpty());
  EXPECT_EQ(texture.size(), (Size{5, 3}));
  EXPECT_EQ(texture.format(), TextureFormat::R8G8B8A8_Unorm);
  EXPECT_EQ(CountingProfiler::created, 1);
  std::vector<uint8> expected;
  for (int i = 0; i < 15; ++i) expected.insert(expected.end(), {1, 2, 3, 4});
  EXPECT_EQ(texels(texture.id()), expected);

  const uint32 id = texture.id();
  // 70 * 4 = 280 bytes do not fit a mapped row of 256.
  EXPECT_FALSE(texture.fill(Image(70, 3, Color(9, 9, 9)))); // rows longer than the mapped rows
  EXPECT_FALSE(texture.fill(Image(5, 2, Color(9, 9, 9))));  // fewer rows
  // A refused fill neither replaces the texture nor touches its pixels: the old id and the old
  // bytes remain.
  EXPECT_EQ(texture.id(), id);
  EXPECT_EQ(texels(id), expected);
  // Row 2, column 4 is texel 2 * 5 + 4 = 14, the last one, whose bytes start at 14 * 4 = 56.
  // Reading it back through the old id shows that the fill rewrote the same texture.
  image[2][4] = Color(7, 7, 7, 7);
  EXPECT_TRUE(texture.fill(image));
  const std::vector<uint8> refilled = texels(id);
  ASSERT_EQ(refilled.size(), expected.size());
  EXPECT_EQ(refilled[14 * 4], 7);
}

TEST_F(Textures, ClearsConvertSRGBAndTakeTheGivenParts) {
  const uint32 srgb =
      gpu.textures().createRenderTexture({4, 4}, TextureFormat::R8G8B8A8_Unorm_SRGB, D3D11MultiSample{});
  const uint32 unorm = gpu.textures().createRenderTexture({4, 4}, TextureFormat::R8G8B8A8_Unorm, D3D11MultiSample{});
  gpu.fakeContext().clearCalls();
  gpu.textures().clearRenderTarget(srgb, ColorF(0.5, 0.5, 0.5, 1.0));
  gpu.textures().clearRenderTarget(unorm, ColorF(0.5, 0.5, 0.5, 1.0));
  // A reference to the live list, not a copy: after the next clearCalls() it shows the depth
  // clears.
  const auto& calls = gpu.fakeContext().calls();
  ASSERT_EQ(calls.size(), 2u);
  // The fake records colours in thousandths without the fraction. Only the colour channels are
  // converted for an sRGB target; alpha stays at 1.0.
  EXPECT_EQ(calls[0].values, (std::vector<int64>{217, 217, 217, 1000})); // 0.5 ^ 2.2 = 0.2176
  EXPECT_EQ(calls[1].values, (std::vector<int64>{500, 500, 500, 1000}));

  const uint32 depth = gpu.textures().createDepthStencil({4, 4}, static_cast<TextureFormat>(45), D3D11MultiSample{});
  ASSERT_NE(depth, 0u);
  gpu.fakeContext().clearCalls();
  // The first recorded value tells which parts are cleared, 2 for the stencil and 1 for the depth.
  // A part given as none is left alone, and with both none no call reaches the context, so three
  // clears leave two records.
  gpu.textures().clearDepthStencil(depth, none, uint8{7});
  gpu.textures().clearDepthStencil(depth, 0.25f, none);
  gpu.textures().clearDepthStencil(depth, none, none);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].values, (std::vector<int64>{2, 0, 7}));
  EXPECT_EQ(calls[1].values, (std::vector<int64>{1, 250, 0}));
}

TEST_F(Textures, TargetsAreRebuiltUnderTheirIds) {
  D3D11MultiSample four;
  four.count = 4;
  const uint32 id = gpu.textures().createRenderTexture({8, 8}, TextureFormat::R8G8B8A8_Unorm, four);
  ASSERT_NE(id, 0u);
  // More than one sample needs the multisample kind of view, for the target and the shader alike.
  // The rebuild with a single sample below must change the kind back.
  EXPECT_EQ(gpu.textures().getData(id)->rtvDesc.viewDimension, gpu::RtvDimension::Texture2DMS);
  EXPECT_EQ(gpu.textures().getData(id)->srvDesc.viewDimension, gpu::SrvDimension::Texture2DMS);
  EXPECT_EQ(desc(id).bindFlags, 40u);
  // Frees the texture and its views but keeps the id, so handles stay valid and the target can be
  // rebuilt under it.
  gpu.textures().releaseResources(id);
  EXPECT_EQ(gpu.textures().getSize(id), (Size{0, 0}));
  EXPECT_EQ(gpu.textures().getRTV(id), nullptr);
  EXPECT_TRUE(gpu.textures().resizeRenderTexture(id, {32, 16}, TextureFormat::R8G8B8A8_Unorm, D3D11MultiSample{}));
  EXPECT_EQ(gpu.textures().getSize(id), (Size{32, 16}));
  EXPECT_EQ(gpu.textures().getData(id)->rtvDesc.viewDimension, gpu::RtvDimension::Texture2D);
  EXPECT_NE(gpu.textures().getSRV(id), nullptr);

  // One texture gets two views of different formats, D32_Float for depth writes and R32_Float for
  // sampling, so the format of the texture itself is passed separately as the first of the three.
  const uint32 shadow = gpu.textures().createShadowDepth({16, 16}, static_cast<TextureFormat>(39),
                                                         static_cast<TextureFormat>(40), TextureFormat::R32_Float);
  ASSERT_NE(shadow, 0u);
  EXPECT_EQ(desc(shadow).bindFlags, 72u);
  EXPECT_EQ(gpu.textures().getData(shadow)->dsvDesc.format, gpu::Format::D32_Float);
  EXPECT_EQ(gpu.textures().getData(shadow)->srvDesc.format, gpu::Format::R32_Float);

  gpu.fakeDevice().failCalls("CreateTexture2D", gpu::Result::OutOfMemory);
  EXPECT_FALSE(gpu.textures().resizeShadowDepth(shadow, {8, 8}, static_cast<TextureFormat>(39),
                                                static_cast<TextureFormat>(40), TextureFormat::R32_Float));
  // A failed rebuild leaves the id empty; the old 16 x 16 texture is not kept.
  EXPECT_EQ(gpu.textures().getSize(shadow), (Size{0, 0}));
  EXPECT_EQ(gpu.textures().getDSV(shadow), nullptr);
}

TEST_F(Textures, TheSwapChainTextureWrapsBufferZero) {
  gpu::SwapChainDesc scd;
  scd.width = 20;
  scd.height = 10;
  gpu::Ref<gpu::SwapChain> swapChain;
  ASSERT_EQ(gpu.fake->createSwapChain(gpu.device, scd, &swapChain), gpu::Result::Ok);
  // A component of its own, because the one in the fixture was initialised without a swap chain.
  CTextureD3D11 component;
  ASSERT_TRUE(component.init(*gpu.device, swapChain.get()));
  const uint32 id = component.createSwapChainTexture();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(component.getSize(id), (Size{20, 10}));
  EXPECT_NE(component.getRTV(id), nullptr);
  EXPECT_NE(component.getSRV(id), nullptr);
  // DXGI refuses to resize the buffers while anything still refers to them, so the component must
  // let go of its texture and views first.
  component.releaseResources(id);
  ASSERT_EQ(swapChain->resizeBuffers(1, 40, 30, gpu::Format::Unknown, 0), gpu::Result::Ok);
  // Takes the new buffer under the old id, so the size follows the resize from 20 x 10 to 40 x 30.
  EXPECT_TRUE(component.recreateSwapChainTexture(id));
  EXPECT_EQ(component.getSize(id), (Size{40, 30}));
}

TEST_F(Textures, BindingPutsTheViewIntoTheStage) {
  const uint32 id = gpu.textures().createFromImage(Image(2, 2), TextureDesc::Unmipped);
  gpu.textures().setPS(3, id);
  // The slot comes first, then the id. Id 0 binds the view of the null texture and does not clear
  // the slot.
  gpu.textures().setVS(1, 0);
  EXPECT_EQ(gpu.fakeContext().shaderResource(gpu::ShaderStage::Pixel, 3).get(), gpu.textures().getSRV(id));
  EXPECT_EQ(gpu.fakeContext().shaderResource(gpu::ShaderStage::Vertex, 1).get(), gpu.textures().getSRV(0));
  EXPECT_EQ(gpu.textures().getSRVPointer(id)->get(), gpu.textures().getSRV(id));
}

// Adds file names to the padded fixture. The process id keeps parallel runs apart; each test
// removes the files it writes.
class TextureFiles : public PaddedTextures {
protected:
  std::filesystem::path path(const char* name) {
    return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
  }
};

TEST_F(TextureFiles, FloatTargetsSaveWithoutRowPadding) {
  const uint32 id = gpu.textures().createRenderTexture({256, 128}, TextureFormat::R16_Float, D3D11MultiSample{});
  ASSERT_NE(id, 0u);
  gpu.textures().clearRenderTarget(id, ColorF(1.0, 0.0, 0.0, 1.0));
  const auto file = path("tlv-texture-r16f.dds");
  ASSERT_TRUE(gpu.textures().saveDDS(id, FromUTF8(file.string())));
  // 256 * 128 texels of 2 bytes are 65536, plus 128 bytes of DDS magic and header. Any padding in
  // the file would make it longer.
  EXPECT_EQ(std::filesystem::file_size(file), 65664u);
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(file);
  // Texels start after the 128 byte header, and the low byte of each half comes first.
  for (size_t i = 128; i < bytes.size(); i += 2) {
    ASSERT_EQ(static_cast<uint8>(bytes[i]), 0x00) << i; // 1.0 as a half: 0x3C00
    ASSERT_EQ(static_cast<uint8>(bytes[i + 1]), 0x3C) << i;
  }
}

// The float layouts are written by the texture's own encoder: a refused write keeps what was there.
TEST_F(TextureFiles, AFullDiskKeepsThePreviousFile) {
  const uint32 id = gpu.textures().createRenderTexture({256, 128}, TextureFormat::R16_Float, D3D11MultiSample{});
  ASSERT_NE(id, 0u);
  test::ForEachFullFolder([&](test::FullFolder& disk) {
    // The old file has to be written before the disk is filled, or there would be no room for it.
    disk.write("keep.dds", "older contents");
    disk.fill();
    EXPECT_FALSE(gpu.textures().saveDDS(id, disk / "keep.dds"));
    EXPECT_EQ(disk.contents("keep.dds"), "older contents");
    // The old file is also the only one: the failed save leaves no partial or temporary file
    // beside it.
    EXPECT_EQ(disk.names(), std::vector<std::string>{"keep.dds"});
  });
}

TEST_F(TextureFiles, SavingRefusesWhatItCannotWrite) {
  const uint32 atlas = dynamicA8(8, 8);
  {
    detail::LogRecorder log;
    EXPECT_FALSE(gpu.textures().saveDDS(atlas, FromUTF8(path("tlv-texture-a8.dds").string())));
    EXPECT_TRUE(log.hasText(u"TextureData11::saveDDS() : 保存に対応していないフォーマットです。"));
  }
  {
    detail::LogRecorder log;
    // An empty path is refused without any log entry, unlike the other refusals here.
    EXPECT_FALSE(gpu.textures().saveDDS(0, u""));
    EXPECT_TRUE(log.entries().empty());
  }
  // Saving makes a texture of its own to read the pixels back, so it can fail on creation too.
  // This comes last because the failure stays in force.
  gpu.fakeDevice().failCalls("CreateTexture2D", gpu::Result::OutOfMemory);
  detail::LogRecorder log;
  EXPECT_FALSE(gpu.textures().saveDDS(0, FromUTF8(path("tlv-texture-none.dds").string())));
  EXPECT_TRUE(log.hasText(u"TextureData11::saveDDS() : device->CreateTexture2D() failed."));
}

TEST_F(TextureFiles, EightBitTexturesSaveTheirBytes) {
  Image image(3, 2, Color(10, 20, 30, 40));
  image[1][2] = Color(50, 60, 70, 80);
  struct Case {
    const char* name;
    TextureDesc desc;
  };
  // The sRGB bytes must be saved as they are stored, with no conversion to linear values. From a
  // mipped texture the file gives back level 0 at its full 3 x 2 size.
  for (const Case& c : {Case{"sRGB", TextureDesc::UnmippedSRGB}, Case{"mipped level 0", TextureDesc::Mipped}}) {
    SCOPED_TRACE(c.name);
    const uint32 id = gpu.textures().createFromImage(image, c.desc);
    const auto file = path("tlv-texture-rgba.dds");
    ASSERT_TRUE(gpu.textures().saveDDS(id, FromUTF8(file.string())));
    const Image back(FromUTF8(file.string()));
    std::filesystem::remove(file);
    ASSERT_EQ(back.size(), (Size{3, 2}));
    EXPECT_EQ(back[0][0], Color(10, 20, 30, 40));
    EXPECT_EQ(back[1][2], Color(50, 60, 70, 80));
  }
}

} // namespace
} // namespace tlv
