// A video file decoded again with FFmpeg's libraries, for the tests.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

// Holds everything Decode learns. error is empty on success and otherwise holds the last failure
// met, while the other fields keep whatever was read.
struct Decoded {
  std::string error;
  AVRational frame_rate{0, 1};
  int width = 0, height = 0;
  // One entry per decoded picture: each plane's visible bytes, with the linesize padding dropped.
  std::vector<std::vector<uint8_t>> frames;  // every plane's rows, packed
  int sample_rate = 0;
  std::vector<int16_t> samples;  // lossless exactly, lossy as near as it decodes
  // Counted from every audio frame, even those whose format adds nothing to samples.
  int64_t sound_frames = 0;
};

// Decodes every frame and sample of a video file.
inline Decoded Decode(const std::filesystem::path& path) {
  Decoded d;
  AVFormatContext* format = nullptr;
  // If the file cannot be opened, only error is set.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    d.error = "cannot open " + path.string();
    return d;
  }
  avformat_find_stream_info(format, nullptr);
  // Indexed by stream index, so each packet finds its decoder directly.
  std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* parameters = format->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    decoders[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[i], parameters);
    if (avcodec_open2(decoders[i], codec, nullptr) < 0) d.error = "no decoder";
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
      d.frame_rate = format->streams[i]->avg_frame_rate;
      d.width = parameters->width;
      d.height = parameters->height;
    } else {
      d.sample_rate = parameters->sample_rate;
    }
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Drains every frame the decoder has ready. One packet can give none or several frames, so this
  // runs after each send.
  auto take = [&](AVCodecContext* decoder) {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        std::vector<uint8_t> bytes;
        const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
          // Chroma rows round up: height 201 with log2_chroma_h 1 gives 101 rows.
          const int rows =
              plane == 0 ? frame->height : AV_CEIL_RSHIFT(frame->height, pixels->log2_chroma_h);
          const int row_bytes =
              av_image_get_linesize(AVPixelFormat(frame->format), frame->width, plane);
          for (int y = 0; y < rows; ++y)
            bytes.insert(bytes.end(), frame->data[plane] + y * frame->linesize[plane],
                         frame->data[plane] + y * frame->linesize[plane] + row_bytes);
        }
        d.frames.push_back(std::move(bytes));
      } else {
        d.sound_frames += frame->nb_samples;
        if (frame->format == AV_SAMPLE_FMT_S16) {
          const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
          d.samples.insert(d.samples.end(), s, s + frame->nb_samples);
        } else if (frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP) {
          // Lossy sound, mono: near the samples sent, for where it starts.
          const auto* s = reinterpret_cast<const float*>(frame->data[0]);
          for (int k = 0; k < frame->nb_samples; ++k)
            d.samples.push_back(int16_t(std::clamp(s[k] * 32768.0f, -32768.0f, 32767.0f)));
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    AVCodecContext* decoder = decoders[size_t(packet->stream_index)];
    // Reading goes on after a rejected packet; only the error is noted.
    if (avcodec_send_packet(decoder, packet) < 0) d.error = "broken packet";
    av_packet_unref(packet);
    take(decoder);
  }
  for (AVCodecContext* decoder : decoders) {
    // A null packet puts the decoder into draining mode, so the frames it still holds come out in
    // this last take.
    avcodec_send_packet(decoder, nullptr);
    take(decoder);
  }
  for (AVCodecContext*& decoder : decoders) avcodec_free_context(&decoder);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return d;
}

}  // namespace host
