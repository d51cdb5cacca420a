// The shader component, its handles and constant buffers on the recording fake of the GPU layer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "core/TextConversion.hpp"
#include "graphics/ShaderCompiler.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "io/BinaryReader.hpp"
#include "platform/gpu/ShaderContainer.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using testing::CountingProfiler;
using testing::TextureShaderFixture;

// Runs the shader component against a fake device and context that record each call, so tests can
// check the calls made as well as ids, bytecode and log entries. SetUp fixes whether a compiler is
// available, runs init and clears the recorded calls, so a test counts from zero. Tests then bind
// builtins, make handles from files or use constant buffers through the same component. Files go
// to one temporary folder, which TearDown removes. A derived fixture turns the compiler on and
// reuses the rest.
class Shaders : public ::testing::Test {
protected:
  // The compiler setting comes before init because init logs whether the compiler is there.
  // withCompiler() is virtual, so a derived fixture's answer already counts here.
  void SetUp() override {
    ShaderCompiler::ForceMissing(!withCompiler());
    init(false);
  }
  virtual bool withCompiler() const { return false; }
  // The recorder lives only inside this function. Its entries are copied to initLog, and a
  // recorder made later in a test starts without the messages of init.
  void init(bool preload) {
    detail::LogRecorder log;
    ASSERT_TRUE(gpu.shaders().init(*gpu.device, preload));
    initLog = log.entries();
    gpu.fakeContext().clearCalls();
    gpu.fakeDevice().clearCalls();
  }
  // A file of the test's own folder holding the bytes.
  String file(const char* name, const std::vector<uint8>& bytes) {
    // The folder is made with the first file and shared by the later ones, so sources and their
    // includes lie side by side. mkdtemp writes the final name over the X characters, hence a
    // writable array instead of a pointer to a literal.
    if (folder.empty()) {
      char pattern[] = "/tmp/tlv-shaders-XXXXXX";
      if (::mkdtemp(pattern)) folder = pattern;
    }
    const auto path = folder / name;
    // The name may hold a subfolder, as "common/outer.hlsli" does. Folders that already exist are
    // no error.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. A second call with the same name replaces the contents.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return FromUTF8(path.string());
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
    // The setting is static and outlasts the fixture, so it is put back for whatever test runs
    // next.
    ShaderCompiler::ForceMissing(false);
  }
  String text(const char* name, const std::string& content) {
    return file(name, std::vector<uint8>(content.begin(), content.end()));
  }
  // Counts the entries that carry the given once-id; each comparison adds 0 or 1.
  size_t onceEntries(const detail::LogRecorder& log, int32 id) {
    size_t n = 0;
    for (const auto& e : log.entries()) n += e.onceId == id;
    return n;
  }

  TextureShaderFixture gpu{TextureShaderFixture::Backend::Fake};
  std::vector<detail::LogRecorder::Entry> initLog;
  std::filesystem::path folder;
};

// Builtin n gets id n + 1, counted separately for vertex and pixel shaders, which leaves 0 to mean
// no shader. Bytecode is there from the start, while the device object waits for the first
// binding.
TEST_F(Shaders, TheBuiltinsHoldTheFirstIdsAndMakeNoObjectYet) {
  for (uint32 n = 0; n < BuiltinVS::Count; ++n) EXPECT_EQ(gpu.shaders().getBuiltinVS(n).id(), n + 1) << n;
  for (uint32 n = 0; n < BuiltinPS::Count; ++n) EXPECT_EQ(gpu.shaders().getBuiltinPS(n).id(), n + 1) << n;
  EXPECT_EQ(gpu.shaders().getVSData(1)->shader, nullptr);
  EXPECT_TRUE(gpu::HasShaderContainerMagic(gpu.shaders().getVSData(1)->bytecode.data(),
                                           static_cast<size_t>(gpu.shaders().getVSData(1)->bytecode.size())));
  // Id 0 has a record too, with empty bytecode, so looking it up gives something that can be
  // dereferenced.
  EXPECT_EQ(gpu.shaders().getVSData(0)->bytecode.size(), 0);
  bool toldNoCompiler = false;
  for (const auto& e : initLog)
    toldNoCompiler |= e.level == LogLevel::Info && e.text == u"engine/dll(x86)/D3D/d3dcompiler_47.dll は使用しません。";
  EXPECT_TRUE(toldNoCompiler);
}

// Only the shader bound at the moment is compared, not those bound earlier: "A and A" costs one
// call, but "A, B, A" costs three, because B replaced A in between.
TEST_F(Shaders, BindingTheBoundShaderAgainCostsNothing) {
  struct Case {
    const char* name;
    std::vector<uint32> indices;
    size_t calls;
  };
  const Case cases[] = {{"A", {0}, 1}, {"A and A", {0, 0}, 1}, {"B, A", {1, 0}, 2}, {"A, B, A", {0, 1, 0}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Binding id 0 first drops the shader left by the previous case. Otherwise "A and A" would
    // follow "A" and record no call at all. The calls are cleared afterwards so that this reset is
    // not counted.
    gpu.shaders().setVS(0);
    gpu.shaders().setPS(0);
    gpu.fakeContext().clearCalls();
    for (uint32 i : c.indices) {
      gpu.shaders().setBuiltinVS(i);
      gpu.shaders().setBuiltinPS(i + 2);
    }
    EXPECT_EQ(gpu.fakeContext().count("VSSetShader"), c.calls);
    EXPECT_EQ(gpu.fakeContext().count("PSSetShader"), c.calls);
    EXPECT_EQ(gpu.shaders().currentVS(), gpu.shaders().getBuiltinVS(c.indices.back()).id());
  }
  // Objects are made at the first binding only.
  EXPECT_NE(gpu.shaders().getVSData(1)->shader, nullptr);
  // Ids 1 and 2 are builtins 0 and 1, which the cases bound. Id 3 is builtin 2, which no case
  // binds, so it still has no object.
  EXPECT_NE(gpu.shaders().getVSData(2)->shader, nullptr);
  EXPECT_EQ(gpu.shaders().getVSData(3)->shader, nullptr);
}

// Without preload, the device's refusal can't show in the id: the program keeps a nonzero id, and
// the failure appears when the object is first needed.
TEST_F(Shaders, ARejectedProgramGetsAnIdAndLogsOnceAtItsFirstBinding) {
  const uint32 id = gpu.shaders().getBuiltinVS(2).id();
  EXPECT_NE(id, 0u);
  detail::LogRecorder log;
  gpu.shaders().setBuiltinVS(2);
  EXPECT_EQ(onceEntries(log, LogOnceID::ShaderVertexObjectFailed), 1u);
  EXPECT_TRUE(log.hasText(u"頂点シェーダの作成に失敗しました。"));
  ASSERT_EQ(gpu.fakeContext().count("VSSetShader"), 1u);
  // The binding still reaches the context, with a null shader, so the previous shader does not
  // stay bound in its place.
  EXPECT_EQ(gpu.fakeContext().calls().back().objects[0], nullptr);
  gpu.shaders().setBuiltinVS(2);
  EXPECT_EQ(onceEntries(log, LogOnceID::ShaderVertexObjectFailed), 1u);

  // Pixel failures have a once-id of their own, so the vertex failure logged above does not
  // silence this one.
  gpu.shaders().setBuiltinPS(11);
  EXPECT_EQ(onceEntries(log, LogOnceID::ShaderPixelObjectFailed), 1u);
  EXPECT_TRUE(log.hasText(u"ピクセルシェーダの作成に失敗しました。"));
}

// A second fixture is needed because SetUp already ran init without preload on the first. With
// preload the object is made at creation, so a refused program gets id 0 instead of failing at its
// first binding.
TEST_F(Shaders, PreloadMakesObjectsAtCreationAndRefusesRejectedPrograms) {
  TextureShaderFixture other(TextureShaderFixture::Backend::Fake);
  detail::LogRecorder log;
  ASSERT_TRUE(other.shaders().init(*other.device, true));
  EXPECT_NE(other.shaders().getBuiltinVS(0).id(), 0u);
  EXPECT_NE(other.shaders().getVSData(other.shaders().getBuiltinVS(0).id())->shader, nullptr);
  EXPECT_EQ(other.shaders().getBuiltinVS(2).id(), 0u);
  EXPECT_EQ(other.shaders().getBuiltinPS(11).id(), 0u);
  // A builtin after the refused number 11 still gets its id: one refusal does not stop the rest
  // from loading.
  EXPECT_NE(other.shaders().getBuiltinPS(26).id(), 0u);
  EXPECT_TRUE(log.hasText(u"VertexShader の作成に失敗しました。"));
  EXPECT_TRUE(log.hasText(u"PixelShader の作成に失敗しました。"));
}

TEST_F(Shaders, HandlesFromPaths) {
  gpu::ShaderContainer vs;
  vs.stage = gpu::ShaderStage::Vertex;
  vs.source = "#version 450\nvoid main() {}\n";
  const String container = file("tlv-shader-vs.tlsh", gpu::WriteShaderContainer(vs));
  const String empty = file("tlv-shader-empty.tlsh", {});
  const String shortFile = file("tlv-shader-short.tlsh", {'T', 'L', 'S'});
  const String source = file("tlv-shader.hlsl", {'f', 'l', 'o', 'a', 't', '4', ' ', 'V', 'S', '(', ')'});

  {
    detail::LogRecorder log;
    const VertexShader shader(container, false);
    EXPECT_NE(shader.id(), 0u);
    ASSERT_NE(shader.getData(), nullptr);
    // The stored bytecode is as long as the whole file, header included; the container is not
    // unpacked on loading.
    EXPECT_EQ(shader.getData()->bytecode.size(), static_cast<int64>(gpu::WriteShaderContainer(vs).size()));
    EXPECT_TRUE(log.entries().empty());
  }
  struct Case {
    const char* name;
    String path;
    std::vector<String> texts;
  };
  const Case cases[] = {
      {"missing file", u"no-such-shader.tlsh", {}},
      {"empty file", empty, {}},
      {"three bytes", shortFile, {}},
      {"source without a compiler",
       source,
       {u"d3dcompiler_47.dll をロードしていないので、シェーダをコンパイルできません。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::LogRecorder log;
    EXPECT_EQ(VertexShader(c.path).id(), 0u);
    EXPECT_EQ(PixelShader(c.path).id(), 0u);
    std::vector<String> texts; // the reader's own catalogue messages aside
    for (const auto& e : log.entries())
      if (!e.message) texts.push_back(e.text);
    std::vector<String> expected;
    // Each text is expected twice, once from the vertex handle and once from the pixel handle made
    // from the same path.
    for (const String& t : c.texts) expected.insert(expected.end(), {t, t});
    EXPECT_EQ(texts, expected);
  }
  detail::LogRecorder log;
  // Preload makes the device object inside the constructor, so the refusal shows at once as id 0.
  EXPECT_EQ(PixelShader(container, true).id(), 0u); // a vertex program
  EXPECT_TRUE(log.hasText(u"PixelShader の作成に失敗しました。"));
}

TEST_F(Shaders, CreationFromReaders) {
  detail::LogRecorder log;
  // A reader that was never opened has its own message; an open reader with no bytes, further
  // down, gets the general creation failure.
  BinaryReader closed;
  EXPECT_EQ(gpu.shaders().createVS(closed, false), 0u);
  EXPECT_EQ(gpu.shaders().createPS(closed, false), 0u);
  EXPECT_TRUE(log.hasText(u"空の reader から VertexShader を作成することはできません。"));
  EXPECT_TRUE(log.hasText(u"空の reader から PixelShader を作成することはできません。"));
  ByteArray nothing(Array<Byte>{});
  EXPECT_EQ(gpu.shaders().createVS(nothing, false), 0u);
  EXPECT_TRUE(log.hasText(u"VertexShader の作成に失敗しました。"));
}

TEST_F(Shaders, TheLastHandleReleasesItsId) {
  const std::vector<uint8> bytes = gpu::WriteShaderContainer(gpu::ShaderContainer{});
  ByteArray code(bytes.data(), bytes.size());
  // Id 0 stands for no shader, so releasing it must not count as a release.
  gpu.shaders().releaseVS(0);
  EXPECT_EQ(CountingProfiler::released, 0);
  uint32 id = 0;
  {
    VertexShader a(file("tlv-shader-release.tlsh", bytes));
    id = a.id();
    ASSERT_NE(id, 0u);
    VertexShader b = a;
    // This gives up only the share of a. The copy b keeps the id alive until the block ends, and
    // only then is the data dropped and one release counted.
    a.release();
    EXPECT_NE(gpu.shaders().getVSData(id), nullptr);
  }
  EXPECT_EQ(gpu.shaders().getVSData(id), nullptr);
  EXPECT_EQ(CountingProfiler::released, 1);
  PixelShader empty;
  empty.release();
  EXPECT_EQ(CountingProfiler::released, 1);
}

// The two limits are checked at different steps. init refuses only sizes above 65536 and then
// leaves the size at 0; a size of 20 or 0 passes init and fails in create.
TEST_F(Shaders, ConstantBuffersAreMultiplesOfSixteenUpTo65536Bytes) {
  struct Case {
    const char* name;
    uint32 size;
    bool init, create;
  };
  const Case cases[] = {
      {"largest", 65536, true, true},   {"one too many", 65537, false, false},
      {"sprite rows", 32, true, true},  {"not a multiple of 16", 20, true, false},
      {"not declared", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConstantBufferBase buffer;
    EXPECT_EQ(buffer.init(c.size), c.init);
    EXPECT_EQ(buffer.size(), c.init ? c.size : 0u);
    EXPECT_EQ(buffer.create(), c.create);
    EXPECT_EQ(buffer.getBuffer() != nullptr, c.create);
  }
  ConstantBufferBase buffer;
  const float rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(buffer.update(rows, 32)); // before init: size 0 cannot be made
  ASSERT_TRUE(buffer.init(32));
  gpu.fakeDevice().clearCalls();
  // The byte count must equal the declared size: 16 bytes for a buffer of 32 are refused, not
  // written as a part.
  EXPECT_FALSE(buffer.update(rows, 16));
  // No create() came before, so the update makes the buffer itself, which gives the single
  // CreateBuffer call.
  ASSERT_TRUE(buffer.update(rows, 32));
  ASSERT_EQ(gpu.fakeDevice().count("CreateBuffer"), 1u);
  EXPECT_EQ(gpu.fakeDevice().calls()[0].values, (std::vector<int64>{32, static_cast<int64>(gpu::Usage::Dynamic), 4}));
  const ConstantBufferBase copy = buffer;
  const gpu::Ref<gpu::Buffer> made = *buffer.getBuffer();
  EXPECT_EQ(made->desc().cpuAccessFlags, 0x10000u);
  gpu::MappedSubresource mapped;
  // The fake hands back the stored bytes even for WriteDiscard. In Direct3D such a map leaves the
  // contents undefined, so this way of reading back suits only the fake.
  ASSERT_EQ(gpu.context().map(made.get(), 0, gpu::MapType::WriteDiscard, 0, &mapped), gpu::Result::Ok);
  EXPECT_EQ(std::memcmp(mapped.data, rows, 32), 0);
  gpu.context().unmap(made.get(), 0);
  EXPECT_EQ(gpu.fakeDevice().count("CreateBuffer"), 1u); // made once, shared by the copies
}

TEST_F(Shaders, ConstantBuffersBindToTheirStage) {
  ConstantBufferBase buffer;
  ASSERT_TRUE(buffer.init(16));
  gpu.shaders().setConstantBuffer(ShaderStage::VS, 0, buffer);
  gpu.shaders().setConstantBuffer(ShaderStage::PS, 2, buffer);
  // A stage value outside the enumeration is bound as a pixel stage buffer, as the third recorded
  // call shows.
  gpu.shaders().setConstantBuffer(static_cast<ShaderStage>(7), 1, buffer);
  const auto& calls = gpu.fakeContext().calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "VSSetConstantBuffers");
  EXPECT_EQ(calls[1].name, "PSSetConstantBuffers");
  EXPECT_EQ(calls[2].name, "PSSetConstantBuffers");
  // The buffer was only given a size, never created by the test, so binding it must have made the
  // object.
  EXPECT_EQ(calls[1].objects[0], buffer.getBuffer()->get());
  EXPECT_EQ(calls[1].values[0], 2);
}

// Source files compiled at run time: glslang's HLSL front end, then SPIRV-Cross into a container.
class ShaderCompilation : public Shaders {
protected:
  // The compiler is allowed before canCompile() is asked, and a failed check returns before the
  // base set-up runs.
  void SetUp() override {
    ShaderCompiler::ForceMissing(false);
    ASSERT_TRUE(ShaderCompiler().canCompile());
    Shaders::SetUp();
  }
  bool withCompiler() const override { return true; }
  // Reads the stored bytecode back as a container, empty if it does not parse. The id must belong
  // to a handle that is still alive, since the data goes with the last one.
  std::optional<gpu::ShaderContainer> container(uint32 id, bool vertex) {
    const ByteArray& code = vertex ? gpu.shaders().getVSData(id)->bytecode : gpu.shaders().getPSData(id)->bytecode;
    return gpu::ParseShaderContainer(code.data(), static_cast<size_t>(code.size()));
  }
};

// The inputs in another order than the locations they take; a texture sampled through two samplers.
constexpr const char* kSource = R"(
#include "tlv-shader-common.hlsli"
Texture2D texture0 : register(t0);
Texture2D texture1 : register(t3);
SamplerState sampler0 : register(s0);
SamplerState sampler1 : register(s2);
float4 g_bias;
struct VSIn { uint id : BLENDINDICES1; float4 color : COLOR; float2 uv : TEXCOORD0; float2 pos : POSITION; };
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VSOut VS(VSIn i) { VSOut o; o.pos = float4(i.pos * g_scale.xy, float(i.id), 1); o.uv = i.uv; o.color = i.color; return o; }
float4 PS(VSOut i) : SV_Target {
  return texture0.Sample(sampler0, i.uv) * texture1.Sample(sampler1, i.uv) * texture1.Sample(sampler0, i.uv * 2) *
         i.color * g_scale + g_bias;
}
)";

TEST_F(ShaderCompilation, SourceFilesBecomeContainersWithTheBuiltinsBindings) {
  bool told = false;
  for (const auto& e : initLog) told |= e.level == LogLevel::Info && e.text == u"d3dcompiler_47.dll をロードしました。";
  EXPECT_TRUE(told);
  // The include is written before the source is compiled and into the same folder, where the
  // compiler looks for it.
  text("tlv-shader-common.hlsli", "cbuffer cb : register(b1) { float4 g_scale; };\n");
  const String path = text("tlv-shader-source.hlsl", kSource);

  const VertexShader vs(path);
  ASSERT_NE(vs.id(), 0u);
  const auto v = container(vs.id(), true);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->stage, gpu::ShaderStage::Vertex);
  struct Input {
    std::string semantic;
    uint32 index, location, format;
  };
  // Locations follow the semantic, not the order of declaration: the struct declares id, color,
  // uv, pos, yet POSITION gets 0 and BLENDINDICES1 gets 8. The format follows the type, so both
  // float2 inputs have 16.
  const Input inputs[] = {
      {"POSITION", 0, 0, 16}, {"TEXCOORD", 0, 2, 16}, {"COLOR", 0, 7, 2}, {"BLENDINDICES", 1, 8, 42}};
  ASSERT_EQ(v->inputs.size(), std::size(inputs));
  for (const Input& expected : inputs) {
    SCOPED_TRACE(expected.semantic);
    const auto in = std::find_if(v->inputs.begin(), v->inputs.end(),
                                 [&](const gpu::ShaderInput& i) { return i.semantic == expected.semantic; });
    ASSERT_NE(in, v->inputs.end());
    EXPECT_EQ(in->semanticIndex, expected.index);
    EXPECT_EQ(in->location, expected.location);
    EXPECT_EQ(gpu::Number(in->format), expected.format);
  }
  ASSERT_EQ(v->constantBuffers.size(), 1u);
  // In the vertex stage register b1 keeps binding 1; the pixel stage below adds 16 to the same
  // register.
  EXPECT_EQ(v->constantBuffers[0].slot, 1u);
  EXPECT_EQ(v->constantBuffers[0].binding, 1u);

  const PixelShader ps(path, true);
  ASSERT_NE(ps.id(), 0u);
  const auto p = container(ps.id(), false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->outputCount, 1u);
  // b1 at 16 + 1; the globals take the first free register, b0.
  std::vector<std::pair<uint32, uint32>> buffers;
  for (const auto& b : p->constantBuffers) buffers.emplace_back(b.slot, b.binding);
  std::sort(buffers.begin(), buffers.end());
  EXPECT_EQ(buffers, (std::vector<std::pair<uint32, uint32>>{{0, 16}, {1, 17}}));
  // Texture slot t at unit 16 + t with the sampler it is read through; a second pair of the
  // same texture takes a unit of its own.
  std::vector<std::tuple<uint32, uint32, uint32>> textures;
  for (const auto& t : p->textures) textures.emplace_back(t.textureSlot, t.samplerSlot, t.unit);
  std::sort(textures.begin(), textures.end());
  // Texture t0 with s0 takes 16 + 0. The source reads t3 through s2 and s0: the first pair takes
  // 16 + 3 = 19, the second the separate unit 64.
  EXPECT_EQ(textures, (std::vector<std::tuple<uint32, uint32, uint32>>{{0, 0, 16}, {3, 0, 64}, {3, 2, 19}}));
  EXPECT_NE(p->source.find("#version 450"), std::string::npos);
}

// Each source compiled through a handle (the flags 0x48800) or with the flags given.
TEST_F(ShaderCompilation, FailuresNameTheFileAndTheCompilersMessagesGoToStandardError) {
  // This bit is part of the handles' 0x48800, so a warning that passes with flags 0 fails through
  // a handle.
  constexpr uint32 warningsAreErrors = 0x40000;
  text("tlv-shader-fine.hlsli", "float4 tint() { return float4(1, 0, 0, 1); }\n");
  // The inner include is named without its folder, so it is found only if the search starts beside
  // the including file.
  text("common/outer.hlsli", "#include \"inner.hlsli\"\n");
  text("common/inner.hlsli", "float4 inner() { return float4(0, 1, 0, 1); }\n");
  struct Case {
    const char* name;
    const char* source;
    std::optional<uint32> flags; // none: the handles
    bool compiles;
    const char* told; // in the compiler's messages
  };
  const Case cases[] = {
      {"an undefined name", "float4 VS() : SV_Position { return undefined_name; }\n", {}, false, "undefined_name"},
      {"a missing include",
       "#include \"tlv-shader-none.hlsli\"\nfloat4 VS() : SV_Position { return 0; }\n",
       {},
       false,
       "tlv-shader-none.hlsli"},
      {"no such entry point", "float4 main() : SV_Position { return 0; }\n", {}, false, "Entry point not found"},
      {"a storage buffer",
       "RWStructuredBuffer<float4> data;\nfloat4 VS() : SV_Position { return data[0]; }\n",
       {},
       false,
       "data"},
      {"a warning, as an error through the handles",
       "#include \"tlv-shader-fine.hlsli\"\n[unknown_attribute] float4 VS() : SV_Position { return tint(); }\n",
       {},
       false,
       "unknown_attribute"},
      {"a warning, with the flag", "[unknown_attribute] float4 VS() : SV_Position { return 0; }\n", warningsAreErrors,
       false, "unknown_attribute"},
      {"a warning, without the flag", "[unknown_attribute] float4 VS() : SV_Position { return 0; }\n", 0u, true,
       "unknown_attribute"},
      {"an include beside the file",
       "#include \"tlv-shader-fine.hlsli\"\nfloat4 VS() : SV_Position { return tint(); }\n",
       {},
       true,
       ""},
      {"an include beside the including file",
       "#include \"common/outer.hlsli\"\nfloat4 VS() : SV_Position { return inner(); }\n",
       {},
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String path = text("tlv-shader-case.hlsl", c.source);
    detail::LogRecorder log;
    ::testing::internal::CaptureStderr();
    bool compiled = false;
    ByteArray bytecode;
    // This tests whether flags were given, not their value, so the case with 0u also goes to
    // compileShaderFile.
    if (c.flags)
      compiled = detail::compileShaderFile(path, bytecode, ShaderStage::VS, *c.flags);
    else
      compiled = VertexShader(path).id() != 0;
    // Ends the capture begun in this round; googletest allows only one capture of standard error
    // at a time, so each round must close its own.
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(compiled, c.compiles);
    // A warning is written to standard error even when the compilation succeeds, as in the case
    // without the flag.
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    const String failed = u"CompileShader() シェーダファイル \"" + path + u"\" のコンパイルに失敗しました。";
    std::vector<String> texts;
    for (const auto& e : log.entries()) {
      texts.push_back(e.text);
      if (e.text == failed) {
        EXPECT_EQ(e.level, LogLevel::Fail);
      }
    }
    // The log has the failure alone, never the compiler's own text.
    EXPECT_EQ(texts, c.compiles ? std::vector<String>{} : std::vector<String>{failed});
    // Only the direct call fills bytecode; a handle keeps its own, so there is nothing to parse
    // for those cases.
    if (c.flags && c.compiles) {
      EXPECT_TRUE(gpu::ParseShaderContainer(bytecode.data(), static_cast<size_t>(bytecode.size())));
    }
  }
}

} // namespace
} // namespace tlv
