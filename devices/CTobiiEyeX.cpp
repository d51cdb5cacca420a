/*
 * Turns the eye tracker library's callbacks into an EyeXData value that the caller polls. init()
 * must have loaded the library before createContext() sets up the snapshot and handlers, and only
 * then does connect() enable the connection. Once connected, OnConnectionState commits the
 * snapshot and asks for the tracker state; OnEvent and OnState then fill the blocks and raise
 * newestTimestamp_ or stateChanged_. update() rebuilds data_ when one of those has moved, and
 * getData() copies it out. The snapshot handle and the two read flags belong to the process, not
 * to one object.
 */
#include "devices/CTobiiEyeX.hpp"

#include <cstring>
#include <thread>

#include "platform/devices/eyetracker/Backend.hpp"
#include "services/ITalvoWindow.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"

namespace tlv {

namespace et = platform::eyetracker;

namespace {

void Info(const char16_t* text) { Logger::Write(LogLevel::Info, String(text)); }
void Fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

bool Ok(TX_RESULT r) { return r == et::ResultOk; }

// Process-wide, written and read by the handlers on the client library's thread.
std::atomic<TX_HANDLE> globalSnapshot{nullptr};
// Latches: each size is taken from the first state bag that yields it, and later ones are ignored
// until ResetProcessState().
std::atomic<bool> displaySizeRead{false};
std::atomic<bool> screenBoundsRead{false};

// A 64-bit value read and written only by compare-exchange.
double Read(std::atomic<double>& a) {
  double v = 0.0;
  // If a holds 0.0 the exchange puts back the same value; otherwise it fails and loads the current
  // value into v. Either way v ends up right and a is unchanged.
  a.compare_exchange_strong(v, v);
  return v;
}

void Write(std::atomic<double>& a, double value) {
  double seen = Read(a);
  // A failed exchange refreshes seen, so the loop ends with value stored even if another thread
  // wrote in between.
  while (!a.compare_exchange_weak(seen, value)) {}
}

// The handlers are registered with a CTobiiEyeX* passed as void*, so the cast back must name this
// same class, not the interface.
CTobiiEyeX* Self(void* user) { return static_cast<CTobiiEyeX*>(user); }

void OnSnapshotCommitted(TX_CONSTHANDLE asyncData, void* user) {
  const et::EyeXFunctions& f = *Self(user)->getFunctions();
  TX_RESULT code = 0;
  f.txGetAsyncDataResultCode(asyncData, &code);
}

// Answers both the one-off "eyeTracking" request and the "userPresence" changes, so each value is
// looked up on its own; one that is missing leaves what was stored before.
void OnState(TX_CONSTHANDLE asyncData, void* user) {
  CTobiiEyeX* self = Self(user);
  const et::EyeXFunctions& f = *self->getFunctions();
  TX_RESULT code = 0;
  TX_HANDLE bag = nullptr;
  if (!Ok(f.txGetAsyncDataResultCode(asyncData, &code)) || !Ok(f.txGetAsyncDataContent(asyncData, &bag))) return;
  TX_SIZE2 size{};
  if (!displaySizeRead && Ok(f.txGetStateValueAsSize2(bag, "eyeTracking.displaySize", &size))) {
    self->setDisplaySize(size.Width, size.Height);
    displaySizeRead = true;
  }
  if (!screenBoundsRead && Ok(f.txGetStateValueAsSize2(bag, "eyeTracking.screenBounds", &size))) {
    self->setScreenBounds(size.Width, size.Height);
    screenBoundsRead = true;
  }
  std::int32_t presence = 0;
  // Only the value 1 counts as present. The sizes are stored first because this call is the one
  // that makes update() run.
  if (Ok(f.txGetStateValueAsInteger(bag, "userPresence", &presence))) self->setUserPresence(presence == 1);
  f.txReleaseObject(&bag);
}

void OnConnectionState(std::int32_t state, void* user) {
  if (state != et::ConnectionConnected) return;
  CTobiiEyeX* self = Self(user);
  const et::EyeXFunctions& f = *self->getFunctions();
  // Both requests are made even if the first fails, and again on every later change to the
  // connected state.
  const bool committed = Ok(f.txCommitSnapshotAsync(globalSnapshot.load(), &OnSnapshotCommitted, user));
  const bool asked = Ok(f.txGetStateAsync(self->getContext(), "eyeTracking", &OnState, user));
  if (!committed || !asked) Fail(u"Failed to initialize the data stream.");
}

void OnEvent(TX_CONSTHANDLE asyncData, void* user) {
  CTobiiEyeX* self = Self(user);
  const et::EyeXFunctions& f = *self->getFunctions();
  TX_HANDLE event = nullptr;
  if (!Ok(f.txGetAsyncDataContent(asyncData, &event))) return;
  TX_HANDLE behavior = nullptr;
  // behavior is reused for the three lookups, so a found handle is released before the next lookup
  // can overwrite it. One event may fill several blocks.
  if (Ok(f.txGetEventBehavior(event, &behavior, et::BehaviorEyePosition))) {
    TX_EYEPOSITIONDATAEVENTPARAMS p{};
    if (Ok(f.txGetEyePositionDataEventParams(behavior, &p))) self->setEyePositionData(&p);
    f.txReleaseObject(&behavior);
  }
  if (Ok(f.txGetEventBehavior(event, &behavior, et::BehaviorGazePoint))) {
    TX_GAZEPOINTDATAEVENTPARAMS p{};
    if (Ok(f.txGetGazePointDataEventParams(behavior, &p))) self->setGazePointData(&p);
    f.txReleaseObject(&behavior);
  }
  if (Ok(f.txGetEventBehavior(event, &behavior, et::BehaviorFixation))) {
    TX_FIXATIONDATAEVENTPARAMS p{};
    if (Ok(f.txGetFixationDataEventParams(behavior, &p))) self->setFixationData(&p);
    f.txReleaseObject(&behavior);
  }
  f.txReleaseObject(&event);
}

} // namespace

// fetch_or returns the word as it was: bit 0 clear means this thread has just taken the lock, set
// means another holds it. The acquire pairs with the release in unlock(), so the holder sees the
// bytes last written.
template <std::size_t N>
void CTobiiEyeX::Block<N>::lockIt() noexcept {
  while (lock.fetch_or(1, std::memory_order_acquire) & 1) std::this_thread::yield();
}

// Copies exactly N bytes, so src must point to at least that many: two doubles for Block<16>, a
// whole event structure for the larger blocks.
template <std::size_t N>
void CTobiiEyeX::Block<N>::store(const void* src) noexcept {
  lockIt();
  std::memcpy(bytes, src, N);
  unlock();
}

template <std::size_t N>
void CTobiiEyeX::Block<N>::load(void* dst) noexcept {
  lockIt();
  std::memcpy(dst, bytes, N);
  unlock();
}

CTobiiEyeX::CTobiiEyeX() = default;

CTobiiEyeX::~CTobiiEyeX() {
  // Without a loaded library there is no client_ to call through, and nothing was created.
  if (!loaded_.has_value() || !*loaded_) return;
  const et::EyeXFunctions& f = client_->functions;
  // A context whose creation stopped part-way is shut down too, so that the library's thread
  // never calls a handler of a component that is gone.
  if (context_) {
    if (connected_) f.txDisableConnection(context_);
    // The exchange takes the handle out of the global, so it is released once and a handler can't
    // pick it up afterwards.
    TX_HANDLE snapshot = globalSnapshot.exchange(nullptr);
    if (snapshot) f.txReleaseObject(&snapshot);
    const TX_RESULT r = f.txShutdownContext(context_, 500, 0);
    if (!Ok(r)) Logger::Write(LogLevel::Fail, String(u"failed: txShutdownContext() : "), r);
    if (!Ok(f.txReleaseContext(&context_))) Fail(u"failed: txReleaseContext()");
  }
  if (initialized_ && !Ok(f.txUninitializeEyeX())) Fail(u"failed: txUninitializeEyeX()");
  // Comes last, since f refers to the function table inside *client_.
  client_.reset();
}

void CTobiiEyeX::ResetProcessState() {
  globalSnapshot = nullptr;
  displaySizeRead = false;
  screenBoundsRead = false;
}

// Null until init() has succeeded. The handlers use it unchecked because they are registered only
// after that.
const et::EyeXFunctions* CTobiiEyeX::getFunctions() const { return client_ ? &client_->functions : nullptr; }

bool CTobiiEyeX::init() {
  // Set before the attempt, so a failure counts as tried: isAvailable() and connect() then report
  // false without loading again.
  loaded_ = false;
  std::unique_ptr<et::Client> client = et::LoadClient();
  if (!client) return false;
  Info(u"Tobii.EyeX.Client.dll が見つかりました。");
  if (!client->complete) {
    Fail(u"Tobii.EyeX.Client.dll 関数のロードに失敗しました。");
    return false;
  }
  Info(u"Tobii.EyeX.Client.dll をロードしました。");
  client_ = std::move(client);
  loaded_ = true;
  const double scale = Window::GetState().dpiScale;
  // Converts tracker pixels to window units: a dpiScale of 2.0 gives 0.5, and a scale of zero or
  // less gives 1.0. It is read here only, so a later change of scale is not followed.
  pixelScale_ = scale > 0.0 ? 1.0 / scale : 1.0;
  return true;
}

bool CTobiiEyeX::isAvailable() {
  if (!loaded_.has_value()) init();
  return *loaded_;
}

// Needs client_. After a failure initialized_ and context_ keep what was reached, so the next
// connect() skips those steps and builds a new snapshot.
bool CTobiiEyeX::createContext() {
  const et::EyeXFunctions& f = client_->functions;
  if (!initialized_) {
    if (!Ok(f.txInitializeEyeX(nullptr, nullptr, nullptr, nullptr, nullptr))) {
      Fail(u"failed: txInitializeEyeX()");
      return false;
    }
    initialized_ = true;
  }
  if (!context_ && !Ok(f.txCreateContext(&context_, 0))) {
    context_ = nullptr;
    Fail(u"failed: txCreateContext()");
    return false;
  }
  {
    TX_HANDLE snapshot = nullptr, interactor = nullptr, behavior = nullptr;
    const TX_GAZEPOINTDATAPARAMS gaze{2};
    const TX_FIXATIONDATAPARAMS fixation{2};
    // After the first failure the chain makes no more calls but still reaches the releases below;
    // the handles start as null, so only those obtained are released.
    bool ok = Ok(f.txCreateGlobalInteractorSnapshot(context_, "Talvo-EyeX", &snapshot, &interactor));
    ok = ok && Ok(f.txCreateInteractorBehavior(interactor, &behavior, et::BehaviorEyePosition));
    ok = ok && Ok(f.txCreateGazePointDataBehavior(interactor, &gaze));
    ok = ok && Ok(f.txCreateFixationDataBehavior(interactor, &fixation));
    if (interactor) f.txReleaseObject(&interactor);
    if (behavior) f.txReleaseObject(&behavior);
    if (!ok) {
      if (snapshot) f.txReleaseObject(&snapshot);
      Fail(u"failed: initGlobalInteractorSnapshot()");
      return false;
    }
    // The global now owns the new snapshot, and one left by an earlier attempt is released.
    if (TX_HANDLE old = globalSnapshot.exchange(snapshot)) f.txReleaseObject(&old);
  }
  TX_TICKET ticket = 0;
  // The handlers get this, so the object must outlive the context. They are registered before
  // connect() enables the connection, so the first connected state reaches them.
  if (!Ok(f.txRegisterConnectionStateChangedHandler(context_, &ticket, &OnConnectionState, this))) {
    Fail(u"failed: txRegisterConnectionStateChangedHandler()");
    return false;
  }
  if (!Ok(f.txRegisterEventHandler(context_, &ticket, &OnEvent, this))) {
    Fail(u"failed: txRegisterEventHandler()");
    return false;
  }
  if (!Ok(f.txRegisterStateChangedHandler(context_, &ticket, "userPresence", &OnState, this))) {
    Fail(u"failed: txRegisterStateChangedHandler()");
    return false;
  }
  contextCreated_ = true;
  Info(u"Tobii EyeX デバイスを初期化しました。");
  return true;
}

// True means the connection was enabled, or already was; the tracker itself reports later through
// OnConnectionState.
bool CTobiiEyeX::connect() {
  if (!loaded_.has_value() && !init()) return false;
  if (!*loaded_) return false;
  if (!contextCreated_ && !createContext()) return false;
  if (connected_) return true;
  if (!Ok(client_->functions.txEnableConnection(context_))) {
    Fail(u"failed: txEnableConnection()");
    return false;
  }
  connected_ = true;
  return true;
}

// Keeps the context and its handlers, so a later connect() only has to enable the connection
// again.
void CTobiiEyeX::disconnect() {
  if (!connected_) return;
  client_->functions.txDisableConnection(context_);
  connected_ = false;
}

void CTobiiEyeX::setUserPresence(bool present) {
  // Stored before the flag is raised, so an update() that sees the flag also reads the new
  // presence.
  userPresent_.exchange(present);
  stateChanged_.exchange(true);
}

// Does not wake update(); the size reaches data_ on the next pass that a timestamp or presence
// change starts.
void CTobiiEyeX::setDisplaySize(double width, double height) {
  const double v[2] = {width, height};
  displaySize_.store(v);
}

void CTobiiEyeX::setScreenBounds(double width, double height) {
  const double v[2] = {width, height};
  screenBounds_.store(v);
}

// Keeps the highest time seen across the three kinds of event: with 120 stored, 110 changes
// nothing and 130 replaces it.
void CTobiiEyeX::raiseTimestamp(double t) {
  double seen = Read(newestTimestamp_);
  while (t > seen && !newestTimestamp_.compare_exchange_weak(seen, t)) {}
}

void CTobiiEyeX::setEyePositionData(const void* params) {
  // The block is filled before the timestamp rises, so update() can't see the new time and still
  // read the older block.
  eyePosition_.store(params);
  raiseTimestamp(static_cast<const TX_EYEPOSITIONDATAEVENTPARAMS*>(params)->Timestamp);
}

void CTobiiEyeX::setGazePointData(const void* params) {
  gazePoint_.store(params);
  raiseTimestamp(static_cast<const TX_GAZEPOINTDATAEVENTPARAMS*>(params)->Timestamp);
}

void CTobiiEyeX::setFixationData(const void* params) {
  fixation_.store(params);
  raiseTimestamp(static_cast<const TX_FIXATIONDATAEVENTPARAMS*>(params)->Timestamp);
}

bool CTobiiEyeX::update() {
  if (!connected_) return true;
  const double newest = Read(newestTimestamp_), last = Read(lastTimestamp_);
  if (!(newest > last) && !stateChanged_.load()) return true;
  // Cleared before the blocks are read, so a change arriving during the copy triggers another
  // pass. The time works alike: if 130 was read and 140 arrives meanwhile, 130 is recorded and the
  // next call finds 140 newer.
  stateChanged_.exchange(false);
  Write(lastTimestamp_, newest);

  TX_EYEPOSITIONDATAEVENTPARAMS eye{};
  TX_GAZEPOINTDATAEVENTPARAMS gaze{};
  TX_FIXATIONDATAEVENTPARAMS fixation{};
  // Each block is copied whole, but they are locked one after another, so eyes, gaze and fixation
  // may stem from different events.
  eyePosition_.load(&eye);
  gazePoint_.load(&gaze);
  fixation_.load(&fixation);
  double display[2]{}, bounds[2]{};
  displaySize_.load(display);
  screenBounds_.load(bounds);

  data_.leftEye = {eye.LeftEyeX, eye.LeftEyeY, eye.LeftEyeZ};
  data_.leftEyeNormalized = {eye.LeftEyeXNormalized, eye.LeftEyeYNormalized, eye.LeftEyeZNormalized};
  data_.rightEye = {eye.RightEyeX, eye.RightEyeY, eye.RightEyeZ};
  data_.rightEyeNormalized = {eye.RightEyeXNormalized, eye.RightEyeYNormalized, eye.RightEyeZNormalized};
  // The cast drops the fraction: 0.5 * 1501 = 750.5 becomes 750.
  data_.gazePoint = {static_cast<int32>(pixelScale_ * gaze.X), static_cast<int32>(pixelScale_ * gaze.Y)};
  data_.fixationPoint = {static_cast<int32>(pixelScale_ * fixation.X), static_cast<int32>(pixelScale_ * fixation.Y)};
  ITalvoWindow* window = TalvoEngine::GetWindow();
  data_.gazePointClient = window ? window->screenToClient(data_.gazePoint) : data_.gazePoint;
  data_.fixationPointClient = window ? window->screenToClient(data_.fixationPoint) : data_.fixationPoint;
  data_.displaySize = {display[0], display[1]};
  data_.screenBounds = {static_cast<int32>(bounds[0]), static_cast<int32>(bounds[1])};

  // Any non-zero eye coordinate also counts as presence; the flag then holds until
  // setUserPresence(false).
  if (!userPresent_.load()) {
    const bool seen = eye.LeftEyeX != 0 || eye.LeftEyeY != 0 || eye.LeftEyeZ != 0 || eye.RightEyeX != 0 ||
                      eye.RightEyeY != 0 || eye.RightEyeZ != 0;
    if (seen) userPresent_.store(true);
  }
  data_.userPresent = userPresent_.load();
  newData_ = true;
  return true;
}

// When not connected, out is left untouched. data_ and newData_ have no lock, so call this on the
// thread that runs update().
bool CTobiiEyeX::getData(EyeXData& out) {
  if (!connected_) return false;
  out = data_;
  newData_ = false;
  return true;
}

} // namespace tlv
