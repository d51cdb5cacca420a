#include "graphics/ShaderCompiler.hpp"

#include <dlfcn.h>
#include <shaderc/shaderc.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "platform/gpu/Descriptors.hpp"
#include "platform/gpu/ShaderContainer.hpp"

namespace tlv {

namespace {

std::atomic<bool> forcedMissing{false};

constexpr const char* kShadercName = "libshaderc.so.1";
constexpr const char* kCrossName = "libspirv-cross-c-shared.so.0";

// Register numbers travel through the binding numbers: t# at 0 + #, s# at 100 + #, b# at 200 + #.
constexpr uint32_t kSamplerBase = 100;
constexpr uint32_t kBufferBase = 200;
// Bindings and units of the pixel stage start at 16 in the shader container.
constexpr uint32 kPixelBase = 16;

// D3DCOMPILE flags that change the outcome.
constexpr uint32 kOptimizationLevel3 = 0x8000;
constexpr uint32 kWarningsAreErrors = 0x40000;

struct Module {
  void* handle = nullptr;
  explicit Module(const char* name) : handle(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle) dlclose(handle);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  template <class F>
  bool find(F*& f, const char* name) const {
    f = handle ? reinterpret_cast<F*>(dlsym(handle, name)) : nullptr;
    return f != nullptr;
  }
};

#define TLV_SHADERC_FUNCTIONS(X)                                                                                       \
  X(shaderc_compiler_initialize)                                                                                       \
  X(shaderc_compiler_release) X(shaderc_compile_options_initialize) X(shaderc_compile_options_release)                 \
      X(shaderc_compile_options_set_source_language) X(shaderc_compile_options_set_optimization_level)                 \
          X(shaderc_compile_options_set_include_callbacks) X(shaderc_compile_options_set_warnings_as_errors)           \
              X(shaderc_compile_options_set_hlsl_io_mapping) X(shaderc_compile_options_set_binding_base)               \
                  X(shaderc_compile_options_set_hlsl_functionality1) X(shaderc_compile_options_set_auto_bind_uniforms) \
                      X(shaderc_compile_into_spv) X(shaderc_result_release) X(shaderc_result_get_length)               \
                          X(shaderc_result_get_compilation_status) X(shaderc_result_get_bytes)                         \
                              X(shaderc_result_get_error_message)

#define TLV_CROSS_FUNCTIONS(X)                                                                                         \
  X(spvc_context_create)                                                                                               \
  X(spvc_context_destroy) X(spvc_context_get_last_error_string) X(spvc_context_parse_spirv)                            \
      X(spvc_context_create_compiler) X(spvc_compiler_create_compiler_options) X(spvc_compiler_options_set_bool)       \
          X(spvc_compiler_options_set_uint) X(spvc_compiler_install_compiler_options) X(spvc_compiler_compile)         \
              X(spvc_compiler_create_shader_resources) X(spvc_resources_get_resource_list_for_type)                    \
                  X(spvc_compiler_set_decoration) X(spvc_compiler_get_decoration)                                      \
                      X(spvc_compiler_get_decoration_string) X(spvc_compiler_get_type_handle)                          \
                          X(spvc_type_get_basetype) X(spvc_type_get_vector_size) X(spvc_type_get_image_multisampled)   \
                              X(spvc_type_get_image_is_depth) X(spvc_compiler_build_dummy_sampler_for_combined_images) \
                                  X(spvc_compiler_build_combined_image_samplers)                                       \
                                      X(spvc_compiler_get_combined_image_samplers)

// The text of a file; false when it cannot be read.
bool readText(const std::string& path, std::string& text) {
  BinaryReader reader(FromUTF8(path));
  if (!reader.isOpened()) return false;
  const ByteArray bytes = reader.readAll();
  text.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
  return true;
}

// #include resolves relative to the including file.
struct Include {
  shaderc_include_result result{};
  std::string name;
  std::string content;
};

shaderc_include_result* resolveInclude(void*, const char* requested, int, const char* requesting, size_t) {
  Include* include = std::make_unique<Include>().release(); // freed by releaseInclude
  const std::filesystem::path path = std::filesystem::path(requesting).parent_path() / std::filesystem::path(requested);
  if (readText(path.string(), include->content)) {
    include->name = path.string();
  } else {
    include->content = std::string("cannot open ") + requested;
  }
  include->result = {include->name.c_str(), include->name.size(), include->content.c_str(), include->content.size(),
                     include};
  return &include->result;
}

void releaseInclude(void*, shaderc_include_result* result) {
  std::unique_ptr<Include>(static_cast<Include*>(result->user_data)).reset();
}

gpu::Format inputFormat(spvc_basetype base, unsigned size) {
  using enum gpu::Format;
  static constexpr gpu::Format floats[] = {R32_Float, R32G32_Float, R32G32B32_Float, R32G32B32A32_Float};
  static constexpr gpu::Format uints[] = {R32_Uint, R32G32_Uint, R32G32B32_Uint, R32G32B32A32_Uint};
  static constexpr gpu::Format sints[] = {R32_Sint, R32G32_Sint, R32G32B32_Sint, R32G32B32A32_Sint};
  if (size < 1 || size > 4) return Unknown;
  if (base == SPVC_BASETYPE_UINT32) return uints[size - 1];
  if (base == SPVC_BASETYPE_INT32) return sints[size - 1];
  if (base == SPVC_BASETYPE_FP32) return floats[size - 1];
  return Unknown;
}

// "TEXCOORD1" is TEXCOORD with index 1.
void splitSemantic(const std::string& semantic, std::string& name, uint32& index) {
  size_t end = semantic.size();
  while (end > 0 && semantic[end - 1] >= '0' && semantic[end - 1] <= '9') --end;
  name = semantic.substr(0, end);
  index = end < semantic.size() ? static_cast<uint32>(std::stoul(semantic.substr(end))) : 0;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

} // namespace

struct ShaderCompiler::Library {
  Module shaderc{kShadercName};
  Module cross{kCrossName};
#define TLV_DECLARE(name) decltype(&::name) name = nullptr;
  TLV_SHADERC_FUNCTIONS(TLV_DECLARE)
  TLV_CROSS_FUNCTIONS(TLV_DECLARE)
#undef TLV_DECLARE
  bool complete = false;

  Library() {
    bool ok = shaderc.handle && cross.handle;
#define TLV_FIND_SHADERC(name) ok = shaderc.find(name, #name) && ok;
#define TLV_FIND_CROSS(name) ok = cross.find(name, #name) && ok;
    TLV_SHADERC_FUNCTIONS(TLV_FIND_SHADERC)
    TLV_CROSS_FUNCTIONS(TLV_FIND_CROSS)
#undef TLV_FIND_SHADERC
#undef TLV_FIND_CROSS
    complete = ok;
  }

  bool toSpirv(const std::string& path, const std::string& source, ShaderStage stage, const std::string& entry,
               uint32 flags, std::vector<uint32_t>& words) const;
  bool toContainer(const std::vector<uint32_t>& words, ShaderStage stage, ByteArray& bytecode) const;
};

bool ShaderCompiler::Library::toSpirv(const std::string& path, const std::string& source, ShaderStage stage,
                                      const std::string& entry, uint32 flags, std::vector<uint32_t>& words) const {
  shaderc_compiler_t compiler = shaderc_compiler_initialize();
  shaderc_compile_options_t options = shaderc_compile_options_initialize();
  if (!compiler || !options) {
    if (options) shaderc_compile_options_release(options);
    if (compiler) shaderc_compiler_release(compiler);
    return false;
  }
  shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
  shaderc_compile_options_set_optimization_level(options, (flags & kOptimizationLevel3)
                                                              ? shaderc_optimization_level_performance
                                                              : shaderc_optimization_level_zero);
  if (flags & kWarningsAreErrors) shaderc_compile_options_set_warnings_as_errors(options);
  shaderc_compile_options_set_hlsl_io_mapping(options, true);
  shaderc_compile_options_set_hlsl_functionality1(options, true);
  shaderc_compile_options_set_auto_bind_uniforms(options, true);
  shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_texture, 0);
  shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_sampler, kSamplerBase);
  shaderc_compile_options_set_binding_base(options, shaderc_uniform_kind_buffer, kBufferBase);
  shaderc_compile_options_set_include_callbacks(options, resolveInclude, releaseInclude, nullptr);
  const shaderc_shader_kind kind = stage == ShaderStage::VS ? shaderc_vertex_shader : shaderc_fragment_shader;
  shaderc_compilation_result_t result =
      shaderc_compile_into_spv(compiler, source.data(), source.size(), kind, path.c_str(), entry.c_str(), options);
  bool ok = false;
  if (result) {
    // The compiler's messages go to standard error, not to the log.
    if (const char* message = shaderc_result_get_error_message(result); message && *message)
      std::fputs(message, stderr);
    if (shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success) {
      const size_t length = shaderc_result_get_length(result);
      words.resize(length / 4);
      std::memcpy(words.data(), shaderc_result_get_bytes(result), words.size() * 4);
      ok = !words.empty();
    }
    shaderc_result_release(result);
  }
  shaderc_compile_options_release(options);
  shaderc_compiler_release(compiler);
  return ok;
}

bool ShaderCompiler::Library::toContainer(const std::vector<uint32_t>& words, ShaderStage stage,
                                          ByteArray& bytecode) const {
  spvc_context context = nullptr;
  if (spvc_context_create(&context) != SPVC_SUCCESS) return false;
  struct Guard {
    const Library& lib;
    spvc_context context;
    ~Guard() { lib.spvc_context_destroy(context); }
  } guard{*this, context};

  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS) {
    std::fprintf(stderr, "%s\n", spvc_context_get_last_error_string(context));
    return false;
  }
  spvc_compiler_options options = nullptr;
  if (spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS) return false;
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
  spvc_compiler_install_compiler_options(compiler, options);

  gpu::ShaderContainer container;
  container.stage = stage == ShaderStage::VS ? gpu::ShaderStage::Vertex : gpu::ShaderStage::Pixel;
  const uint32 base = stage == ShaderStage::VS ? 0 : kPixelBase;

  spvc_variable_id dummy = 0;
  spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummy);
  spvc_compiler_build_combined_image_samplers(compiler);
  spvc_resources resources = nullptr;
  if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) return false;
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;

  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    const unsigned binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
    const uint32 slot = binding >= kBufferBase ? binding - kBufferBase : binding;
    if (slot >= gpu::ConstantBufferSlots) return false;
    spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, base + slot);
    container.constantBuffers.push_back({slot, base + slot});
  }

  const spvc_combined_image_sampler* combined = nullptr;
  size_t combinedCount = 0;
  spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
  for (size_t i = 0; i < combinedCount; ++i) {
    const unsigned textureSlot = spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding);
    unsigned samplerSlot = 0;
    if (combined[i].sampler_id != dummy) {
      const unsigned b = spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding);
      samplerSlot = b >= kSamplerBase ? b - kSamplerBase : b;
    }
    if (textureSlot >= gpu::ShaderResourceSlots || samplerSlot >= gpu::SamplerSlots) return false;
    gpu::TextureBinding t;
    t.textureSlot = textureSlot;
    t.samplerSlot = samplerSlot;
    t.unit = base + textureSlot;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &list, &count);
    for (size_t k = 0; k < count; ++k) {
      if (list[k].id != combined[i].image_id) continue;
      const spvc_type type = spvc_compiler_get_type_handle(compiler, list[k].type_id);
      if (spvc_type_get_image_multisampled(type))
        t.kind = gpu::TextureKind::Texture2DMS;
      else if (spvc_type_get_image_is_depth(type))
        t.kind = gpu::TextureKind::Texture2DShadow;
    }
    spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding, t.unit);
    container.textures.push_back(t);
  }

  if (stage == ShaderStage::VS) {
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
      gpu::ShaderInput in;
      const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
      splitSemantic(semantic && *semantic ? semantic : list[i].name, in.semantic, in.semanticIndex);
      in.location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
      const spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].type_id);
      in.format = inputFormat(spvc_type_get_basetype(type), spvc_type_get_vector_size(type));
      if (in.semantic.empty() || in.format == gpu::Format::Unknown || in.location >= 16) return false;
      container.inputs.push_back(in);
    }
  } else {
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i)
      container.outputCount = std::max<uint32>(
          container.outputCount, spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation) + 1);
    container.outputCount = std::min<uint32>(container.outputCount, gpu::RenderTargetSlots);
  }

  const char* glsl = nullptr;
  if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl) {
    std::fprintf(stderr, "%s\n", spvc_context_get_last_error_string(context));
    return false;
  }
  container.source = glsl;
  const std::vector<uint8> bytes = gpu::WriteShaderContainer(container);
  bytecode = ByteArray(bytes.data(), bytes.size());
  return true;
}

ShaderCompiler::ShaderCompiler() {
  if (!forcedMissing) library_ = std::make_unique<Library>();
}

ShaderCompiler::~ShaderCompiler() = default;

bool ShaderCompiler::loaded() const noexcept { return library_ && library_->shaderc.handle && library_->cross.handle; }

bool ShaderCompiler::canCompile() const noexcept { return loaded() && library_->complete; }

bool ShaderCompiler::compileFile(const FilePath& path, ByteArray& bytecode, ShaderStage stage,
                                 const std::string& entryPoint, uint32 flags) const {
  if (!canCompile()) return false;
  const std::string file = ToUTF8(path);
  std::string source;
  if (!readText(file, source)) return false;
  std::vector<uint32_t> words;
  if (!library_->toSpirv(file, source, stage, entryPoint, flags, words)) return false;
  return library_->toContainer(words, stage, bytecode);
}

void ShaderCompiler::ForceMissing(bool missing) { forcedMissing = missing; }

} // namespace tlv
