// Packs one GLSL 4.50 program into the engine's shader container.
//
//   tlv_shaderpack [--validator PATH] INPUT OUTPUT
//
// The source names what the container carries in comment lines of its own:
//   //! stage vertex|pixel
//   //! input SEMANTIC INDEX LOCATION FORMAT     (vertex inputs, in signature order)
//   //! cbuffer SLOT BINDING
//   //! texture TEXTURE_SLOT SAMPLER_SLOT 2d|ms|shadow UNIT
//   //! outputs COUNT
//   //! unbuilt                                   (a container that no device accepts)
// Every program other than an unbuilt one is validated with glslangValidator first.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gpu/ShaderContainer.hpp"

extern char** environ;

namespace {

using tlv::gpu::ShaderContainer;

[[noreturn]] void die(const std::string& message) {
  std::cerr << "tlv_shaderpack: " << message << "\n";
  std::exit(1);
}

unsigned number(std::istringstream& in, const std::string& line) {
  long long v = -1;
  if (!(in >> v) || v < 0 || v > 0xFFFFFFFFll) die("bad number in: " + line);
  return static_cast<unsigned>(v);
}

struct Parsed {
  ShaderContainer container;
  bool stageSet = false;
  bool unbuilt = false;
};

Parsed parse(const std::string& source) {
  Parsed p;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("//!", 0) != 0) continue;
    std::istringstream in(line.substr(3));
    std::string key;
    in >> key;
    if (key == "stage") {
      std::string stage;
      in >> stage;
      if (stage == "vertex") p.container.stage = tlv::gpu::ShaderStage::Vertex;
      else if (stage == "pixel") p.container.stage = tlv::gpu::ShaderStage::Pixel;
      else die("unknown stage: " + line);
      p.stageSet = true;
    } else if (key == "input") {
      tlv::gpu::ShaderInput i;
      if (!(in >> i.semantic) || i.semantic.size() > 255) die("bad input: " + line);
      i.semanticIndex = number(in, line);
      i.location = number(in, line);
      i.format = number(in, line);
      p.container.inputs.push_back(i);
    } else if (key == "cbuffer") {
      tlv::gpu::ConstantBufferBinding b;
      b.slot = number(in, line);
      b.binding = number(in, line);
      p.container.constantBuffers.push_back(b);
    } else if (key == "texture") {
      tlv::gpu::TextureBinding t;
      t.textureSlot = number(in, line);
      t.samplerSlot = number(in, line);
      std::string kind;
      in >> kind;
      if (kind == "2d") t.kind = tlv::gpu::TextureKind::Texture2D;
      else if (kind == "ms") t.kind = tlv::gpu::TextureKind::Texture2DMS;
      else if (kind == "shadow") t.kind = tlv::gpu::TextureKind::Texture2DShadow;
      else die("unknown texture kind: " + line);
      t.unit = number(in, line);
      p.container.textures.push_back(t);
    } else if (key == "outputs") {
      p.container.outputCount = number(in, line);
    } else if (key == "unbuilt") {
      p.unbuilt = true;
    } else {
      die("unknown directive: " + line);
    }
  }
  if (!p.stageSet) die("no stage directive");
  return p;
}

void validate(const std::string& validator, const std::string& path, tlv::gpu::ShaderStage stage) {
  std::vector<std::string> args = {validator, "-S", stage == tlv::gpu::ShaderStage::Vertex ? "vert" : "frag", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, validator.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    die("cannot start " + validator);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    die(path + " does not validate");
}

} // namespace

int main(int argc, char** argv) {
  std::string validator = "glslangValidator";
  int i = 1;
  if (argc > 2 && std::string(argv[1]) == "--validator") {
    validator = argv[2];
    i = 3;
  }
  if (argc - i != 2) die("usage: tlv_shaderpack [--validator PATH] INPUT OUTPUT");
  const std::string input = argv[i], output = argv[i + 1];

  std::ifstream file(input, std::ios::binary);
  if (!file) die("cannot read " + input);
  std::stringstream text;
  text << file.rdbuf();
  Parsed p = parse(text.str());

  std::vector<tlv::uint8> bytes;
  if (p.unbuilt) {
    // The magic with a version no reader accepts: creation fails on every device.
    bytes = {'T', 'L', 'S', 'H', 0, 0, 0, 0, static_cast<tlv::uint8>(p.container.stage), 0, 0, 0};
  } else {
    validate(validator, input, p.container.stage);
    p.container.source = text.str();
    bytes = tlv::gpu::WriteShaderContainer(p.container);
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write " + output);
  return 0;
}
