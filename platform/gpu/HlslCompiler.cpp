/*
 * Turns HLSL text into the bytes of a shader container in two stages. The first has glslang parse
 * and link the source into SPIR-V, and notes the offsets the source set by hand. The second has
 * SPIRV-Cross reflect that module, rewrites the bindings and locations in it, and only then writes
 * the GLSL, because the text is made from the rewritten decorations. Both stages append to one
 * message string and stop at the first failure, which leaves the container empty. A last text edit
 * restores the bindings of constant buffers that had to become register arrays.
 */
#include "platform/gpu/HlslCompiler.hpp"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/gpu/Descriptors.hpp"
#include "platform/gpu/HlslPacking.hpp"

namespace tlv::gpu {

namespace {

// Register numbers travel through glslang's binding numbers: tn at n, sn at 100 + n, bn at 200 + n.
constexpr uint32 kSamplerShift = 100;
constexpr uint32 kBufferShift = 200;
// The pixel stage's first uniform-block binding and texture unit (the vertex stage's is 0).
constexpr uint32 kPixelBase = 16;
// A texture sampled through a second sampler takes one more unit: vertex 32 to 63, pixel 64 to 95.
constexpr uint32 kExtraUnits[2] = {32, 64};
constexpr uint32 kExtraUnitCount = 32;
// One past COLOR at 7, the highest location FixedInputLocation gives.
constexpr uint32 kFirstFreeInput = 8;
// Each location is one bit of a 32-bit mask in placeInputs, so this must stay at 32 or below.
constexpr uint32 kInputLocations = 16;
// Ends the recursion of a file that includes itself.
constexpr size_t kMaxIncludeDepth = 16;

// Resource kinds the engine's device cannot bind to a program.
constexpr spvc_resource_type kUnboundKinds[] = {
    SPVC_RESOURCE_TYPE_STORAGE_BUFFER, SPVC_RESOURCE_TYPE_SUBPASS_INPUT,
    SPVC_RESOURCE_TYPE_STORAGE_IMAGE,  SPVC_RESOURCE_TYPE_ATOMIC_COUNTER,
    SPVC_RESOURCE_TYPE_PUSH_CONSTANT,  SPVC_RESOURCE_TYPE_ACCELERATION_STRUCTURE,
    SPVC_RESOURCE_TYPE_RAY_QUERY,      SPVC_RESOURCE_TYPE_SHADER_RECORD_BUFFER,
};

// Windows separators as "/".
std::string slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

EShLanguage language(ShaderStage stage) { return stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment; }

// Resolves "#include" beside the including file; the texts live as long as the includer.
class Includer : public glslang::TShader::Includer {
public:
  // Keeps a reference to the reader, so the HlslSource must outlive the includer.
  explicit Includer(const IncludeReader& read) : read_(read) {}
  IncludeResult* includeLocal(const char* header, const char* includer, size_t depth) override {
    return include(header, includer, depth);
  }
  // Angle brackets resolve just as quotes do, beside the including file; there is no list of
  // search directories.
  IncludeResult* includeSystem(const char* header, const char* includer, size_t depth) override {
    return include(header, includer, depth);
  }
  // Nothing to free here: the results belong to included_ and go with the includer.
  void releaseInclude(IncludeResult*) override {}

private:
  // The result points into text, so an entry must not move once it is built. The members are
  // initialised in declaration order, and result needs name and text before it.
  struct Included {
    Included(std::string path, std::string content)
        : name(std::move(path)), text(std::move(content)), result(name, text.data(), text.size(), nullptr) {}
    std::string name;
    std::string text;
    IncludeResult result;
  };

  // Null tells glslang that the include failed: no reader was given, the nesting is too deep or
  // the reader refused the path.
  IncludeResult* include(const char* header, const char* includer, size_t depth) {
    if (!read_ || depth > kMaxIncludeDepth) return nullptr;
    // For example "../lib/common.hlsli" included from "fx/water.hlsl" becomes "lib/common.hlsli".
    // That path is also the name of the result, so includes nested in the file resolve against its
    // own directory.
    const std::string path =
        (std::filesystem::path(slashes(includer)).parent_path() / slashes(header)).lexically_normal().string();
    std::string text;
    if (!read_(path, text)) return nullptr;
    // Growing a deque at its end leaves the earlier entries in place, so pointers already handed
    // to glslang stay valid.
    return &included_.emplace_back(path, std::move(text)).result;
  }

  const IncludeReader& read_;
  std::deque<Included> included_;
};

// Only a line that starts with "WARNING:" counts, not the word inside another message or a file
// name.
bool hasWarning(const std::string& log) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("WARNING:", 0) == 0) return true;
  return false;
}

// Runs the whole glslang stage. The words and explicit offsets are meaningful only when it returns
// true; the messages may hold warnings even then.
bool toSpirv(const HlslSource& source, std::vector<uint32_t>& words, ExplicitOffsets& explicitOffsets,
             std::string& messages) {
  // glslang takes the length as an int, so a longer text could not be described to it.
  if (source.text.size() > static_cast<size_t>(INT_MAX)) return false;
  const EShLanguage stage = language(source.stage);
  glslang::TShader shader(stage);
  const char* text = source.text.data();
  const int length = static_cast<int>(source.text.size());
  const char* name = source.path.c_str();
  // glslang keeps these pointers without copying, so text, length and name must stay alive until
  // parse returns.
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  // The entry keeps its name (a function named main is no stand-in); the GLSL calls it main.
  shader.setEntryPoint(source.entryPoint.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1(); // keeps the semantics on the inputs
  shader.setHlslIoMapping(true);
  // Resources without a register and inputs or outputs without a location get numbers here, which
  // CrossCompiler later reads back from the SPIR-V.
  shader.setAutoMapBindings(true);
  shader.setAutoMapLocations(true);
  shader.setShiftBinding(glslang::EResSampler, kSamplerShift);
  shader.setShiftBinding(glslang::EResUbo, kBufferShift);
  shader.setDxPositionW(true); // SV_Position.w is the clip w, not its reciprocal
  const auto rules = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);
  // Declared outside the parse call so that the included texts last to the end of the function.
  Includer includer(source.readInclude);
  const bool parsed = shader.parse(GetDefaultResources(), 100, false, rules, includer);
  messages += shader.getInfoLog();
  if (!parsed) return false;
  if (source.warningsAreErrors && hasWarning(shader.getInfoLog())) {
    messages += "ERROR: " + source.path + ": warnings are treated as errors\n";
    return false;
  }
  // Must be read from the syntax tree: in SPIR-V each block member has an offset, and one set by
  // hand can no longer be told from a computed one.
  explicitOffsets = CollectExplicitOffsets(*shader.getIntermediate());
  // Declared after the shader so that it is destroyed first, as glslang requires.
  glslang::TProgram program;
  program.addShader(&shader);
  const bool linked = program.link(rules) && program.mapIO();
  messages += program.getInfoLog();
  if (!linked) return false;
  glslang::SpvOptions options;
  options.disableOptimizer = false; // HLSL needs SPIRV-Tools' legalisation passes
  spv::SpvBuildLogger logger;
  glslang::GlslangToSpv(*program.getIntermediate(stage), words, &logger, &options);
  messages += logger.getAllMessages();
  return !words.empty();
}

// Destroying the context also frees the parsed module, the compiler, the resource list and the
// GLSL string made from it.
struct ContextDeleter {
  void operator()(spvc_context context) const { spvc_context_destroy(context); }
};

// The vertex format of one input row, by base type and component count: three 32-bit floats give
// R32G32B32_Float. Unknown makes placeInputs refuse the input.
Format inputFormat(spvc_basetype base, unsigned size) {
  using enum Format;
  static constexpr Format floats[] = {R32_Float, R32G32_Float, R32G32B32_Float, R32G32B32A32_Float};
  static constexpr Format uints[] = {R32_Uint, R32G32_Uint, R32G32B32_Uint, R32G32B32A32_Uint};
  static constexpr Format sints[] = {R32_Sint, R32G32_Sint, R32G32B32_Sint, R32G32B32A32_Sint};
  if (size < 1 || size > 4) return Unknown;
  if (base == SPVC_BASETYPE_UINT32) return uints[size - 1];
  if (base == SPVC_BASETYPE_INT32) return sints[size - 1];
  if (base == SPVC_BASETYPE_FP32) return floats[size - 1];
  return Unknown;
}

// "TEXCOORD1" is TEXCOORD with index 1; names compare upper-case.
void splitSemantic(const std::string& semantic, std::string& name, uint32& index) {
  // Walks back over the trailing digits; a semantic made of digits alone leaves an empty name,
  // which placeInputs refuses.
  size_t end = semantic.size();
  while (end > 0 && semantic[end - 1] >= '0' && semantic[end - 1] <= '9') --end;
  name = semantic.substr(0, end);
  // At most nine digits are read, so the largest value, 999999999, fits in 32 bits. No digits
  // means index 0.
  index = end < semantic.size() ? static_cast<uint32>(std::stoul(semantic.substr(end, 9))) : 0;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

// One SPIR-V module made into the container's GLSL and bindings.
class CrossCompiler {
public:
  // Serves one module: run fills registerBlocks_ and the SPIRV-Cross handles and does not reset
  // them. The offsets and messages are held by reference and must outlive the object.
  CrossCompiler(ShaderStage stage, const ExplicitOffsets& explicitOffsets, std::string& messages)
      : stage_(stage), base_(stage == ShaderStage::Vertex ? 0 : kPixelBase), explicit_(explicitOffsets),
        messages_(messages) {}

  bool run(const std::vector<uint32_t>& words, ShaderContainer& container) {
    spvc_context raw = nullptr;
    if (spvc_context_create(&raw) != SPVC_SUCCESS) return false;
    // Frees the context on each return path below.
    const std::unique_ptr<spvc_context_s, ContextDeleter> context(raw);
    context_ = raw;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler_options options = nullptr;
    // With ownership taken, the parsed module belongs to the compiler and must not be used again
    // through ir.
    if (spvc_context_parse_spirv(raw, words.data(), words.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(raw, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler_) !=
            SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(compiler_, &options) != SPVC_SUCCESS)
      return crossFailed();
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Plain OpenGL GLSL has no separate textures and samplers, which is why the pairs are combined
    // below.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    // SV_InstanceID counts from 0 whatever the first instance, as gl_InstanceID does.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SUPPORT_NONZERO_BASE_INSTANCE, SPVC_FALSE);
    // The values set above take effect only through this call.
    spvc_compiler_install_compiler_options(compiler_, options);
    // The order matters. Textures read without a sampler need the dummy before pairs can be built,
    // and the resource list comes last so that it holds the combined samplers bindTextures looks
    // up.
    if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler_, &dummySampler_) != SPVC_SUCCESS ||
        spvc_compiler_build_combined_image_samplers(compiler_) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources(compiler_, &resources_) != SPVC_SUCCESS)
      return crossFailed();

    container.stage = stage_;
    if (!refuseUnbound() || !bindBuffers(container) || !bindTextures(container)) return false;
    if (stage_ == ShaderStage::Vertex ? !placeInputs(container) : !countOutputs(container)) return false;
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler_, &glsl) != SPVC_SUCCESS || !glsl) return crossFailed();
    container.source = glsl;
    // A flattened buffer comes out as a bare uniform array without a binding, so its declaration
    // is rewritten in the finished text.
    for (const uint32 binding : registerBlocks_)
      if (!DeclareRegisters(container.source, binding))
        return failed("a constant buffer read as registers lost its declaration");
    return true;
  }

private:
  // Needs context_ set, since the error text comes from it. Returns false so that callers can
  // return the call itself.
  bool crossFailed() {
    messages_ += std::string("ERROR: ") + spvc_context_get_last_error_string(context_) + "\n";
    return false;
  }
  bool failed(const std::string& what) {
    messages_ += "ERROR: " + what + "\n";
    return false;
  }
  // If the query fails the pair stays null and 0, and callers' loops simply do not run.
  std::pair<const spvc_reflected_resource*, size_t> list(spvc_resource_type type) const {
    const spvc_reflected_resource* entries = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources_, type, &entries, &count);
    return {entries, count};
  }
  unsigned decoration(spvc_variable_id id, SpvDecoration d) const {
    return spvc_compiler_get_decoration(compiler_, id, d);
  }

  bool refuseUnbound() {
    for (spvc_resource_type type : kUnboundKinds) {
      const auto [entries, count] = list(type);
      if (count > 0) return failed(std::string("'") + entries[0].name + "' is of a kind no program here can bind");
    }
    return true;
  }

  // Each buffer at its binding, laid out as HLSL packs it.
  bool bindBuffers(ShaderContainer& container) {
    // One packing object serves all the buffers, so a structure they share is laid out once.
    const auto [entries, count] = list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER);
    HlslPacking packing(compiler_, explicit_);
    for (size_t i = 0; i < count; ++i) {
      const unsigned binding = decoration(entries[i].id, SpvDecorationBinding);
      // The first test keeps the subtraction from wrapping. A pixel shader's b2 arrives as 202,
      // gives slot 2 and ends at binding 18; in a vertex shader it ends at 2.
      if (binding < kBufferShift || binding - kBufferShift >= ConstantBufferSlots)
        return failed(std::string("constant buffer '") + entries[i].name + "' is beyond register b13");
      const uint32 slot = binding - kBufferShift;
      spvc_compiler_set_decoration(compiler_, entries[i].id, SpvDecorationBinding, base_ + slot);
      container.constantBuffers.push_back({slot, base_ + slot});
      std::string error;
      switch (packing.pack(entries[i].id, entries[i].base_type_id, base_ + slot, error)) {
      case HlslPacking::Outcome::Unchanged: break;
      case HlslPacking::Outcome::Registers: registerBlocks_.push_back(base_ + slot); break;
      case HlslPacking::Outcome::Refused: return failed(error);
      }
    }
    return true;
  }

  // Gives each texture and sampler pair a unit. The first pair of a texture takes the unit of its
  // slot, later ones take extra units: in a pixel shader t3 with s0 gets 19, and t3 with s1 then
  // gets 64.
  bool bindTextures(ShaderContainer& container) {
    const spvc_combined_image_sampler* combined = nullptr;
    size_t count = 0;
    spvc_compiler_get_combined_image_samplers(compiler_, &combined, &count);
    const auto [images, imageCount] = list(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE);
    uint32 extra = 0;
    for (size_t i = 0; i < count; ++i) {
      TextureBinding t;
      t.textureSlot = decoration(combined[i].image_id, SpvDecorationBinding);
      // A texture read without a sampler is paired with the dummy and keeps the default sampler
      // slot.
      if (combined[i].sampler_id != dummySampler_) {
        const unsigned binding = decoration(combined[i].sampler_id, SpvDecorationBinding);
        // A binding below the shift is no sampler register; it becomes SamplerSlots, which the
        // range check below refuses.
        t.samplerSlot = binding >= kSamplerShift ? binding - kSamplerShift : SamplerSlots;
      }
      if (t.textureSlot >= ShaderResourceSlots || t.samplerSlot >= SamplerSlots)
        return failed("a texture or sampler is beyond register t15 or s15");
      // The kind is known only from the type of the combined variable. A texture neither
      // multisampled nor used for depth comparison keeps the default kind.
      for (size_t k = 0; k < imageCount; ++k) {
        if (images[k].id != combined[i].combined_id) continue;
        const spvc_type type = spvc_compiler_get_type_handle(compiler_, images[k].type_id);
        if (spvc_type_get_image_multisampled(type))
          t.kind = TextureKind::Texture2DMS;
        else if (spvc_type_get_image_is_depth(type))
          t.kind = TextureKind::Texture2DShadow;
      }
      const bool taken = std::any_of(container.textures.begin(), container.textures.end(),
                                     [&](const TextureBinding& b) { return b.textureSlot == t.textureSlot; });
      if (!taken) {
        t.unit = base_ + t.textureSlot;
      } else if (extra < kExtraUnitCount) {
        t.unit = kExtraUnits[stage_ == ShaderStage::Vertex ? 0 : 1] + extra++;
      } else {
        return failed("too many texture and sampler pairs");
      }
      // Set on the combined variable, the one that appears in the GLSL; the separate texture and
      // sampler do not.
      spvc_compiler_set_decoration(compiler_, combined[i].combined_id, SpvDecorationBinding, t.unit);
      container.textures.push_back(t);
    }
    return true;
  }

  // Semantics of the engine at their fixed locations, the others after them in declaration order.
  bool placeInputs(ShaderContainer& container) {
    // order is the location glslang assigned, which stands for declaration order; rows is how many
    // locations the input takes; location stays -1 until one is chosen.
    struct Input {
      spvc_variable_id id;
      std::string semantic;
      uint32 index;
      unsigned order;
      unsigned rows;
      Format format;
      int location = -1;
    };
    std::vector<Input> inputs;
    const auto [entries, count] = list(SPVC_RESOURCE_TYPE_STAGE_INPUT);
    for (size_t i = 0; i < count; ++i) {
      Input in{entries[i].id, {}, 0, decoration(entries[i].id, SpvDecorationLocation), 1, Format::Unknown};
      // The semantic decoration is there because toSpirv asked glslang for it; without one the
      // variable's name is used.
      const char* semantic = spvc_compiler_get_decoration_string(compiler_, entries[i].id, SpvDecorationUserSemantic);
      splitSemantic(semantic && *semantic ? semantic : entries[i].name, in.semantic, in.index);
      const spvc_type type = spvc_compiler_get_type_handle(compiler_, entries[i].type_id);
      // A matrix takes one location per SPIR-V column, so a 4 × 4 matrix has four rows here, a
      // vector one.
      in.rows = std::max(1u, spvc_type_get_columns(type));
      in.format = inputFormat(spvc_type_get_basetype(type), spvc_type_get_vector_size(type));
      if (in.semantic.empty() || in.format == Format::Unknown || spvc_type_get_num_array_dimensions(type) > 0)
        return failed(std::string("vertex input '") + entries[i].name + "' has no format of the input layouts");
      in.location = FixedInputLocation(in.semantic, in.index);
      inputs.push_back(in);
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.order < b.order; });
    uint32 used = 0;
    // Takes all the rows of an input or returns false. Bits set before a failure are not given
    // back. That is harmless in the second pass, where the free locations form one run up to 15: a
    // partial claim means that too few are left.
    auto claim = [&](Input& in) {
      for (unsigned r = 0; r < in.rows; ++r) {
        const int location = in.location + static_cast<int>(r);
        if (location < 0 || location >= static_cast<int>(kInputLocations) || (used & (1u << location))) return false;
        used |= 1u << location;
      }
      return true;
    };
    // Fixed inputs claim first, so that the others cannot take their places.
    for (Input& in : inputs)
      if (in.location >= 0 && !claim(in)) return failed("vertex inputs " + in.semantic + " overlap");
    // The others take the first run that fits: with nothing else there, a float2 TEXCOORD1 lands
    // at 8 and a float4 declared after it at 9.
    for (Input& in : inputs) {
      if (in.location >= 0) continue;
      in.location = static_cast<int>(kFirstFreeInput);
      while (in.location < static_cast<int>(kInputLocations) && !claim(in)) ++in.location;
      if (in.location >= static_cast<int>(kInputLocations)) return failed("more vertex inputs than 16 locations");
    }
    // The container lists one entry per row: a 4 × 4 MATRIX becomes indices 0 to 3 at locations 3
    // to 6.
    for (const Input& in : inputs) {
      spvc_compiler_set_decoration(compiler_, in.id, SpvDecorationLocation, static_cast<unsigned>(in.location));
      for (unsigned r = 0; r < in.rows; ++r)
        container.inputs.push_back({in.semantic, in.index + r, static_cast<uint32>(in.location) + r, in.format});
    }
    return true;
  }

  // The count is the highest location plus one, not the number of outputs: a shader writing only
  // SV_Target2 gives 3.
  bool countOutputs(ShaderContainer& container) {
    const auto [entries, count] = list(SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
    for (size_t i = 0; i < count; ++i)
      container.outputCount =
          std::max<uint32>(container.outputCount, decoration(entries[i].id, SpvDecorationLocation) + 1);
    if (container.outputCount > RenderTargetSlots) return failed("a pixel output is beyond SV_Target7");
    return true;
  }

  ShaderStage stage_;
  // Added to buffer slots and texture slots alike, so that the two stages of a program do not
  // collide.
  uint32 base_;
  const ExplicitOffsets& explicit_;
  std::string& messages_;
  std::vector<uint32> registerBlocks_; // bindings of the buffers read as arrays of registers
  spvc_context context_ = nullptr;
  spvc_compiler compiler_ = nullptr;
  spvc_resources resources_ = nullptr;
  spvc_variable_id dummySampler_ = 0;
};

} // namespace

HlslCompiler::HlslCompiler() : ready_(glslang::InitializeProcess()) {}

// Shuts down only what the constructor brought up, keeping glslang's count of users balanced.
HlslCompiler::~HlslCompiler() {
  if (ready_) glslang::FinalizeProcess();
}

// The second stage runs only if the first succeeded, and the container is written only if both
// did; otherwise the caller gets the messages and an empty container.
HlslOutput HlslCompiler::compile(const HlslSource& source) const {
  HlslOutput out;
  if (!ready_) return out;
  std::vector<uint32_t> words;
  ExplicitOffsets explicitOffsets;
  ShaderContainer container;
  if (toSpirv(source, words, explicitOffsets, out.messages) &&
      CrossCompiler(source.stage, explicitOffsets, out.messages).run(words, container))
    out.container = WriteShaderContainer(container);
  return out;
}

// The comparison is case-sensitive, so callers pass upper-case names, as splitSemantic makes them.
// MATRIX with index 2 gives 5; TEXCOORD with index 1 gives -1 and is placed among the free
// locations.
int FixedInputLocation(std::string_view semantic, uint32 index) {
  if (semantic == "MATRIX") return index < 4 ? 3 + static_cast<int>(index) : -1;
  if (index != 0) return -1;
  if (semantic == "POSITION") return 0;
  if (semantic == "NORMAL") return 1;
  if (semantic == "TEXCOORD") return 2;
  if (semantic == "COLOR") return 7;
  return -1;
}

} // namespace tlv::gpu
