#pragma once
// The process's start-up, its two threads and its shutdown.
#include <functional>
#include <thread>

#include "app/EngineFactories.hpp"
#include "core/Array.hpp"
#include "core/String.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::detail {

struct EntryOptions {
  // The game's entry, run on the user thread.
  std::function<void()> main;
  TalvoEngine::Factories factories = EngineFactories();
  // Starts the user thread; throws std::system_error when it cannot.
  std::function<std::thread(std::function<void()>)> startThread = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
};

// The entry: returns 0 after a normal run, -1 when start-up failed.
int runEngine(const EntryOptions& options);

// Whether the working directory becomes the executable's folder: exactly one argument after
// the program, naming an existing path.
bool usesExecutableFolder(const Array<String>& arguments);

// The user thread's body: logs its start, runs `main`, returns 0.
uint32 userThreadMain(const std::function<void()>& main);
// Window thread: serves at most one pending notifier request.
void serveWindowThreadRequest();
// Window thread, at shutdown: destroys the window and drains its last events.
void waitWindowClose();

} // namespace tlv::detail
