/*
 * Converts text between UTF-16 and CP932, UTF-8 or single bytes, and writes numbers in other
 * radixes and as data sizes. CP932 goes through per-thread iconv converters, with a small table
 * and a default character for input they reject, while UTF-8 is encoded and decoded by hand. The
 * code page functions choose between these routes, and the public Narrow and Widen pass through
 * them. Bad input is replaced and conversion goes on; an unknown code page or a failed converter
 * gives empty text.
 */
#include "core/TextConversion.hpp"

#include <array>

#include "core/Format.hpp"
#include "platform/text/Iconv.hpp"

namespace tlv {

namespace {

constexpr char16_t ReplacementChar = 0xFFFD;
constexpr char16_t CP932DefaultChar = 0x30FB;

bool isHighSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

// Single bytes the system's CP932 table leaves out but the code page maps both ways.
struct ExtraPair {
  // Both lookups scan the same table, so a pair added here works in both directions. It is
  // consulted only after iconv has rejected the input.
  char16_t unit;
  unsigned char byte;
};
constexpr ExtraPair CP932Extras[] = {
    {0x0080, 0x80}, {0xF8F0, 0xA0}, {0xF8F1, 0xFD}, {0xF8F2, 0xFE}, {0xF8F3, 0xFF},
};

int extraByteOf(char16_t unit) {
  for (const ExtraPair& p : CP932Extras)
    if (p.unit == unit) return p.byte;
  // -1 lies outside the byte range, so it cannot be mistaken for a mapped byte.
  return -1;
}

int extraUnitOf(unsigned char byte) {
  for (const ExtraPair& p : CP932Extras)
    if (p.byte == byte) return p.unit;
  return -1;
}

// One pair of converters per thread: iconv handles keep state and are not thread-safe.
struct CP932Converters {
  // The code units are handed over as raw memory, so the named byte order must match the
  // machine's. Naming it also keeps a byte order mark out of the exchange.
  platform::Iconv toCP932{"CP932", "UTF-16LE"};
  platform::Iconv fromCP932{"UTF-16LE", "CP932"};
};

CP932Converters& converters() {
  // Built on a thread's first conversion and reused by its later ones. The reference belongs to
  // the calling thread and must not be handed to another.
  thread_local CP932Converters c;
  return c;
}

// Runs iconv until it stops, handles the cause and resumes from where `in` was left. A rejected
// character costs one output byte, from the extra table or "?", so one bad character does not lose
// the rest.
std::string narrowCP932(const char16_t* data, int32 length) {
  platform::Iconv& cd = converters().toCP932;
  if (!cd.valid()) return {};
  // The converter is shared by the thread's calls, so state left by an earlier one is dropped
  // first.
  cd.reset();
  const char* const base = reinterpret_cast<const char*>(data);
  const char* in = base;
  std::size_t inLeft = static_cast<std::size_t>(length) * 2;
  // Two bytes per unit is the CP932 maximum; the loop still grows the buffer if it fills up.
  std::string result(static_cast<std::size_t>(length) * 2 + 8, '\0');
  std::size_t used = 0;
  for (;;) {
    // Worked out again on each turn, because a resize may have moved the storage.
    char* out = result.data() + used;
    std::size_t outLeft = result.size() - used;
    const auto status = cd.convert(in, inLeft, out, outLeft);
    used = static_cast<std::size_t>(out - result.data());
    switch (status) {
    case platform::Iconv::Status::Done: result.resize(used); return result;
    case platform::Iconv::Status::OutputFull: result.resize(result.size() * 2); break;
    case platform::Iconv::Status::Invalid:
    case platform::Iconv::Status::Incomplete: {
      // Skip one code point: a whole surrogate pair, else one unit.
      const auto unit = static_cast<std::size_t>(in - base) / 2;
      // The pair D83D DE00 is skipped whole and gives a single "?"; a lone surrogate skips just
      // itself.
      std::size_t skip = 1;
      if (isHighSurrogate(data[unit]) && unit + 1 < static_cast<std::size_t>(length) && isLowSurrogate(data[unit + 1]))
        skip = 2;
      // iconv may have stopped with the buffer exactly full, and the substitute needs one byte.
      if (used == result.size()) result.resize(result.size() * 2);
      const int extra = extraByteOf(data[unit]);
      result[used++] = extra >= 0 ? static_cast<char>(extra) : '?';
      in += skip * 2;
      inLeft -= skip * 2;
      cd.reset();
      break;
    }
    case platform::Iconv::Status::Failed: return {};
    }
  }
}

String widenCP932(std::string_view bytes) {
  platform::Iconv& cd = converters().fromCP932;
  if (!cd.valid()) return {};
  cd.reset();
  const char* in = bytes.data();
  std::size_t inLeft = bytes.size();
  // Sized for one unit per byte plus a little room, and doubled when full.
  std::u16string buffer(bytes.size() + 4, u'\0');
  std::size_t used = 0; // in code units
  for (;;) {
    char* const start = reinterpret_cast<char*>(buffer.data());
    // iconv counts bytes while `used` counts units, hence the factor 2 here and the division after
    // the call.
    char* out = start + used * 2;
    std::size_t outLeft = (buffer.size() - used) * 2;
    const auto status = cd.convert(in, inLeft, out, outLeft);
    used = static_cast<std::size_t>(out - start) / 2;
    switch (status) {
    case platform::Iconv::Status::Done: buffer.resize(used); return String(std::move(buffer));
    case platform::Iconv::Status::OutputFull: buffer.resize(buffer.size() * 2); break;
    case platform::Iconv::Status::Invalid:
    case platform::Iconv::Status::Incomplete:
      if (used == buffer.size()) buffer.resize(buffer.size() * 2);
      {
        // Just one byte is replaced and skipped, even if it began a two-byte character; the byte
        // after it is then decoded on its own.
        const int extra = extraUnitOf(static_cast<unsigned char>(*in));
        buffer[used++] = extra >= 0 ? static_cast<char16_t>(extra) : CP932DefaultChar;
      }
      ++in;
      --inLeft;
      cd.reset();
      break;
    case platform::Iconv::Status::Failed: return {};
    }
  }
}

// Picks the shortest form for the code point: U+20AC takes three bytes, E2 82 AC. Surrogates are
// not checked here; ToUTF8 replaces lone ones before calling.
void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void appendUTF16(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out.std::u16string::push_back(static_cast<char16_t>(cp));
  } else {
    // The 20 bits left are split in halves: U+1F600 becomes F600, giving D83D and DE00. Code
    // points above U+10FFFF would not fit, and leadInfo's ranges keep them out.
    cp -= 0x10000;
    out.std::u16string::push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.std::u16string::push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Allowed range of the second byte of a UTF-8 sequence, by lead byte; the later bytes are 80-BF.
struct LeadInfo {
  int trailCount; // 0: the byte cannot start a sequence
  unsigned char low, high;
};

// The narrowed second-byte ranges shut out overlong forms (E0, F0) and values past U+10FFFF (F4).
// C0, C1 and F5 upwards can start no valid sequence, so they fall through to the last line.
LeadInfo leadInfo(unsigned char b) noexcept {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F}; // no encoded surrogates
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

String radixText(uint32 value, int32 radix) {
  constexpr char16_t digits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
  // The digit table has 36 entries, radix 0 would divide by zero and radix 1 would never shrink
  // the value.
  if (radix < 2 || radix > 36) return {};
  // Radix 2 needs up to 32 digits, the longest case.
  std::array<char16_t, 33> buf{};
  std::size_t p = 32; // buf[32] stays the terminator
  // The body runs once even for 0, which gives "0".
  do {
    buf[--p] = digits[value % static_cast<uint32>(radix)];
    value /= static_cast<uint32>(radix);
  } while (value != 0);
  return String(buf.data() + p, 32 - p);
}

// The index is the number of times the value was divided by 1024.
constexpr std::array<const char16_t*, 9> dataSizeUnits = {u"B",   u"KiB", u"MiB", u"GiB", u"TiB",
                                                          u"PiB", u"EiB", u"ZiB", u"YiB"};

} // namespace

namespace detail {

std::string toNarrow(const char16_t* data, int32 length, uint32 codePage) {
  if (!data || length <= 0) return {};
  switch (codePage) {
  case CodePageSystem:
  case CodePageThread: return narrowCP932(data, length);
  case CodePageUTF8: return ToUTF8(data, length);
  default: return {};
  }
}

String toWide(std::string_view bytes, uint32 codePage) {
  if (bytes.empty()) return {};
  switch (codePage) {
  case CodePageSystem:
  case CodePageThread: return widenCP932(bytes);
  case CodePageUTF8: return FromUTF8(bytes);
  default: return {};
  }
}

std::string narrowAscii(const char16_t* data, int32 length) {
  if (!data || length <= 0) return {};
  std::string r(static_cast<std::size_t>(length), '\0');
  // Higher bits are dropped without a substitute: U+3042 becomes byte 42, "B".
  for (int32 i = 0; i < length; ++i) r[static_cast<std::size_t>(i)] = static_cast<char>(data[i] & 0xFF);
  return r;
}

String widenAscii(std::string_view bytes) {
  String r;
  r.resize(bytes.size());
  // Going through unsigned char keeps byte E9 as U+00E9; a signed char would extend to FFE9.
  for (std::size_t i = 0; i < bytes.size(); ++i) r[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
  return r;
}

String toStringRadix(int32 value, int32 radix) {
  // The unsigned negation handles the lowest int32 too, giving "-2147483648".
  if (radix == 10 && value < 0) return u'-' + radixText(0u - static_cast<uint32>(value), 10);
  return radixText(static_cast<uint32>(value), radix);
}

String toHexString(int32 value) { return toStringRadix(value, 16); }

} // namespace detail

std::string Narrow(const char16_t* data, int32 length) {
  return detail::toNarrow(data, length, detail::CodePageThread);
}

String Widen(std::string_view bytes) { return detail::toWide(bytes, detail::CodePageSystem); }

std::string ToUTF8(const char16_t* data, int32 length) {
  std::string out;
  if (!data || length <= 0) return out;
  // Enough for the worst case: a single unit takes at most three bytes, and a surrogate pair four
  // for its two units.
  out.reserve(static_cast<std::size_t>(length) * 3);
  for (int32 i = 0; i < length; ++i) {
    const char16_t c = data[i];
    if (isHighSurrogate(c) && i + 1 < length && isLowSurrogate(data[i + 1])) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (data[i + 1] - 0xDC00);
      appendUTF8(out, cp);
      // The low surrogate was used up with the high one.
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      appendUTF8(out, ReplacementChar);
    } else {
      appendUTF8(out, c);
    }
  }
  return out;
}

// Checks each sequence while decoding it, so no overlong form or encoded surrogate gets through.
// The output never needs more units than there are input bytes, which is what the reservation
// relies on.
String FromUTF8(std::string_view bytes) {
  String out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.std::u16string::push_back(b);
      ++i;
      continue;
    }
    const LeadInfo info = leadInfo(b);
    if (info.trailCount == 0) {
      out.std::u16string::push_back(ReplacementChar);
      ++i;
      continue;
    }
    // A cut-off or broken sequence becomes one U+FFFD for its longest valid prefix.
    char32_t cp = b & (0x3F >> info.trailCount);
    std::size_t j = i + 1;
    int got = 0;
    while (got < info.trailCount && j < n) {
      const unsigned char t = p[j];
      // Just the first trailing byte has a range that depends on the lead byte.
      const unsigned char lo = got == 0 ? info.low : 0x80;
      const unsigned char hi = got == 0 ? info.high : 0xBF;
      if (t < lo || t > hi) break;
      cp = (cp << 6) | (t & 0x3F);
      ++j;
      ++got;
    }
    if (got == info.trailCount)
      appendUTF16(out, cp);
    else
      out.std::u16string::push_back(ReplacementChar);
    // The byte that broke a sequence is not consumed: E2 82 41 gives one U+FFFD, then "A". As j is
    // at least i + 1, the loop moves on each time.
    i = j;
  }
  return out;
}

String ToString(uint8 value, int32 radix) { return radixText(value, radix); }
String ToString(uint32 value, int32 radix) { return radixText(value, radix); }
String ToHex(uint8 value) { return ToString(value, 16); }

String Pad(const String& value, PadSpec spec) { return value.padLeft(spec.width, spec.fill); }

// Scales down by 1024 until the value is below 1024, with fewer decimals the larger it is. 1536
// becomes 1.5 in the second round and is formatted with two places and KiB.
String FormatDataSize(int64 bytes) {
  double x = static_cast<double>(bytes);
  for (std::size_t i = 0; i < dataSizeUnits.size(); ++i) {
    int32 places = -1;
    if (x < 10)
      places = 2;
    else if (x < 100)
      places = 1;
    else if (x < 1024)
      places = 0;
    if (places >= 0) return Format(DecimalPlaces{places}, x, dataSizeUnits[i]);
    // This is exactly 1/1024, a power of two, so scaling adds no rounding error. The largest int64
    // is about 8 EiB, so the units do not run out.
    x *= 0.0009765625;
  }
  return {};
}

} // namespace tlv
