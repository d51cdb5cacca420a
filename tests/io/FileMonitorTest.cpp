/*
 * Tests file monitoring against the real file system and the kernel's inotify counters. A test
 * adds a path and gets an id, changes files, calls update() to take in the events, then reads the
 * result with hasChanged(), which leaves it pending, or retrieveChange(), which clears it. Nothing
 * is reported without an update() after the change. The first tests drive CFileMonitor directly;
 * the last one goes through the FileMonitor handle, which reaches the component by way of the
 * engine and so needs an engine to be alive.
 */
#include "io/CFileMonitor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "EmptyFactories.hpp"
#include "core/TextConversion.hpp"
#include "io/FileMonitor.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace fs = std::filesystem;
using namespace tlv;

namespace {

// Creates the file or empties it first. The stream closes on return, so every event of the write
// is queued before the caller runs update().
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

String str(const fs::path& p) { return FromUTF8(p.string()); }

// The iteration itself holds a descriptor on the folder, so the absolute number is too high; only
// the difference between two calls means something.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Inotify watches held by this process, as the system counts them.
std::size_t systemWatches() {
  std::size_t count = 0;
  // Each inotify descriptor lists one "inotify wd:" line per watch in its fdinfo file, so counting
  // these lines gives the total over all descriptors.
  for (const auto& fd : fs::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream info(fd.path());
    for (std::string line; std::getline(info, line);) {
      // rfind with position 0 can match only at the start of the line, so it is a prefix test.
      if (line.rfind("inotify wd:", 0) == 0) ++count;
    }
  }
  return count;
}

// Owns a fresh folder and deletes it with its contents. If mkdtemp fails, path_ stays empty, which
// the fixture checks before use.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tlvmonXXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    // The error-code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// Gives each test an initialised monitor and an empty folder. Members are destroyed in reverse
// order, so the monitor goes first and its watches are gone before the folder is deleted.
class CFileMonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    ASSERT_TRUE(monitor_.init());
  }
  const fs::path& root() const { return temp_.path(); }

  TempFolder temp_;
  CFileMonitor monitor_;
};

} // namespace

TEST_F(CFileMonitorTest, RefusesPathsItCannotMonitor) {
  const struct {
    const char16_t* path;
    const char16_t* log;
  } cases[] = {
      {u"", u"CFileMonitor: ファイル名が空文字列です"},
      {u"/", u"CFileMonitor: ファイル名が空文字列です"},
      {u"/101", u"CFileMonitor: リソースはモニタリングできません"},
      {u"/64000", u"CFileMonitor: リソースはモニタリングできません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUTF8(String(c.path)));
    detail::LogRecorder log;
    // An id of 0 means that nothing is monitored. "/" is refused with the same message as an empty
    // path, while the numbered paths are refused as resources.
    EXPECT_EQ(monitor_.add(c.path), 0u);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, LogLevel::Fail);
    EXPECT_EQ(log.entries()[0].text, c.log);
  }
  EXPECT_EQ(monitor_.watchedFolderCount(), 0u);
  // The failed id may still be queried; it simply never reports a change.
  EXPECT_FALSE(monitor_.hasChanged(0));
  EXPECT_EQ(monitor_.retrieveChange(0), FileAction::None);
}

TEST_F(CFileMonitorTest, ReportsWhatHappenedToTheFile) {
  const struct {
    const char* what;
    bool existsBefore;
    // Performs the change on the watched file; all its steps fall between two updates, so they are
    // reported as one result.
    std::function<void(const fs::path& file)> act;
    FileAction expected;
  } cases[] = {
      {"written", true, [](const fs::path& f) { writeBytes(f, "new content"); }, FileAction::Modified},
      {"created", false, [](const fs::path& f) { writeBytes(f, "made"); }, FileAction::Modified},
      {"removed", true, [](const fs::path& f) { fs::remove(f); }, FileAction::Removed},
      {"renamed away", true, [](const fs::path& f) { fs::rename(f, f.parent_path() / "elsewhere.txt"); },
       FileAction::Removed},
      {"saved atomically (renamed onto)", true,
       [](const fs::path& f) {
         // The new content is written under another name in the same folder, so the only thing
         // that happens to the watched name is the rename onto it. Replacing a file this way must
         // count as a modification.
         writeBytes(f.parent_path() / "save.tmp", "saved");
         fs::rename(f.parent_path() / "save.tmp", f);
       },
       FileAction::Modified},
      {"times touched", true,
       [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) - std::chrono::hours(1)); },
       FileAction::Modified},
      {"written then removed before one update", true,
       [](const fs::path& f) {
         // Both events wait for the same update, and the later one decides: the file is gone at
         // the end, so Removed replaces Modified.
         writeBytes(f, "brief");
         fs::remove(f);
       },
       FileAction::Removed},
      {"removed then created again", true,
       [](const fs::path& f) {
         // The reverse order ends with the file present, so Modified replaces Removed.
         fs::remove(f);
         writeBytes(f, "again");
       },
       FileAction::Modified},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder per case keeps leftovers such as elsewhere.txt away from the next case.
    const fs::path folder = root() / std::to_string(n++);
    fs::create_directory(folder);
    const fs::path file = folder / "watched.txt";
    if (c.existsBefore) writeBytes(file, "original");
    const uint32 id = monitor_.add(str(file));
    ASSERT_NE(id, 0u);
    // Nothing may be pending yet: the "original" write came before add() and must not be reported.
    monitor_.update();
    EXPECT_FALSE(monitor_.hasChanged(id));

    c.act(file);
    monitor_.update();
    EXPECT_TRUE(monitor_.hasChanged(id));
    EXPECT_EQ(monitor_.retrieveChange(id), c.expected);
    // Retrieving clears the pending change, so a second call finds None.
    EXPECT_EQ(monitor_.retrieveChange(id), FileAction::None);
    monitor_.release(id);
  }
}

TEST_F(CFileMonitorTest, OtherFilesInTheFolderChangeNothing) {
  const fs::path file = root() / "mine.txt";
  writeBytes(file, "x");
  const uint32 id = monitor_.add(str(file));
  writeBytes(root() / "other.txt", "y");
  // This name and "mine.txt.d" begin with the watched name, so they would be reported if names
  // were compared by prefix instead of as a whole.
  writeBytes(root() / "mine.txt.bak", "y");
  fs::create_directory(root() / "mine.txt.d");
  fs::remove(root() / "other.txt");
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(id), FileAction::None);
}

// On a case-sensitive file system a name that differs in case only is another file.
TEST_F(CFileMonitorTest, ANameThatDiffersInCaseIsAnotherFile) {
  const struct {
    const char* watched;
    const char* other;
  } cases[] = {{"case.txt", "CASE.TXT"}, {"Mixed.Txt", "mixed.txt"}, {"UPPER.INI", "upper.ini"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.watched);
    // Each pair gets its own folder, so the watched spelling and the other one are the only two
    // files in it.
    const fs::path folder = root() / std::to_string(n++);
    fs::create_directory(folder);
    writeBytes(folder / c.watched, "watched");
    const uint32 id = monitor_.add(str(folder / c.watched));
    ASSERT_NE(id, 0u);
    // Frame by frame: the other file is created, written, removed; then the watched one changes.
    writeBytes(folder / c.other, "other");
    monitor_.update();
    EXPECT_EQ(monitor_.retrieveChange(id), FileAction::None);
    writeBytes(folder / c.other, "other again");
    monitor_.update();
    EXPECT_EQ(monitor_.retrieveChange(id), FileAction::None);
    fs::remove(folder / c.other);
    monitor_.update();
    EXPECT_EQ(monitor_.retrieveChange(id), FileAction::None);
    writeBytes(folder / c.watched, "changed");
    monitor_.update();
    EXPECT_EQ(monitor_.retrieveChange(id), FileAction::Modified);
    monitor_.release(id);
  }
}

TEST_F(CFileMonitorTest, AFileInAFolderCreatedLaterIsSeen) {
  // The whole chain at once, and step by step with updates between the steps.
  for (bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "stepwise" : "at once");
    const fs::path base = root() / (stepwise ? "stepwise" : "atonce");
    fs::create_directory(base);
    // Neither "a" nor "b" exists when the path is added, yet add() must give a valid id and wait
    // for the chain to appear.
    const fs::path file = base / "a" / "b" / "late.txt";
    const uint32 id = monitor_.add(str(file));
    ASSERT_NE(id, 0u);
    // The monitor reports its path in lower case, even though events are matched by the exact
    // spelling of the file name.
    EXPECT_EQ(monitor_.path(id), str(file).lowercased());

    fs::create_directory(base / "a");
    // Without these updates a single update must find its way from base through "a" and "b" to the
    // file, although the lower folders were made before any watch could be on them. With them, the
    // monitor can move down one level at a time.
    if (stepwise) monitor_.update();
    fs::create_directory(base / "a" / "b");
    if (stepwise) {
      monitor_.update();
      // New folders on the way to the file are no change of the file itself.
      EXPECT_EQ(monitor_.retrieveChange(id), FileAction::None);
    }
    writeBytes(file, "arrived");
    monitor_.update();
    EXPECT_EQ(monitor_.retrieveChange(id), FileAction::Modified);

    // A later write must be seen too, which shows that the watch has reached the file's own
    // folder.
    writeBytes(file, "changed");
    monitor_.update();
    EXPECT_EQ(monitor_.retrieveChange(id), FileAction::Modified);
    monitor_.release(id);
  }
}

TEST_F(CFileMonitorTest, FollowsItsFolderBeingRemovedOrMovedAndComingBack) {
  const fs::path folder = root() / "assets";
  const fs::path file = folder / "picture.png";
  fs::create_directory(folder);
  writeBytes(file, "1");
  const uint32 id = monitor_.add(str(file));

  // Deletes the file and then its folder; the two together are reported as one Removed.
  fs::remove_all(folder);
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(id), FileAction::Removed);

  // Folder and file both appear before the next update, when no watch can be on the new folder
  // yet. The file must therefore be noticed by looking for it, not by an event of its own.
  fs::create_directory(folder);
  writeBytes(file, "2");
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(id), FileAction::Modified);

  // The folder moved away: its new place is not watched, its old name is.
  fs::rename(folder, root() / "moved");
  // An inotify watch stays with a folder when it is renamed, so this write can still raise an
  // event that carries the watched name. It must not be taken for a change at the old path. The
  // move itself is not reported as a removal either.
  writeBytes(root() / "moved" / "picture.png", "3");
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(id), FileAction::None);

  // A folder moved into place that holds the file brings it along.
  fs::rename(root() / "moved", folder);
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(id), FileAction::Modified);
  // Confirms that the folder moved into place is watched again, beyond the one change found on its
  // arrival.
  writeBytes(file, "4");
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(id), FileAction::Modified);
}

TEST_F(CFileMonitorTest, MonitorsOfOneFileShareTheirPendingChange) {
  const fs::path file = root() / "Shared.ini";
  writeBytes(file, "a");
  const uint32 first = monitor_.add(str(file));
  // Differs from the first path in case only. Both ids refer to one monitored file, and the
  // spelling given first stays in force: writes to "Shared.ini" still reach the second id after
  // the first is released.
  const uint32 second = monitor_.add(str(root() / "shared.INI"));
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  // Two monitors in one folder need just one watch.
  EXPECT_EQ(monitor_.watchedFolderCount(), 1u);

  writeBytes(file, "b");
  monitor_.update();
  EXPECT_TRUE(monitor_.hasChanged(second));
  EXPECT_EQ(monitor_.retrieveChange(first), FileAction::Modified);
  // The change was retrieved through the first id, and that cleared it for the second as well.
  EXPECT_FALSE(monitor_.hasChanged(second));

  monitor_.release(first);
  writeBytes(file, "c");
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(second), FileAction::Modified);
  monitor_.release(second);
  // The folder watch ends with the last monitor that needs it, not with the first release.
  EXPECT_EQ(monitor_.watchedFolderCount(), 0u);
}

TEST_F(CFileMonitorTest, AnOverflowMarksEveryMonitoredFile) {
  // Used as it is if the system setting cannot be opened, since a failed open leaves the variable
  // untouched.
  std::size_t limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // The test makes one file for each queue slot and 100 more, so a very large queue would take too
  // long to fill.
  if (limit > 200000) GTEST_SKIP() << "the event queue holds " << limit << " events";

  const fs::path busy = root() / "busy";
  const fs::path quiet = root() / "quiet";
  fs::create_directory(busy);
  fs::create_directory(quiet);
  writeBytes(busy / "watched.txt", "a");
  writeBytes(quiet / "watched.txt", "a");
  writeBytes(quiet / "gone.txt", "a");
  const uint32 inBusy = monitor_.add(str(busy / "watched.txt"));
  const uint32 inQuiet = monitor_.add(str(quiet / "watched.txt"));
  const uint32 gone = monitor_.add(str(quiet / "gone.txt"));
  fs::remove(quiet / "gone.txt");

  // One creation event per file, more than the queue holds.
  for (std::size_t i = 0; i < limit + 100; ++i) {
    const std::string name = (busy / ("f" + std::to_string(i))).string();
    // Creating the file is what counts; it is closed at once so that the loop does not run out of
    // descriptors.
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  detail::LogRecorder log;
  monitor_.update();
  // However many events were lost, the overflow is logged once, as a warning and not as a failure.
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].level, LogLevel::Warning);
  EXPECT_EQ(monitor_.retrieveChange(inBusy), FileAction::Modified);
  // Nothing touched this file, but after lost events that cannot be known, so every file still
  // present is reported as modified.
  EXPECT_EQ(monitor_.retrieveChange(inQuiet), FileAction::Modified);
  EXPECT_EQ(monitor_.retrieveChange(gone), FileAction::Removed); // absent at the re-scan

  // Monitoring goes on.
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(inQuiet), FileAction::None);
  fs::remove(quiet / "watched.txt");
  monitor_.update();
  EXPECT_EQ(monitor_.retrieveChange(inQuiet), FileAction::Removed);
}

TEST(CFileMonitorResources, WatchesAndDescriptorsReturnToTheirStartingCount) {
  TempFolder temp;
  // Taken before the monitor exists, so that its inotify descriptor and watches show up as a
  // difference.
  const std::size_t descriptors = openDescriptors();
  const std::size_t watches = systemWatches();
  {
    CFileMonitor monitor;
    ASSERT_TRUE(monitor.init());
    for (const char* sub : {"a", "b"}) fs::create_directory(temp.path() / sub);
    const uint32 ids[] = {
        monitor.add(str(temp.path() / "a" / "1.txt")),
        monitor.add(str(temp.path() / "a" / "2.txt")),
        monitor.add(str(temp.path() / "b" / "1.txt")),
        monitor.add(str(temp.path() / "c" / "d" / "1.txt")),
    };
    // a/ and b/ for their files; the temp folder itself for c/d/, which does not exist yet.
    EXPECT_EQ(monitor.watchedFolderCount(), 3u);
    // The kernel's count must agree with the monitor's own: four files, but three watched folders,
    // because "a" serves two of them.
    EXPECT_EQ(systemWatches(), watches + 3);
    fs::create_directories(temp.path() / "c" / "d");
    monitor.update();
    // Still three: the watch on the temp folder is given up once "c/d" exists and can be watched
    // itself.
    EXPECT_EQ(monitor.watchedFolderCount(), 3u);
    EXPECT_EQ(systemWatches(), watches + 3);
    for (uint32 id : ids) monitor.release(id);
    EXPECT_EQ(monitor.watchedFolderCount(), 0u);
    EXPECT_EQ(systemWatches(), watches);
    // Monitors left at destruction go with the component.
    monitor.add(str(temp.path() / "a" / "left.txt"));
    // One new watch on "a", deliberately not released, so that only the monitor's destructor can
    // remove it.
    EXPECT_EQ(systemWatches(), watches + 1);
  }
  EXPECT_EQ(systemWatches(), watches);
  EXPECT_EQ(openDescriptors(), descriptors);
}

namespace {

// An engine that holds the file monitor alone.
std::unique_ptr<TalvoEngine> makeEngine() {
  TalvoEngine::Factories factories = test::EmptyFactories();
  factories.set<ITalvoFileMonitor>([]() -> ITalvoFileMonitor* { return new CFileMonitor; });
  auto engine = std::make_unique<TalvoEngine>(factories);
  // The component is reachable only after the engine has been constructed, and it must be
  // initialised before a path is added.
  TalvoEngine::GetFileMonitor()->init();
  return engine;
}

// The cast holds because makeEngine() installs a CFileMonitor; call this only while that engine is
// alive.
CFileMonitor& component() { return *static_cast<CFileMonitor*>(TalvoEngine::GetFileMonitor()); }

} // namespace

TEST(FileMonitorHandle, OpensKeepsAndReleasesItsMonitor) {
  TempFolder temp;
  const fs::path file = temp.path() / "config.ini";
  const fs::path other = temp.path() / "sub" / "other.ini";
  writeBytes(file, "a");
  {
    FileMonitor unattached;
    EXPECT_FALSE(unattached.open(str(file))); // no engine
    EXPECT_FALSE(unattached.hasChanged());
  }
  auto engine = makeEngine();
  FileMonitor monitor;
  EXPECT_FALSE(monitor.hasChanged());
  ASSERT_TRUE(monitor.open(str(file)));
  writeBytes(file, "b");
  component().update();

  // The same path again keeps the monitor and its pending change.
  EXPECT_TRUE(monitor.open(str(temp.path() / "." / "config.ini")));
  EXPECT_TRUE(monitor.hasChanged());

  {
    // The copy refers to the same monitor, so retrieving through it also clears the change for the
    // original. Its destruction must leave that monitor running.
    FileMonitor copy = monitor;
    EXPECT_EQ(copy.retrieveChange(), FileAction::Modified);
    EXPECT_FALSE(monitor.hasChanged());
  }
  EXPECT_EQ(component().watchedFolderCount(), 1u); // the copy released nothing

  // Another path starts with nothing pending, and the old monitor is released.
  writeBytes(file, "c");
  component().update();
  EXPECT_TRUE(monitor.open(str(other)));
  // The pending change from "c" belonged to the old path and is dropped with it.
  EXPECT_FALSE(monitor.hasChanged());
  fs::create_directory(temp.path() / "sub");
  writeBytes(other, "x");
  component().update();
  EXPECT_EQ(monitor.retrieveChange(), FileAction::Modified);

  // A refused path also ends the previous monitoring: the handle is left with nothing and the
  // watch count falls to 0.
  EXPECT_FALSE(monitor.open(u"/101"));
  EXPECT_EQ(component().watchedFolderCount(), 0u);
  EXPECT_TRUE(monitor.open(str(file)));
  monitor.release();
  EXPECT_FALSE(monitor.hasChanged());
  EXPECT_EQ(component().watchedFolderCount(), 0u);

  // A handle that outlives the engine releases nothing.
  FileMonitor survivor;
  EXPECT_TRUE(survivor.open(str(file)));
  // The engine goes first here, so the handle's later query and destructor must cope with having
  // no component.
  engine.reset();
  EXPECT_FALSE(survivor.hasChanged());
}
