#pragma once
// tlv::Wave: the engine's in-memory sound, 16-bit stereo samples and their sampling rate.
//
//   Wave wave(0.5, [](double t) { return 0.5 * std::sin(2 * Pi * 440 * t); }, 44100);
//   Wave loaded = Wave::Load(u"bgm.ogg");   // by content: WAVE, Ogg Vorbis, Opus, MP3, ...
//   loaded.save(u"copy.wav");               // by extension, or give an AudioFormat
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "audio/AudioFormat.hpp"
#include "core/Array.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

// One stereo sample; an array of them is interleaved 16-bit stereo PCM. WaveSample{} is silence.
struct WaveSample {
  int16 left;
  int16 right;

  friend bool operator==(const WaveSample&, const WaveSample&) = default;
};
static_assert(sizeof(WaveSample) == 4);

namespace detail {

// Leaves trivial elements unset where a vector would zero them; every other construction as usual.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

} // namespace detail

class Wave {
public:
  static constexpr uint32 DefaultSamplingRate = 44100;
  static constexpr uint32 MinSamplingRate = 4000;
  static constexpr uint32 MaxSamplingRate = 192000;

  // Time in seconds to amplitude (full scale +-1).
  using Generator = std::function<double(double)>;

  using value_type = WaveSample;
  using SampleArray = Array<WaveSample, detail::DefaultInitAllocator<WaveSample>>;
  using iterator = SampleArray::iterator;
  using const_iterator = SampleArray::const_iterator;

  // No samples, 44100 Hz.
  Wave() = default;
  // n silent samples.
  explicit Wave(std::size_t n);
  Wave(std::size_t n, uint32 samplingRate);
  // Sample i is generator(i * (1.0 / rate)) * 32767, truncated, in both channels (no clamping).
  Wave(std::size_t n, const Generator& generator, uint32 samplingRate);
  // n = samplingRate * seconds (the rate as passed, truncated), then as above.
  Wave(double seconds, const Generator& generator, uint32 samplingRate);
  // Wave::Load(path).
  explicit Wave(const FilePath& path);

  Wave(const Wave&) = default;
  Wave& operator=(const Wave&) = default;
  // The moved-from Wave is left empty at 44100 Hz.
  Wave(Wave&& other) noexcept;
  Wave& operator=(Wave&& other) noexcept;

  // Decodes a file or embedded resource by its content; an empty Wave on any failure.
  static Wave Load(const FilePath& path);
  // Unknown takes the format from the path's extension. False for an empty Wave or path.
  bool save(const FilePath& path, AudioFormat format = AudioFormat::Unknown) const;

  // Clamps to 4000 .. 192000 and returns the stored rate.
  uint32 setSamplingRate(uint32 samplingRate);
  uint32 samplingRate() const { return samplingRate_; }

  // Removes all samples; the rate goes back to 44100.
  void clear();
  void resize(std::size_t n) { samples_.resize(n, WaveSample{}); }
  // Grows without writing the new samples: for decoders that fill every one of them at once.
  void resizeForOverwrite(std::size_t n) { samples_.resize(n); }
  void resize(std::size_t n, const WaveSample& fill) { samples_.resize(n, fill); }
  void reserve(std::size_t n) { samples_.reserve(n); }
  void push_back(const WaveSample& sample) { samples_.push_back(sample); }
  void append(const WaveSample* samples, std::size_t count) {
    samples_.insert(samples_.end(), samples, samples + count);
  }
  void shrink_to_fit() { samples_.shrink_to_fit(); }

  std::size_t size() const { return samples_.size(); }
  std::size_t lengthSample() const { return samples_.size(); }
  std::size_t capacity() const { return samples_.capacity(); }
  bool empty() const { return samples_.empty(); }
  bool isEmpty() const { return samples_.empty(); }
  // Length in seconds at the sampling rate.
  double lengthSec() const { return static_cast<double>(samples_.size()) / samplingRate_; }

  WaveSample* data() { return samples_.data(); }
  const WaveSample* data() const { return samples_.data(); }
  WaveSample& operator[](std::size_t i) { return samples_[i]; }
  const WaveSample& operator[](std::size_t i) const { return samples_[i]; }
  iterator begin() { return samples_.begin(); }
  iterator end() { return samples_.end(); }
  const_iterator begin() const { return samples_.begin(); }
  const_iterator end() const { return samples_.end(); }

private:
  SampleArray samples_;
  uint32 samplingRate_ = DefaultSamplingRate;
};

// The rate every Wave stores for a requested one.
constexpr uint32 ClampSamplingRate(uint32 rate) {
  return rate < Wave::MinSamplingRate   ? Wave::MinSamplingRate
         : rate > Wave::MaxSamplingRate ? Wave::MaxSamplingRate
                                        : rate;
}

namespace detail {

// In place: each sample's 4 bytes become the float (left + right) / 65536; read the array
// as one float per former sample afterwards.
void waveToMonoFloat(Wave& wave);

} // namespace detail

} // namespace tlv
