// tlv_qrset_write DIR [COUNT]: writes the generated QR pictures as DIR/NNNN.png and their texts
// as DIR/texts.tsv (file, description, then each text, separated by tabs).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QRSet.hpp"
#include "media/CQR.hpp"

// Takes the specs from SetSpecs in order, draws each through one shared CQR, and writes its
// picture and then its row, so the row order follows the file numbers from 0000. The first sample
// that fails ends the run with exit code 1; pictures already written stay in DIR.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [COUNT]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 1280;
  // The overload with an error code doesn't throw; a folder that can't be made shows when the list
  // fails to open.
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  std::FILE* list = std::fopen((dir / "texts.tsv").c_str(), "w");
  if (!list) {
    std::fprintf(stderr, "cannot write %s\n", (dir / "texts.tsv").c_str());
    return 1;
  }
  tlv::CQR qr;
  int index = 0;
  for (const auto& spec : tlv::qrset::SetSpecs(count)) {
    const auto sample = tlv::qrset::MakeSample(qr, spec);
    char name[32];
    std::snprintf(name, sizeof name, "%04d.png", index++);
    if (sample.grey.empty() || !tlv::qrset::WriteGreyPNG((dir / name).string(), sample)) {
      std::fprintf(stderr, "cannot make %s (%s)\n", name, tlv::qrset::Describe(spec).c_str());
      std::fclose(list);
      return 1;
    }
    std::fprintf(list, "%s\t%s", name, tlv::qrset::Describe(spec).c_str());
    for (const auto& text : sample.texts) std::fprintf(list, "\t%s", text.c_str());
    std::fprintf(list, "\n");
  }
  // Buffered rows may reach the disk only at the close, so its result decides the exit code.
  return std::fclose(list) == 0 ? 0 : 1;
}
