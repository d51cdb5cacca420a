// The game's sounds: a looping tune, a jingle and short effects, synthesised note by note.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "GameData.hpp"

namespace gamedata {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Equal temperament: note 69 is 440 Hz and every 12 steps double it, so 57 gives 220 Hz and 81
// gives 880 Hz.
double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A mix buffer of float frames; notes that run past the end wrap round when it loops.
class Mix {
public:
  // The buffer starts at zero and holds interleaved left and right samples for two channels. Any
  // count other than 1 takes the stereo path in note(), which writes two samples a frame.
  Mix(std::size_t frames, int channels, bool loop)
      : frames_(frames), channels_(channels), loop_(loop), buf_(frames * channels) {}

  // A note from `start` seconds for `length` seconds (plus its release), panned -1 to 1.
  template <class Voice>
  void note(double start, double length, double release, double gain, double pan, Voice voice) {
    const std::size_t first = static_cast<std::size_t>(std::llround(start * SampleRate));
    const std::size_t count = static_cast<std::size_t>((length + release) * SampleRate);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t at = first + i;
      // A looping mix carries a note's tail round to its beginning, so the seam sounds continuous;
      // a one-shot mix drops whatever lies past the end.
      if (at >= frames_) {
        if (!loop_) break;
        at %= frames_;
      }
      const double t = static_cast<double>(i) / SampleRate;
      // The 5 ms ramp from zero keeps the start of a note from clicking.
      const double attack = std::min(1.0, t / 0.005);
      // After `length` the level decays with a time constant of a fifth of the release, so it is
      // down to e^-5, under 1%, when the loop stops.
      const double env = t < length ? attack : attack * std::exp(-(t - length) / (release / 5));
      const double s = voice(t) * env * gain;
      if (channels_ == 1) {
        buf_[at] += s;
      } else {
        // The squares of the two gains add up to 1, so loudness stays even across the pan: 0 gives
        // 0.707 on each side, -1 puts everything on the left. A pan outside -1 to 1 would take the
        // root of a negative number.
        buf_[at * 2] += s * std::sqrt((1 - pan) / 2);
        buf_[at * 2 + 1] += s * std::sqrt((1 + pan) / 2);
      }
    }
  }

  std::vector<std::int16_t> pcm() const {
    // Scales the loudest sample to 80% of full range, about 26214, so the sum of overlapping notes
    // can't overflow 16 bits. Gains therefore matter only relative to each other within one clip.
    // A silent buffer gets scale 0 rather than a division by zero.
    double peak = 0;
    for (double s : buf_) peak = std::max(peak, std::fabs(s));
    const double scale = peak > 0 ? 0.8 * 32767 / peak : 0;
    std::vector<std::int16_t> out(buf_.size());
    for (std::size_t i = 0; i < buf_.size(); ++i) out[i] = static_cast<std::int16_t>(std::lround(buf_[i] * scale));
    return out;
  }

private:
  std::size_t frames_;
  int channels_;
  bool loop_;
  std::vector<double> buf_;
};

// Voices.
auto pluck(double hz) {
  return [hz](double t) {
    return std::exp(-t * 5) *
           (std::sin(2 * Pi * hz * t) + 0.3 * std::sin(4 * Pi * hz * t) + 0.1 * std::sin(6 * Pi * hz * t));
  };
}
// The first four odd harmonics of a square wave, each at 1/k; stopping at the seventh rounds the
// edges.
auto softSquare(double hz) {
  return [hz](double t) {
    double s = 0;
    for (int k = 1; k <= 7; k += 2) s += std::sin(2 * Pi * k * hz * t) / k;
    return s * std::exp(-t * 2.5);
  };
}
// The sine bends its own phase at its own frequency, which adds overtones without moving the
// pitch.
auto bass(double hz) {
  return [hz](double t) { return std::sin(2 * Pi * hz * t + 0.8 * std::sin(2 * Pi * hz * t)) * std::exp(-t * 3); };
}

// 120 beats a minute, eight bars of four beats: exactly 16 s.
Clip music() {
  constexpr double Beat = 0.5;
  constexpr int Bars = 8;
  const std::size_t frames = static_cast<std::size_t>(Bars * 4 * Beat * SampleRate);
  Mix m(frames, 2, true);
  // C, A minor, F, G, twice; the chords' roots and thirds.
  const int roots[] = {48, 45, 41, 43, 48, 45, 41, 43};
  const int chords[][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                           {60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  // A pentatonic line, eight eighth notes a bar (0 rests).
  const int melody[Bars][8] = {{72, 0, 76, 79, 76, 0, 74, 72},  {69, 72, 0, 76, 74, 72, 69, 0},
                               {69, 0, 72, 74, 77, 76, 74, 72}, {74, 0, 79, 0, 76, 74, 72, 74},
                               {76, 79, 81, 79, 76, 0, 74, 72}, {72, 69, 72, 76, 74, 0, 72, 69},
                               {65, 69, 72, 74, 72, 0, 69, 72}, {74, 76, 74, 72, 74, 0, 0, 0}};
  for (int bar = 0; bar < Bars; ++bar) {
    const double t0 = bar * 4 * Beat;
    for (int beat = 0; beat < 4; ++beat) {
      // The third beat plays the fifth, 7 semitones above the root: in the first bar 48, 48, 55,
      // 48.
      const int root = roots[bar] + (beat == 2 ? 7 : 0);
      m.note(t0 + beat * Beat, Beat * 0.8, 0.1, 0.5, 0, bass(noteHz(root)));
      // Chords fall on the second and fourth beats, the lowest note fully left, the middle one
      // centred and the highest fully right.
      if (beat % 2 == 1)
        for (int k = 0; k < 3; ++k)
          m.note(t0 + beat * Beat, Beat * 0.5, 0.15, 0.16, k - 1.0, pluck(noteHz(chords[bar][k])));
    }
    for (int e = 0; e < 8; ++e)
      if (melody[bar][e])
        m.note(t0 + e * Beat / 2, Beat / 2 * 0.9, 0.12, 0.28, 0.3, softSquare(noteHz(melody[bar][e])));
  }
  return {"luckyBGM.mp3", 2, 128, m.pcm()};
}

// A rising arpeggio and a held chord: 3.2 s.
Clip jingle() {
  const double length = 3.2;
  Mix m(static_cast<std::size_t>(length * SampleRate), 2, false);
  const int run[] = {60, 64, 67, 72, 76, 79};
  // Notes start 0.12 s apart but sound for 0.3 s, so they overlap; the pan moves from -0.83 to
  // 0.83. The last one ends at 0.9 s, just after the chord enters at 0.8 s.
  for (int i = 0; i < 6; ++i) m.note(i * 0.12, 0.1, 0.2, 0.3, (i - 2.5) / 3, softSquare(noteHz(run[i])));
  for (int k : {72, 76, 79, 84}) m.note(0.8, 1.2, 1.1, 0.22, (k - 78) / 8.0, pluck(noteHz(k)));
  m.note(0.8, 1.4, 0.9, 0.45, 0, bass(noteHz(48)));
  return {"title.mp3", 2, 128, m.pcm()};
}

// Defeat of an enemy of kind 1 to 4: lower, longer and rougher with the kind.
Clip enemySound(int kind) {
  const double length = 0.25 + 0.08 * kind;
  Mix m(static_cast<std::size_t>(length * SampleRate), 1, false);
  const double start = 1000.0 / kind;
  std::uint32_t noise = 12345u * static_cast<std::uint32_t>(kind);
  // The voice is mutable because it advances its own copy of `noise` on each call, so it relies on
  // note() calling it once a frame, in order.
  m.note(0, length * 0.75, length * 0.2, 1.0, 0, [=](double t) mutable {
    const double hz = start * std::exp(-t * (3 + kind));
    // The integral of `hz` from 0 to t, in cycles. Multiplying the falling `hz` by t instead would
    // give the wrong pitch during the sweep.
    const double phase = start / (3 + kind) * (1 - std::exp(-t * (3 + kind)));
    double s = 0;
    switch (kind) {
    case 1: s = std::sin(2 * Pi * phase); break;
    case 2: s = std::sin(2 * Pi * phase) > 0 ? 0.6 : -0.6; break;
    case 3: s = 2 * (phase - std::floor(phase)) - 1; break;
    default: s = std::sin(2 * Pi * phase + 2.5 * std::sin(2 * Pi * phase * 1.5)); break;
    }
    noise = noise * 1664525u + 1013904223u;
    // The upper 24 bits become a number from -0.5 to 0.5, then up to 0.075 either way for kind 1
    // and 0.3 for kind 4.
    const double grit = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.15 * kind;
    return (s + grit * std::exp(-t * 10)) * std::exp(-t * 4) * (hz > 0 ? 1 : 0);
  });
  return {"enemy" + std::to_string(kind) + ".mp3", 1, 64, m.pcm()};
}

// Two bright notes: 0.22 s.
Clip coin() {
  const double length = 0.22;
  Mix m(static_cast<std::size_t>(length * SampleRate), 1, false);
  m.note(0, 0.05, 0.01, 0.7, 0, [](double t) { return std::sin(2 * Pi * 987.77 * t) > 0 ? 0.5 : -0.5; });
  // Starts as the first note's release ends, at 0.06 s, and finishes at 0.21 s, inside the clip.
  m.note(0.06, 0.07, 0.08, 0.7, 0,
         [](double t) { return (std::sin(2 * Pi * 1318.5 * t) > 0 ? 0.5 : -0.5) * std::exp(-t * 8); });
  return {"coin.mp3", 1, 64, m.pcm()};
}

} // namespace

std::vector<Clip> SynthesiseSounds() {
  std::vector<Clip> all;
  all.push_back(music());
  all.push_back(jingle());
  for (int k = 1; k <= 4; ++k) all.push_back(enemySound(k));
  all.push_back(coin());
  return all;
}

} // namespace gamedata
