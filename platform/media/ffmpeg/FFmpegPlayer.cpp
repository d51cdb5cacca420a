// The FFmpeg player: one thread demuxes and decodes the first video and the first audio
// stream; video frames are converted to RGBA by libswscale and become the latest frame when the
// clock reaches their time; the sound is converted to 16-bit stereo and fed to a source voice
// of an engine of the player's own, whose samples played are the clock (else, and once the sound
// has played out, the platform's). The end comes when the sound has played out and the clock
// has passed the last frame's own duration.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/audio/Mixer.hpp"
#include "platform/media/Player.hpp"
#include "platform/media/ffmpeg/FFmpegInput.hpp"
#include "platform/os/Clock.hpp"

namespace tlv::platform::media {

namespace {

namespace mix = tlv::platform::audio;

// Sound queued ahead of the voice, and the decoded video frames held ahead of the clock.
constexpr std::int64_t AudioAheadUs = 250000;
// A second limit beside AudioAheadUs. At 48000 Hz, 250 ms is 12000 samples, or 12 buffers of 1024;
// the count of 48 takes over when the buffers are shorter than 250 samples.
constexpr std::size_t MaxAudioBuffers = 48;
// Decoded pictures are large, so reading stops at this many even if the sound still wants packets
// that lie further on in the file.
constexpr std::size_t MaxQueuedFrames = 120;
constexpr auto IdleWait = std::chrono::milliseconds(2);

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Returns null when no decoder exists or it fails to open; CodecPtr frees a context that was only
// partly set up.
CodecPtr openDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  CodecPtr c(avcodec_alloc_context3(codec));
  if (!c || avcodec_parameters_to_context(c.get(), stream->codecpar) < 0) return nullptr;
  c->pkt_timebase = stream->time_base;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

class FFmpegPlayer final : public PlayerBackend, private mix::VoiceCallback {
public:
  ~FFmpegPlayer() override { shutdown(); }

  std::int32_t open(const InputIO& io, EventCallback events) override;
  bool start() override;
  bool pause() override;
  bool stop() override;
  void close() override;
  void shutdown() override;
  std::int64_t clockUs() const override;
  std::int64_t durationUs() const override { return duration_; }
  std::int32_t videoWidth() const override { return width_.load(); }
  std::int32_t videoHeight() const override { return height_.load(); }
  bool hasAudio() const override { return audioOn_.load(); }
  void setVolume(float volume) override;
  void setMute(bool mute) override;
  bool latestFrame(VideoFrame& out) const override;

private:
  // Idle covers both a player not yet started and one that was stopped; stopped_ tells the two
  // apart.
  enum class Run { Idle, Playing, Paused, Ended };

  // The thread.
  void run();
  bool prime();
  // Reads one packet (or drains at the end) and decodes what it gives.
  void readOne();
  void decodeVideo(const AVPacket* packet);
  void decodeAudio(const AVPacket* packet);
  void submitAudio(const AVFrame* frame);
  bool convertFront();
  void publish();
  void restart();
  bool finished();
  std::int64_t audioQueuedUs();
  bool audioWanted();
  std::int64_t clockLocked() const;

  // Mixing thread.
  void onBufferEnd(void*) override;

  bool makeVoice();
  void destroyVoice();
  void emit(PlayerEventKind kind, std::int32_t status);
  std::int64_t frameTimeUs(const AVFrame* frame);
  // How long a frame is shown: its packet's duration, else one period of the stream's rate.
  std::int64_t frameDurationUs(const AVFrame* frame);
  // Once the voice has played all there is, the platform clock goes on from where it stopped.
  void soundPlayedOut();

  EventCallback events_;
  // Owned, and closed in shutdown. fmt_ is a borrowed pointer into it.
  Input* input_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  int videoStream_ = -1;
  int audioStream_ = -1;
  CodecPtr video_;
  CodecPtr audio_;
  PacketPtr packet_;
  FramePtr decoded_;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  int swrFormat_ = -1;
  int swrRate_ = 0;
  AVChannelLayout swrLayout_{};
  // The rate of the source voice. It stays fixed when the decoded rate changes, since the clock
  // divides the samples played by it.
  int rate_ = 0;
  std::unique_ptr<mix::Engine> engine_;
  mix::MasteringVoice* master_ = nullptr;
  mix::SourceVoice* voice_ = nullptr;
  std::int64_t duration_ = -1;
  std::atomic<std::int32_t> width_{0}, height_{0};
  std::thread thread_;
  // Atomic, as close and shutdown set it while the thread tests it between packets without holding
  // lock_.
  std::atomic<bool> stop_{false};
  std::atomic<bool> audioOn_{false};

  // Demux thread only.
  std::deque<FramePtr> frames_;
  std::vector<std::uint8_t> pending_;
  std::int32_t pendingWidth_ = 0, pendingHeight_ = 0;
  std::int64_t pendingUs_ = 0;
  bool pendingValid_ = false;
  bool eof_ = false;
  bool videoDrained_ = true, audioDrained_ = true;
  std::int64_t nextVideoUs_ = 0;
  std::int64_t videoEndUs_ = 0; // the end of the last frame converted so far
  std::int64_t startUs_ = 0;

  // Run state and the clock.
  mutable std::mutex lock_;
  std::condition_variable wake_;
  Run run_ = Run::Idle;
  // Set by start after the end or a stop; the thread takes it and rewinds, so seeking and decoding
  // stay on one thread.
  bool restart_ = false;
  bool stopped_ = false;
  bool soundOut_ = false; // the voice played all the sound: the platform clock runs
  // The platform clock's position when it last began or stopped running; runningSinceMs_ is the
  // moment from which time is added on top.
  std::int64_t accumulatedUs_ = 0;
  std::uint64_t runningSinceMs_ = 0;
  float volume_ = 1.0f;
  bool muted_ = false;

  // The latest frame.
  mutable std::mutex frameLock_;
  mutable VideoFrame latest_;

  // Buffers the voice reads, freed in order at their end callbacks.
  std::mutex bufferLock_;
  std::deque<std::vector<std::int16_t>> buffers_;
  std::int64_t bufferedFrames_ = 0;
};

// The thread is started last, when the fields it reads are set. A failed open leaves what was
// built in the members, and shutdown frees it.
std::int32_t FFmpegPlayer::open(const InputIO& io, EventCallback events) {
  events_ = std::move(events);
  input_ = OpenFFmpegInput(io);
  if (!input_) return PlayerFailed;
  fmt_ = FormatContextOf(input_);
  if (avformat_find_stream_info(fmt_, nullptr) < 0) return PlayerFailed;
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    const AVStream* st = fmt_->streams[i];
    // An attached picture, such as cover art, is marked as a video stream but holds a still image,
    // so it is passed over.
    const AVMediaType type = st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && videoStream_ < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      videoStream_ = static_cast<int>(i);
    if (type == AVMEDIA_TYPE_AUDIO && audioStream_ < 0) audioStream_ = static_cast<int>(i);
  }
  // Without either, the first stream is the selected one, and it is neither.
  if (videoStream_ < 0 && audioStream_ < 0) return PlayerUnsupported;
  if (videoStream_ >= 0 && !(video_ = openDecoder(fmt_->streams[videoStream_]))) return PlayerFailed;
  if (audioStream_ >= 0 && !(audio_ = openDecoder(fmt_->streams[audioStream_]))) return PlayerFailed;
  if (audio_) {
    rate_ = audio_->sample_rate;
    if (!makeVoice()) {
      // No sound engine here: the video plays alone on the platform clock.
      audio_.reset();
      audioStream_ = -1;
      engine_.reset();
      master_ = nullptr;
    }
  }
  for (unsigned i = 0; i < fmt_->nb_streams; ++i)
    if (static_cast<int>(i) != videoStream_ && static_cast<int>(i) != audioStream_)
      fmt_->streams[i]->discard = AVDISCARD_ALL;
  if (fmt_->duration != AV_NOPTS_VALUE) duration_ = fmt_->duration;
  if (fmt_->start_time != AV_NOPTS_VALUE) startUs_ = fmt_->start_time;
  packet_.reset(av_packet_alloc());
  decoded_.reset(av_frame_alloc());
  if (!packet_ || !decoded_) return PlayerFailed;
  videoDrained_ = !video_;
  audioDrained_ = !audio_;
  audioOn_ = voice_ != nullptr;
  thread_ = std::thread([this] { run(); });
  return PlayerOk;
}

// Called from open before the thread exists, and from restart with lock_ held. The engine and
// mastering voice are reused if present; only the source voice is new. A false result leaves
// voice_ as it was, which is null in both callers.
bool FFmpegPlayer::makeVoice() {
  if (rate_ < static_cast<int>(mix::MinSampleRate) || rate_ > static_cast<int>(mix::MaxSampleRate)) return false;
  if (!engine_ && (mix::CreateEngine(engine_) != mix::Result::Ok || !engine_)) return false;
  if (!master_ && engine_->createMasteringVoice(&master_) != mix::Result::Ok) return false;
  mix::SourceVoice* voice = nullptr;
  if (engine_->createSourceVoice(&voice, mix::PcmFormat(2, static_cast<std::uint32_t>(rate_)), 0, 2.0f, this) !=
      mix::Result::Ok)
    return false;
  voice_ = voice;
  // A new voice knows nothing of earlier calls, so the current volume and mute are applied again.
  voice_->setVolume(muted_ ? 0.0f : volume_);
  return true;
}

// The voice goes first because it reads the samples in buffers_. bufferLock_ is taken only
// afterwards: if destroying waits for a running onBufferEnd, holding it would block both. The
// callers clear voice_ themselves.
void FFmpegPlayer::destroyVoice() {
  if (voice_) voice_->destroyVoice();
  std::lock_guard lock(bufferLock_);
  buffers_.clear();
  bufferedFrames_ = 0;
}

void FFmpegPlayer::onBufferEnd(void*) {
  std::lock_guard lock(bufferLock_);
  if (buffers_.empty()) return;
  // Buffers end in the order they were submitted, so the finished one is at the front. Its size
  // counts single values, two to a stereo frame.
  bufferedFrames_ -= static_cast<std::int64_t>(buffers_.front().size() / 2);
  buffers_.pop_front();
}

void FFmpegPlayer::emit(PlayerEventKind kind, std::int32_t status) {
  if (events_) events_(PlayerEvent{kind, status});
}

bool FFmpegPlayer::start() {
  std::lock_guard lock(lock_);
  if (run_ == Run::Playing) return true;
  if (run_ == Run::Ended || stopped_) restart_ = true;
  stopped_ = false;
  run_ = Run::Playing;
  runningSinceMs_ = platform::NowMilliseconds();
  // With a restart pending the old voice stays silent; restart makes a new one and starts it.
  if (!restart_ && voice_) voice_->start();
  wake_.notify_all();
  return true;
}

bool FFmpegPlayer::pause() {
  std::lock_guard lock(lock_);
  if (run_ != Run::Playing) return true;
  // Read before run_ changes, because the platform clock adds the running time only while the
  // state is Playing.
  accumulatedUs_ = clockLocked();
  run_ = Run::Paused;
  if (voice_) voice_->stop();
  return true;
}

bool FFmpegPlayer::stop() {
  std::lock_guard lock(lock_);
  if (run_ == Run::Playing) accumulatedUs_ = clockLocked();
  run_ = Run::Idle;
  // From here the clock reads 0, and the next start begins from the front.
  stopped_ = true;
  if (voice_) voice_->stop();
  return true;
}

// Does not wait: the thread notices stop_, leaves its loop and sends Closed itself. Without a
// thread the event is sent at once.
void FFmpegPlayer::close() {
  if (!thread_.joinable()) {
    emit(PlayerEventKind::Closed, PlayerOk);
    return;
  }
  stop_ = true;
  // stop_ is set before the lock is taken, so a thread about to wait either sees it or is already
  // waiting when the notification comes.
  std::lock_guard lock(lock_);
  wake_.notify_all();
}

// The thread is joined before anything it uses is freed, then the source voice, mastering voice
// and engine go in that order. Pointers are cleared, so a second call finds nothing to do. It must
// not be called from an event handler on the player's thread, which cannot join itself.
void FFmpegPlayer::shutdown() {
  stop_ = true;
  {
    std::lock_guard lock(lock_);
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  destroyVoice();
  voice_ = nullptr;
  if (master_) master_->destroyVoice();
  master_ = nullptr;
  engine_.reset();
  frames_.clear();
  video_.reset();
  audio_.reset();
  packet_.reset();
  decoded_.reset();
  sws_freeContext(sws_);
  sws_ = nullptr;
  swr_free(&swr_);
  av_channel_layout_uninit(&swrLayout_);
  if (input_) CloseFFmpegInput(input_);
  input_ = nullptr;
  fmt_ = nullptr;
  events_ = nullptr;
}

// Needs lock_ held. While the voice has sound its sample count is the time: 72000 samples at 48000
// Hz are 1500000 microseconds. Without a voice, or once the sound is out, the time is
// accumulatedUs_ plus the time run since.
std::int64_t FFmpegPlayer::clockLocked() const {
  if (stopped_) return 0;
  if (voice_ && !soundOut_) {
    mix::VoiceState state;
    voice_->getState(state);
    return static_cast<std::int64_t>(state.samplesPlayed) * 1000000 / rate_;
  }
  std::int64_t us = accumulatedUs_;
  if (run_ == Run::Playing) us += static_cast<std::int64_t>(platform::NowMilliseconds() - runningSinceMs_) * 1000;
  return us;
}

std::int64_t FFmpegPlayer::clockUs() const {
  std::lock_guard lock(lock_);
  return clockLocked();
}

void FFmpegPlayer::setVolume(float volume) {
  std::lock_guard lock(lock_);
  volume_ = volume;
  if (voice_ && !muted_) voice_->setVolume(volume);
}

void FFmpegPlayer::setMute(bool mute) {
  std::lock_guard lock(lock_);
  muted_ = mute;
  if (voice_) voice_->setVolume(mute ? 0.0f : volume_);
}

bool FFmpegPlayer::latestFrame(VideoFrame& out) const {
  std::lock_guard lock(frameLock_);
  // Serial 0 means no frame has been published. The caller passes the same VideoFrame again, so an
  // equal serial means it already has this picture. The pixels leave with the swap, so a frame
  // serves one reader.
  if (latest_.serial == 0 || latest_.serial == out.serial) return false;
  out.width = latest_.width;
  out.height = latest_.height;
  // The caller's old buffer comes back as the one the next frame is converted into.
  out.rgba.swap(latest_.rgba);
  out.serial = latest_.serial;
  return true;
}

// ---- the thread ----

std::int64_t FFmpegPlayer::frameTimeUs(const AVFrame* f) {
  const AVStream* st = fmt_->streams[videoStream_];
  const std::int64_t ts = f->best_effort_timestamp;
  // A frame without a timestamp is placed where the one before it ends.
  if (ts == AV_NOPTS_VALUE) return nextVideoUs_;
  // Taking off the container's start time makes the video begin near 0, as the voice's sample
  // count does.
  return av_rescale_q(ts, st->time_base, AVRational{1, 1000000}) - startUs_;
}

std::int64_t FFmpegPlayer::frameDurationUs(const AVFrame* f) {
  const AVStream* st = fmt_->streams[videoStream_];
  if (f->pkt_duration > 0) return av_rescale_q(f->pkt_duration, st->time_base, AVRational{1, 1000000});
  const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  // At 25 frames a second the inverted rate is 1/25 s, which gives 40000. An unknown rate gives 0.
  return rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), AVRational{1, 1000000}) : 0;
}

void FFmpegPlayer::soundPlayedOut() {
  std::lock_guard lock(lock_);
  if (soundOut_ || !voice_) return;
  // The position must be read before soundOut_ is set, since that switches the clock's source. If
  // the sound ends at 9.8 s, the platform clock goes on from 9800000.
  accumulatedUs_ = clockLocked();
  runningSinceMs_ = platform::NowMilliseconds();
  soundOut_ = true;
}

void FFmpegPlayer::decodeVideo(const AVPacket* packet) {
  // With a null packet the loop still runs after a failed send, so that the decoder's end is seen
  // and videoDrained_ gets set.
  if (avcodec_send_packet(video_.get(), packet) < 0 && packet) return;
  for (;;) {
    FramePtr f(av_frame_alloc());
    if (!f) return;
    const int r = avcodec_receive_frame(video_.get(), f.get());
    if (r == AVERROR_EOF) videoDrained_ = true;
    if (r < 0) return;
    frames_.push_back(std::move(f));
  }
}

void FFmpegPlayer::submitAudio(const AVFrame* f) {
  if (f->nb_samples <= 0) return;
  // A change of format, rate or layout in mid-stream rebuilds the converter. Its output stays
  // stereo at rate_, so the voice and the clock are not affected.
  if (!swr_ || swrFormat_ != f->format || swrRate_ != f->sample_rate ||
      av_channel_layout_compare(&swrLayout_, &f->ch_layout) != 0) {
    swr_free(&swr_);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, rate_, const_cast<AVChannelLayout*>(&f->ch_layout),
                            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0) {
      swr_free(&swr_);
      return;
    }
    swrFormat_ = f->format;
    swrRate_ = f->sample_rate;
    av_channel_layout_uninit(&swrLayout_);
    av_channel_layout_copy(&swrLayout_, &f->ch_layout);
  }
  const int room = swr_get_out_samples(swr_, f->nb_samples);
  if (room <= 0) return;
  std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(room));
  std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(samples.data())};
  const int got = swr_convert(swr_, out, room, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
  if (got <= 0) return;
  samples.resize(2 * static_cast<std::size_t>(got));
  mix::Buffer buffer;
  buffer.audioBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
  buffer.audioData = samples.data();
  // Held over the push, the submit and the count, so onBufferEnd cannot take the buffer off before
  // it has been counted.
  std::lock_guard lock(bufferLock_);
  // The vector's storage moves with it, so the pointer stays valid in the queue.
  buffers_.push_back(std::move(samples));
  if (voice_->submitSourceBuffer(buffer) != mix::Result::Ok) {
    buffers_.pop_back();
    return;
  }
  bufferedFrames_ += got;
}

void FFmpegPlayer::decodeAudio(const AVPacket* packet) {
  if (avcodec_send_packet(audio_.get(), packet) < 0 && packet) return;
  for (;;) {
    const int r = avcodec_receive_frame(audio_.get(), decoded_.get());
    if (r == AVERROR_EOF) audioDrained_ = true;
    if (r < 0) return;
    submitAudio(decoded_.get());
    av_frame_unref(decoded_.get());
  }
}

// Handles one packet a call, so that run gets back to the clock in between. After the end it does
// nothing until restart clears eof_.
void FFmpegPlayer::readOne() {
  if (eof_) return;
  const int r = av_read_frame(fmt_, packet_.get());
  if (r < 0) {
    // The end (or a damaged tail): drain the decoders.
    eof_ = true;
    if (video_) decodeVideo(nullptr);
    if (audio_) decodeAudio(nullptr);
    return;
  }
  if (packet_->stream_index == videoStream_)
    decodeVideo(packet_.get());
  else if (packet_->stream_index == audioStream_)
    decodeAudio(packet_.get());
  av_packet_unref(packet_.get());
}

// The frame leaves the queue first, so one that cannot be converted is dropped and does not block
// those behind it.
bool FFmpegPlayer::convertFront() {
  FramePtr f = std::move(frames_.front());
  frames_.pop_front();
  const std::int32_t w = f->width, h = f->height;
  if (w <= 0 || h <= 0) return false;
  // Returns the same context while size and format stay the same and replaces it when they change.
  sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
  if (!sws_) return false;
  pending_.resize(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* dst[1] = {pending_.data()};
  const int stride[1] = {4 * w};
  if (sws_scale(sws_, f->data, f->linesize, 0, h, dst, stride) != h) return false;
  pendingWidth_ = w;
  pendingHeight_ = h;
  pendingUs_ = frameTimeUs(f.get());
  nextVideoUs_ = pendingUs_ + frameDurationUs(f.get());
  // Kept as a maximum, since a later frame may carry an earlier time.
  videoEndUs_ = std::max(videoEndUs_, nextVideoUs_);
  pendingValid_ = true;
  return true;
}

void FFmpegPlayer::publish() {
  std::lock_guard lock(frameLock_);
  latest_.width = pendingWidth_;
  latest_.height = pendingHeight_;
  // pending_ gets the older buffer in exchange and reuses its storage for the next picture.
  latest_.rgba.swap(pending_);
  ++latest_.serial;
  pendingValid_ = false;
}

bool FFmpegPlayer::audioWanted() {
  std::lock_guard lock(bufferLock_);
  return bufferedFrames_ * 1000000 < AudioAheadUs * rate_ && buffers_.size() < MaxAudioBuffers;
}

std::int64_t FFmpegPlayer::audioQueuedUs() {
  std::lock_guard lock(bufferLock_);
  return rate_ > 0 ? bufferedFrames_ * 1000000 / rate_ : 0;
}

// Reads up to the first decoded picture, whose size is the one reported. Audio packets met on the
// way are decoded and queued as usual. Without video there is nothing to wait for.
bool FFmpegPlayer::prime() {
  if (!video_) return true;
  while (frames_.empty() && !videoDrained_ && !stop_) readOne();
  if (frames_.empty()) return false;
  width_ = frames_.front()->width;
  height_ = frames_.front()->height;
  return width_ > 0 && height_ > 0;
}

void FFmpegPlayer::restart() {
  av_seek_frame(fmt_, -1, fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0, AVSEEK_FLAG_BACKWARD);
  // A decoder that was drained accepts no more packets until it is flushed, and frames from the
  // old position must not reach the new run.
  if (video_) avcodec_flush_buffers(video_.get());
  if (audio_) avcodec_flush_buffers(audio_.get());
  frames_.clear();
  pendingValid_ = false;
  eof_ = false;
  videoDrained_ = !video_;
  audioDrained_ = !audio_;
  nextVideoUs_ = 0;
  videoEndUs_ = 0;
  // Held while the voice is replaced, so that the clock and the volume setters do not use a
  // destroyed voice. onBufferEnd takes only bufferLock_ and so cannot block on this lock.
  std::lock_guard lock(lock_);
  soundOut_ = false;
  if (voice_) {
    // A new voice counts its samples from 0.
    destroyVoice();
    voice_ = nullptr;
    if (!makeVoice()) {
      // The voice could not be made again: the rest plays silent on the platform clock.
      audio_.reset();
      audioStream_ = -1;
      audioDrained_ = true;
    }
  }
  accumulatedUs_ = 0;
  runningSinceMs_ = platform::NowMilliseconds();
  // If pause or stop came before the rewind was done, the new voice stays silent until the next
  // start.
  if (voice_ && run_ == Run::Playing) voice_->start();
}

// Must be called without lock_, which soundPlayedOut and clockUs take themselves.
bool FFmpegPlayer::finished() {
  if (!eof_ || !videoDrained_ || !audioDrained_ || !frames_.empty() || pendingValid_) return false;
  if (voice_) {
    mix::VoiceState state;
    voice_->getState(state);
    if (state.buffersQueued != 0) return false;
    soundPlayedOut();
  }
  // The last frame stays on the screen for its own duration.
  return clockUs() >= videoEndUs_;
}

void FFmpegPlayer::run() {
  if (prime()) {
    emit(PlayerEventKind::Ready, PlayerOk);
  } else if (!stop_) {
    emit(PlayerEventKind::Failed, PlayerFailed);
    std::unique_lock lock(lock_);
    // After a failure the thread stays until it is told to stop, so Closed still comes last and
    // only after close or shutdown.
    wake_.wait(lock, [this] { return stop_.load(); });
  }
  while (!stop_) {
    bool restartNow = false;
    {
      std::unique_lock lock(lock_);
      restartNow = std::exchange(restart_, false);
      if (!restartNow && run_ != Run::Playing) {
        // Before the start and while paused the voice's queue fills, so that playing begins fed.
        const bool prefill = (run_ == Run::Idle || run_ == Run::Paused) && !stopped_;
        // Released while a packet is read and decoded, so that start, pause and the clock are not
        // held up by it.
        lock.unlock();
        if (prefill && !eof_ && audio_ && audioWanted() && frames_.size() < MaxQueuedFrames) {
          readOne();
          continue;
        }
        lock.lock();
        // start wakes this wait early. The 20 ms limit lets the loop look again at the state and
        // at the voice's queue.
        wake_.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
    }
    if (restartNow) {
      restart();
      continue;
    }
    bool progressed = false;
    // Counts as progress even when the frame was dropped, so the loop goes on to the next one
    // without a pause.
    if (!pendingValid_ && !frames_.empty()) progressed = convertFront() || true;
    // When the sound is shorter than the video the voice's sample count stands still; without the
    // change of clock the remaining frames would not come due.
    if (voice_ && audioDrained_ && eof_ && audioQueuedUs() == 0) soundPlayedOut();
    if (pendingValid_ && clockUs() >= pendingUs_) {
      publish();
      progressed = true;
    }
    // For its own sake the video asks for packets only when no frame is left. The queue grows when
    // the sound needs packets and pictures come along with them.
    const bool wantVideo = video_ && frames_.empty() && !pendingValid_;
    const bool wantAudio = audio_ && audioWanted();
    if (!eof_ && (wantVideo || wantAudio) && frames_.size() < MaxQueuedFrames) {
      readOne();
      progressed = true;
    }
    if (finished()) {
      {
        std::lock_guard lock(lock_);
        if (run_ == Run::Playing) accumulatedUs_ = clockLocked();
        run_ = Run::Ended;
        if (voice_) voice_->stop();
      }
      // Sent without lock_ and after the state is Ended, so a handler may call start straight away
      // and have it taken as a restart.
      emit(PlayerEventKind::EndOfPresentation, PlayerOk);
      continue;
    }
    if (!progressed) {
      std::unique_lock lock(lock_);
      // Nothing was due, so the thread sleeps for 2 ms at most before it looks at the clock again.
      wake_.wait_for(lock, IdleWait);
    }
  }
  emit(PlayerEventKind::Closed, PlayerOk);
}

} // namespace

std::unique_ptr<PlayerBackend> CreateFFmpegPlayer() { return std::make_unique<FFmpegPlayer>(); }

} // namespace tlv::platform::media
