/*
 * Exercises the layers between the engine and the operating system: back-end choice by environment
 * variable, message boxes, window events, quit signals, file opening, the clock, the locale,
 * browser launching and the debug text overlay. The back-end tests set a TLV_ variable first, then
 * call the layer and compare its result and its log or error text with the expected ones. Objects
 * that replace something global, such as a variable, the clock, the event source or the log
 * recorder, are locals that have to exist before the call they are meant to influence. The Browser
 * fixture does the same for PATH through SetUp and TearDown.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "ScopedEnv.hpp"
#include "app/CApplicationUtility.hpp"
#include "app/EngineFactories.hpp"
#include "app/System.hpp"
#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "io/BinaryWriter.hpp"
#include "platform/audio/Backend.hpp"
#include "platform/audio/midi/Backend.hpp"
#include "platform/audio/speech/Backend.hpp"
#include "platform/devices/Backend.hpp"
#include "platform/devices/kinect1/Backend.hpp"
#include "platform/devices/kinect2/Backend.hpp"
#include "platform/fonts/Fonts.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/media/Backend.hpp"
#include "platform/media/Player.hpp"
#include "platform/net/Backend.hpp"
#include "platform/os/Clock.hpp"
#include "platform/os/Process.hpp"
#include "platform/os/QuitSignal.hpp"
#include "platform/ui/MessageBox.hpp"
#include "platform/ui/fake/FakeBackend.hpp"
#include "platform/ui/null/NullBackend.hpp"
#include "platform/window/Backend.hpp"
#include "platform/window/Events.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

namespace fs = std::filesystem;

TEST(MessageBoxBackends, TheDefaultButtonFollowsTheStyle) {
  using namespace platform::ui;
  // Each row pairs a style with the button expected for it. MB_YESNO | MB_DEFBUTTON2 asks for the
  // second of Yes and No, hence IDNO, while MB_YESNO alone gives the first, IDYES.
  const struct {
    uint32 style;
    int32 result;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNO | MB_DEFBUTTON3, IDYES}, // no third button: the first
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultButton(c.style), c.result) << c.style;
}

TEST(MessageBoxBackends, WithoutADisplayTheBoxIsLoggedAndAnswered) {
  // The recorder comes before the box is shown, because the log line is the only trace the box
  // leaves besides its result.
  detail::LogRecorder log;
  test::ScopedEnv ui("TLV_UI_BACKEND", "null");
  EXPECT_EQ(platform::ui::ShowMessageBox({nullptr, u"本文", u"題", platform::ui::MB_YESNO}), platform::ui::IDYES);
  EXPECT_TRUE(log.hasText(u"MessageBox [題] 本文"));
}

TEST(MessageBoxBackends, TheFakeBackendRecordsAndAnswersInOrder) {
  test::ScopedEnv ui("TLV_UI_BACKEND", "fake");
  platform::ui::FakeBackend& backend = platform::ui::FakeBackend::Fresh();
  // Only one answer is queued for two boxes. The first box takes IDNO, although its default would
  // be Yes; the second finds the queue empty and gets the default button of MB_OKCANCEL, IDOK.
  backend.queueResult(platform::ui::IDNO);
  EXPECT_EQ(platform::ui::ShowMessageBox({nullptr, u"a", u"b", platform::ui::MB_YESNO}), platform::ui::IDNO);
  EXPECT_EQ(platform::ui::ShowMessageBox({nullptr, u"c", u"d", platform::ui::MB_OKCANCEL}), platform::ui::IDOK);
  const auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].text, u"c");
  EXPECT_EQ(requests[1].caption, u"d");
}

// Every name of the table selects its own back end; an unknown name, or one whose back end
// cannot start, is logged once and fails every box (0).
TEST(MessageBoxBackends, TheVariableSelectsByNameAndAnUnknownNameFailsWithAMessage) {
  using namespace platform::ui;
  // The order counts as well as the names: the vectors are compared element by element, and the
  // refusal text below lists the names in the same order.
  std::vector<std::string> names;
  for (const BackendEntry& e : Backends()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"gtk", "null", "fake"}));
  {
    // The blocks limit each setting to its own check. The same process gets a different back end
    // from CurrentBackend() after each change, so the choice is not fixed by the first call.
    test::ScopedEnv ui("TLV_UI_BACKEND", "fake");
    EXPECT_NE(dynamic_cast<FakeBackend*>(&CurrentBackend()), nullptr);
  }
  {
    test::ScopedEnv ui("TLV_UI_BACKEND", "null");
    EXPECT_NE(dynamic_cast<NullBackend*>(&CurrentBackend()), nullptr);
  }
  // The two ways to fail have different texts: a name absent from the table is answered with the
  // known names, a name in the table whose back end cannot come up is told so.
  const struct {
    const char* name;
    const char16_t* line;
  } refused[] = {
      {"qt", u"TLV_UI_BACKEND=qt: no such back end (known: gtk, null, fake)"},
      {"gtk", u"TLV_UI_BACKEND=gtk: the back end does not start here"},
  };
  // No desktop to bring GTK up on.
  test::ScopedEnv x11("DISPLAY", nullptr);
  // Both variables have to be out of the way, since GTK can reach a display through X11 or through
  // Wayland.
  test::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    detail::LogRecorder log;
    test::ScopedEnv ui("TLV_UI_BACKEND", c.name);
    EXPECT_EQ(ShowMessageBox({nullptr, u"本文", u"題", MB_YESNO}), 0);
    EXPECT_EQ(ShowMessageBox({nullptr, u"本文", u"題", MB_OK}), 0);
    // The third use goes through openFile rather than a box. It yields no value and adds no line,
    // so the single entry checked below covers all three calls for this name.
    EXPECT_FALSE(CurrentBackend().openFile({}).has_value());
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    EXPECT_EQ(entries[0].text, String(c.line));
  }
}

// What a layer gave for a name its table does not have: whether it made a back end anyway, and
// the reason it told (returned, or logged as its one error).
struct Refusal {
  bool made = false;
  std::string reason;
};

// Anything other than exactly one error becomes a count in brackets, for example "(2 lines)" for
// two entries. That never equals an expected message, so the failed comparison shows what was
// logged instead.
std::string onlyLoggedError(const detail::LogRecorder& log) {
  const auto entries = log.entries();
  if (entries.size() != 1 || entries[0].level != LogLevel::Error)
    return "(" + std::to_string(entries.size()) + " lines)";
  return ToUTF8(entries[0].text);
}

// For layers that report through the log. The recorder has to be alive before make runs, and the
// log is read only once make has returned.
template <class Made>
Refusal logged(Made make) {
  detail::LogRecorder log;
  const bool made = make();
  return {made, onlyLoggedError(log)};
}

// For layers that report through an error string: make fills r.reason by reference, and its return
// value tells whether a back end came out.
template <class Made>
Refusal returned(Made make) {
  Refusal r;
  r.made = make(r.reason);
  return r;
}

TEST(BackendTables, EveryLayerRefusesAnUnknownNameAndSaysWhichNamesExist) {
  namespace p = platform;
  // The lambdas capture nothing, so they convert to plain function pointers and layers with
  // different return types fit one table. TLV_MEDIA_BACKEND has two rows because CreateBackend and
  // CreatePlayerBackend both answer to it and are checked separately.
  const struct {
    const char* variable;
    Refusal (*choose)();
    const char* known;
  } layers[] = {
      {"TLV_GPU_BACKEND",
       [] { return returned([](std::string& error) { return gpu::ChooseBackend(error).backend != nullptr; }); },
       "gl, fake"},
      {"TLV_WINDOW_BACKEND",
       [] { return returned([](std::string& error) { return p::window::CreateBackend(error) != nullptr; }); },
       "sdl, fake"},
      {"TLV_AUDIO_BACKEND",
       [] { return returned([](std::string& error) { return p::audio::BackendChoiceValid(error); }); },
       "sdl, null, manual"},
      {"TLV_MIDI_BACKEND",
       [] { return returned([](std::string& error) { return p::midi::ChosenBackend(error) != nullptr; }); },
       "fluidsynth, fake"},
      {"TLV_SPEECH_BACKEND",
       [] { return returned([](std::string& error) { return p::speech::ChosenBackend(error) != nullptr; }); },
       "espeak, fake"},
      {"TLV_FONTS_BACKEND", [] { return logged([] { return fonts::FontLayer::Create() != nullptr; }); },
       "freetype, fake"},
      {"TLV_NET_BACKEND", [] { return logged([] { return p::net::CreateBackend() != nullptr; }); }, "system, fake"},
      {"TLV_DEVICES_BACKEND", [] { return logged([] { return p::devices::CreateBackend() != nullptr; }); },
       "system, fake"},
      {"TLV_KINECT1_BACKEND", [] { return logged([] { return p::kinect1::CreateBackend() != nullptr; }); },
       "freenect, fake"},
      {"TLV_KINECT2_BACKEND", [] { return logged([] { return p::kinect2::CreateBackend() != nullptr; }); },
       "unavailable, fake"},
      {"TLV_MEDIA_BACKEND", [] { return logged([] { return p::media::CreateBackend() != nullptr; }); },
       "ffmpeg, null, fake"},
      {"TLV_MEDIA_BACKEND", [] { return logged([] { return p::media::CreatePlayerBackend() != nullptr; }); },
       "ffmpeg, null, fake"},
  };
  for (const auto& layer : layers) {
    SCOPED_TRACE(layer.variable);
    test::ScopedEnv unknown(layer.variable, "nonexistent");
    const Refusal r = layer.choose();
    EXPECT_FALSE(r.made);
    // The whole text is compared, so the first row expects "TLV_GPU_BACKEND=nonexistent: no such
    // back end (known: gl, fake)". A back end added to a layer's table needs its name added to the
    // row here too.
    EXPECT_EQ(r.reason, std::string(layer.variable) + "=nonexistent: no such back end (known: " + layer.known + ")");
  }
}

TEST(Events, PushedEventsComeOutInOrderAndQuitCanBePosted) {
  platform::window::PushedEventSource source;
  // The scope makes source the object behind Events(). It is declared after source, so it ends
  // first and Events() is not left pointing at a destroyed object.
  platform::ScopedBackend<platform::window::EventSource> scope(source);
  auto& events = platform::window::Events();
  // The quit is posted through Events() and the other event pushed on source directly; both land
  // in one queue, so the quit comes out first.
  events.postQuit();
  source.push({platform::window::EventType::Other, 77});
  platform::window::Event e;
  ASSERT_TRUE(events.poll(e));
  EXPECT_EQ(e.type, platform::window::EventType::Quit);
  ASSERT_TRUE(events.poll(e));
  EXPECT_EQ(e.native, 77u);
  EXPECT_FALSE(events.poll(e));
}

TEST(Events, TheSDLSourceRunsWithoutADisplayAndCarriesQuit) {
  platform::window::SDLEventSource sdl;
  ASSERT_TRUE(sdl.available());
  platform::window::Event e;
  // Empties the queue first, so that a quit found later can only be the one posted here.
  while (sdl.poll(e)) {}
  sdl.postQuit();
  // Other events may surround the quit, so the loop reads until the queue is empty and remembers
  // whether one was seen.
  bool sawQuit = false;
  while (sdl.poll(e)) sawQuit = sawQuit || e.type == platform::window::EventType::Quit;
  EXPECT_TRUE(sawQuit);
}

TEST(QuitSignals, SigintAndSigtermBecomeOneRequestEach) {
  // The watch has to exist before the first raise: without a handler, SIGINT would end the test
  // process. A successful take() also clears the request, which is why the second one after SIGINT
  // returns false.
  platform::QuitSignalWatch watch;
  EXPECT_FALSE(watch.take());
  std::raise(SIGINT);
  EXPECT_TRUE(watch.take());
  EXPECT_FALSE(watch.take());
  std::raise(SIGTERM);
  EXPECT_TRUE(watch.take());
}

// The window thread takes what a handler on another thread raised (ThreadSanitizer watches the flag).
TEST(QuitSignals, ASignalTakenOnAnotherThreadIsTakenOnceEach) {
  platform::QuitSignalWatch watch;
  std::atomic<int> taken{0};
  // The two threads move in lockstep. Round i is raised only when i signals have been taken,
  // because two signals raised before one take() would merge into one request and seen would never
  // reach Rounds. Round 0 starts at once, as taken begins at 0; even rounds send SIGTERM and odd
  // ones SIGINT.
  constexpr int Rounds = 200;
  std::thread sender([&] {
    for (int i = 0; i < Rounds; ++i) {
      while (taken.load() < i) std::this_thread::yield();
      ::pthread_kill(::pthread_self(), i % 2 ? SIGINT : SIGTERM); // the handler runs on this thread
    }
  });
  int seen = 0;
  while (seen < Rounds) {
    if (watch.take()) {
      ++seen;
      // Publishing the count is what lets the sender raise its next signal, so it must follow the
      // take.
      taken.store(seen);
    }
  }
  sender.join();
  // Once the sender has joined, nothing more can be raised, so a request found here would be one
  // signal counted twice.
  EXPECT_FALSE(watch.take());
  EXPECT_EQ(seen, Rounds);
}

// A FIFO's open would wait for its other end: every open of a file that is not regular comes
// back at once, refused with the reader's or the writer's message as a folder is.
TEST(Files, AFifoASocketAndADeviceAreRefusedWithoutWaiting) {
  // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
  // the real directory name only after the call.
  std::string pattern = (fs::temp_directory_path() / "tlv-special-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string fifo = (dir / "pipe").string();
  const std::string socketPath = (dir / "socket").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  // bind is what creates the socket's entry in the file system.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const struct {
    const char* what;
    std::string path;
  } files[] = {{"FIFO", fifo}, {"socket", socketPath}, {"device", "/dev/null"}, {"folder", dir.string()}};
  for (const auto& file : files) {
    for (const bool writing : {false, true}) {
      SCOPED_TRACE(std::string(file.what) + (writing ? " for writing" : " for reading"));
      // The open runs on its own thread so that a blocked one can be noticed. The async policy is
      // needed: a deferred task would not start until get() or wait().
      auto open = std::async(std::launch::async, [&] {
        detail::LogRecorder log;
        bool opened;
        if (writing)
          opened = BinaryWriter(FromUTF8(file.path)).isOpened();
        else
          opened = BinaryReader(FromUTF8(file.path)).isOpened();
        // The writer is expected to log message 20 and the reader message 14.
        return std::pair{opened, log.hasMessage(writing ? 20 : 14)};
      });
      if (open.wait_for(std::chrono::seconds(1)) == std::future_status::timeout) {
        ADD_FAILURE() << "the open waited";
        // Opening a FIFO for both reading and writing supplies whichever end the stuck open lacks,
        // and O_NONBLOCK keeps this call from waiting itself. The descriptor stays open until the
        // task has finished; without the release, the future's destructor would hang.
        const int other = ::open(file.path.c_str(), O_RDWR | O_NONBLOCK); // lets the waiting open go on
        open.wait();
        if (other >= 0) ::close(other);
        continue;
      }
      const auto [opened, logged] = open.get();
      EXPECT_FALSE(opened);
      EXPECT_TRUE(logged);
    }
  }
  ::close(sock);
  fs::remove_all(dir);
}

TEST(Clock, TheFakeClockStandsStillUntilMoved) {
  // Sleeping on the fake clock moves its time instead of waiting: 500 + 20 slept + 5 advanced
  // gives 525. slept() counts the 20 alone, not the advance.
  platform::FakeClock clock(500);
  EXPECT_EQ(platform::NowMilliseconds(), 500u);
  platform::SleepMilliseconds(20);
  clock.advance(5);
  EXPECT_EQ(platform::NowMilliseconds(), 525u);
  EXPECT_EQ(clock.slept(), 20u);
}

TEST(Process, TheLocaleKeepsCNumbers) {
  const std::string name = platform::SetDefaultLocale();
  EXPECT_TRUE(name == "ja_JP.UTF-8" || name == "C.UTF-8" || name.empty());
  // printf takes its decimal separator from the locale's numeric category, so a changed category
  // could turn 1.5 into "1,5".
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  EXPECT_STREQ(buffer, "1.5");
}

// A fake "xdg-open" first in PATH that writes its arguments, one per line, to a file.
class Browser : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("tlv-browser-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    out_ = dir_ / "args.txt";
    // The script appends, so a second launch adds to the first one's lines, and the quoted "$@"
    // keeps an argument with spaces on one line.
    std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << out_.string()
                                     << "'; done\n";
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The value is copied before PATH is changed, because setenv may invalidate the pointer getenv
    // returned.
    oldPath_ = path ? path : "";
    ::setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The arguments written so far, once `lines` of them are there (or after two seconds).
  std::string launched(std::size_t lines) {
    std::string text;
    // The script runs in another process, so its output is polled for. A file that does not exist
    // yet reads as empty text, and counting newlines ignores a line still being written. After the
    // last try the text is returned as it is, for the caller's comparison to show.
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(out_);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  fs::path dir_, out_;
  std::string oldPath_;
};

TEST_F(Browser, OnlyHttpUrlsLaunchAndAtMostOncePerSecond) {
  TalvoEngine engine{EngineFactories()};
  // With the fake clock the one-second limit can be tested to the millisecond without waiting.
  platform::FakeClock clock;
  // The scheme is matched by case, so "HTTP:" is refused like ftp and file. Refused URLs do not
  // start the one-second pause: the https one below launches at the same clock time.
  EXPECT_FALSE(System::OpenURLInBrowser(u"ftp://example.invalid/"));
  EXPECT_FALSE(System::OpenURLInBrowser(u"HTTP://example.invalid/"));
  EXPECT_FALSE(System::OpenURLInBrowser(u"file:///etc/passwd"));
  EXPECT_FALSE(fs::exists(out_));

  // A shell would run the command substitution and make the file.
  const std::string url = "https://example.invalid/a b;$(touch " + (dir_ / "x").string() + ")&q=\"1\"";
  EXPECT_TRUE(System::OpenURLInBrowser(FromUTF8(url)));
  EXPECT_EQ(launched(1), url + "\n"); // one argument
  EXPECT_FALSE(fs::exists(dir_ / "x"));

  // At 999 ms after the launch the next one is still refused, and at 1000 ms it passes. The
  // refusal in between does not restart the pause.
  clock.advance(999);
  EXPECT_FALSE(System::OpenURLInBrowser(u"http://example.invalid/"));
  clock.advance(1);
  EXPECT_TRUE(System::OpenURLInBrowser(u"http://example.invalid/"));
  EXPECT_EQ(launched(2), url + "\nhttp://example.invalid/\n");
}

// The engine creates the overlay through a factory and the test holds no pointer to it, so the
// texts are kept in a static member.
struct RecordingOverlay : CApplicationUtility {
  void putText(const String& text, const Vec2& position, bool hasPosition) override {
    texts.push_back({text, position, hasPosition});
  }
  struct Put {
    String text;
    Vec2 position;
    bool hasPosition;
  };
  static inline std::vector<Put> texts;
};

TEST(DebugTextBuilder, HandsItsTextToTheOverlayWhenItGoes) {
  // The static list outlives each engine, so entries from an earlier run in this process have to
  // go first.
  RecordingOverlay::texts.clear();
  TalvoEngine::Factories factories = EngineFactories();
  // The replacement has to be in the factories before the engine is built from them. The explicit
  // return type makes the lambda return the interface pointer instead of RecordingOverlay*.
  factories.set<ITalvoApplicationUtility>([]() -> ITalvoApplicationUtility* { return new RecordingOverlay; });
  TalvoEngine engine(factories);
  { detail::DebugTextBuilder() << u"fps " << 60; }
  { detail::DebugTextBuilder().setPosition({3.5, 4}).append(u"here"); }
  // Each builder is a temporary that dies at its semicolon, so both texts have arrived by now. The
  // pieces "fps " and 60 were collected and handed over as one text.
  ASSERT_EQ(RecordingOverlay::texts.size(), 2u);
  EXPECT_EQ(RecordingOverlay::texts[0].text, u"fps 60");
  EXPECT_FALSE(RecordingOverlay::texts[0].hasPosition);
  EXPECT_EQ(RecordingOverlay::texts[1].text, u"here");
  EXPECT_TRUE(RecordingOverlay::texts[1].hasPosition);
  EXPECT_EQ(RecordingOverlay::texts[1].position, (Vec2{3.5, 4}));
}

} // namespace
} // namespace tlv
