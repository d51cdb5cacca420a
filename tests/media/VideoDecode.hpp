/*
 * Opens a video file, decodes its first stream and returns the frames as tightly packed RGB24
 * pictures. Packets go to the decoder one by one, and a shared lambda collects whatever frames are
 * ready after each. The width and height come from the last decoded frame and stay unchanged if
 * there is none. A file that cannot be opened or has no usable decoder gives an empty list.
 */
#pragma once
// Decoding a written video file back with the libraries.
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "core/Types.hpp"

namespace tlv::test {

// Each decoded frame as RGB24, rows top to bottom.
inline std::vector<std::vector<uint8>> decodeFrames(const std::string& path, int& width, int& height) {
  std::vector<std::vector<uint8>> out;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(ctx, nullptr);
  const AVCodecParameters* par = ctx->nb_streams > 0 ? ctx->streams[0]->codecpar : nullptr;
  const AVCodec* codec = par ? avcodec_find_decoder(par->codec_id) : nullptr;
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (c && avcodec_parameters_to_context(c, par) >= 0 && avcodec_open2(c, codec, nullptr) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    auto take = [&] {
      while (avcodec_receive_frame(c, f) >= 0) {
        width = f->width;
        height = f->height;
        SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                         f->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        std::vector<uint8> rgb(static_cast<std::size_t>(3 * f->width * f->height));
        uint8_t* dst[1] = {rgb.data()};
        // Rows follow each other without padding, so callers can index a pixel as 3 * (y * width +
        // x).
        const int stride[1] = {3 * f->width};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
        sws_freeContext(sws);
        out.push_back(std::move(rgb));
        av_frame_unref(f);
      }
    };
    while (av_read_frame(ctx, pkt) >= 0) {
      if (avcodec_send_packet(c, pkt) >= 0) take();
      av_packet_unref(pkt);
    }
    // A null packet tells the decoder that the input has ended. Frames it was still holding back
    // come out in the last take(); without this the count would fall short.
    avcodec_send_packet(c, nullptr);
    take();
    av_frame_free(&f);
    av_packet_free(&pkt);
  }
  avcodec_free_context(&c);
  avformat_close_input(&ctx);
  return out;
}

} // namespace tlv::test
