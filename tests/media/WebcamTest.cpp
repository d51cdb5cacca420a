/*
 * Drives the webcam permission question without a real window and checks when an answer is
 * remembered on disk. Each CWebcam gets an identity, a folder for its marker file and a factory
 * for the question, here a fake that reads the fixture's button flags. A request first looks for a
 * marker that can be relied on and otherwise shows the question, whose answer is picked up in
 * update(). Allow leaves a marker for the next run where the folder permits it, while Deny lasts
 * only in memory. A second CWebcam over the same folder plays the part of the next run.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ScopedEnv.hpp"
#include "core/MD5.hpp"
#include "core/TextConversion.hpp"
#include "media/CWebcam.hpp"
#include "platform/os/PrivateState.hpp"

namespace tlv {
namespace {

namespace fs = std::filesystem;

// The two buttons as the frame sees them; the test pushes one for a single frame.
struct Buttons {
  // The flags last for one frame, while shown counts the windows made and survives the reset after
  // each frame.
  bool allow = false;
  bool deny = false;
  int shown = 0;
};

// Keeps a reference to the fixture's buttons, so a push made after the window was created is still
// seen. The buttons must outlive the question.
class FakeQuestion : public WebcamQuestion {
public:
  explicit FakeQuestion(Buttons& b) : b_(b) {}
  bool allowPushed() override { return b_.allow; }
  bool denyPushed() override { return b_.deny; }

private:
  Buttons& b_;
};

// The path, the user id and the last number all enter the marker's name. None of them is zero,
// because a zero in the last field is treated as absent.
const WebcamIdentity Identity{u"/opt/game/bin/numori", 1000u, uint64{64768}};

class WebcamTest : public ::testing::Test {
protected:
  // mkdtemp rewrites the X characters in place, so the pattern must be a writable array. The state
  // folder is only named here; each test decides whether it exists beforehand.
  void SetUp() override {
    char pattern[] = "/tmp/tlv-webcam-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = root_ / "state" / "Talvo";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The factory captures the fixture, so a CWebcam made here must not outlive it. Passing none as
  // the folder means there is nowhere to keep a marker.
  CWebcam make(Optional<String> folder, WebcamIdentity identity = Identity) {
    return CWebcam(std::move(identity), std::move(folder), [this] {
      ++buttons_.shown;
      return std::make_unique<FakeQuestion>(buttons_);
    });
  }
  // The slash at the end matches the form in which StateDirectory() returns its folder.
  CWebcam make() { return make(FromUTF8(folder_.string() + "/")); }

  // Runs `frames` frames; the button is pushed in the last one only.
  void frames(CWebcam& webcam, int count, bool Buttons::*push = nullptr) {
    for (int i = 0; i < count; ++i) {
      if (push && i == count - 1) buttons_.*push = true;
      webcam.update();
      // Releases both buttons but carries the window count over. Without this a push would also
      // answer the next question.
      buttons_ = Buttons{false, false, buttons_.shown};
    }
  }
  fs::path marker(const CWebcam& webcam) const { return folder_ / ToUTF8(webcam.markerName()); }

  fs::path root_, folder_;
  Buttons buttons_;
};

TEST_F(WebcamTest, MarkerNameFollowsTheIdentity) {
  // The key is the parts joined without separators, with a present number written as "Optional
  // 1000" and an absent one as "none". A change to this text changes the file name, so markers
  // from earlier runs would no longer be found.
  EXPECT_EQ(CWebcam::IdentityKey(Identity), String(u"TalvoWebcam/opt/game/bin/numoriOptional 1000Optional 64768"));
  const CWebcam a = make(none), b = make(none);
  EXPECT_EQ(a.markerName(), b.markerName());
  EXPECT_EQ(a.markerName(),
            MD5::FromText(u"TalvoWebcam/opt/game/bin/numoriOptional 1000Optional 64768").asString() + u".tlvtmp");
  EXPECT_TRUE(std::regex_match(ToUTF8(a.markerName()), std::regex("[0-9a-f]{32}\\.tlvtmp")));

  // Each entry differs from Identity in one field only, so a field missing from the key would be
  // noticed.
  const WebcamIdentity others[] = {
      {u"/opt/game/bin/other", 1000u, uint64{64768}},
      {u"/opt/game/bin/numori", 1001u, uint64{64768}},
      {u"/opt/game/bin/numori", 1000u, uint64{64769}},
  };
  for (const auto& other : others) EXPECT_NE(make(none, other).markerName(), a.markerName());

  EXPECT_EQ(CWebcam::IdentityKey({u"/p", none, none}), String(u"TalvoWebcam/pnonenone"));
  // Zero is a real user id and is written out, but a zero in the last field counts as absent.
  EXPECT_EQ(CWebcam::IdentityKey({u"/p", 0u, uint64{0}}), String(u"TalvoWebcam/pOptional 0none"));

  const WebcamIdentity system = CWebcam::SystemIdentity();
  EXPECT_FALSE(system.modulePath.empty());
  EXPECT_EQ(system.userId, Optional<uint32>(static_cast<uint32>(::getuid())));
  EXPECT_EQ(CWebcam::IdentityKey(system), CWebcam::IdentityKey(CWebcam::SystemIdentity()));
}

TEST_F(WebcamTest, PresentMarkerGrantsWithoutAWindow) {
  CWebcam first = make();
  fs::create_directories(folder_);
  // Both folders are set to owner-only because the process's umask might leave them writable by
  // others, and a marker in such a folder does not count.
  fs::permissions(root_ / "state", fs::perms::owner_all);
  fs::permissions(folder_, fs::perms::owner_all);
  // The marker is an empty file: its presence under the right name is the whole message.
  std::ofstream(marker(first)).close();
  first.requestPermission();
  EXPECT_EQ(first.getPermission(), Optional<bool>(true));
  EXPECT_FALSE(first.questionShown());
  EXPECT_EQ(buttons_.shown, 0);
}

TEST_F(WebcamTest, AllowKeepsAPrivateMarker) {
  CWebcam webcam = make();
  EXPECT_FALSE(webcam.getPermission().has_value());
  webcam.requestPermission();
  ASSERT_TRUE(webcam.questionShown());
  // Asking again while the window is up changes nothing.
  webcam.requestPermission();
  EXPECT_EQ(buttons_.shown, 1);
  // Frames without a push must leave the question open and the answer unset.
  frames(webcam, 3);
  EXPECT_TRUE(webcam.questionShown());
  EXPECT_FALSE(webcam.getPermission().has_value());
  frames(webcam, 1, &Buttons::allow);
  EXPECT_EQ(webcam.getPermission(), Optional<bool>(true));
  EXPECT_FALSE(webcam.questionShown());
  frames(webcam, 2);

  // lstat looks at the entry itself, so a link in place of the marker would not pass as a regular
  // file.
  struct stat st {};
  ASSERT_EQ(::lstat(marker(webcam).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Granted is final: no further window; the next run finds the marker.
  webcam.requestPermission();
  EXPECT_EQ(buttons_.shown, 1);
  // A new object over the same identity and folder shares no memory with the first, so only the
  // marker can carry the grant over.
  CWebcam nextRun = make();
  nextRun.requestPermission();
  EXPECT_EQ(nextRun.getPermission(), Optional<bool>(true));
  EXPECT_EQ(buttons_.shown, 1);
}

TEST_F(WebcamTest, DenyIsKeptInMemoryOnly) {
  CWebcam webcam = make();
  webcam.requestPermission();
  // The push comes in the second frame. Unlike a grant, a refusal is not final: the next request
  // shows a second window.
  frames(webcam, 2, &Buttons::deny);
  EXPECT_EQ(webcam.getPermission(), Optional<bool>(false));
  EXPECT_FALSE(webcam.questionShown());
  EXPECT_FALSE(fs::exists(marker(webcam)));
  webcam.requestPermission();
  EXPECT_TRUE(webcam.questionShown());
  EXPECT_EQ(buttons_.shown, 2);
  frames(webcam, 1, &Buttons::allow);
  EXPECT_EQ(webcam.getPermission(), Optional<bool>(true));
  EXPECT_TRUE(fs::exists(marker(webcam)));
}

TEST_F(WebcamTest, PlantedMarkersDoNotCount) {
  enum class Plant { Link, OtherOwner, GroupWritableFolder, OthersWritableFolder, FolderIsLink };
  const struct {
    const char* name;
    Plant plant;
  } cases[] = {
      {"a link to the user's file", Plant::Link},
      {"a group-writable folder", Plant::GroupWritableFolder},
      {"a folder others can write", Plant::OthersWritableFolder},
      {"the folder a link", Plant::FolderIsLink},
      {"a file of another user", Plant::OtherOwner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case planted, so that each case has exactly one thing wrong.
    fs::remove_all(root_ / "state");
    fs::remove_all(root_ / "elsewhere");
    fs::create_directories(root_ / "elsewhere");
    const fs::path precious = root_ / "elsewhere" / "precious";
    std::ofstream(precious) << "keep me";
    buttons_ = Buttons{};
    CWebcam webcam = make();
    // The name has to be known before the request, because the marker is planted under it first.
    const std::string name = ToUTF8(webcam.markerName());

    fs::create_directories(root_ / "state");
    if (c.plant == Plant::FolderIsLink) {
      fs::create_directory(root_ / "elsewhere" / "Talvo");
      // The folder behind the link is private and holds a proper marker, so the link is the only
      // reason to reject it.
      fs::permissions(root_ / "elsewhere" / "Talvo", fs::perms::owner_all, fs::perm_options::replace);
      std::ofstream(root_ / "elsewhere" / "Talvo" / name).close();
      fs::create_directory_symlink(root_ / "elsewhere" / "Talvo", folder_);
    } else {
      fs::create_directory(folder_);
      fs::perms mode = fs::perms::owner_all;
      if (c.plant == Plant::GroupWritableFolder) mode |= fs::perms::group_all;
      if (c.plant == Plant::OthersWritableFolder) mode |= fs::perms::others_all;
      fs::permissions(folder_, mode, fs::perm_options::replace);
      if (c.plant == Plant::Link)
        fs::create_symlink(precious, folder_ / name);
      else
        std::ofstream(folder_ / name).close();
      if (c.plant == Plant::OtherOwner) {
        // This case stands last in the table because the skip leaves the whole test, and the
        // others have run by then.
        if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
        ASSERT_EQ(::chown((folder_ / name).c_str(), 4242, 4242), 0);
      }
    }

    webcam.requestPermission();
    EXPECT_TRUE(webcam.questionShown());
    frames(webcam, 1, &Buttons::allow);
    // Granted for this run, whether or not the marker could be kept.
    EXPECT_EQ(webcam.getPermission(), Optional<bool>(true));
    // Allow must not write through the planted link and damage the file it points to.
    std::ifstream in(precious);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    if (c.plant == Plant::Link) {
      EXPECT_TRUE(fs::is_symlink(folder_ / name));
    }
    // The next run still does not trust it.
    CWebcam next = make();
    next.requestPermission();
    EXPECT_TRUE(next.questionShown());
  }
}

TEST_F(WebcamTest, WithoutAHomeThePermissionLastsTheRun) {
  {
    test::ScopedEnv home("HOME", nullptr), state("XDG_STATE_HOME", nullptr);
    EXPECT_FALSE(platform::StateDirectory().has_value());
  }
  {
    // A relative XDG_STATE_HOME is ignored in favour of the folder under HOME. The next block
    // shows an absolute one being used even when HOME does not exist.
    test::ScopedEnv home("HOME", root_.c_str()), state("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(platform::StateDirectory(), std::optional<std::string>(root_.string() + "/.local/state/Talvo/"));
  }
  {
    test::ScopedEnv home("HOME", "/nonexistent"), state("XDG_STATE_HOME", (root_ / "xdg").c_str());
    EXPECT_EQ(platform::StateDirectory(), std::optional<std::string>((root_ / "xdg").string() + "/Talvo/"));
  }
  CWebcam webcam = make(none);
  webcam.requestPermission();
  frames(webcam, 1, &Buttons::allow);
  EXPECT_EQ(webcam.getPermission(), Optional<bool>(true));
  // Nothing may appear on disk without a state folder, so the next object has to ask again.
  EXPECT_TRUE(fs::is_empty(root_));
  CWebcam next = make(none);
  next.requestPermission();
  EXPECT_TRUE(next.questionShown());
}

} // namespace
} // namespace tlv
