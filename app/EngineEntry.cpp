#include "app/EngineEntry.hpp"

#include <atomic>
#include <optional>
#include <system_error>

#include "app/CCommandLine.hpp"
#include "app/CDialog.hpp"
#include "app/CLogger.hpp"
#include "app/CMessageBox.hpp"
#include "app/CNotifier.hpp"
#include "app/CSplash.hpp"
#include "app/CSystem.hpp"
#include "app/CWindow.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "io/FileSystem.hpp"
#include "platform/os/Clock.hpp"
#include "platform/os/Process.hpp"
#include "platform/os/QuitSignal.hpp"
#include "platform/ui/MessageBox.hpp"
#include "platform/window/CallQueue.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "services/Logger.hpp"

namespace tlv::detail {

namespace {

constexpr int32 MaxEventsPerPass = 100;
constexpr int32 DrainPasses = 16;
// The longest the window thread waits for events between passes: signals and the toolkit's own
// connection are served at least this often.
constexpr uint32 LongestWait = 10;
constexpr const char16_t* Separator = u"<hr width=\"76%\">";
constexpr const char16_t* FailureCaption = u"Talvo 初期化エラー";

// Catalogue messages of the user thread's start and end.
constexpr MessageID MainThreadStarted = 2;
constexpr MessageID MainThreadEnded = 3;

// The graphics context belongs to the thread that draws: the user thread while Main runs, the
// window thread during start-up and shutdown.
void takeGraphicsContext() {
  if (D3D11Device* device = TalvoEngine::GetGraphics()->getDevice()) device->makeCurrent();
}
void releaseGraphicsContext() {
  if (D3D11Device* device = TalvoEngine::GetGraphics()->getDevice()) device->releaseCurrent();
}

void quitRequested() {
  // The game still runs: ask it to end, and keep serving it until it has.
  TalvoEngine::GetSystem()->exit();
}

// Pumps the window thread until the user thread has ended.
void runWindowThreadLoop(const std::atomic<bool>& userThreadEnded, platform::QuitSignalWatch& signals) {
  auto& events = platform::window::Events();
  for (;;) {
    serveWindowThreadRequest();
    if (userThreadEnded.load(std::memory_order_acquire)) return;
    if (signals.take()) quitRequested();
    platform::window::Event event;
    for (int32 i = 0; i < MaxEventsPerPass && events.poll(event); ++i) {
      if (event.type == platform::window::EventType::Quit) {
        quitRequested();
      } else {
        platform::window::Dispatch(event);
      }
    }
    events.wait(LongestWait);
  }
}

// The X connection lost: survived, a line; otherwise the program ends on the spot with a line,
// the log's end and the status the run gives (-1 while it starts).
class ConnectionLossLines {
public:
  ConnectionLossLines() {
    platform::window::SetConnectionLossHandlers({
        [] { Logger::Write(LogLevel::Warning, u"X サーバーとの接続が切れました。"); },
        [this] {
          Logger::Write(LogLevel::Error, u"X サーバーとの接続が切れたため、アプリケーションを終了します。");
          if (ITalvoLogger* logger = TalvoEngine::GetLogger()) logger->close();
          return status_.load();
        },
    });
  }
  ~ConnectionLossLines() { platform::window::SetConnectionLossHandlers({}); }
  ConnectionLossLines(const ConnectionLossLines&) = delete;
  ConnectionLossLines& operator=(const ConnectionLossLines&) = delete;
  void running() { status_.store(0); }

private:
  std::atomic<int> status_{-1};
};

int engineFailure(std::optional<TalvoEngine>& engine) {
  ITalvoWindow* window = TalvoEngine::GetWindow();
  window->setTopmost();
  TalvoEngine::GetSplash()->stop();
  Logger::Write(LogLevel::Error, u"エンジンの初期化に失敗したため、アプリケーションを終了します。");
  platform::SleepMilliseconds(50);
  platform::ui::ShowMessageBox({window->getHandle(),
                                u"エンジンの初期化に失敗しました。詳細は生成されたログファイルを確認してください。",
                                FailureCaption, platform::ui::MB_OK});
  engine.reset();
  return -1;
}

int threadFailure(std::optional<TalvoEngine>& engine) {
  constexpr const char16_t* text = u"メインスレッドの作成に失敗したため、アプリケーションを終了します。";
  TalvoEngine::GetSplash()->stop();
  Logger::Write(LogLevel::Error, text);
  platform::ui::ShowMessageBox({nullptr, text, FailureCaption, platform::ui::MB_OK});
  engine.reset();
  return -1;
}

} // namespace

bool usesExecutableFolder(const Array<String>& arguments) {
  return arguments.size() == 2 && FileSystem::Exists(arguments[1]);
}

uint32 userThreadMain(const std::function<void()>& main) {
  Logger::WriteMessage(LogLevel::Info, MainThreadStarted);
  Logger::WriteRaw(Separator);
  if (main) main();
  return 0;
}

void serveWindowThreadRequest() {
  ITalvoNotifier* notifier = TalvoEngine::GetNotifier();
  const int32 kind = notifier->getPendingKind();
  if (kind == 0) return;
  ITalvoDialog* dialog = TalvoEngine::GetDialog();
  int32 result = 0;
  switch (kind) {
  case 1: result = TalvoEngine::GetMessageBox()->execute(); break;
  case 2: dialog->executeOpen(); break;
  case 3: dialog->executeSave(); break;
  case 4: dialog->executeColor(); break;
  case 5: dialog->executeFolder(); break;
  case 6: dialog->executeFont(); break;
  default: break;
  }
  notifier->complete(result);
}

void waitWindowClose() {
  TalvoEngine::GetSystem()->destroyWindow();
  Logger::Write(LogLevel::Info, u"ウィンドウメッセージの終了を待機中です。");
  auto& events = platform::window::Events();
  for (int32 pass = 0; pass < DrainPasses; ++pass) {
    platform::window::Event event;
    if (events.poll(event)) {
      if (event.type == platform::window::EventType::Quit) break;
      platform::window::Dispatch(event);
    }
    Logger::Write(LogLevel::Info, u".");
  }
  Logger::Write(LogLevel::Info, u"ウィンドウ表示を終了しました。");
}

int runEngine(const EntryOptions& options) {
  // From here on Ctrl+C and SIGTERM ask the game to end rather than kill the process.
  platform::QuitSignalWatch signals;
  platform::SetDefaultLocale();
  std::optional<TalvoEngine> engine;
  engine.emplace(options.factories);

  if (usesExecutableFolder(TalvoEngine::GetCommandLine()->getArguments()))
    platform::SetCurrentDirectory(ToUTF8(FileSystem::ParentPath(FileSystem::ModulePath())));

  if (!TalvoEngine::GetLogger()->init()) {
    engine.reset();
    return -1;
  }
  ConnectionLossLines lossLines;
  if (!TalvoEngine::GetSystem()->init()) return engineFailure(engine);

  std::atomic<bool> userThreadEnded{false};
  std::thread userThread;
  releaseGraphicsContext();
  try {
    userThread = options.startThread([&userThreadEnded, main = options.main] {
      takeGraphicsContext();
      userThreadMain(main);
      releaseGraphicsContext();
      userThreadEnded.store(true, std::memory_order_release);
      platform::window::WakeWindowThread();
    });
  } catch (const std::system_error&) {
    takeGraphicsContext();
    return threadFailure(engine);
  }
  lossLines.running();

  runWindowThreadLoop(userThreadEnded, signals);
  takeGraphicsContext();

  Logger::WriteRaw(Separator);
  Logger::WriteMessage(LogLevel::Info, MainThreadEnded);
  waitWindowClose();
  userThread.join();
  engine.reset();
  return 0;
}

} // namespace tlv::detail
