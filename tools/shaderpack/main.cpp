// Packs one GLSL 4.50 program into the engine's shader container.
//
//   tlv_shaderpack [--validator PATH] [--depfile PATH] [--define NAME=VALUE]... INPUT OUTPUT
//
// The source names what the container carries in comment lines of its own:
//   //! include FILE                             (FILE's text, relative to the including file's folder)
//   //! stage vertex|pixel
//   //! input SEMANTIC INDEX LOCATION FORMAT     (vertex inputs, in signature order)
//   //! cbuffer SLOT BINDING
//   //! texture TEXTURE_SLOT SAMPLER_SLOT 2d|ms|shadow UNIT
//   //! outputs COUNT
//   //! unbuilt                                   (a container that no device accepts)
// Includes are spliced in first; every program other than an unbuilt one is then validated
// with glslangValidator. --depfile writes the files read, for the build to track. Each --define
// becomes a `#define NAME VALUE` line right after the first line (the #version line), so one source
// packs into several variants.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gpu/Formats.hpp"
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

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) die("cannot read " + path.string());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The text of `path` with every include line replaced by the included file's text;
// `read` collects each file read, the first being `path` itself.
std::string expand(const std::filesystem::path& path, std::vector<std::filesystem::path>& read, int depth = 0) {
  if (depth > 16) die("includes nested too deep at " + path.string());
  read.push_back(path);
  const std::string text = readFile(path);
  std::string out;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(begin, end - begin);
    std::istringstream in(line.rfind("//!", 0) == 0 ? line.substr(3) : std::string());
    std::string key, name;
    if (in >> key && key == "include") {
      if (!(in >> name)) die("bad include in " + path.string() + ": " + line);
      std::string included = expand(path.parent_path() / name, read, depth + 1);
      if (!included.empty() && included.back() != '\n') included += '\n';
      out += included;
    } else {
      out += line;
    }
    begin = end;
  }
  return out;
}

// A make-style rule: OUTPUT depends on every file read.
void writeDepfile(const std::string& depfile, const std::string& output,
                  const std::vector<std::filesystem::path>& read) {
  std::ofstream out(depfile, std::ios::trunc);
  out << output << ":";
  for (const auto& p : read) out << " " << std::filesystem::absolute(p).lexically_normal().string();
  out << "\n";
  if (!out) die("cannot write " + depfile);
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
      if (stage == "vertex")
        p.container.stage = tlv::gpu::ShaderStage::Vertex;
      else if (stage == "pixel")
        p.container.stage = tlv::gpu::ShaderStage::Pixel;
      else
        die("unknown stage: " + line);
      p.stageSet = true;
    } else if (key == "input") {
      tlv::gpu::ShaderInput i;
      if (!(in >> i.semantic) || i.semantic.size() > 255) die("bad input: " + line);
      i.semanticIndex = number(in, line);
      i.location = number(in, line);
      const auto format = tlv::gpu::FormatOfNumber(number(in, line));
      if (!format) die("unknown input format: " + line);
      i.format = *format;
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
      if (kind == "2d")
        t.kind = tlv::gpu::TextureKind::Texture2D;
      else if (kind == "ms")
        t.kind = tlv::gpu::TextureKind::Texture2DMS;
      else if (kind == "shadow")
        t.kind = tlv::gpu::TextureKind::Texture2DShadow;
      else
        die("unknown texture kind: " + line);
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

// `text` with a #define line for each NAME=VALUE after its first line.
std::string withDefines(const std::string& text, const std::vector<std::string>& defines) {
  if (defines.empty()) return text;
  std::string lines;
  for (const std::string& d : defines) {
    const std::size_t eq = d.find('=');
    const std::string name = d.substr(0, eq);
    if (name.empty() ||
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
            std::string::npos ||
        (name[0] >= '0' && name[0] <= '9'))
      die("bad define: " + d);
    const std::string value = eq == std::string::npos ? std::string() : d.substr(eq + 1);
    if (value.find('\n') != std::string::npos) die("bad define: " + d);
    lines += "#define " + name + (value.empty() ? "" : " " + value) + "\n";
  }
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return text + "\n" + lines;
  return text.substr(0, end + 1) + lines + text.substr(end + 1);
}

int main(int argc, char** argv) {
  std::string validator = "glslangValidator", depfile;
  std::vector<std::string> defines;
  int i = 1;
  while (argc - i > 2) {
    const std::string option = argv[i];
    if (option == "--validator")
      validator = argv[i + 1];
    else if (option == "--depfile")
      depfile = argv[i + 1];
    else if (option == "--define")
      defines.emplace_back(argv[i + 1]);
    else
      break;
    i += 2;
  }
  if (argc - i != 2)
    die("usage: tlv_shaderpack [--validator PATH] [--depfile PATH] [--define NAME=VALUE]... INPUT OUTPUT");
  const std::string input = argv[i], output = argv[i + 1];

  std::vector<std::filesystem::path> read;
  const std::string text = withDefines(expand(input, read), defines);
  Parsed p = parse(text);

  std::vector<tlv::uint8> bytes;
  if (p.unbuilt) {
    // The magic with a version no reader accepts: creation fails on every device.
    bytes = {'T', 'L', 'S', 'H', 0, 0, 0, 0, static_cast<tlv::uint8>(p.container.stage), 0, 0, 0};
  } else {
    if (read.size() == 1 && defines.empty()) {
      validate(validator, input, p.container.stage);
    } else {
      // The validator reads the spliced text from a file of its own beside the output.
      const std::string spliced = output + ".glsl";
      std::ofstream s(spliced, std::ios::binary | std::ios::trunc);
      s << text;
      s.close();
      if (!s) die("cannot write " + spliced);
      validate(validator, spliced, p.container.stage);
    }
    p.container.source = text;
    bytes = tlv::gpu::WriteShaderContainer(p.container);
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write " + output);
  if (!depfile.empty()) writeDepfile(depfile, output, read);
  return 0;
}
