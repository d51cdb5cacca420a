/*
 * Opens a ZIP archive with libzip and writes its entries out as files. A plain file is opened by
 * libzip from its path; a resource, another reader's bytes or an archive with falsely flagged
 * names is held in memory, where the flags can be mended. Both ways end in reading the names,
 * whose order gives the index that extraction takes. An entry's own name is checked as text, then
 * its folders are opened from the target folder downwards, and the content goes through a pending
 * file that is committed last.
 */
#include "io/ZIPReader.hpp"

#include <zip.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "platform/os/Files.hpp"
#include "platform/os/PendingFile.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

constexpr std::size_t MaxNameBytes = 511;
constexpr std::size_t CopyBufferSize = 64 * 1024;
constexpr MessageID WriterOpenFailed = 20;

// zip_discard releases the archive without writing; unlike zip_close it cannot fail and leave the
// archive allocated.
struct ArchiveCloser {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

// Covers the early returns, where the close result no longer matters; writeEntry closes a fully
// read entry itself to see it.
struct EntryCloser {
  void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A relative name that stays below the folder it is extracted into.
bool staysInside(const String& name) {
  if (name.empty() || isSeparator(name.front())) return false;
  if (name.size() >= 2 && name[1] == u':') return false; // "C:..." names a drive
  std::size_t begin = 0;
  // Parts between separators are compared whole: "a/../b" is refused at its second part, while
  // "a..b" passes.
  while (begin <= name.size()) {
    std::size_t end = begin;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    if (end - begin == 2 && name[begin] == u'.' && name[begin + 1] == u'.') return false;
    begin = end + 1;
  }
  return true;
}

// ZIP numbers are little-endian: the bytes 50 4B 03 04 read as 0x04034B50 in get32. The callers
// check that the range lies within the data.
uint32 get16(const std::vector<Byte>& d, std::size_t at) { return uint32(d[at]) | uint32(d[at + 1]) << 8; }
uint32 get32(const std::vector<Byte>& d, std::size_t at) { return get16(d, at) | get16(d, at + 2) << 16; }
uint64 get64(const std::vector<Byte>& d, std::size_t at) {
  return uint64(get32(d, at)) | uint64(get32(d, at + 4)) << 32;
}
void clearFlag(std::vector<Byte>& d, std::size_t at, uint32 flag) {
  const uint32 value = get16(d, at) & ~flag;
  d[at] = Byte(value & 0xFF);
  d[at + 1] = Byte(value >> 8);
}

bool wellFormedUTF8(std::string_view bytes) { return ToUTF8(FromUTF8(bytes)) == bytes; }

constexpr uint32 UTF8Flag = 0x0800;

// libzip refuses a whole archive when one entry's name or comment is flagged as UTF-8 but is
// not. Names are taken raw anyway, so the flag goes from those entries (the central record
// and the local header). True when an entry was changed.
bool clearFalseUTF8Flags(std::vector<Byte>& data) {
  const std::size_t size = data.size();
  // 22 bytes are the end record without its comment, whose 16-bit length allows up to 65535 more.
  if (size < 22) return false;
  // The end record: the last signature within reach of its longest comment.
  const std::size_t lowest = size - 22 > 65535 ? size - 22 - 65535 : 0;
  // One past the first place to look, since the loop steps down before it reads: for 100 bytes end
  // starts at 79 and 78 is read first.
  std::size_t end = size - 22 + 1;
  while (end-- > lowest && get32(data, end) != 0x06054B50) {}
  // A search without a hit stops one below lowest; with lowest 0 that wraps round, and end + 1 is
  // 0 again.
  if (end + 1 == lowest || end >= size) return false;
  uint64 entries = get16(data, end + 10);
  uint64 offset = get32(data, end + 16);
  // Full 16-bit or 32-bit fields mean that the real values stand in the ZIP64 record, found
  // through the locator in the 20 bytes before the end record.
  if ((entries == 0xFFFF || offset == 0xFFFFFFFF) && end >= 20 && get32(data, end - 20) == 0x07064B50) {
    const uint64 record = get64(data, end - 20 + 8);
    // The test record > size comes first so that the unsigned subtraction cannot wrap; 56 bytes
    // reach the end of the offset field at 48.
    if (record > size || size - record < 56 || get32(data, std::size_t(record)) != 0x06064B50) return false;
    entries = get64(data, std::size_t(record) + 32);
    offset = get64(data, std::size_t(record) + 48);
  }
  bool changed = false;
  uint64 at = offset;
  for (uint64 i = 0; i < entries; ++i) {
    if (at > size || size - at < 46 || get32(data, std::size_t(at)) != 0x02014B50) break;
    const std::size_t entry = std::size_t(at);
    const std::size_t nameSize = get16(data, entry + 28), extraSize = get16(data, entry + 30),
                      commentSize = get16(data, entry + 32);
    // The 46 fixed bytes are followed by name, extra field and comment; all must fit before they
    // are read.
    if (size - entry - 46 < nameSize + extraSize + commentSize) break;
    if (get16(data, entry + 8) & UTF8Flag) {
      const auto* base = reinterpret_cast<const char*>(data.data()) + entry + 46;
      if (!wellFormedUTF8({base, nameSize}) || !wellFormedUTF8({base + nameSize + extraSize, commentSize})) {
        clearFlag(data, entry + 8, UTF8Flag);
        // The flag word is at 8 in the central record but at 6 in the local header. An offset that
        // leads to no local header is left alone.
        const std::size_t local = get32(data, entry + 42);
        if (local < size && size - local >= 30 && get32(data, local) == 0x04034B50)
          clearFlag(data, local + 6, UTF8Flag);
        changed = true;
      }
    }
    at += 46 + nameSize + extraSize + commentSize;
  }
  return changed;
}

} // namespace

class ZIPReader::CZIPReader {
public:
  ~CZIPReader() { close(); }

  bool openFile(const FilePath& path) {
    if (FileSystem::IsResource(path)) {
      auto reader = std::make_shared<BinaryReader>(path);
      if (!reader->isOpened()) {
        close();
        return false;
      }
      return openReader(*reader);
    }
    close();
    const auto sys = detail::systemPath(path);
    // An empty file holds no archive (libzip would take it for a new, empty one).
    if (!sys || platform::Status(*sys).kind != platform::FileKind::File || platform::Status(*sys).size == 0) {
      return false;
    }
    int error = 0;
    ArchivePtr archive(zip_open(sys->c_str(), ZIP_RDONLY, &error));
    if (!archive) {
      // A falsely flagged name: the archive is read into memory and its flags mended there.
      if (error != ZIP_ER_INCONS) return false;
      BinaryReader reader(path);
      if (!openReader(reader)) return false;
      path_ = path;
      return true;
    }
    archive_ = std::move(archive);
    path_ = path;
    return readNames();
  }

  bool openReader(IReader& reader) {
    close();
    const int64 size = reader.size();
    if (!reader.isOpened() || size <= 0) return false;
    data_.resize(static_cast<std::size_t>(size));
    const int64 got = reader.read(data_.data(), size);
    // Only the bytes that arrived are kept, as libzip takes the vector's length for the archive's.
    data_.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    if (data_.empty()) return false;

    int error = openData();
    // The second try is made only when a flag was really changed; the failed first one holds no
    // reference to data_, so it may be edited.
    if (error == ZIP_ER_INCONS && clearFalseUTF8Flags(data_)) error = openData();
    if (error != ZIP_ER_OK) {
      data_.clear();
      return false;
    }
    path_ = u"(ByteArray)";
    return readNames();
  }

  bool isOpened() const { return opened_; }

  bool extract(uint32 index, const FilePath& directory, const String& fileName) const {
    if (!opened_ || index >= names_.size() || names_[index].empty()) return false;
    if (!fileName.empty()) {
      // A name the caller gives is a path of the caller's: links on it are followed.
      String folder = directory;
      if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
      const String target = folder + fileName;
      if (target.back() == u'/') {
        FileSystem::CreateDirectories(target);
        return true;
      }
      FileSystem::CreateParentDirectories(target);
      const auto sys = detail::systemPath(target);
      platform::SaveError error = platform::SaveError::Failed;
      platform::PendingFile file = sys ? platform::PendingFile::Begin(*sys, error) : platform::PendingFile();
      return writeEntry(index, std::move(file), error, target);
    }
    const String& name = names_[index];
    if (!staysInside(name)) return false;
    if (!directory.empty() && !FileSystem::Exists(directory)) FileSystem::CreateDirectories(directory);
    return extractBeneath(directory, index);
  }

  bool extractAll(const FilePath& directory) const {
    if (!opened_) return false;
    String base;
    if (!directory.empty()) {
      FileSystem::CreateParentDirectories(directory);
      base = FileSystem::FullPath(directory);
      if (base.empty() || base.back() != u'/') base.push_back(u'/');
      if (!FileSystem::Exists(base) && !FileSystem::CreateDirectories(base)) return false;
    }
    bool allWritten = true;
    // One refused or failed entry does not stop the others; it only turns the result false.
    // Entries without a name are passed over and do not count as failures.
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i].empty()) continue;
      if (!staysInside(names_[i]) || !extractBeneath(base, static_cast<uint32>(i))) allWritten = false;
    }
    return allWritten;
  }

private:
  // Writes the entry below the folder (the working directory when empty), each folder of its
  // name opened without following a link, so that nothing is written outside the folder.
  bool extractBeneath(const FilePath& directory, uint32 index) const {
    const String& name = names_[index];
    String folder = directory;
    if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
    const String target = folder + name;
    const auto sysFolder = detail::systemPath(folder);
    const auto sysName = detail::systemPath(name);
    if (!sysFolder || !sysName) return false;
    const platform::FileHandle base = platform::OpenFolder(*sysFolder);
    if (!base.valid()) {
      Logger::WriteMessage(LogLevel::Fail, WriterOpenFailed, target);
      return false;
    }
    // "a/b/c.txt" splits into parent "a/b" and leaf "c.txt", "c.txt" has an empty parent, and
    // "a/b/" is a folder whose whole path is the parent, with no file to write.
    const bool isFolder = sysName->back() == '/';
    const std::string relative = isFolder ? sysName->substr(0, sysName->size() - 1) : *sysName;
    const auto slash = relative.find_last_of('/');
    const std::string parent = isFolder                     ? relative
                               : slash == std::string::npos ? std::string()
                                                            : relative.substr(0, slash);
    platform::SaveError error = platform::SaveError::None;
    std::string reached;
    const platform::FileHandle dir = platform::OpenFolderBeneath(base.get(), parent, error, reached);
    if (!dir.valid()) {
      refuse(name, folder + FromUTF8(reached), error, target);
      return false;
    }
    if (isFolder) return true;
    const std::string leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    // The leaf is given relative to the open folder handle, so the folders checked on the way are
    // not looked up by path again.
    platform::PendingFile file = platform::PendingFile::BeginAt(dir.get(), leaf, error);
    return writeEntry(index, std::move(file), error, target);
  }

  // Why an entry is not written: a link or a special file where it would go, or the writer's
  // own message when the folder takes no file.
  static void refuse(const String& name, const FilePath& at, platform::SaveError error, const FilePath& target) {
    const String head = u"ZIPReader: \"" + name + u"\" を展開しません。\"" + at + u"\" は";
    switch (error) {
    case platform::SaveError::Link: Logger::Write(LogLevel::Fail, head + u"シンボリックリンクです。"); break;
    case platform::SaveError::NotFolder: Logger::Write(LogLevel::Fail, head + u"フォルダではありません。"); break;
    case platform::SaveError::NotRegular:
      Logger::Write(LogLevel::Fail, head + u"通常のファイルではありません。");
      break;
    default: Logger::WriteMessage(LogLevel::Fail, WriterOpenFailed, target); break;
    }
  }

  // Streams the entry into the new file, which replaces the target once the whole entry was
  // read and its CRC matched.
  bool writeEntry(uint32 index, platform::PendingFile file, platform::SaveError error, const FilePath& target) const {
    if (!file.valid()) {
      refuse(names_[index], target, error, target);
      return false;
    }
    EntryPtr entry(zip_fopen_index(archive_.get(), index, 0));
    if (!entry) return false;
    std::vector<Byte> buffer(CopyBufferSize);
    for (;;) {
      // libzip checks the CRC when the data ends, so the loop must read on until 0 rather than
      // stop at a known size.
      const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (got < 0) return false; // read, inflate or CRC error
      if (got == 0) break;
      if (platform::WriteFully(file.fd(), buffer.data(), got) != got) return false;
    }
    // release keeps the deleter from closing the entry a second time; the result counts here
    // because it can still report an error.
    if (zip_fclose(entry.release()) != 0) return false;
    return file.commit();
  }

  // Opens the archive held in data_; libzip's error code.
  int openData() {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the ownership of the buffer here: libzip neither copies nor frees it, so data_
    // must not change while archive_ is open.
    zip_source_t* source = zip_source_buffer_create(data_.data(), data_.size(), 0, &error);
    if (!source) {
      const int code = zip_error_code_zip(&error);
      zip_error_fini(&error);
      // A failure must never come back as ZIP_ER_OK, which the caller takes for an open archive.
      return code == ZIP_ER_OK ? ZIP_ER_INTERNAL : code;
    }
    ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!archive) {
      // libzip takes over the source only when the open succeeds; after a failure it is still ours
      // to free.
      zip_source_free(source);
      return code == ZIP_ER_OK ? ZIP_ER_INTERNAL : code;
    }
    archive_ = std::move(archive);
    return ZIP_ER_OK;
  }

  bool readNames() {
    const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    if (count < 0) {
      close();
      return false;
    }
    names_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* raw = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      // A missing name becomes an empty one instead of being skipped, so that positions in names_
      // stay equal to libzip's entry indices.
      std::string_view bytes = raw ? std::string_view(raw) : std::string_view();
      if (bytes.size() > MaxNameBytes) bytes = bytes.substr(0, MaxNameBytes);
      names_.push_back(Widen(bytes));
    }
    opened_ = true;
    return true;
  }

  void close() {
    // The archive goes before data_, which it may still read from.
    archive_.reset();
    data_.clear();
    data_.shrink_to_fit();
    path_.clear();
    names_.clear();
    opened_ = false;
  }

  // Declared before archive_ and therefore destroyed after it.
  std::vector<Byte> data_; // the archive read from a reader; libzip reads it in place
  ArchivePtr archive_;
  std::vector<String> names_;
  String path_;
  bool opened_ = false;
};

ZIPReader::ZIPReader() : pImpl(std::make_shared<CZIPReader>()) {}

ZIPReader::ZIPReader(const FilePath& path) : ZIPReader() { pImpl->openFile(path); }

bool ZIPReader::open(const std::shared_ptr<IReader>& reader) {
  // A null reader is refused before anything is closed, so the archive held until then stays
  // usable.
  if (!reader) return false;
  return pImpl->openReader(*reader);
}

bool ZIPReader::isOpened() const { return pImpl->isOpened(); }

bool ZIPReader::extract(uint32 index, const FilePath& directory, const String& fileName) const {
  return pImpl->extract(index, directory, fileName);
}

bool ZIPReader::extractAll(const FilePath& directory) const { return pImpl->extractAll(directory); }

} // namespace tlv
