// Paths, files, folders, temporary files and resources.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestBinary.hpp"
#include "core/TextConversion.hpp"
#include "io/FileSystem.hpp"
#include "io/TempFolder.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

namespace fs = std::filesystem;

// Embedded by this binary: 101 is tests/io/data/contract.bin (10 bytes).
constexpr char16_t Resource[] = u"/101";
// Has the form of a resource path, but this binary embeds no such resource. The path functions
// still treat it as a resource, whereas the queries report it as absent.
constexpr char16_t MissingResource[] = u"/4242";

// Has no trailing "/" unless the current folder is the root, so expected values add their own.
String cwd() { return FromUTF8(fs::current_path().string()); }

// Sets up a folder "a" that holds both a folder "b" and a file "b.txt", plus an empty image whose
// extension is in upper case. The 5 bytes of "b.txt" are the whole content of "a".
class FileSystemPaths : public ::testing::Test {
protected:
  TempFolder folder;
  String root; // the folder, without its trailing "/"
  void SetUp() override {
    fs::create_directories(folder.native("a/b"));
    folder.write("a/b.txt", "12345");
    folder.write("a/Image.PNG", "");
    root = folder.path();
    // path() ends with "/", and the tables append parts that begin with one.
    root.pop_back();
  }
};

// A full path has "/" as its only separator, no "." or ".." and no doubled separators. A folder
// that exists gets a trailing "/", but a missing path does not, as its kind is unknown. Resource
// paths pass unchanged, and "/" alone becomes empty.
TEST_F(FileSystemPaths, FullPath) {
  struct Case {
    String in, out;
  };
  const Case cases[] = {
      {u"", u""},
      {Resource, Resource},
      {MissingResource, MissingResource},
      {root + u"/a/b", root + u"/a/b/"},
      {root + u"/a/b/", root + u"/a/b/"},
      {root + u"\\a\\b", root + u"/a/b/"},
      {root + u"/a/./b/../b.txt", root + u"/a/b.txt"},
      {root + u"//a///b.txt", root + u"/a/b.txt"},
      {root + u"/a/missing", root + u"/a/missing"},
      {u"/home/x", u"/home/x"},
      {u"/123456", u"/123456"},
      {u"/", u""},
      {u"relative.txt", cwd() + u"/relative.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileSystem::FullPath(c.in), c.out) << ToUTF8(c.in);
}

// The name is split at its last dot: "b.tar.gz" gives "b.tar" and "gz", and ".hidden" gives an
// empty base name and "hidden". The extension comes without its dot and in lower case, while the
// other parts keep their case. A trailing "/" is ignored, so a folder's name is its last
// component. A resource has no parent and is its own name.
TEST_F(FileSystemPaths, PartsOfAPath) {
  struct Case {
    String in, parent, fileName, baseName, extension;
  };
  const Case cases[] = {
      {root + u"/a/b.txt", root + u"/a/", u"b.txt", u"b", u"txt"},
      {root + u"/a/b", root + u"/a/", u"b", u"b", u""},
      {root + u"/a/b/", root + u"/a/", u"b", u"b", u""},
      {root + u"/a/Image.PNG", root + u"/a/", u"Image.PNG", u"Image", u"png"},
      {root + u"/a.d/readme", root + u"/a.d/", u"readme", u"readme", u""},
      {root + u"\\a.d\\readme", root + u"/a.d/", u"readme", u"readme", u""},
      {root + u"/x.y.z", root + u"/", u"x.y.z", u"x.y", u"z"},
      {root + u"/b.tar.gz", root + u"/", u"b.tar.gz", u"b.tar", u"gz"},
      {root + u"/.hidden", root + u"/", u".hidden", u"", u"hidden"},
      {root + u"/name.", root + u"/", u"name.", u"name", u""},
      {u"/home/x", u"/home/", u"x", u"x", u""},
      {u"/", u"", u"", u"", u""},
      {u"", u"", u"", u"", u""},
      {Resource, u"", Resource, Resource, u""},
      {MissingResource, u"", MissingResource, MissingResource, u""},
      {u"rel.Txt", cwd() + u"/", u"rel.Txt", u"rel", u"txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUTF8(c.in));
    EXPECT_EQ(FileSystem::ParentPath(c.in), c.parent);
    EXPECT_EQ(FileSystem::FileName(c.in), c.fileName);
    EXPECT_EQ(FileSystem::BaseName(c.in), c.baseName);
    EXPECT_EQ(FileSystem::Extension(c.in), c.extension);
  }
}

// A file directly below the root has "/" as its parent. "/." comes down to the root itself, which
// has neither parent nor name.
TEST_F(FileSystemPaths, RootHasNoParentAndAnEmptyName) {
  EXPECT_EQ(FileSystem::ParentPath(u"/tmp"), u"/");
  EXPECT_EQ(FileSystem::ParentPath(u"/."), u"");
  EXPECT_EQ(FileSystem::FileName(u"/."), u"");
}

TEST_F(FileSystemPaths, Queries) {
  struct Case {
    String path;
    bool isResource, exists, isDirectory;
    // The two differ for folders only: fileSize is 0 there, while size adds up the contents, 5 + 0
    // bytes for "a".
    int64 fileSize, size;
  };
  const Case cases[] = {
      {Resource, true, true, false, 10, 10},
      {MissingResource, false, false, false, 0, 0},
      {u"/99999", false, false, false, 0, 0},
      {root + u"/a/b.txt", false, true, false, 5, 5},
      {root + u"\\a\\b.txt", false, true, false, 5, 5},
      {root + u"/a", false, true, true, 0, 5},
      {root + u"/a/", false, true, true, 0, 5},
      {root + u"/missing", false, false, false, 0, 0},
      {u"", false, false, false, 0, 0},
      {u"/", false, false, false, 0, 0},
      {u"/home/x/surely/missing", false, false, false, 0, 0},
      {String(u"bad\0name", 8), false, false, false, 0, 0},
  };
  // The last path contains a NUL. Its length is given as 8 (3 + 1 + 4) so that the whole name is
  // kept; the answer must be that of a missing file, not of one called "bad".
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUTF8(c.path));
    EXPECT_EQ(FileSystem::IsResource(c.path), c.isResource);
    EXPECT_EQ(FileSystem::Exists(c.path), c.exists);
    EXPECT_EQ(FileSystem::IsDirectory(c.path), c.isDirectory);
    EXPECT_EQ(FileSystem::FileSize(c.path), c.fileSize);
    EXPECT_EQ(FileSystem::Size(c.path), c.size);
  }
}

// Unlike FullPath, this step leaves ".." in place and does not make a relative path absolute. It
// does look at the disk, since the trailing "/" is added for a folder that exists.
TEST_F(FileSystemPaths, NormalizeOnlyTurnsSeparatorsAndMarksFolders) {
  EXPECT_EQ(detail::normalizePath(root + u"\\a\\b"), root + u"/a/b/");
  EXPECT_EQ(detail::normalizePath(root + u"/a/../a/b.txt"), root + u"/a/../a/b.txt");
  EXPECT_EQ(detail::normalizePath(u"No/Such\\Thing"), u"No/Such/Thing");
  EXPECT_EQ(detail::lowercaseFullPath(root + u"/a/Image.PNG"), (root + u"/a/Image.PNG").lowercased());
}

TEST(FileSystem, DirectorySizeCountsEveryFileOnceAndFollowsNoLinks) {
  TempFolder folder;
  fs::create_directories(folder.native("d/e/f"));
  folder.write("d/one", "1");
  folder.write("d/e/two", "22");
  folder.write("d/e/f/three", "333");
  // This link leads back to the folder being measured, so following it would never end or would
  // count files twice.
  fs::create_directory_symlink(folder.native("d"), folder.native("d/e/loop"));
  fs::create_symlink(folder.native("d/e/f/three"), folder.native("d/link"));
  // 1 + 2 + 3 bytes; following "d/link" would add the 3 bytes of "three" again.
  EXPECT_EQ(FileSystem::Size(folder / "d"), 6);
  EXPECT_EQ(detail::directorySize(folder / "d/e"), 5);
  // A big file counts with its full 64-bit size (sparse: no disk space used).
  { std::ofstream(folder.native("d/big")); }
  // 5 << 30 is 5368709120, more than 32 bits can hold, so a size cut short anywhere on the way
  // would show.
  fs::resize_file(folder.native("d/big"), int64{5} << 30);
  EXPECT_EQ(FileSystem::Size(folder / "d"), (int64{5} << 30) + 6);
  EXPECT_EQ(FileSystem::FileSize(folder / "d/big"), int64{5} << 30);
}

TEST(FileSystem, CreateDirectories) {
  TempFolder folder;
  {
    detail::LogRecorder log;
    EXPECT_TRUE(FileSystem::CreateDirectories(folder / "x/y/z"));
    EXPECT_TRUE(fs::is_directory(folder.native("x/y/z")));
    // A folder that exists already counts as success and logs nothing.
    EXPECT_TRUE(FileSystem::CreateDirectories(folder / "x/y"));
    EXPECT_TRUE(log.entries().empty());
  }
  folder.write("file", "");
  struct Case {
    const char* what;
    String path;
    // No value means that the call fails without logging anything.
    std::optional<MessageID> message;
  };
  const Case cases[] = {
      {"empty path", u"", 5},
      {"the root alone", u"/", 5},
      {"resource path", Resource, std::nullopt},
      {"under a file", folder / "file/sub", 8},
      {"a NUL in the name", String(u"bad\0dir", 7), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case, so that the entry count covers this call alone.
    detail::LogRecorder log;
    EXPECT_FALSE(FileSystem::CreateDirectories(c.path));
    const auto entries = log.entries();
    if (!c.message) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Fail);
    EXPECT_EQ(entries[0].message, *c.message);
    ASSERT_EQ(entries[0].args.size(), 1u);
    // The message carries the path as the caller gave it, not its normalised form.
    EXPECT_EQ(entries[0].args[0], c.path);
  }
  // A path cut at its NUL would have made a folder "bad" in the working directory.
  EXPECT_FALSE(fs::exists("bad"));
}

TEST(FileSystem, CreateParentDirectories) {
  TempFolder folder;
  EXPECT_TRUE(FileSystem::CreateParentDirectories(folder / "p/q/file.txt"));
  EXPECT_TRUE(fs::is_directory(folder.native("p/q")));
  // The last component is taken as a file name and is not created.
  EXPECT_FALSE(fs::exists(folder.native("p/q/file.txt")));
  EXPECT_TRUE(FileSystem::CreateParentDirectories(folder / "p/q/file.txt"));
  EXPECT_FALSE(FileSystem::CreateParentDirectories(u""));
  // A resource has no parent path, so there is nothing to create.
  EXPECT_FALSE(FileSystem::CreateParentDirectories(Resource));
}

TEST(FileSystem, RemoveDeletesFilesAndWholeTrees) {
  TempFolder folder;
  fs::create_directories(folder.native("t/u"));
  folder.write("t/u/f", "x");
  folder.write("t/g", "y");
  folder.write("single", "z");
  fs::create_directories(folder.native("outside"));
  folder.write("outside/kept", "k");
  // The link lies inside the tree to be deleted and points out of it, which is how following links
  // would be caught.
  fs::create_directory_symlink(folder.native("outside"), folder.native("t/link"));
  EXPECT_TRUE(FileSystem::Remove(folder / "single"));
  EXPECT_FALSE(fs::exists(folder.native("single")));
  EXPECT_TRUE(FileSystem::Remove(folder / "t"));
  EXPECT_FALSE(fs::exists(folder.native("t")));
  // A link inside the tree goes, not what it points to.
  EXPECT_TRUE(fs::exists(folder.native("outside/kept")));
  // Recorded from here on: each refusal below returns false without a message.
  detail::LogRecorder log;
  EXPECT_FALSE(FileSystem::Remove(folder / "t"));
  EXPECT_FALSE(FileSystem::Remove(u""));
  EXPECT_FALSE(FileSystem::Remove(u"/"));
  // ".." at the root is the root again, so this spelling has to be refused just like "/".
  EXPECT_FALSE(FileSystem::Remove(u"/.."));
  EXPECT_FALSE(FileSystem::Remove(Resource));
  EXPECT_FALSE(FileSystem::Remove(Resource, true));
  EXPECT_TRUE(log.entries().empty());
}

// Removal with undo moves the item to "files" in the trash and writes a matching ".trashinfo" file
// to "info". The trash is placed inside the test's folder through XDG_DATA_HOME, so the user's own
// trash is not touched.
TEST(FileSystem, RemoveWithUndoMovesToTheTrash) {
  TempFolder folder;
  const std::string trash = folder.native("data/Trash");
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", folder.native("data").c_str(), 1);
  fs::create_directories(folder.native("docs/sub"));
  folder.write("docs/sub/a b.txt", "x");
  folder.write("note.txt", "n1");
  EXPECT_TRUE(FileSystem::Remove(folder / "docs", true));
  EXPECT_TRUE(FileSystem::Remove(folder / "note.txt", true));
  // A second file of the same name, to force a name clash in the trash.
  folder.write("note.txt", "n2");
  EXPECT_TRUE(FileSystem::Remove(folder / "note.txt", true));
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");

  EXPECT_FALSE(fs::exists(folder.native("docs")));
  EXPECT_FALSE(fs::exists(folder.native("note.txt")));
  EXPECT_TRUE(fs::exists(trash + "/files/docs/sub/a b.txt"));
  EXPECT_EQ(folder.contents("data/Trash/files/note.txt"), "n1");
  // The clash is solved by adding ".2", which keeps the earlier file; the info file below takes
  // the same new name.
  EXPECT_EQ(folder.contents("data/Trash/files/note.txt.2"), "n2");
  const std::string info = folder.contents("data/Trash/info/docs.trashinfo");
  // Only the beginning is compared, since the deletion date differs from run to run.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + folder.native("docs") + "\nDeletionDate=", 0), 0u) << info;
  EXPECT_TRUE(fs::exists(trash + "/info/note.txt.2.trashinfo"));
}

TEST(FileSystem, RemoveWithUndoOnAnotherVolumeUsesThatVolumesTrash) {
  TempFolder home;
  struct stat shm {
  }, tmp{};
  // The test needs a second device: it is skipped if /dev/shm is missing, shares the temporary
  // folder's device, is not a mount of its own or cannot be written.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(home.native().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      FileSystem::VolumePath(u"/dev/shm/") != u"/dev/shm/" || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable /dev/shm mount apart from the temporary folder";
  // The process id keeps runs that overlap from using the same name.
  const std::string name = "tlv-io-trash-" + std::to_string(::getpid());
  const std::string victim = "/dev/shm/" + name;
  const std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
  // Must be read before the removal, which creates this trash folder when it is absent.
  const bool trashExisted = fs::exists(trash);
  { std::ofstream(victim) << "v"; }
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", home.native("data").c_str(), 1);
  const bool removed = FileSystem::Remove(FromUTF8(victim), true);
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");

  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(trash + "/files/" + name));
  std::ifstream infoFile(trash + "/info/" + name + ".trashinfo");
  const std::string info((std::istreambuf_iterator<char>(infoFile)), {});
  // Paths in a volume's own trash are relative to its top.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + name + "\n", 0), 0u) << info;
  std::error_code ec;
  // A trash folder that was there before may hold other items, so only this test's two files are
  // deleted; one made by the test goes as a whole.
  if (trashExisted) {
    fs::remove(trash + "/files/" + name, ec);
    fs::remove(trash + "/info/" + name + ".trashinfo", ec);
  } else {
    fs::remove_all(trash, ec);
  }
}

TEST(FileSystem, TemporaryFiles) {
  const String temp = FileSystem::TempDirectoryPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'/');
  // The call also creates the file, empty and readable by its owner only, so the name is taken at
  // once and the next call must give another.
  const String a = FileSystem::UniqueFilePath();
  const String b = FileSystem::UniqueFilePath();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(FileSystem::ParentPath(a), temp);
  EXPECT_TRUE(FileSystem::FileName(a).startsWith(u"tmp"));
  EXPECT_TRUE(FileSystem::Exists(a));
  EXPECT_EQ(FileSystem::FileSize(a), 0);
  struct stat st {};
  ASSERT_EQ(::stat(ToUTF8(a).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(FileSystem::Remove(a));
  EXPECT_TRUE(FileSystem::Remove(b));
}

// Both settings are tried first and TMPDIR is put back before the checks. A TMPDIR that does not
// exist gives an empty folder path and, with it, no file.
TEST(FileSystem, TempDirectoryFollowsTmpdir) {
  TempFolder folder;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", folder.native().c_str(), 1);
  const String temp = FileSystem::TempDirectoryPath();
  const String file = FileSystem::UniqueFilePath();
  ::setenv("TMPDIR", folder.native("missing").c_str(), 1);
  const String none = FileSystem::TempDirectoryPath();
  const String noFile = FileSystem::UniqueFilePath();
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(temp, folder.path());
  EXPECT_EQ(FileSystem::ParentPath(file), folder.path());
  EXPECT_EQ(none, u"");
  EXPECT_EQ(noFile, u"");
}

TEST(FileSystem, ModuleInitialAndVolumePaths) {
  const String module = FileSystem::ModulePath();
  // The /proc link names the running executable, which gives an independent value to compare with.
  EXPECT_EQ(module, FromUTF8(fs::read_symlink("/proc/self/exe").string()));
  EXPECT_EQ(FileSystem::FileName(module), FromUTF8(test::BinaryName()));

  const String initial = FileSystem::InitialPath();
  const fs::path before = fs::current_path();
  // Holds only while the process is still in the folder it started in, so tests that change the
  // folder must restore it.
  EXPECT_EQ(initial, FromUTF8(before.string()) + u"/");
  fs::current_path("/");
  // The initial path stays the same after the folder changes, whereas relative paths follow the
  // current one: "rel" is now "/rel", with "/" as its parent.
  EXPECT_EQ(FileSystem::InitialPath(), initial);
  EXPECT_EQ(FileSystem::ParentPath(u"rel"), u"/");
  // Restored before the remaining checks, so that later tests find the starting folder.
  fs::current_path(before);

  EXPECT_EQ(FileSystem::VolumePath(u"/proc/self/status"), u"/proc/");
  // The path need not exist: the answer is the mount point it would lie under. /proc is used
  // because it is a mount of its own.
  EXPECT_EQ(FileSystem::VolumePath(u"/proc/no/such/file"), u"/proc/");
  EXPECT_EQ(FileSystem::VolumePath(u"\\proc\\self"), u"/proc/");
  EXPECT_EQ(FileSystem::VolumePath(u"/proc"), u"/proc/");
  const String volume = FileSystem::VolumePath(FileSystem::TempDirectoryPath());
  ASSERT_FALSE(volume.empty());
  EXPECT_EQ(volume.back(), u'/');
  // The volume path must be a leading part of the path it was asked for.
  EXPECT_TRUE(FileSystem::TempDirectoryPath().startsWith(volume));
  EXPECT_EQ(FileSystem::VolumePath(u""), u"");
  EXPECT_EQ(FileSystem::VolumePath(Resource), u"");
}

} // namespace
} // namespace tlv::test
