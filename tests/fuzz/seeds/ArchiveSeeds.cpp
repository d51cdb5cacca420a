// ZIP archives (written by libzip, as the build's own ZIP tool writes them) and engine file
// archives (by the build's TLAF writer).
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "seeds/Seeds.hpp"
#include "tlaf/TlafWriter.hpp"

namespace tlv::seeds {

namespace {

struct Entry {
  const char* name;
  std::string_view data; // a name ending with "/" is a folder
  zip_int32_t method;
  zip_flags_t encoding;
};

void writeZip(const SeedFolder& seeds, const std::string& name, std::initializer_list<Entry> entries) {
  const std::filesystem::path path = seeds.folder("fuzz_zip") / name;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) Fail("cannot create " + path.string());
  for (const Entry& e : entries) {
    const std::string_view n(e.name);
    zip_int64_t index = -1;
    if (!n.empty() && n.back() == '/') {
      index = zip_dir_add(archive, e.name, e.encoding);
    } else {
      zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
      index = source ? zip_file_add(archive, e.name, source, e.encoding) : -1;
      if (index < 0 && source) zip_source_free(source);
      if (index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.method, 9);
    }
    if (index < 0) Fail(std::string("cannot add ") + e.name + " to " + name);
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 1471000000, 0);
  }
  if (zip_close(archive) != 0) Fail("cannot write " + path.string());
  seeds.check(path);
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

} // namespace

void WriteArchiveSeeds(const SeedFolder& seeds) {
  const std::string_view text = "The engine keeps its fonts and data files zipped.\n";
  writeZip(seeds, "folders.zip",
           {{"a/", {}, ZIP_CM_STORE, ZIP_FL_ENC_UTF_8},
            {"a/b.txt", text, ZIP_CM_DEFLATE, ZIP_FL_ENC_UTF_8},
            {"stored.bin", "0123456789", ZIP_CM_STORE, ZIP_FL_ENC_UTF_8}});
  // A UTF-8 name, and a CP932 name stored raw ("日本" in Shift_JIS).
  writeZip(seeds, "names.zip",
           {{"フォント/umeplus.ttf", text, ZIP_CM_DEFLATE, ZIP_FL_ENC_UTF_8},
            {"\x93\xfa\x96\x7b.txt", text, ZIP_CM_DEFLATE, ZIP_FL_ENC_RAW}});
  // libzip writes no file for an archive without entries: the end record alone is one.
  Bytes empty;
  PutText(empty, "PK\x05\x06");
  empty.resize(22, 0);
  seeds.put("fuzz_zip", "empty.zip", empty);

  seeds.put("fuzz_tlaf", "textures.tlaf",
            tlaf::build({{u"engine_textures/circle8.png", bytesOf("\x89PNG\r\n\x1a\n")},
                         {u"engine_textures/box-shadow8.png", bytesOf("box shadow")},
                         {u"data/empty", {}}}));
  // A name with capitals cannot be found; the same name twice keeps its first record.
  seeds.put("fuzz_tlaf", "names.tlaf",
            tlaf::build({{u"Upper/Case.txt", bytesOf("upper")},
                         {u"twice", bytesOf("first")},
                         {u"twice", bytesOf("second")},
                         {u"日本語/名前", bytesOf("wide")}}));
  seeds.put("fuzz_tlaf", "empty.tlaf", tlaf::build({}));
}

} // namespace tlv::seeds
