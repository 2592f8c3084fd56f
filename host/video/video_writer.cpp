#include "host/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/video/video_sound.h"
#include "outputs/output_file.h"
#include "platform/machine.h"

namespace host {
namespace {

// The frame rate as an exact fraction: 70086 / 1000 = 35043 / 500 frames a
// second, and one frame as the time base of the picture.
constexpr AVRational kFrameRate{int(pc::kRetraceMilliHz / 2), 500};
constexpr AVRational kFrameTime{kFrameRate.den, kFrameRate.num};
static_assert(kFrameRate.num * 2 == pc::kRetraceMilliHz && kFrameRate.den * 2 == 1000);

// Whole-pixel scaling to 640x480: output row y shows source row
// y * height / 480 and output column x source column x * width / 640. In
// mode 13h (320x200) every pixel is 2 wide and the rows are 3, 2, 3, 2, 2
// output rows high in turn (12 for every 5); in text mode (640x400) every
// pixel is 1 wide and the rows 2, 1, 1, 1, 1 high (6 for every 5). 640x480
// is the 4:3 picture the monitor shows and the smallest with whole blocks;
// the even 5x6 blocks of 1600x1200 would cost six times the encoding.
constexpr int SourceRow(int y, int height) { return y * height / kVideoHeight; }
static_assert(SourceRow(2, 200) == 0 && SourceRow(3, 200) == 1 && SourceRow(5, 200) == 2 &&
              SourceRow(8, 200) == 3 && SourceRow(10, 200) == 4 && SourceRow(12, 200) == 5);

void ScalePicture(const uint32_t* argb, int width, int height, AVFrame* out) {
  const int across = kVideoWidth / width;
  for (int y = 0; y < kVideoHeight; ++y) {
    const uint32_t* source = argb + size_t(SourceRow(y, height)) * size_t(width);
    auto* row = reinterpret_cast<uint32_t*>(out->data[0] + size_t(y) * size_t(out->linesize[0]));
    if (y > 0 && SourceRow(y, height) == SourceRow(y - 1, height)) {
      std::memcpy(row, out->data[0] + size_t(y - 1) * size_t(out->linesize[0]), kVideoWidth * 4);
      continue;
    }
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < across; ++k) row[x * across + k] = source[x];
  }
}

// Sound: Opus codes 48 kHz; FLAC takes the machine's rate, fixed by the
// first sound. A lossless video of a run that stays silent this long is
// given the program's own music rate (divisor 98) instead, so that its
// frames need not wait any longer and music that comes later keeps its samples.
constexpr int kOpusRateHz = 48000;
constexpr int kSilentRateHz = 12175;
constexpr int64_t kFramesBeforeSound = 700;  // ten seconds

// A video that could not be made whole is removed rather than left as a
// file no player reads; a device or anything but a plain file is left alone.
std::string RemovePartial(const std::filesystem::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::unlink(path.c_str()) != 0)
    return "";
  return "; the partial file was removed";
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class VideoWriter : public VideoOutput {
 public:
  VideoWriter(VideoKind kind, std::filesystem::path path, uint64_t start_tick)
      : kind_(kind),
        path_(std::move(path)),
        start_tick_(start_tick),
        timeline_(start_tick, &failure_, [this] { EncodeSound(false); }) {}
  ~VideoWriter() override;

  bool Open(std::string* error);
  void Frame(const uint32_t* argb, int width, int height, bool same) override;
  void Sound(int16_t sample, uint32_t rate_hz, uint32_t period_ticks, uint64_t tick) override;
  bool Close(std::string* error) override;

 private:
  bool OpenVideo();
  bool OpenAudio(int rate_hz);
  bool WriteHeader();
  // Takes every packet the encoder has ready to the file (or keeps it while
  // the header waits for the sound's rate).
  bool Drain(AVCodecContext* encoder, AVStream* stream);
  // packet_ to the file, or kept while the header waits.
  bool Deliver(AVCodecContext* encoder, AVStream* stream);
  bool Write(AVPacket* packet, AVCodecContext* encoder, AVStream* stream);
  // Encodes every whole encoder frame of the track's samples (and with
  // `last`, the rest).
  void EncodeSound(bool last);
  bool Check(int code, const char* what);

  VideoKind kind_;
  std::filesystem::path path_;
  uint64_t start_tick_;
  std::string failure_;  // the first thing that went wrong

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPacket* last_picture_ = nullptr;  // lossless: the last frame's packet
  bool header_written_ = false;
  std::vector<AVPacket*> waiting_;  // video packets made before the header

  AVFrame* picture_ = nullptr;  // 640x480 bgr0: the ARGB words as they lie in memory
  AVFrame* coded_ = nullptr;    // the picture as the encoder takes it (yuv420p for VP9)
  SwsContext* convert_ = nullptr;
  int64_t frames_ = 0;
  bool have_picture_ = false;

  int rate_hz_ = 0;  // the audio stream's, 0 until known
  SoundTimeline timeline_;
  int64_t encoded_samples_ = 0;  // the next audio frame's time stamp
  AVFrame* sound_ = nullptr;
};

VideoWriter::~VideoWriter() {
  for (AVPacket* p : waiting_) av_packet_free(&p);
  av_packet_free(&packet_);
  av_packet_free(&last_picture_);
  av_frame_free(&picture_);
  av_frame_free(&coded_);
  av_frame_free(&sound_);
  sws_freeContext(convert_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  if (format_) {
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

bool VideoWriter::Check(int code, const char* what) {
  if (code >= 0) return true;
  if (failure_.empty()) failure_ = std::string(what) + ": " + ErrorText(code);
  return false;
}

bool VideoWriter::Open(std::string* error) {
  // The file is made as every output is (never waiting for a FIFO's reader)
  // before the muxer opens it again.
  const OutputFile file = OpenOutput(path_, Streams::Allowed, error);
  if (!file.file) {
    *error = "cannot write " + Shown(path_.string()) + ": cannot create: " + file.reason;
    return false;
  }
  std::fclose(file.file);
  // A video's name is a file name: through the file protocol, "pipe:1.mkv"
  // or "tcp://..." are files of those names, not standard output or a socket.
  const std::string url = "file:" + path_.string();
  const char* muxer = kind_ == VideoKind::Shared ? "webm" : "matroska";
  if (!Check(avformat_alloc_output_context2(&format_, nullptr, muxer, url.c_str()), muxer) ||
      !OpenVideo() ||
      !Check(avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE), "cannot create")) {
    *error = "cannot write " + Shown(path_.string()) + ": " + failure_ + RemovePartial(path_);
    return false;
  }
  // Two runs alike give the same file: no random identifiers, no dates.
  format_->flags |= AVFMT_FLAG_BITEXACT;
  if (kind_ == VideoKind::Shared && !OpenAudio(kOpusRateHz)) {
    *error = "cannot write " + Shown(path_.string()) + ": " + failure_ + RemovePartial(path_);
    return false;
  }
  return true;
}

bool VideoWriter::OpenVideo() {
  const bool shared = kind_ == VideoKind::Shared;
  const AVCodec* codec = avcodec_find_encoder_by_name(shared ? "libvpx-vp9" : "ffv1");
  if (!codec) return Check(AVERROR_ENCODER_NOT_FOUND, shared ? "libvpx-vp9" : "ffv1");
  video_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  last_picture_ = av_packet_alloc();
  picture_ = av_frame_alloc();
  coded_ = av_frame_alloc();
  if (!video_ || !packet_ || !last_picture_ || !picture_ || !coded_)
    return Check(AVERROR(ENOMEM), "video");
  video_->width = kVideoWidth;
  video_->height = kVideoHeight;
  video_->time_base = kFrameTime;
  video_->framerate = kFrameRate;
  video_->sample_aspect_ratio = {1, 1};
  video_->flags |= AV_CODEC_FLAG_BITEXACT;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (shared) {
    // Fast enough to keep up with a window on one core; flat pixel art
    // codes small at this quality.
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->gop_size = 350;  // a key frame every 5 s, for seeking
    video_->bit_rate = 0;
    video_->thread_count = 1;
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "crf", "24", 0);
    av_dict_set(&options, "lag-in-frames", "0", 0);
  } else {
    // The palette's colours exactly, with every frame a key frame: any
    // frame decodes alone and the same picture codes the same way.
    video_->pix_fmt = AV_PIX_FMT_BGR0;
    video_->gop_size = 1;
    video_->thread_count = 1;
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slicecrc", "1", 0);
  }
  const int opened = avcodec_open2(video_, codec, &options);
  av_dict_free(&options);
  if (!Check(opened, codec->name)) return false;
  video_stream_ = avformat_new_stream(format_, nullptr);
  if (!video_stream_) return Check(AVERROR(ENOMEM), "video stream");
  video_stream_->time_base = kFrameTime;
  video_stream_->avg_frame_rate = kFrameRate;
  video_stream_->r_frame_rate = kFrameRate;
  if (!Check(avcodec_parameters_from_context(video_stream_->codecpar, video_), "video stream"))
    return false;

  picture_->format = AV_PIX_FMT_BGR0;
  picture_->width = kVideoWidth;
  picture_->height = kVideoHeight;
  if (!Check(av_frame_get_buffer(picture_, 0), "picture")) return false;
  if (shared) {
    coded_->format = video_->pix_fmt;
    coded_->width = kVideoWidth;
    coded_->height = kVideoHeight;
    if (!Check(av_frame_get_buffer(coded_, 0), "picture")) return false;
    convert_ = sws_getContext(kVideoWidth, kVideoHeight, AV_PIX_FMT_BGR0, kVideoWidth, kVideoHeight,
                              video_->pix_fmt, SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!convert_) return Check(AVERROR(EINVAL), "colour conversion");
  }
  return true;
}

bool VideoWriter::OpenAudio(int rate_hz) {
  const bool shared = kind_ == VideoKind::Shared;
  const AVCodec* codec = avcodec_find_encoder_by_name(shared ? "libopus" : "flac");
  if (!codec) return Check(AVERROR_ENCODER_NOT_FOUND, shared ? "libopus" : "flac");
  audio_ = avcodec_alloc_context3(codec);
  sound_ = av_frame_alloc();
  if (!audio_ || !sound_) return Check(AVERROR(ENOMEM), "sound");
  audio_->sample_fmt = AV_SAMPLE_FMT_S16;
  audio_->sample_rate = rate_hz;
  audio_->time_base = {1, rate_hz};
  av_channel_layout_default(&audio_->ch_layout, 1);
  audio_->flags |= AV_CODEC_FLAG_BITEXACT;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (shared) audio_->bit_rate = 96000;
  if (!Check(avcodec_open2(audio_, codec, nullptr), codec->name)) return false;
  audio_stream_ = avformat_new_stream(format_, nullptr);
  if (!audio_stream_) return Check(AVERROR(ENOMEM), "sound stream");
  audio_stream_->time_base = audio_->time_base;
  if (!Check(avcodec_parameters_from_context(audio_stream_->codecpar, audio_), "sound stream"))
    return false;
  rate_hz_ = rate_hz;
  timeline_.Start(rate_hz);
  return WriteHeader();
}

bool VideoWriter::WriteHeader() {
  if (!Check(avformat_write_header(format_, nullptr), "header")) return false;
  header_written_ = true;
  for (AVPacket*& p : waiting_) {
    Write(p, video_, video_stream_);
    av_packet_free(&p);
  }
  waiting_.clear();
  return failure_.empty();
}

bool VideoWriter::Write(AVPacket* packet, AVCodecContext* encoder, AVStream* stream) {
  packet->stream_index = stream->index;
  av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
  return Check(av_interleaved_write_frame(format_, packet), "cannot write");
}

bool VideoWriter::Drain(AVCodecContext* encoder, AVStream* stream) {
  for (;;) {
    const int got = avcodec_receive_packet(encoder, packet_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (!Check(got, encoder->codec->name)) return false;
    if (encoder == video_ && kind_ == VideoKind::Lossless) {
      av_packet_unref(last_picture_);
      if (!Check(av_packet_ref(last_picture_, packet_), "video")) return false;
    }
    if (!Deliver(encoder, stream)) return false;
  }
}

bool VideoWriter::Deliver(AVCodecContext* encoder, AVStream* stream) {
  if (header_written_) return Write(packet_, encoder, stream);
  waiting_.push_back(av_packet_clone(packet_));
  av_packet_unref(packet_);
  return waiting_.back() || Check(AVERROR(ENOMEM), "video");
}

void VideoWriter::Frame(const uint32_t* argb, int width, int height, bool same) {
  if (!failure_.empty()) return;
  if (width <= 0 || height <= 0 || kVideoWidth % width != 0 || height > kVideoHeight) {
    Check(AVERROR(EINVAL), "picture size");
    return;
  }
  if (!same || !have_picture_) {
    if (!Check(av_frame_make_writable(picture_), "picture")) return;
    ScalePicture(argb, width, height, picture_);
    if (convert_) {
      if (!Check(av_frame_make_writable(coded_), "picture")) return;
      sws_scale(convert_, picture_->data, picture_->linesize, 0, kVideoHeight, coded_->data,
                coded_->linesize);
    }
    have_picture_ = true;
  }
  if (same && last_picture_->data) {
    // Every lossless frame is a key frame, so the same picture codes to the
    // same packet: a still screen costs no encoding.
    if (!Check(av_packet_ref(packet_, last_picture_), "video")) return;
    packet_->pts = packet_->dts = frames_++;
    if (!Deliver(video_, video_stream_)) return;
  } else {
    AVFrame* frame = convert_ ? coded_ : picture_;
    frame->pts = frames_++;
    if (!Check(avcodec_send_frame(video_, frame), video_->codec->name) ||
        !Drain(video_, video_stream_))
      return;
  }
  // A lossless video that has heard nothing yet stops waiting for the rate.
  if (!audio_ && frames_ >= kFramesBeforeSound && !OpenAudio(kSilentRateHz)) return;
  // While the device is silent the sound track goes on with silence, so the
  // file interleaves as it grows.
  timeline_.FrameAt(start_tick_ + pc::FrameStartTick(uint64_t(frames_ - 1)));
  timeline_.Flush();
}

void VideoWriter::Sound(int16_t sample, uint32_t rate_hz, uint32_t period_ticks, uint64_t tick) {
  if (!failure_.empty() || rate_hz == 0) return;
  if (!audio_ && !OpenAudio(int(rate_hz))) return;
  timeline_.Add(sample, rate_hz, period_ticks, tick);
}

void VideoWriter::EncodeSound(bool last) {
  if (!failure_.empty() || !audio_) return;
  const int size = audio_->frame_size > 0 ? audio_->frame_size : 4096;
  std::vector<int16_t>& output = timeline_.samples();
  size_t used = 0;
  while (failure_.empty() &&
         (output.size() - used >= size_t(size) || (last && used < output.size()))) {
    const int n = std::min<int>(size, int(output.size() - used));
    av_frame_unref(sound_);
    sound_->format = AV_SAMPLE_FMT_S16;
    sound_->sample_rate = rate_hz_;
    // Opus takes whole frames only: the last is filled up with silence.
    sound_->nb_samples = (audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) ||
                                 (audio_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                             ? n
                             : size;
    av_channel_layout_default(&sound_->ch_layout, 1);
    if (!Check(av_frame_get_buffer(sound_, 0), "sound")) return;
    std::memset(sound_->data[0], 0, size_t(sound_->nb_samples) * 2);
    std::memcpy(sound_->data[0], output.data() + used, size_t(n) * 2);
    sound_->pts = encoded_samples_;
    encoded_samples_ += sound_->nb_samples;
    used += size_t(n);
    if (!Check(avcodec_send_frame(audio_, sound_), audio_->codec->name)) return;
    Drain(audio_, audio_stream_);
  }
  output.erase(output.begin(), output.begin() + ptrdiff_t(used));
}

bool VideoWriter::Close(std::string* error) {
  if (format_ && failure_.empty()) {
    if (!audio_) OpenAudio(kSilentRateHz);
    // The sound goes on, silent if need be, to the end of the last frame.
    timeline_.FinishAt(start_tick_ + pc::FrameStartTick(uint64_t(frames_)));
    EncodeSound(true);
    if (failure_.empty() && Check(avcodec_send_frame(video_, nullptr), video_->codec->name))
      Drain(video_, video_stream_);
    if (failure_.empty() && Check(avcodec_send_frame(audio_, nullptr), audio_->codec->name))
      Drain(audio_, audio_stream_);
    if (failure_.empty() && header_written_) Check(av_write_trailer(format_), "cannot write");
  }
  if (format_ && format_->pb) {
    if (format_->pb->error < 0) Check(format_->pb->error, "cannot write");
    avio_flush(format_->pb);
    if (format_->pb->error < 0) Check(format_->pb->error, "cannot write");
    Check(avio_closep(&format_->pb), "cannot write");
  }
  if (failure_.empty()) return true;
  *error = "cannot write " + Shown(path_.string()) + ": " + failure_ + RemovePartial(path_);
  return false;
}

}  // namespace

VideoOutput* OpenVideoWriter(const std::filesystem::path& path, uint64_t start_tick,
                             std::string* error) {
  VideoKind kind;
  if (!VideoKindForPath(path, &kind)) {
    *error = path.string() + ": a video's name ends in " + kVideoExtensions;
    return nullptr;
  }
  av_log_set_level(AV_LOG_ERROR);
  auto* writer = new VideoWriter(kind, path, start_tick);
  if (!writer->Open(error)) {
    delete writer;
    return nullptr;
  }
  return writer;
}

}  // namespace host
