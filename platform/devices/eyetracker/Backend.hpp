/*
 * Mirrors the library's C types, so that calls through the resolved pointers agree with it on
 * layout and signature. One macro list of names and signatures drives both the declaration of the
 * table and its lookup, so the two cannot drift apart. A test names a file first, then LoadClient
 * opens it and fills the table, and complete has to be checked before the functions are called.
 */
#pragma once
// The eye tracker's client library: its C calling interface, the 27-entry table resolved by name,
// and the loader. No client library exists for Linux, so the loader names no file unless a test
// names one.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/devices/Library.hpp"

extern "C" {

typedef std::int32_t TX_RESULT;
typedef void* TX_CONTEXTHANDLE;
typedef void* TX_HANDLE;
// A TX_HANDLE converts to this implicitly but not back, so a callback cannot pass its asyncData to
// txReleaseObject without a cast.
typedef const void* TX_CONSTHANDLE;
typedef std::int32_t TX_TICKET;
typedef std::int32_t TX_BOOL;

// Plain function pointers capture nothing, so whatever a handler needs has to reach it through
// user.
typedef void (*TX_CONNECTIONSTATECHANGEDCALLBACK)(std::int32_t state, void* user);
typedef void (*TX_ASYNCDATACALLBACK)(TX_CONSTHANDLE asyncData, void* user);

struct TX_SIZE2 {
  double Width;
  double Height;
};

struct TX_GAZEPOINTDATAPARAMS {
  std::int32_t GazePointDataMode;
};

struct TX_FIXATIONDATAPARAMS {
  std::int32_t FixationDataMode;
};

// 112 bytes.
struct TX_EYEPOSITIONDATAEVENTPARAMS {
  double Timestamp;
  // Two 4-byte flags fill 8 bytes together, so the doubles after them need no padding: 8 + 8 + 12
  // * 8 = 112. One-byte flags would be padded to the same 112, and the size check below would not
  // notice.
  TX_BOOL HasLeftEyePosition;
  TX_BOOL HasRightEyePosition;
  double LeftEyeX, LeftEyeY, LeftEyeZ;
  double LeftEyeXNormalized, LeftEyeYNormalized, LeftEyeZNormalized;
  double RightEyeX, RightEyeY, RightEyeZ;
  double RightEyeXNormalized, RightEyeYNormalized, RightEyeZNormalized;
};

// 32 bytes each: a kind, the timestamp at byte 8, x and y.
struct TX_GAZEPOINTDATAEVENTPARAMS {
  // Four bytes and four of padding put the 8-byte timestamp at byte 8: 4 + 4 + 8 + 16 = 32.
  std::int32_t GazePointDataMode;
  double Timestamp;
  double X, Y;
};

struct TX_FIXATIONDATAEVENTPARAMS {
  std::int32_t FixationDataEventType;
  double Timestamp;
  double X, Y;
};
}

// The getters take pointers to these structs, so the sizes have to match the library's; a field
// added, dropped or widened stops the build here.
static_assert(sizeof(TX_EYEPOSITIONDATAEVENTPARAMS) == 112);
static_assert(sizeof(TX_GAZEPOINTDATAEVENTPARAMS) == 32);
static_assert(sizeof(TX_FIXATIONDATAEVENTPARAMS) == 32);

namespace tlv::platform::eyetracker {

// Success is 2 and not 0, so compare a result with this value instead of testing it for zero or
// sign.
inline constexpr TX_RESULT ResultOk = 2;
inline constexpr std::int32_t ConnectionConnected = 1;
inline constexpr std::int32_t BehaviorGazePoint = 1;
inline constexpr std::int32_t BehaviorEyePosition = 2;
inline constexpr std::int32_t BehaviorFixation = 6;

// Each entry gives X a name and a function type; commas inside the type's parentheses do not split
// it. The name becomes the table member and, as a string, the symbol looked up, so it has to be
// spelled as the library exports it. The signature is taken on trust, because find casts an
// untyped address to the type written here.
#define TLV_EYEX_FUNCTIONS(X)                                                                                          \
  X(txInitializeEyeX, TX_RESULT(const void*, const void*, const void*, const void*, const void*))                      \
  X(txCreateContext, TX_RESULT(TX_CONTEXTHANDLE*, TX_BOOL))                                                            \
  X(txCreateGlobalInteractorSnapshot, TX_RESULT(TX_CONTEXTHANDLE, const char*, TX_HANDLE*, TX_HANDLE*))                \
  X(txCreateInteractorBehavior, TX_RESULT(TX_HANDLE, TX_HANDLE*, std::int32_t))                                        \
  X(txCreateGazePointDataBehavior, TX_RESULT(TX_HANDLE, const TX_GAZEPOINTDATAPARAMS*))                                \
  X(txCreateFixationDataBehavior, TX_RESULT(TX_HANDLE, const TX_FIXATIONDATAPARAMS*))                                  \
  X(txReleaseObject, TX_RESULT(TX_HANDLE*))                                                                            \
  X(txRegisterConnectionStateChangedHandler,                                                                           \
    TX_RESULT(TX_CONTEXTHANDLE, TX_TICKET*, TX_CONNECTIONSTATECHANGEDCALLBACK, void*))                                 \
  X(txRegisterEventHandler, TX_RESULT(TX_CONTEXTHANDLE, TX_TICKET*, TX_ASYNCDATACALLBACK, void*))                      \
  X(txEnableConnection, TX_RESULT(TX_CONTEXTHANDLE))                                                                   \
  X(txGetAsyncDataResultCode, TX_RESULT(TX_CONSTHANDLE, TX_RESULT*))                                                   \
  X(txCommitSnapshotAsync, TX_RESULT(TX_HANDLE, TX_ASYNCDATACALLBACK, void*))                                          \
  X(txGetEyePositionDataEventParams, TX_RESULT(TX_HANDLE, TX_EYEPOSITIONDATAEVENTPARAMS*))                             \
  X(txGetGazePointDataEventParams, TX_RESULT(TX_HANDLE, TX_GAZEPOINTDATAEVENTPARAMS*))                                 \
  X(txGetFixationDataEventParams, TX_RESULT(TX_HANDLE, TX_FIXATIONDATAEVENTPARAMS*))                                   \
  X(txGetAsyncDataContent, TX_RESULT(TX_CONSTHANDLE, TX_HANDLE*))                                                      \
  X(txGetEventBehavior, TX_RESULT(TX_HANDLE, TX_HANDLE*, std::int32_t))                                                \
  X(txDisableConnection, TX_RESULT(TX_CONTEXTHANDLE))                                                                  \
  X(txShutdownContext, TX_RESULT(TX_CONTEXTHANDLE, std::int32_t, TX_BOOL))                                             \
  X(txReleaseContext, TX_RESULT(TX_CONTEXTHANDLE*))                                                                    \
  X(txUninitializeEyeX, TX_RESULT())                                                                                   \
  X(txGetStateAsync, TX_RESULT(TX_CONTEXTHANDLE, const char*, TX_ASYNCDATACALLBACK, void*))                            \
  X(txRegisterStateChangedHandler, TX_RESULT(TX_CONTEXTHANDLE, TX_TICKET*, const char*, TX_ASYNCDATACALLBACK, void*))  \
  X(txGetStateValueAsInteger, TX_RESULT(TX_HANDLE, const char*, std::int32_t*))                                        \
  X(txGetStateValueAsSize2, TX_RESULT(TX_HANDLE, const char*, TX_SIZE2*))                                              \
  X(txUnregisterConnectionStateChangedHandler, TX_RESULT(TX_CONTEXTHANDLE, TX_TICKET))                                 \
  X(txUnregisterStateChangedHandler, TX_RESULT(TX_CONTEXTHANDLE, TX_TICKET))

// The 27 entry points in table order.
struct EyeXFunctions {
// The function type becomes a pointer to it: txEnableConnection is declared as TX_RESULT
// (*)(TX_CONTEXTHANDLE). It stays null when the lookup misses the name.
#define TLV_EYEX_DECLARE(name, ...) std::add_pointer_t<__VA_ARGS__> name = nullptr;
  TLV_EYEX_FUNCTIONS(TLV_EYEX_DECLARE)
#undef TLV_EYEX_DECLARE
};

inline constexpr int EyeXFunctionCount = 27;
// The struct holds nothing but pointers, so its size counts the list: 27 * 8 = 216 bytes with
// 8-byte pointers. Adding or removing an entry needs the count changed too.
static_assert(sizeof(EyeXFunctions) == EyeXFunctionCount * sizeof(void*));

// The open client library with its resolved table.
struct Client {
  // Keeps the code behind functions loaded. Destroying the client closes the library, so no
  // pointer copied from the table may be called after that.
  devices::Library library;
  EyeXFunctions functions;
  bool complete = false; // all 27 entry points found
  // Only opens the file; functions and complete are filled by LoadClient.
  explicit Client(const std::string& file) : library(file) {}
};

// Opens the client library: the file a test named, else none. Null when it does not open.
std::unique_ptr<Client> LoadClient();

// Names the library file LoadClient opens; empty names none.
void SetClientLibraryFile(const std::string& file);

} // namespace tlv::platform::eyetracker
