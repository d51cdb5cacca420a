/*
 * Encodes QR symbols through a library opened at run time, so the program starts even where it is
 * not installed. The constructor resolves a fixed list of functions into a table of untyped
 * pointers, and the encoding methods cast slots of that table back to their real types. They
 * refuse to work unless every slot was filled. Library results are copied into plain vectors and
 * released before returning.
 */
#include "platform/qrencode/QREncode.hpp"

#include <dlfcn.h>
#include <qrencode.h>

#include <atomic>

namespace tlv::platform {

namespace {

// Read just once, in the constructor, so changing it leaves existing encoders as they are.
std::atomic<bool> g_forceMissing{false};

// The order is a contract: entry() is called with these positions, and the type given there must
// match the function named here. Adding a name also means changing the array sizes and the loop
// bound.
constexpr const char* EntryNames[7] = {"QRcode_encodeString", "QRinput_new2", "QRinput_append",
                                       "QRcode_encodeInput",  "QRinput_free", "QRcode_encodeData",
                                       "QRcode_free"};

using EncodeString = QRcode* (*)(const char*, int, QRecLevel, QRencodeMode, int);
using InputNew2 = QRinput* (*)(int, QRecLevel);
using InputAppend = int (*)(QRinput*, QRencodeMode, int, const unsigned char*);
using EncodeInput = QRcode* (*)(QRinput*);
using InputFree = void (*)(QRinput*);
using EncodeData = QRcode* (*)(int, const unsigned char*, int, QRecLevel);
using CodeFree = void (*)(QRcode*);

template <class F>
F entry(void* const* entries, int i) {
  return reinterpret_cast<F>(entries[i]);
}

bool validLevel(int level) { return level >= QR_ECLEVEL_L && level <= QR_ECLEVEL_H; }

} // namespace

void ForceQREncodeMissing(bool missing) { g_forceMissing = missing; }

QREncoder::QREncoder() {
  if (g_forceMissing) return;
  handle_ = ::dlopen(Soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return;
  for (int i = 0; i < 7; ++i) {
    entries_[i] = ::dlsym(handle_, EntryNames[i]);
    // The handle stays open for the destructor to close, so opened() is true while loaded() is
    // false.
    if (!entries_[i]) return;
  }
  loaded_ = true;
}

QREncoder::~QREncoder() {
  if (handle_) ::dlclose(handle_);
}

namespace {

// Takes ownership of the library's symbol and frees it with the library's own function. A null
// symbol, meaning that encoding failed, becomes an empty optional.
std::optional<QRSymbol> takeSymbol(QRcode* code, CodeFree free) {
  if (!code) return std::nullopt;
  QRSymbol symbol;
  symbol.version = code->version;
  symbol.width = code->width;
  const std::size_t n = static_cast<std::size_t>(code->width) * code->width;
  symbol.dark.resize(n);
  // Bit 0 of a module tells dark from light; the other bits describe its role and are dropped. A
  // version 1 symbol is 21 wide, so 441 bytes are copied.
  for (std::size_t i = 0; i < n; ++i) symbol.dark[i] = code->data[i] & 1;
  free(code);
  return symbol;
}

} // namespace

std::optional<QRSymbol> QREncoder::encodeString(const char* text, int version, int level, int hint) const {
  if (!loaded_ || !validLevel(level)) return std::nullopt;
  // The final 1 asks for case-sensitive encoding, so lower-case letters are not folded to
  // capitals.
  QRcode* code = entry<EncodeString>(entries_, 0)(text, version, static_cast<QRecLevel>(level),
                                                  static_cast<QRencodeMode>(hint), 1);
  return takeSymbol(code, entry<CodeFree>(entries_, 6));
}

std::optional<QRSymbol> QREncoder::encodeSegment(int mode, const std::uint8_t* data, int size, int version,
                                                 int level) const {
  if (!loaded_ || !validLevel(level)) return std::nullopt;
  QRinput* input = entry<InputNew2>(entries_, 1)(version, static_cast<QRecLevel>(level));
  if (!input) return std::nullopt;
  QRcode* code = nullptr;
  // If the append is refused, code stays null and the result is empty; the input object is freed
  // on both paths.
  if (entry<InputAppend>(entries_, 2)(input, static_cast<QRencodeMode>(mode), size, data) == 0) {
    code = entry<EncodeInput>(entries_, 3)(input);
  }
  entry<InputFree>(entries_, 4)(input);
  return takeSymbol(code, entry<CodeFree>(entries_, 6));
}

std::optional<QRSymbol> QREncoder::encodeData(const std::uint8_t* data, int size, int version, int level) const {
  if (!loaded_ || !validLevel(level) || size <= 0) return std::nullopt;
  QRcode* code = entry<EncodeData>(entries_, 5)(size, data, version, static_cast<QRecLevel>(level));
  return takeSymbol(code, entry<CodeFree>(entries_, 6));
}

} // namespace tlv::platform
