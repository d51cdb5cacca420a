// QR reading over the generated set (tools/qrset, written as grey PNG files at start-up): the
// engine, OpenCV's locator alone and before the engine's own, and zbarimg where it is installed.
// Each repetition reads every file once, the file's loading included. TLV_QR_BENCH_COUNT=N takes
// the first N pictures of the set. The OpenCV rows take minutes a pass; the ratio to zbarimg
// needs only --benchmark_filter='Engine|Zbarimg'.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "QRSet.hpp"
#include "core/TextConversion.hpp"
#include "media/CQR.hpp"
#include "media/QRDecoder.hpp"
#include "platform/vision/Vision.hpp"
#ifdef TLV_ZBARIMG
#include "peers/ZbarImg.hpp"
#endif

namespace {

using namespace tlv;

constexpr const char* SeparatorText = "tlv-qr-bench-separator";

struct Entry {
  std::string file;
  qrset::SampleSpec spec;
  std::vector<std::string> texts;
};

struct Set {
  std::filesystem::path folder;
  std::vector<Entry> entries;
  std::string separator;
  Set() = default;
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;
  ~Set() {
    std::error_code e;
    if (!folder.empty()) std::filesystem::remove_all(folder, e);
  }
};

// Draws the set on every core into a fresh folder; no entries when it cannot.
void makeSet(Set& made) {
  char pattern[] = "/tmp/tlv-qr-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return;
  made.folder = pattern;
  std::vector<qrset::SampleSpec> specs = qrset::SetSpecs();
  if (const char* count = std::getenv("TLV_QR_BENCH_COUNT"))
    specs.resize(std::clamp<std::size_t>(std::strtoul(count, nullptr, 10), 1, specs.size()));
  made.entries.resize(specs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    CQR qr;
    for (std::size_t i; (i = next++) < specs.size();) {
      const qrset::Sample sample = qrset::MakeSample(qr, specs[i]);
      char name[32];
      std::snprintf(name, sizeof name, "%04zu.png", i);
      Entry& e = made.entries[i];
      e.file = (made.folder / name).string();
      e.spec = specs[i];
      e.texts = sample.texts;
      if (sample.grey.empty() || !qrset::WriteGreyPNG(e.file, sample)) failed = true;
    }
  };
  // As many workers as the process may run on cores at once.
  cpu_set_t cores;
  const int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  std::vector<std::thread> workers;
  for (int i = 0; i < std::max(count, 1); ++i) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();
  // The picture zbarimg reads between two files.
  CQR qr;
  qrset::Sample separator;
  const Image symbol = qr.encode(FromUTF8(SeparatorText), 2, 1, none);
  if (failed || symbol.isEmpty()) {
    made.entries.clear();
    return;
  }
  separator.width = separator.height = (symbol.width() + 8) * 3;
  separator.grey.assign(static_cast<std::size_t>(separator.width) * separator.height, 255);
  for (int32 y = 0; y < symbol.height() * 3; ++y)
    for (int32 x = 0; x < symbol.width() * 3; ++x)
      separator.grey[static_cast<std::size_t>(y + 12) * separator.width + x + 12] = symbol[y / 3][x / 3].r;
  made.separator = (made.folder / "separator.png").string();
  if (!qrset::WriteGreyPNG(made.separator, separator)) made.entries.clear();
}

// The set, made once for the process.
const Set& set() {
  static Set s;
  static const bool made = (makeSet(s), true);
  (void)made;
  return s;
}

// Reads per kind of picture, and texts that are none of the picture's.
struct Tally {
  int images = 0, read = 0, wrong = 0;
  std::array<int, qrset::DistortionCount> readByKind{}, imagesByKind{};

  // `found` are the texts a reader gave for the picture: read when one is the picture's.
  void add(const Entry& e, const std::vector<std::string>& found) {
    const int kind = static_cast<int>(e.spec.kind);
    ++images, ++imagesByKind[kind];
    bool right = false, bad = false;
    for (const std::string& t : found) {
      if (std::find(e.texts.begin(), e.texts.end(), t) != e.texts.end())
        right = true;
      else
        bad = true;
    }
    if (right) ++read, ++readByKind[kind];
    if (bad) ++wrong;
  }
  // `cpuSeconds`: the processor time of every thread that did the reading.
  void report(benchmark::State& state, double cpuSeconds) const {
    state.counters["read"] = read;
    state.counters["wrong"] = wrong;
    state.counters["images"] = images;
    state.counters["s/image"] = benchmark::Counter(images, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpu s/image"] = cpuSeconds / std::max(images, 1);
  }
};

std::map<std::string, Tally>& tallies() {
  static std::map<std::string, Tally> t;
  return t;
}

double processSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

#ifdef TLV_ZBARIMG
double childSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
#endif

// Reads every file of the set once a repetition through `read` (picture -> texts found).
template <class Read>
void readTheSet(benchmark::State& state, const char* name, Read read) {
  const Set& s = set();
  if (s.entries.empty()) return state.SkipWithError("the set could not be made");
  for (auto _ : state) {
    const double start = processSeconds();
    Tally tally;
    for (const Entry& e : s.entries) tally.add(e, read(Image{FilePath(FromUTF8(e.file))}));
    tally.report(state, processSeconds() - start);
    tallies()[name] = tally;
  }
}

std::vector<uint8> greyOf(const Image& picture) {
  std::vector<uint8> grey(picture.numPixels());
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = picture.data()[i].r;
  return grey;
}

std::vector<std::string> textOf(const std::optional<detail::QRDecoded>& d) {
  if (!d) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(d->data.data()), d->data.size());
  return {ToUTF8(d->segmentTypes & 8 ? Widen(bytes) : FromUTF8(bytes))};
}

// The reader on the corners OpenCV's locator reports; `located` counts the pictures it reports any for.
std::optional<detail::QRDecoded> onOpenCVCorners(platform::QRLocator& locator, const std::vector<uint8>& grey,
                                                 const Image& picture, int& located) {
  const auto quad = locator.locate(grey.data(), picture.width(), picture.height());
  if (!quad) return std::nullopt;
  ++located;
  std::array<Vec2, 4> corners;
  for (int i = 0; i < 4; ++i) corners[i] = {(*quad)[i].x, (*quad)[i].y};
  return detail::DecodeQRSymbol(grey.data(), picture.width(), picture.height(), corners);
}

// The engine as a program meets it: the file through tlv::Image, then the component.
void EngineReadsTheSet(benchmark::State& state) {
  CQR qr;
  readTheSet(state, "engine", [&](const Image& picture) {
    QRContent content;
    return qr.decode(picture, content) ? std::vector<std::string>{ToUTF8(content.text)} : std::vector<std::string>{};
  });
}
BENCHMARK(EngineReadsTheSet)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The engine's reader on OpenCV's corners only: the engine without its own locator.
void OpenCVCornersAlone(benchmark::State& state) {
  platform::QRLocator locator;
  int located = 0;
  readTheSet(state, "OpenCV's corners",
             [&](const Image& picture) { return textOf(onOpenCVCorners(locator, greyOf(picture), picture, located)); });
  state.counters["located"] = static_cast<double>(located) / std::max<int64_t>(state.iterations(), 1);
}
BENCHMARK(OpenCVCornersAlone)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// OpenCV's corners first and the engine's own locator where they read nothing: the engine's
// order turned round.
void OpenCVFirstThenOwnLocator(benchmark::State& state) {
  platform::QRLocator locator;
  int located = 0;
  readTheSet(state, "OpenCV first", [&](const Image& picture) {
    const std::vector<uint8> grey = greyOf(picture);
    auto d = onOpenCVCorners(locator, grey, picture, located);
    if (!d) d = detail::LocateAndDecodeQR(grey.data(), picture.width(), picture.height());
    return textOf(d);
  });
}
BENCHMARK(OpenCVFirstThenOwnLocator)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

#ifdef TLV_ZBARIMG
// zbarimg, one process for the whole set, QR symbols only.
void ZbarimgReadsTheSet(benchmark::State& state) {
  const Set& s = set();
  if (s.entries.empty()) return state.SkipWithError("the set could not be made");
  std::vector<std::string> files;
  for (const Entry& e : s.entries) files.push_back(e.file);
  for (auto _ : state) {
    const double start = childSeconds();
    const auto texts = peers::ReadWithZbarImg(TLV_ZBARIMG, files, s.separator, SeparatorText);
    if (!texts) return state.SkipWithError("zbarimg did not run");
    Tally tally;
    for (std::size_t i = 0; i < files.size(); ++i) tally.add(s.entries[i], (*texts)[i]);
    tally.report(state, childSeconds() - start);
    tallies()["zbarimg"] = tally;
  }
}
BENCHMARK(ZbarimgReadsTheSet)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
#endif

// The rows as usual, then the engine's time against zbarimg's, in real and in processor time
// (means of the repetitions, or the single runs), and the reads of each kind of picture.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!single && run.aggregate_name != "mean") continue;
      seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
      if (const auto cpu = run.counters.find("cpu s/image"); cpu != run.counters.end())
        cpu_[run.run_name.function_name] = cpu->second.value;
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    benchmark::ConsoleReporter::Finalize();
    const auto engine = seconds_.find("EngineReadsTheSet"), zbar = seconds_.find("ZbarimgReadsTheSet");
    if (engine != seconds_.end() && zbar != seconds_.end() && zbar->second > 0)
      std::printf("\ntime per image, engine / zbarimg: %.3f\n", engine->second / zbar->second);
    const auto engineCpu = cpu_.find("EngineReadsTheSet"), zbarCpu = cpu_.find("ZbarimgReadsTheSet");
    if (engineCpu != cpu_.end() && zbarCpu != cpu_.end() && zbarCpu->second > 0)
      std::printf("processor time per image, engine / zbarimg: %.3f\n", engineCpu->second / zbarCpu->second);
    if (tallies().empty()) return;
    std::printf("\n%-16s", "reads");
    for (const auto& [name, t] : tallies()) std::printf("%18s", name.c_str());
    std::printf("\n");
    for (int k = 0; k < qrset::DistortionCount; ++k) {
      std::printf("%-16s", qrset::DistortionName(static_cast<qrset::Distortion>(k)));
      for (const auto& [name, t] : tallies()) std::printf("%12d / %3d", t.readByKind[k], t.imagesByKind[k]);
      std::printf("\n");
    }
    std::printf("%-16s", "all");
    for (const auto& [name, t] : tallies()) std::printf("%11d / %4d", t.read, t.images);
    std::printf("\n%-16s", "wrong texts");
    for (const auto& [name, t] : tallies()) std::printf("%18d", t.wrong);
    std::printf("\n");
  }

private:
  std::map<std::string, double> seconds_, cpu_;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
