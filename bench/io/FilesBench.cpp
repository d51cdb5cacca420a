// Byte sources and sinks, text files and Base64 over files in the temporary folder.
#include <benchmark/benchmark.h>

#include <string>

#include "core/TextConversion.hpp"
#include "io/Base64.hpp"
#include "io/BinaryReader.hpp"
#include "io/BinaryWriter.hpp"
#include "io/ByteArray.hpp"
#include "io/FileSystem.hpp"
#include "io/MemoryWriter.hpp"
#include "io/TextEncoding.hpp"
#include "io/TextReader.hpp"
#include "io/TextWriter.hpp"

namespace {

using namespace tlv;

// Measures writing and reading of binary data, text lines and Base64, with about one MiB per
// iteration in most cases. File benchmarks own a TempFile outside the loop and open a new reader
// or writer in each pass, so opening and closing count towards the time. Input is prepared before
// the loop through fill and textLines.
constexpr int64 MiB = 1 << 20;

// A temporary file removed at the end of the benchmark.
struct TempFile {
  // The name is chosen on construction. Readers and writers live inside the loops, so they are
  // gone before the destructor removes the file.
  FilePath path = FileSystem::UniqueFilePath();
  ~TempFile() { FileSystem::Remove(path); }
};

void fill(const FilePath& path, const std::string& bytes) {
  BinaryWriter writer(path);
  writer.write(bytes.data(), bytes.size());
  // Closing here completes the file before a benchmark opens it for reading.
  writer.close();
}

// Appends whole lines until the text reaches one MiB, so it can run over by less than a line. In
// UTF-8 a line is 12 x 3 + 2 = 38 bytes, and 27,595 lines make 1,048,610 bytes.
std::string textLines(bool cp932) {
  std::string line = cp932 ? Narrow(String(u"いろはにほへとちりぬるを")) : ToUTF8(String(u"いろはにほへとちりぬるを"));
  line += "\r\n";
  std::string text;
  while (static_cast<int64>(text.size()) < MiB) text += line;
  return text;
}

void BM_BinaryWriterSmallWrites(benchmark::State& state) {
  const auto piece = static_cast<std::size_t>(state.range(0));
  const std::string bytes(piece, 'x');
  TempFile file;
  for (auto _ : state) {
    BinaryWriter writer(file.path);
    // The registered sizes divide one MiB exactly, so the byte count reported below is exact:
    // 65,536 writes of 16 bytes, or 16 writes of 65,536.
    for (int64 done = 0; done < MiB; done += static_cast<int64>(piece)) writer.write(bytes.data(), piece);
    benchmark::DoNotOptimize(writer.close());
  }
  state.SetBytesProcessed(state.iterations() * MiB);
}
BENCHMARK(BM_BinaryWriterSmallWrites)->Arg(16)->Arg(1024)->Arg(65536);

void BM_BinaryReaderReadAll(benchmark::State& state) {
  TempFile file;
  fill(file.path, std::string(static_cast<std::size_t>(8 * MiB), 'y'));
  for (auto _ : state) {
    BinaryReader reader(file.path);
    benchmark::DoNotOptimize(reader.readAll().size());
  }
  state.SetBytesProcessed(state.iterations() * 8 * MiB);
}
BENCHMARK(BM_BinaryReaderReadAll);

void BM_MemoryWriterAppend(benchmark::State& state) {
  const std::string bytes(64, 'z');
  for (auto _ : state) {
    MemoryWriter writer;
    for (int64 done = 0; done < MiB; done += 64) writer.write(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(writer.retrieve().size());
  }
  state.SetBytesProcessed(state.iterations() * MiB);
}
BENCHMARK(BM_MemoryWriterAppend);

void BM_DetectEncoding(benchmark::State& state) {
  const std::string text = textLines(false);
  const ByteArray bytes(text.data(), text.size());
  for (auto _ : state) {
    // Output argument of the detection, reset for each call.
    int32 bomSize = 0;
    benchmark::DoNotOptimize(detail::detectEncoding(bytes, bomSize));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64>(text.size()));
}
BENCHMARK(BM_DetectEncoding);

void BM_TextReaderLines(benchmark::State& state) {
  const bool cp932 = state.range(0) != 0;
  const std::string text = textLines(cp932);
  TempFile file;
  fill(file.path, text);
  // The CP932 text is read with the encoding given as Unknown, the UTF-8 text with its encoding
  // named.
  const Optional<TextEncoding> encoding = cp932 ? TextEncoding::Unknown : TextEncoding::UTF8;
  for (auto _ : state) {
    TextReader reader(file.path, encoding);
    // One string is reused for all lines of a pass.
    String line;
    int64 lines = 0;
    while (reader.readLine(line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  // Uses the real text size, since textLines goes slightly past one MiB.
  state.SetBytesProcessed(state.iterations() * static_cast<int64>(text.size()));
  state.SetLabel(cp932 ? "CP932" : "UTF-8");
}
BENCHMARK(BM_TextReaderLines)->Arg(0)->Arg(1);

void BM_TextWriterLines(benchmark::State& state) {
  TempFile file;
  const String line = u"いろはにほへとちりぬるを";
  for (auto _ : state) {
    TextWriter writer;
    writer.open(file.path, TextEncoding::UTF8, true);
    for (int i = 0; i < 10000; ++i) writer.writeln(line);
    benchmark::DoNotOptimize(writer.close());
  }
  // Rates here are in lines, 10,000 per iteration, not in bytes.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TextWriterLines);

void BM_Base64Encode(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(MiB), '\x5A');
  const ByteArray array(bytes.data(), bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(Base64::Encode(array).size());
  state.SetBytesProcessed(state.iterations() * MiB);
}
BENCHMARK(BM_Base64Encode);

} // namespace
