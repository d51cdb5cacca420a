// A client library for the eye-tracker tests: it exports the 27 entry points (one can be left out
// at build time) and delivers connection, state and data events on a thread of its own, as the
// real one does. Tests steer it through the fakeEyeX* functions.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/devices/eyetracker/Backend.hpp"

namespace {

// The 1 of Error is the code that ends up in the log text of a failed shutdown.
constexpr TX_RESULT Ok = 2;
constexpr TX_RESULT Error = 1;

// One type stands behind all handles except the context, so txReleaseObject can delete whatever it
// is given without knowing its kind. Only the fields that suit the kind carry meaning.
struct Object {
  enum Kind { Snapshot, Interactor, Behavior, Bag, Event, Async } kind;
  // A bag's values.
  bool hasDisplay = false, hasBounds = false, hasPresence = false;
  TX_SIZE2 display{}, bounds{};
  std::int32_t presence = 0;
  // An event's behaviours.
  std::int32_t behavior = 0;
  // An event holds room for all three payloads at once, because one event can report several
  // behaviours.
  TX_EYEPOSITIONDATAEVENTPARAMS eye{};
  TX_GAZEPOINTDATAEVENTPARAMS gaze{};
  TX_FIXATIONDATAEVENTPARAMS fixation{};
  // Not owned by the async object: the receiver fetches it with txGetAsyncDataContent and must
  // release it.
  Object* content = nullptr; // an async result's content
  TX_RESULT code = Ok;
};

// The state of the whole library. The mutex guards the queue, the flags and the recorded calls,
// and it is let go while a callback runs, because callbacks call back into the library.
struct Fake {
  std::mutex mutex;
  // wake rouses the worker when there is something to do; idle rouses whoever waits in
  // fakeEyeXDrain.
  std::condition_variable wake, idle;
  std::deque<std::function<void()>> tasks;
  bool busy = false;
  bool running = false;
  std::thread thread;
  std::set<std::string> failing;
  std::string calls;
  // Atomic because objects are created and released on more than one thread, outside the mutex.
  std::atomic<int> live{0};

  TX_CONNECTIONSTATECHANGEDCALLBACK onConnection = nullptr;
  void* connectionUser = nullptr;
  TX_ASYNCDATACALLBACK onEvent = nullptr;
  void* eventUser = nullptr;
  TX_ASYNCDATACALLBACK onPresence = nullptr;
  void* presenceUser = nullptr;

  // What the "eyeTracking" state answers.
  Object state{Object::Bag};

  std::atomic<bool> flooding{false};

  // Records the name before looking at the failure list, so a call that is made to fail still
  // shows up in its place in the order.
  bool call(const char* name) {
    std::lock_guard lock(mutex);
    calls += name;
    calls += ';';
    return failing.count(name) == 0;
  }

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
    wake.notify_all();
  }

  // A second start is ignored. The new thread's first act is to take the mutex, so it does nothing
  // until this function has returned.
  void start() {
    std::lock_guard lock(mutex);
    if (running) return;
    running = true;
    thread = std::thread([this] { run(); });
  }

  // Must not be called from the worker itself, since a thread can't join itself. A repeated call
  // returns at the running check, so the thread is joined only once.
  void stop() {
    {
      std::lock_guard lock(mutex);
      if (!running) return;
      running = false;
      flooding = false;
      wake.notify_all();
    }
    // Joined without the lock, because the worker needs it to leave its loop; holding it here
    // would deadlock.
    thread.join();
    std::lock_guard lock(mutex);
    // Tasks the worker did not get to are dropped, and anyone still draining is released.
    tasks.clear();
    idle.notify_all();
  }

  // Handles at most one task per pass, in the order posted. The flood counter is local, so it
  // starts again from 1 with each new thread.
  void run() {
    double t = 0;
    std::unique_lock lock(mutex);
    while (running) {
      // The only place where the worker declares itself idle. During a flood it isn't reached, so
      // a drain would not return until the flood is switched off.
      if (tasks.empty() && !flooding) {
        busy = false;
        idle.notify_all();
        wake.wait(lock, [&] { return !running || !tasks.empty() || flooding; });
        continue;
      }
      // Stays set while the task runs outside the lock; otherwise an empty queue would look
      // finished while its last task was still being delivered.
      busy = true;
      std::function<void()> task;
      if (!tasks.empty()) {
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      // Released so that the callback can enter the library again, for instance to post the answer
      // to a state query.
      lock.unlock();
      if (task) task();
      if (flooding) floodOnce(++t);
      lock.lock();
    }
    busy = false;
  }

  // One eye-position event whose twelve values and timestamp all equal v, with a gaze point of
  // (v, v) in the same event.
  void floodOnce(double v) {
    Object event{Object::Event};
    // Packs two behaviours into one number: 2 in the low byte and 1 in the next, 258 together.
    // txGetEventBehavior takes them apart again.
    event.behavior = 2 | 1 << 8;
    event.eye.Timestamp = v;
    double* d = &event.eye.LeftEyeX;
    for (int i = 0; i < 12; ++i) d[i] = v;
    event.gaze = {1, v, v, v};
    deliverEvent(event);
  }

  void deliverEvent(const Object& e) {
    // Returning before the allocation keeps the live count right when no handler is registered.
    if (!onEvent) return;
    // The content is a heap copy because the receiver takes it over. The async object lives on
    // this stack and is valid only until the callback returns.
    auto* event = new Object(e);
    ++live;
    Object async{Object::Async};
    async.content = event;
    onEvent(&async, eventUser);
  }

  void deliverState(TX_ASYNCDATACALLBACK cb, void* user, const Object& bag) {
    if (!cb) return;
    // Same ownership as for events: the receiver must release the bag.
    auto* content = new Object(bag);
    ++live;
    Object async{Object::Async};
    async.content = content;
    cb(&async, user);
  }
};

Fake fake;

// Declared after fake and so destroyed before it. Destroying a std::thread that is still joinable
// would end the process.
struct StopAtUnload {
  ~StopAtUnload() { fake.stop(); }
} stopAtUnload;

// Valid for object handles only. The context handle points at the Fake itself and must not be
// passed through here.
Object* O(TX_CONSTHANDLE h) { return static_cast<Object*>(const_cast<void*>(h)); }

} // namespace

// C linkage and default visibility give each entry an unmangled, exported name that dlsym can
// find.
#define TLV_FAKE_ENTRY(name) extern "C" __attribute__((visibility("default"))) TX_RESULT name
// Returns from the entry that uses it, so whatever stands before the check is done even when the
// call is set to fail.
#define TLV_CHECK(name)                                                                                                \
  if (!fake.call(#name)) return Error

TLV_FAKE_ENTRY(txInitializeEyeX)(const void*, const void*, const void*, const void*, const void*) {
  TLV_CHECK(txInitializeEyeX);
  return Ok;
}
TLV_FAKE_ENTRY(txCreateContext)(TX_CONTEXTHANDLE* ctx, TX_BOOL) {
  TLV_CHECK(txCreateContext);
  *ctx = &fake;
  // The thread starts with the context, not with the connection. A component that fails in a later
  // step therefore still has to shut the context down.
  fake.start();
  return Ok;
}
TLV_FAKE_ENTRY(txCreateGlobalInteractorSnapshot)
(TX_CONTEXTHANDLE, const char* id, TX_HANDLE* snapshot, TX_HANDLE* interactor) {
  TLV_CHECK(txCreateGlobalInteractorSnapshot);
  // Any other id is refused, so a changed name in the component shows up as a failed step.
  if (std::strcmp(id, "Talvo-EyeX") != 0) return Error;
  *snapshot = new Object{Object::Snapshot};
  *interactor = new Object{Object::Interactor};
  // Snapshot and interactor are counted separately, and each needs its own release.
  fake.live += 2;
  return Ok;
}
TLV_FAKE_ENTRY(txCreateInteractorBehavior)(TX_HANDLE, TX_HANDLE* behavior, std::int32_t type) {
  TLV_CHECK(txCreateInteractorBehavior);
  if (type != 2) return Error;
  *behavior = new Object{Object::Behavior};
  ++fake.live;
  return Ok;
}
TLV_FAKE_ENTRY(txCreateGazePointDataBehavior)(TX_HANDLE, const TX_GAZEPOINTDATAPARAMS* p) {
  TLV_CHECK(txCreateGazePointDataBehavior);
  // Checks the requested mode as well as the injected failure, so wrong parameters fail like a
  // failed call.
  return p->GazePointDataMode == 2 ? Ok : Error;
}
TLV_FAKE_ENTRY(txCreateFixationDataBehavior)(TX_HANDLE, const TX_FIXATIONDATAPARAMS* p) {
  TLV_CHECK(txCreateFixationDataBehavior);
  return p->FixationDataMode == 2 ? Ok : Error;
}
TLV_FAKE_ENTRY(txReleaseObject)(TX_HANDLE* h) {
  // Empty handles are accepted, and clearing the caller's handle makes a second release harmless.
  // Releases are not recorded, so they don't appear in the lists that tests compare.
  if (h && *h) {
    delete O(*h);
    --fake.live;
    *h = nullptr;
  }
  return Ok;
}
TLV_FAKE_ENTRY(txRegisterConnectionStateChangedHandler)
(TX_CONTEXTHANDLE, TX_TICKET* ticket, TX_CONNECTIONSTATECHANGEDCALLBACK cb, void* user) {
  TLV_CHECK(txRegisterConnectionStateChangedHandler);
  // Stored only after the check, so a registration that fails leaves no handler behind.
  fake.onConnection = cb;
  fake.connectionUser = user;
  *ticket = 1;
  return Ok;
}
TLV_FAKE_ENTRY(txRegisterEventHandler)(TX_CONTEXTHANDLE, TX_TICKET* ticket, TX_ASYNCDATACALLBACK cb, void* user) {
  TLV_CHECK(txRegisterEventHandler);
  fake.onEvent = cb;
  fake.eventUser = user;
  *ticket = 2;
  return Ok;
}
TLV_FAKE_ENTRY(txEnableConnection)(TX_CONTEXTHANDLE) {
  TLV_CHECK(txEnableConnection);
  return Ok;
}
TLV_FAKE_ENTRY(txGetAsyncDataResultCode)(TX_CONSTHANDLE async, TX_RESULT* code) {
  *code = O(async)->code;
  return Ok;
}
TLV_FAKE_ENTRY(txCommitSnapshotAsync)(TX_HANDLE snapshot, TX_ASYNCDATACALLBACK cb, void* user) {
  TLV_CHECK(txCommitSnapshotAsync);
  if (!snapshot || O(snapshot)->kind != Object::Snapshot) return Error;
  // Answers at once on the calling thread, before the commit returns, and with no content. State
  // queries are answered later by the worker instead.
  Object async{Object::Async};
  cb(&async, user);
  return Ok;
}
TLV_FAKE_ENTRY(txGetEyePositionDataEventParams)(TX_HANDLE b, TX_EYEPOSITIONDATAEVENTPARAMS* p) {
  *p = O(b)->eye;
  return Ok;
}
TLV_FAKE_ENTRY(txGetGazePointDataEventParams)(TX_HANDLE b, TX_GAZEPOINTDATAEVENTPARAMS* p) {
  *p = O(b)->gaze;
  return Ok;
}
TLV_FAKE_ENTRY(txGetFixationDataEventParams)(TX_HANDLE b, TX_FIXATIONDATAEVENTPARAMS* p) {
  *p = O(b)->fixation;
  return Ok;
}
TLV_FAKE_ENTRY(txGetAsyncDataContent)(TX_CONSTHANDLE async, TX_HANDLE* content) {
  // The content belongs to the caller from here on.
  *content = O(async)->content;
  // A commit result has no content, so asking for it gives Error and a null handle.
  return *content ? Ok : Error;
}
TLV_FAKE_ENTRY(txGetEventBehavior)(TX_HANDLE event, TX_HANDLE* behavior, std::int32_t type) {
  const Object* e = O(event);
  // An event of 258 yields 2 and 1; one of 6 yields 6 and 0, so asking it for behaviour 1 ends in
  // Error.
  const std::int32_t kinds[] = {e->behavior & 0xFF, (e->behavior >> 8) & 0xFF};
  for (std::int32_t k : kinds)
    if (k == type) {
      // The copy carries the event's payloads and is an object in its own right: the caller has to
      // release it as well as the event.
      auto* b = new Object(*e);
      b->kind = Object::Behavior;
      *behavior = b;
      ++fake.live;
      return Ok;
    }
  return Error;
}
TLV_FAKE_ENTRY(txDisableConnection)(TX_CONTEXTHANDLE) {
  TLV_CHECK(txDisableConnection);
  return Ok;
}
TLV_FAKE_ENTRY(txShutdownContext)(TX_CONTEXTHANDLE, std::int32_t, TX_BOOL) {
  // Comes before the check so that the thread ends even when the shutdown is made to fail, and no
  // callback runs after this point.
  fake.stop();
  TLV_CHECK(txShutdownContext);
  return Ok;
}
TLV_FAKE_ENTRY(txReleaseContext)(TX_CONTEXTHANDLE* ctx) {
  TLV_CHECK(txReleaseContext);
  *ctx = nullptr;
  return Ok;
}
TLV_FAKE_ENTRY(txUninitializeEyeX)() {
  TLV_CHECK(txUninitializeEyeX);
  return Ok;
}
TLV_FAKE_ENTRY(txGetStateAsync)(TX_CONTEXTHANDLE, const char* path, TX_ASYNCDATACALLBACK cb, void* user) {
  TLV_CHECK(txGetStateAsync);
  // Only this path is answered; a query for another one fails without queuing anything.
  if (std::strcmp(path, "eyeTracking") != 0) return Error;
  Object bag;
  {
    // Copies the state at the time of the call, so later steering does not change an answer
    // already on its way. The lock ends with this block because post() takes the same mutex, which
    // is not recursive.
    std::lock_guard lock(fake.mutex);
    bag = fake.state;
  }
  // The bag is captured by value. When the query comes from inside a callback, the answer is
  // delivered in a later pass of the worker.
  fake.post([cb, user, bag] { fake.deliverState(cb, user, bag); });
  return Ok;
}
TLV_FAKE_ENTRY(txRegisterStateChangedHandler)
(TX_CONTEXTHANDLE, TX_TICKET* ticket, const char* path, TX_ASYNCDATACALLBACK cb, void* user) {
  TLV_CHECK(txRegisterStateChangedHandler);
  if (std::strcmp(path, "userPresence") != 0) return Error;
  fake.onPresence = cb;
  fake.presenceUser = user;
  *ticket = 3;
  return Ok;
}
TLV_FAKE_ENTRY(txGetStateValueAsInteger)(TX_HANDLE bag, const char* path, std::int32_t* v) {
  const Object* b = O(bag);
  // A bag without the value gives Error and leaves the output untouched.
  if (std::strcmp(path, "userPresence") != 0 || !b->hasPresence) return Error;
  *v = b->presence;
  return Ok;
}
#ifndef TLV_FAKE_EYEX_WITHOUT_SIZE2
// Can be left out by a build flag, which makes a library where looking up this one name finds
// nothing.
TLV_FAKE_ENTRY(txGetStateValueAsSize2)(TX_HANDLE bag, const char* path, TX_SIZE2* v) {
  const Object* b = O(bag);
  // The comma assigns the value first and then returns Ok.
  if (std::strcmp(path, "eyeTracking.displaySize") == 0 && b->hasDisplay) return *v = b->display, Ok;
  if (std::strcmp(path, "eyeTracking.screenBounds") == 0 && b->hasBounds) return *v = b->bounds, Ok;
  return Error;
}
#endif
// The stored handler stays in place and the call is not recorded; what ends the deliveries is the
// stopped thread.
TLV_FAKE_ENTRY(txUnregisterConnectionStateChangedHandler)(TX_CONTEXTHANDLE, TX_TICKET) { return Ok; }
TLV_FAKE_ENTRY(txUnregisterStateChangedHandler)(TX_CONTEXTHANDLE, TX_TICKET) { return Ok; }

// Steering.
extern "C" __attribute__((visibility("default"))) void fakeEyeXFail(const char* name, int fail) {
  // The name has to match the entry exactly. Entries without TLV_CHECK, such as txReleaseObject,
  // are not affected.
  std::lock_guard lock(fake.mutex);
  if (fail)
    fake.failing.insert(name);
  else
    fake.failing.erase(name);
}

// The calls made so far, each followed by ';', and clears the list.
extern "C" __attribute__((visibility("default"))) void fakeEyeXTakeCalls(char* out, int size) {
  std::lock_guard lock(fake.mutex);
  // Text beyond the buffer is cut off, and since the whole list is cleared next, that part is
  // gone.
  std::snprintf(out, size, "%s", fake.calls.c_str());
  fake.calls.clear();
}

// What the next "eyeTracking" state report carries.
extern "C" __attribute__((visibility("default"))) void fakeEyeXSetTrackerState(int hasDisplay, double w, double h,
                                                                               int hasBounds, double bw, double bh) {
  std::lock_guard lock(fake.mutex);
  fake.state.hasDisplay = hasDisplay;
  fake.state.display = {w, h};
  fake.state.hasBounds = hasBounds;
  fake.state.bounds = {bw, bh};
}

extern "C" __attribute__((visibility("default"))) void fakeEyeXConnectionState(int state) {
  fake.post([state] {
    // The handler is looked up when the task runs, not when it is posted.
    if (fake.onConnection) fake.onConnection(state, fake.connectionUser);
  });
}

extern "C" __attribute__((visibility("default"))) void fakeEyeXPresence(int value) {
  fake.post([value] {
    Object bag{Object::Bag};
    bag.hasPresence = true;
    bag.presence = value;
    fake.deliverState(fake.onPresence, fake.presenceUser, bag);
  });
}

// behaviour 2 eye position, 1 gaze point, 6 fixation.
extern "C" __attribute__((visibility("default"))) void fakeEyeXEvent(int behavior, const void* params) {
  // The payload is copied before returning, so the caller's parameters may be a local variable. A
  // behaviour other than these three carries zeroed payloads.
  Object e{Object::Event};
  e.behavior = behavior;
  if (behavior == 2) std::memcpy(&e.eye, params, sizeof e.eye);
  if (behavior == 1) std::memcpy(&e.gaze, params, sizeof e.gaze);
  if (behavior == 6) std::memcpy(&e.fixation, params, sizeof e.fixation);
  fake.post([e] { fake.deliverEvent(e); });
}

extern "C" __attribute__((visibility("default"))) void fakeEyeXFlood(int on) {
  fake.flooding = on != 0;
  // Taking the mutex after setting the flag closes the gap between the worker's check and its
  // wait, in which the notification would otherwise be lost.
  std::lock_guard lock(fake.mutex);
  fake.wake.notify_all();
}

// Waits until the thread has delivered everything posted (or is not running).
extern "C" __attribute__((visibility("default"))) void fakeEyeXDrain() {
  std::unique_lock lock(fake.mutex);
  // Both conditions are needed: the queue is already empty while its last task is still running.
  // Calling this from a callback would wait for itself.
  fake.idle.wait(lock, [] { return !fake.running || (fake.tasks.empty() && !fake.busy); });
}

// Objects handed out and not yet released.
extern "C" __attribute__((visibility("default"))) int fakeEyeXLiveObjects() { return fake.live; }

extern "C" __attribute__((visibility("default"))) int fakeEyeXRunning() {
  std::lock_guard lock(fake.mutex);
  return fake.running;
}

// Back to a fresh library: no failures, handlers or calls, an empty tracker state.
extern "C" __attribute__((visibility("default"))) void fakeEyeXReset() {
  // Stops the worker first, so that no callback is running while the handlers are cleared. stop()
  // takes the mutex itself, so the lock has to come after it.
  fake.stop();
  std::lock_guard lock(fake.mutex);
  fake.failing.clear();
  fake.calls.clear();
  fake.onConnection = nullptr;
  fake.onEvent = nullptr;
  fake.onPresence = nullptr;
  fake.state = Object{Object::Bag};
}
