// tlv_tlaf OUTPUT NAME FILE [NAME FILE ...]
// Packs files into an engine file archive ("TLAF"). Names are ASCII archive paths with "/"
// separators; they are lower-cased, as the archive's reader only finds lower-case names.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "TlafWriter.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: tlv_tlaf OUTPUT NAME FILE [NAME FILE ...]\n");
    return 2;
  }
  std::vector<tlv::tlaf::Member> members;
  for (int i = 2; i + 1 < argc; i += 2) {
    tlv::tlaf::Member m;
    for (const char* c = argv[i]; *c; ++c) {
      const unsigned char u = static_cast<unsigned char>(*c);
      if (u >= 0x80) {
        std::fprintf(stderr, "tlv_tlaf: member name '%s' is not ASCII\n", argv[i]);
        return 1;
      }
      m.name.push_back(static_cast<char16_t>(u >= 'A' && u <= 'Z' ? u + 32 : u));
    }
    std::ifstream in(argv[i + 1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "tlv_tlaf: cannot read '%s'\n", argv[i + 1]);
      return 1;
    }
    m.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    members.push_back(std::move(m));
  }
  const std::vector<std::uint8_t> bytes = tlv::tlaf::build(std::move(members));
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "tlv_tlaf: cannot write '%s'\n", argv[1]);
    return 1;
  }
  return 0;
}
