/*
 * Decodes a file's audio straight through FFmpeg, as a reference that does not pass through the
 * engine's media layer. Packets of the chosen stream go to the decoder, each frame it gives is
 * converted sample by sample to 16 bits, and the channels are interleaved in the result. A failure
 * to open leaves the result empty and the caller's channels and rate untouched.
 */
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/MediaFixtures.hpp"

namespace tlv::test {

namespace {

int16 toInt16(const AVFrame* f, int c, int i, int channels) {
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const uint8_t* base = planar ? f->extended_data[c] : f->extended_data[0];
  // Planar data has one buffer per channel; packed data interleaves them, so in stereo sample 3 of
  // channel 1 is at 3 * 2 + 1 = 7.
  const int at = planar ? i : i * channels + c;
  switch (av_get_packed_sample_fmt(fmt)) {
  case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(base)[at];
  case AV_SAMPLE_FMT_S32: return static_cast<int16>(reinterpret_cast<const int32_t*>(base)[at] >> 16);
  case AV_SAMPLE_FMT_FLT: {
    // Full scale 1.0 becomes 32768, one more than 16 bits hold, and is clipped to 32767; -1.0 fits
    // exactly.
    const long v = lrintf(reinterpret_cast<const float*>(base)[at] * 32768.0f);
    return static_cast<int16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  }
  default: return 0;
  }
}

} // namespace

std::vector<int16> plainDecode(const std::string& path, int& channels, int& rate) {
  std::vector<int16> out;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return out;
  if (avformat_find_stream_info(ctx, nullptr) < 0) {
    avformat_close_input(&ctx);
    return out;
  }
  const int stream = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(ctx->streams[stream]->codecpar->codec_id) : nullptr;
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (c && avcodec_parameters_to_context(c, ctx->streams[stream]->codecpar) >= 0) {
    c->pkt_timebase = ctx->streams[stream]->time_base;
    if (avcodec_open2(c, codec, nullptr) >= 0) {
      AVPacket* pkt = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      auto drain = [&] {
        // Stops on any negative result, both when the decoder wants more input and at its end.
        while (avcodec_receive_frame(c, frame) >= 0) {
          channels = frame->ch_layout.nb_channels;
          rate = frame->sample_rate;
          for (int i = 0; i < frame->nb_samples; ++i)
            for (int ch = 0; ch < channels; ++ch) out.push_back(toInt16(frame, ch, i, channels));
          av_frame_unref(frame);
        }
      };
      while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == stream && avcodec_send_packet(c, pkt) >= 0) drain();
        av_packet_unref(pkt);
      }
      // A null packet tells the decoder that the input is over, so the second drain gets the
      // frames it still held back.
      avcodec_send_packet(c, nullptr);
      drain();
      av_frame_free(&frame);
      av_packet_free(&pkt);
    }
  }
  avcodec_free_context(&c);
  avformat_close_input(&ctx);
  return out;
}

} // namespace tlv::test
