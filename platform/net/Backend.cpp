/*
 * Picks the network back end from a fixed table and finds default routes in route table text. The
 * two halves are independent: the parser works on the text it is given and never asks a back end.
 * Text is cut into lines, then into fields that are views of it, and only matching interface names
 * are copied out.
 */
#include "platform/net/Backend.hpp"

#include "platform/net/fake/FakeNetwork.hpp"

namespace tlv::platform::net {

// Declared outside the unnamed namespace so that it names the external function defined with the
// system back end.
std::unique_ptr<Backend> CreateSystemNetwork();

namespace {

// Order counts when no back end is named: `system` is tried before `fake`.
constexpr BackendTable<Backend, 2> Table{"TLV_NET_BACKEND",
                                         {
                                             {"system", &CreateSystemNetwork},
                                             {"fake", &MakeBackend<Backend, FakeNetwork>},
                                         }};

// The fields are views into `line` and must not outlive its text. Runs of blanks count as one
// separator.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks leave `start` at the end of the line, which must not yield an empty field.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// "a\n\nb\n" gives "a", "" and "b": empty lines are passed on, but a final newline adds none.
template <class F>
void forEachLine(std::string_view text, F f) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    f(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<unsigned long> hexField(std::string_view field) {
  // Eight digits are 32 bits, so `value` cannot overflow.
  if (field.empty() || field.size() > 8) return std::nullopt;
  unsigned long value = 0;
  for (const char c : field) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

constexpr unsigned long RouteUp = 0x1;
constexpr unsigned long RouteReject = 0x200;

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

BackendPtr<Backend> CreateBackend() { return Table.create(); }

std::vector<std::string> DefaultRouteInterfaces(std::string_view ipv4Table, std::string_view ipv6Table) {
  std::vector<std::string> names;
  // IPv4: "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."; a default route has
  // destination and mask 0 and is up.
  forEachLine(ipv4Table, [&](std::string_view line) {
    const auto f = splitFields(line);
    if (f.size() < 8) return;
    // The header line drops out here, since "Destination" is no hex field. With flags 0003 the up
    // bit is set and the reject bit is not, so the line passes.
    const auto destination = hexField(f[1]), flags = hexField(f[3]), mask = hexField(f[7]);
    if (destination && flags && mask && *destination == 0 && *mask == 0 && (*flags & RouteUp) &&
        !(*flags & RouteReject)) {
      names.emplace_back(f[0]);
    }
  });
  // IPv6: "destination length source length next-hop metric refcount use flags iface"; the
  // kernel's unreachable default entries (reject flag) do not count.
  forEachLine(ipv6Table, [&](std::string_view line) {
    const auto f = splitFields(line);
    if (f.size() < 10) return;
    const auto flags = hexField(f[8]);
    // The length must be 00 too: a zero address with length 80 is the single host ::/128.
    if (f[0] == std::string_view("00000000000000000000000000000000") && f[1] == "00" && flags && (*flags & RouteUp) &&
        !(*flags & RouteReject)) {
      names.emplace_back(f[9]);
    }
  });
  // IPv4 names come first, and an interface with several default routes is listed once for each.
  return names;
}

} // namespace tlv::platform::net
