#include "render3d/ObjFile.hpp"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Format.hpp"
#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "services/Logger.hpp"

namespace tlv::detail {

namespace {

struct Loaded {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warning;
  std::string error;
  bool ok = false;
};

// The loader's own texts quote paths in UTF-8.
bool reportLoad(const Loaded& l) {
  if (!l.warning.empty()) Logger::Write(LogLevel::Warning, FromUTF8(l.warning));
  if (!l.error.empty()) Logger::Write(LogLevel::Fail, FromUTF8(l.error));
  return l.ok && l.error.empty();
}

ColorF colour(const tinyobj::real_t (&c)[3]) { return ColorF(c[0], c[1], c[2], 1.0); }

// Texture names from the file are CP932; a name becomes the full path under the directory.
String texturePath(const String& directory, const std::string& name) {
  return name.empty() ? String() : FileSystem::FullPath(directory + Widen(name));
}

Material convert(const tinyobj::material_t& m, const String& directory) {
  Material out;
  out.ambient = colour(m.ambient);
  out.diffuse = colour(m.diffuse);
  out.specular = colour(m.specular);
  out.transmittance = colour(m.transmittance);
  out.emission = colour(m.emission);
  out.shininess = m.shininess;
  out.ior = m.ior;
  out.dissolve = m.dissolve;
  out.illum = m.illum;
  out.name = Widen(m.name);
  out.ambientTexture = texturePath(directory, m.ambient_texname);
  out.diffuseTexture = texturePath(directory, m.diffuse_texname);
  out.specularTexture = texturePath(directory, m.specular_texname);
  out.normalTexture = texturePath(directory, m.normal_texname);
  return out;
}

// Builds one part's mesh from its corners: one vertex per distinct (position, normal, texture
// coordinate) triple, found through a chain per position index; the file's normals only when
// every corner has one.
class PartBuilder {
public:
  static constexpr uint32 None = 0xFFFFFFFFu;

  explicit PartBuilder(const tinyobj::attrib_t& a) : attrib_(a), head_(a.vertices.size() / 3, None) {}

  void reserve(size_t corners) {
    data_.indices.reserve(corners);
    data_.vertices.reserve(std::min(corners, head_.size()));
  }

  void corner(const tinyobj::index_t& i) {
    const auto position = static_cast<size_t>(i.vertex_index);
    uint32 slot = head_[position];
    while (slot != None &&
           (keys_[slot].normal_index != i.normal_index || keys_[slot].texcoord_index != i.texcoord_index))
      slot = next_[slot];
    if (slot == None) {
      slot = static_cast<uint32>(data_.vertices.size());
      if (head_[position] == None) touched_.push_back(static_cast<uint32>(position));
      next_.push_back(head_[position]);
      head_[position] = slot;
      keys_.push_back(i);
      data_.vertices.push_back(vertexOf(i));
    }
    allNormals_ = allNormals_ && i.normal_index >= 0;
    data_.indices.push_back(slot);
  }

  MeshData finish() {
    if (!allNormals_) {
      for (MeshVertex& v : data_.vertices) v.normal = {};
      data_.computeNormals();
    }
    for (const uint32 p : touched_) head_[p] = None;
    touched_.clear();
    next_.clear();
    keys_.clear();
    allNormals_ = true;
    MeshData out = std::move(data_);
    data_ = MeshData{};
    return out;
  }

private:
  MeshVertex vertexOf(const tinyobj::index_t& i) const {
    MeshVertex v{};
    const auto p = static_cast<size_t>(i.vertex_index) * 3;
    v.position = {attrib_.vertices[p], attrib_.vertices[p + 1], attrib_.vertices[p + 2]};
    if (i.normal_index >= 0) {
      const auto n = static_cast<size_t>(i.normal_index) * 3;
      v.normal = {attrib_.normals[n], attrib_.normals[n + 1], attrib_.normals[n + 2]};
    }
    if (i.texcoord_index >= 0) {
      const auto t = static_cast<size_t>(i.texcoord_index) * 2;
      v.texcoord = {attrib_.texcoords[t], 1.0f - attrib_.texcoords[t + 1]};
    }
    return v;
  }

  const tinyobj::attrib_t& attrib_;
  MeshData data_;
  std::vector<uint32> head_; // per position index: the newest vertex using it, or None
  std::vector<uint32> next_; // per vertex: the next older vertex of the same position
  std::vector<tinyobj::index_t> keys_;
  std::vector<uint32> touched_; // positions whose head is set
  bool allNormals_ = true;
};

bool inRange(int index, size_t count, size_t width, bool optional) {
  if (index < 0) return optional && index == -1;
  return static_cast<size_t>(index) < count / width;
}

bool indicesInRange(const tinyobj::attrib_t& a, const tinyobj::shape_t& shape) {
  size_t corners = 0;
  for (const unsigned char n : shape.mesh.num_face_vertices) corners += n;
  if (corners != shape.mesh.indices.size() || shape.mesh.material_ids.size() != shape.mesh.num_face_vertices.size())
    return false;
  for (const tinyobj::index_t& i : shape.mesh.indices)
    if (!inRange(i.vertex_index, a.vertices.size(), 3, false) || !inRange(i.normal_index, a.normals.size(), 3, true) ||
        !inRange(i.texcoord_index, a.texcoords.size(), 2, true))
      return false;
  return true;
}

std::optional<Array<ObjPart>> toParts(const Loaded& l, const String& directory) {
  if (!reportLoad(l)) return std::nullopt;
  Array<Material> materials;
  materials.reserve(l.materials.size());
  for (const tinyobj::material_t& m : l.materials) materials.push_back(convert(m, directory));

  Array<ObjPart> parts;
  PartBuilder builder(l.attrib);
  for (const tinyobj::shape_t& shape : l.shapes) {
    if (!indicesInRange(l.attrib, shape)) {
      Logger::Write(LogLevel::Fail, u"OBJ ファイル: インデックスが範囲外です。");
      return std::nullopt;
    }
    const String name = Widen(shape.name);
    const auto& faces = shape.mesh.num_face_vertices;
    const auto materialOf = [&](int id) {
      Material m;
      if (materials.empty()) return m;
      if (id < 0 || static_cast<size_t>(id) >= materials.size())
        Logger::Write(LogLevel::Fail, u"OBJ ファイル: Material が見つかりません。");
      else
        m = materials[static_cast<size_t>(id)];
      return m;
    };
    if (faces.empty()) {
      parts.push_back(
          {name, MeshData{}, materialOf(shape.mesh.material_ids.empty() ? -1 : shape.mesh.material_ids[0])});
      continue;
    }
    // A new part wherever the faces' material changes.
    builder.reserve(shape.mesh.indices.size());
    size_t corner = 0;
    for (size_t f = 0; f < faces.size(); ++f) {
      const int material = shape.mesh.material_ids[f];
      const size_t n = faces[f];
      // Faces the loader left as polygons are fanned; lines and points make no triangle.
      for (size_t k = 1; k + 1 < n; ++k) {
        builder.corner(shape.mesh.indices[corner]);
        builder.corner(shape.mesh.indices[corner + k]);
        builder.corner(shape.mesh.indices[corner + k + 1]);
      }
      corner += n;
      if (f + 1 == faces.size() || shape.mesh.material_ids[f + 1] != material)
        parts.push_back({name, builder.finish(), materialOf(material)});
    }
  }
  return parts;
}

// The loader keeps a face's corner count in a byte and clips polygons in quadratic time: a
// face of more corners is refused before the loader reads the file.
constexpr std::size_t MaxFaceCorners = 255;

// Counts the corners of each face line ("f" and a blank, then blank-separated corners) as the
// loader splits the text into lines (at "\n", "\r\n" or "\r"), up to the first line whose face
// has more than MaxFaceCorners.
class FaceCornerScan {
public:
  void feed(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && !oversized_) {
      if (state_ == State::Other) {
        // Nothing to count up to the line's end.
        p = std::find_if(p, end, [](char c) { return c == '\n' || c == '\r'; });
        if (p == end) return;
      }
      put(*p++);
    }
  }
  // The line (from 1) of the first face past the limit; the scan stops there.
  std::optional<std::size_t> end() const { return oversized_; }

private:
  enum class State { Start, AfterF, Face, Other };

  void put(char c) {
    if (c == '\n' && previousCR_) {
      previousCR_ = false;
      return;
    }
    previousCR_ = c == '\r';
    if (c == '\n' || c == '\r') {
      endLine();
      return;
    }
    const bool blank = c == ' ' || c == '\t';
    switch (state_) {
    case State::Start:
      if (!blank) state_ = c == 'f' ? State::AfterF : State::Other;
      break;
    case State::AfterF:
      state_ = blank ? State::Face : State::Other;
      corners_ = 0;
      inCorner_ = false;
      break;
    case State::Face:
      if (c == '\0') {
        state_ = State::Other; // the loader's face ends there too
      } else if (blank) {
        inCorner_ = false;
      } else if (!inCorner_) {
        inCorner_ = true;
        if (++corners_ > MaxFaceCorners) oversized_ = line_;
      }
      break;
    case State::Other: break;
    }
  }
  void endLine() {
    state_ = State::Start;
    ++line_;
  }

  State state_ = State::Start;
  std::size_t corners_ = 0;
  bool inCorner_ = false;
  bool previousCR_ = false;
  std::size_t line_ = 1;
  std::optional<std::size_t> oversized_;
};

// False, after a Fail line, when the text holds a face past the limit.
bool facesWithinLimit(const FaceCornerScan& scan) {
  const std::optional<std::size_t> line = scan.end();
  if (!line) return true;
  Logger::Write(LogLevel::Fail, u"OBJ ファイル: " + Format(*line) + u" 行目の面の頂点が " + Format(MaxFaceCorners) +
                                    u" 個を超えています。");
  return false;
}

bool facesWithinLimit(std::string_view text) {
  FaceCornerScan scan;
  scan.feed(text);
  return facesWithinLimit(scan);
}

// A file that cannot be opened here passes: the loader then reports it with its own text.
bool fileFacesWithinLimit(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  FaceCornerScan scan;
  std::vector<char> chunk(std::size_t{1} << 16);
  while (!scan.end() && (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0))
    scan.feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
  return facesWithinLimit(scan);
}

// An MTL reader handing the same text to every "mtllib" line.
class TextMaterialReader : public tinyobj::MaterialReader {
public:
  explicit TextMaterialReader(std::string_view text) : text_(text) {}
  bool operator()(const std::string&, std::vector<tinyobj::material_t>* materials, std::map<std::string, int>* names,
                  std::string* warning, std::string* error) override {
    std::istringstream in{std::string(text_)};
    tinyobj::LoadMtl(names, materials, &in, warning, error);
    return true;
  }

private:
  std::string_view text_;
};

Loaded loadStream(std::istream& in, tinyobj::MaterialReader& mtl) {
  Loaded l;
  l.ok = tinyobj::LoadObj(&l.attrib, &l.shapes, &l.materials, &l.warning, &l.error, &in, &mtl, true, false);
  return l;
}

} // namespace

std::optional<Array<ObjPart>> readOBJFile(const FilePath& path) {
  if (FileSystem::IsResource(path)) {
    BinaryReader reader(path);
    if (!reader.isOpened()) {
      Logger::Write(LogLevel::Fail, u"OBJ ファイル: " + path + u" を開けません。");
      return std::nullopt;
    }
    const ByteArray bytes = reader.readAll();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
    if (!facesWithinLimit(text)) return std::nullopt;
    std::istringstream in{std::string(text)};
    tinyobj::MaterialFileReader mtl("");
    return toParts(loadStream(in, mtl), String());
  }
  const FilePath full = FileSystem::FullPath(path);
  const std::optional<std::string> file = systemPath(full);
  const FilePath directory = FileSystem::ParentPath(full);
  const std::optional<std::string> base = systemPath(directory);
  if (!file || !base) {
    Logger::Write(LogLevel::Fail, u"OBJ ファイル: " + path + u" を開けません。");
    return std::nullopt;
  }
  if (!fileFacesWithinLimit(*file)) return std::nullopt;
  Loaded l;
  l.ok = tinyobj::LoadObj(&l.attrib, &l.shapes, &l.materials, &l.warning, &l.error, file->c_str(), base->c_str(), true,
                          false);
  return toParts(l, directory);
}

std::optional<Array<ObjPart>> readOBJ(std::string_view obj, std::string_view mtl) {
  if (!facesWithinLimit(obj)) return std::nullopt;
  std::istringstream in{std::string(obj)};
  TextMaterialReader reader(mtl);
  return toParts(loadStream(in, reader), String());
}

} // namespace tlv::detail
