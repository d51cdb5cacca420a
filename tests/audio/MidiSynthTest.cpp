// The FluidSynth MIDI output on the mixer's manual sink: a note sounds, and dies away after its
// note off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/Backend.hpp"
#include "platform/audio/manual/ManualOutput.hpp"
#include "platform/audio/midi/fluidsynth/FluidMidi.hpp"

namespace tlv {
namespace {

double rms(const std::vector<float>& frames) {
  double sum = 0;
  for (float f : frames) sum += double(f) * f;
  return frames.empty() ? 0 : std::sqrt(sum / frames.size());
}

TEST(MidiSynth, ANoteSoundsAndDiesAwayAfterItsNoteOff) {
  platform::audio::ManualOutput sink;
  platform::ScopedBackend<platform::audio::OutputBackend> scope(sink);
  platform::midi::FluidMidi synth;
  ASSERT_EQ(synth.deviceCount(), 1u) << "the General MIDI sound font is missing";
  int32 result = -1;
  auto out = synth.open(result);
  ASSERT_EQ(result, platform::midi::NoError);
  ASSERT_TRUE(out);
  int32 second = -1;
  EXPECT_FALSE(synth.open(second));
  EXPECT_EQ(second, platform::midi::Allocated);

  EXPECT_LT(rms(sink.run(10)), 1e-4); // the 16-bit output carries its dither
  EXPECT_EQ(out->shortMessage(0xC0 | 0 << 8), platform::midi::NoError);
  EXPECT_EQ(out->shortMessage(0x90 | 60 << 8 | 110 << 16), platform::midi::NoError);
  const double held = rms(sink.run(30));
  EXPECT_GT(held, 0.01);
  EXPECT_EQ(out->shortMessage(0x80 | 60 << 8), platform::midi::NoError);
  sink.run(300);
  EXPECT_LT(rms(sink.run(10)), held / 100);

  // A GM reset as SysEx goes through at once.
  const uint8 reset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  platform::midi::LongMessage m;
  m.data = reset;
  m.length = sizeof reset;
  ASSERT_EQ(out->prepare(m), platform::midi::NoError);
  EXPECT_EQ(out->longMessage(m), platform::midi::NoError);
  EXPECT_TRUE(m.done);
  EXPECT_EQ(out->unprepare(m), platform::midi::NoError);

  out.reset();
  EXPECT_FALSE(sink.running());
  auto again = synth.open(result);
  EXPECT_EQ(result, platform::midi::NoError);
}

} // namespace
} // namespace tlv
