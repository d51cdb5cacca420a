// Five minutes of MP3 through both decoders (the media framework's and the MP3 component): the
// decode's peak resident size stays near the size of the samples it gives.
#include <gtest/gtest.h>

#include <functional>

#include "PeakResident.hpp"
#include "audio/CMP3.hpp"
#include "io/BinaryReader.hpp"
#include "media/MediaFixtures.hpp"

namespace tlv {
namespace {

TEST(LongDecode, TheSamplesAreTheOnlyLargeBuffer) {
  if (!test::ResidentSizeMeasurable) GTEST_SKIP() << "the address sanitizer changes what is resident";
  std::unique_ptr<CMF> mf = test::startedMF();
  ASSERT_TRUE(mf);
  CMP3 mp3;
  ASSERT_TRUE(mp3.init());
  const FilePath file = test::fixture("long.mp3");
  const struct {
    const char* what;
    std::function<Wave()> decode;
  } decoders[] = {
      {"the media framework", [&] { return mf->decodeFile(file); }},
      {"the MP3 component",
       [&] {
         BinaryReader reader(file);
         return mp3.decode(reader);
       }},
  };
  for (const auto& d : decoders) {
    SCOPED_TRACE(d.what);
    Wave wave;
    const int64 growth = test::PeakResidentGrowth([&] { wave = d.decode(); });
    if (growth < 0) GTEST_SKIP() << "no resettable peak resident size here";
    ASSERT_GE(wave.size(), 300u * 44100);
    const int64 samples = static_cast<int64>(wave.size() * sizeof(WaveSample));
    // The samples, what was reserved past them and the libraries' buffers; a second buffer of
    // samples would double it.
    EXPECT_LE(growth, samples + samples / 8 + (int64{16} << 20)) << growth / (1 << 20) << " MiB";
  }
}

} // namespace
} // namespace tlv
