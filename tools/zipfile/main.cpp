// tlv_zipfile OUTPUT ENTRY FILE [ENTRY FILE ...]
// Writes a ZIP archive holding each FILE deflated under the name ENTRY. Entry times are
// fixed, so the same inputs always give the same archive.
#include <zip.h>

#include <cstdio>
#include <string>

// Queues each FILE in a libzip archive named OUTPUT.part, then closes it and renames it to OUTPUT.
// The rename comes last, so a failure before it leaves an existing OUTPUT as it was. Adding an
// entry only registers its source; libzip reads and compresses the data in zip_close.
int main(int argc, char** argv) {
  if (argc < 4 || (argc - 2) % 2 != 0) {
    std::fprintf(stderr, "usage: %s OUTPUT ENTRY FILE [ENTRY FILE ...]\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  const std::string partial = output + ".part";
  std::remove(partial.c_str());
  int error = 0;
  zip_t* archive = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::fprintf(stderr, "tlv_zipfile: cannot create %s (libzip error %d)\n", partial.c_str(), error);
    return 1;
  }
  constexpr time_t FixedTime = 1471000000; // 2016-08-12
  for (int i = 2; i + 1 < argc; i += 2) {
    const char* entry = argv[i];
    const char* file = argv[i + 1];
    zip_source_t* source = zip_source_file(archive, file, 0, -1);
    const zip_int64_t index = source ? zip_file_add(archive, entry, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      std::fprintf(stderr, "tlv_zipfile: cannot add %s as %s: %s\n", file, entry, zip_strerror(archive));
      // A successful zip_file_add hands the source to the archive; after a failed one it still
      // belongs to the caller.
      if (source) zip_source_free(source);
      zip_discard(archive);
      return 1;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), FixedTime, 0);
  }
  // Read errors in the inputs can surface here too. A failed close leaves the archive open, so it
  // must be discarded.
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "tlv_zipfile: cannot write %s: %s\n", partial.c_str(), zip_strerror(archive));
    zip_discard(archive);
    return 1;
  }
  if (std::rename(partial.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "tlv_zipfile: cannot rename %s\n", partial.c_str());
    return 1;
  }
  return 0;
}
