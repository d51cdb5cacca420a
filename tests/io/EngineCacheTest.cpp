/*
 * Checks where engine data files are cached on disk and how they get there. A test points
 * XDG_CACHE_HOME and HOME into its own temporary folder, then asks for a data file by index; the
 * request settles the cache folder, makes it and unpacks the file when it is absent. The cache
 * folder is process-wide state, so the fixture resets it before and after each test, and a test
 * that changes the environment between requests has to reset it again. Failures are read back
 * through a log recorder.
 */
#include "io/EngineCache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "ScopedEnv.hpp"
#include "core/TextConversion.hpp"
#include "io/FileBytes.hpp"
#include "services/Logger.hpp"

namespace fs = std::filesystem;
using namespace tlv;

namespace {

const char* const CascadeSource = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml";

using test::readFile;
using test::writeFile;

using test::ScopedEnv;

// Works in another folder for the scope of a test.
class ScopedWorkingDirectory {
public:
  // previous_ is initialised before the body runs, so it holds the folder from before the change.
  explicit ScopedWorkingDirectory(const fs::path& path) : previous_(fs::current_path()) { fs::current_path(path); }
  // Runs when the test body ends, early exits included, and thus before TearDown deletes the
  // folder the process was working in.
  ~ScopedWorkingDirectory() { fs::current_path(previous_); }

private:
  fs::path previous_;
};

class EngineCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string; after
    // success pattern holds the name of the new folder.
    std::string pattern = (fs::temp_directory_path() / "tlvcacheXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Drops any folder settled by an earlier test, so that the next request looks at this test's
    // environment.
    detail::resetEngineCacheDirectory();
  }
  void TearDown() override {
    detail::resetEngineCacheDirectory();
    fs::remove_all(root_);
  }

  fs::path root_;
};

} // namespace

TEST_F(EngineCacheTest, FirstRequestCreatesThePrivateChainAndTheFile) {
  const fs::path xdg = root_ / "xdg";
  ScopedEnv env("XDG_CACHE_HOME", xdg.c_str());
  const fs::path folder = xdg / "Talvo" / "20160812" / "x86";
  // The folder is reported with a trailing "/", which fs::path::string() does not add, hence the
  // appended character.
  EXPECT_EQ(detail::getEngineCacheDirectory(), FromUTF8(folder.string() + "/"));

  const FilePath path = detail::getEngineDataFilePath(40);
  EXPECT_EQ(path, FromUTF8((folder / "facePhoto.xml").string()));
  // Comparing with the installed OpenCV cascade proves that the unpacked bytes are complete and
  // unchanged.
  EXPECT_EQ(readFile(folder / "facePhoto.xml"), readFile(CascadeSource));
  for (const fs::path& dir : {xdg, xdg / "Talvo", xdg / "Talvo" / "20160812", folder}) {
    SCOPED_TRACE(dir.string());
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions. Even the cache home itself
    // must be 0700, because it did not exist before the request.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // Only the file itself: no temporary left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // Once there, the file is used as it is: a second request does not unpack again.
  writeFile(folder / "facePhoto.xml", "edited");
  EXPECT_EQ(detail::getEngineDataFilePath(40), path);
  EXPECT_EQ(readFile(folder / "facePhoto.xml"), "edited");
}

TEST_F(EngineCacheTest, APresentFileIsReturnedUnchecked) {
  const fs::path xdg = root_ / "cache";
  ScopedEnv env("XDG_CACHE_HOME", xdg.c_str());
  const fs::path folder = xdg / "Talvo" / "20160812" / "x86";
  // The folder and the file are made ahead of the request, so nothing needs unpacking and the
  // content must survive.
  fs::create_directories(folder);
  writeFile(folder / "facePhoto.xml", "not even XML");
  EXPECT_EQ(detail::getEngineDataFilePath(40), FromUTF8((folder / "facePhoto.xml").string()));
  EXPECT_EQ(readFile(folder / "facePhoto.xml"), "not even XML");
}

TEST_F(EngineCacheTest, TheFolderFollowsTheEnvironment) {
  const std::string home = (root_ / "home").string();
  const struct {
    const char* what;
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"XDG_CACHE_HOME wins", "/var/cache/someone/", home.c_str(), "/var/cache/someone/Talvo/20160812/x86/"},
      {"HOME without XDG_CACHE_HOME", nullptr, home.c_str(), home + "/.cache/Talvo/20160812/x86/"},
      {"a relative XDG_CACHE_HOME is ignored", "relative/cache", home.c_str(), home + "/.cache/Talvo/20160812/x86/"},
      {"neither", nullptr, nullptr, "_TEMP/"},
      {"both empty", "", "", "_TEMP/"},
  };
  // nullptr means the variable is absent and "" that it is present but empty; both lead to the
  // same fallback, "_TEMP/". The results are computed directly, so no reset is needed between
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
    ScopedEnv homeEnv("HOME", c.home);
    EXPECT_EQ(detail::computeEngineCacheDirectory(), FromUTF8(c.expected));
  }
}

TEST_F(EngineCacheTest, WithoutHomeTheCacheLivesInTempBelowTheWorkingDirectory) {
  ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  // The fallback folder is relative, so the test must work inside root_ for "_TEMP/" to land
  // there.
  ScopedWorkingDirectory cwd(root_);

  EXPECT_EQ(detail::getEngineCacheDirectory(), u"_TEMP/");
  EXPECT_EQ(detail::getEngineDataFilePath(40), u"_TEMP/facePhoto.xml");
  EXPECT_EQ(readFile(root_ / "_TEMP" / "facePhoto.xml"), readFile(CascadeSource));

  // This binary does not embed the anime-face cascade: its request fails with the reader's message.
  detail::LogRecorder log;
  EXPECT_EQ(detail::getEngineDataFilePath(41), u"");
  EXPECT_TRUE(log.hasMessage(17));
  // The failed request must not leave an empty file, since a present file would be returned
  // unchecked next time.
  EXPECT_FALSE(fs::exists(root_ / "_TEMP" / "faceAnime.xml"));
}

// A cache folder that cannot be made fails with the file-system function's message.
TEST_F(EngineCacheTest, ACacheFolderThatCannotBeMadeIsLogged) {
  writeFile(root_ / "plain", "a file, not a folder");
  fs::create_directories(root_ / "chain" / "Talvo" / "20160812");
  // Here the obstacle sits at the last level: the upper folders exist, but "x86" is a file.
  writeFile(root_ / "chain" / "Talvo" / "20160812" / "x86", "a file in the chain");
  const struct {
    const char* what;
    fs::path cacheHome;
  } cases[] = {
      {"the cache home is a file", root_ / "plain"},
      {"the cache folder is a file", root_ / "chain"},
      {"below a file", root_ / "plain" / "below"},
      {"a read-only file system", "/proc/tlv-cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv env("XDG_CACHE_HOME", c.cacheHome.c_str());
    // SetUp resets only once, while each case names a different cache home.
    detail::resetEngineCacheDirectory();
    detail::LogRecorder log;
    EXPECT_EQ(detail::getEngineDataFilePath(40), u"");
    const auto entries = log.entries();
    // An assertion that stops the test, because entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Fail);
    EXPECT_EQ(entries[0].message, 8u);
  }
}

TEST_F(EngineCacheTest, IndexesWithoutAFileGiveAnEmptyPath) {
  ScopedEnv env("XDG_CACHE_HOME", (root_ / "xdg").c_str());
  // 39 and 42 are the direct neighbours of the two valid indexes 40 and 41, and -1 checks the
  // lower bound.
  for (int32 index : {-1, 0, 39, 42, 64040}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(detail::getEngineDataFilePath(index), u"");
  }
  // An index without a file must be turned down before any folder is made.
  EXPECT_FALSE(fs::exists(root_ / "xdg"));
}

TEST(EngineTables, DescribeTheEmbeddedFiles) {
  EXPECT_EQ(detail::EngineDataFiles[40].name, u"facePhoto.xml");
  EXPECT_TRUE(detail::EngineDataFiles[40].zipped);
  EXPECT_EQ(detail::EngineDataFiles[41].name, u"faceAnime.xml");
  EXPECT_TRUE(detail::EngineDataFiles[41].zipped);
  // Indexes 0 to 39 carry an empty name, which marks them as having no file.
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(detail::EngineDataFiles[static_cast<std::size_t>(i)].name.empty()) << i;
  EXPECT_EQ(detail::EngineFontFileNames[6], u"mplus-1p-heavy");
  EXPECT_EQ(detail::EngineTypefaceNames[3], u"M+ 1p");
}
