// Videos of headless runs, decoded again with FFmpeg's libraries: the
// lossless kind holds exactly the snaps' pictures and the WAV's samples at
// their moments, the shared kind is the same on every run, and a video that
// cannot be written ends the run with the outputs' exit code.
#include "platform/video.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/runner.h"
#include "host/snapshot.h"
#include "host/video/video_writer.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "tests/host/decode_video.h"
#include "tests/host/tiny_pack.h"

namespace host {
namespace {

namespace fs = std::filesystem;

void WaitRetrace() {
  while (pc::InPort(0x3DA) & 8) {
  }
  while (!(pc::InPort(0x3DA) & 8)) {
  }
}

// The sound: a Sound Blaster byte at every timer interrupt, as the player
// sends them.
uint8_t phase = 0;
void SoundInterrupt() {
  pc::OutPort(0x22C, 0x10);
  pc::OutPort(0x22C, uint8_t(phase * 7 + (phase >> 3)));
  ++phase;
  pc::OutPort(0x20, 0x20);
}

// Twenty silent frames of text (or as many as a test asks for), then mode
// 13h with a picture and palette that change every frame while the sound
// plays, then text again.
int silent_frames = 20;
int VideoProgram() {
  phase = 0;
  pc::ConsoleWrite("Starting \xB3 soon");
  for (int i = 0; i < silent_frames; ++i) WaitRetrace();
  pc::SetVideoMode(0x13);
  const pc::FarPtr bios = pc::GetInterruptVector(8);
  pc::SetInterruptVector(8, pc::NativeAddress(&SoundInterrupt));
  pc::OutPort(0x43, 0x36);  // 12175 interrupts a second
  pc::OutPort(0x40, 98);
  pc::OutPort(0x40, 0);
  pc::OutPort(0x22C, 0xD1);
  for (int i = 0; i < 80; ++i) {
    for (int x = 0; x < 320; ++x)
      pc::PokeByte(0xA000, uint16_t((i * 7) % 200 * 320 + x), uint8_t(i + x));
    pc::OutPort(0x3C8, uint8_t(i));
    for (int c = 0; c < 3; ++c) pc::OutPort(0x3C9, uint8_t((i * (c + 1)) & 63));
    WaitRetrace();
  }
  pc::SetInterruptVector(8, bios);
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, 0xFF);
  pc::OutPort(0x40, 0xFF);
  pc::SetVideoMode(3);
  pc::ConsoleGotoXY(3, 5);
  pc::ConsoleWrite("Bye \xB3 now");
  for (int i = 0; i < 5; ++i) WaitRetrace();
  return 0;
}

// A snap as 0xAARRGGBB pixels.
std::vector<uint32_t> ReadSnap(const fs::path& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_BGRA;
  pixels.resize(size_t(image.width) * image.height);
  png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
  *width = int(image.width);
  *height = int(image.height);
  return pixels;
}

struct VideoRun {
  int code;
  std::string err;
};

VideoRun RunWithVideo(const Options& options, VideoOpener opener = OpenVideoWriter) {
  NullFrontend frontend;
  std::ostringstream out, err;
  const int code = RunMachine(options, frontend, VideoProgram, out, err, opener);
  return {code, err.str()};
}

Options VideoOptions(const ScratchDirectory& dir, const std::string& video) {
  Options options;
  options.headless = true;
  options.pack = dir.path();
  options.video = dir.path() / video;
  return options;
}

TEST(Video, BothKindsRunAtTheMachinesFrameRateIn640x480) {
  const ScratchDirectory dir("video-kinds");
  for (const char* name : {"run.webm", "run.mkv"}) {
    const VideoRun run = RunWithVideo(VideoOptions(dir, name));
    ASSERT_EQ(run.code, 0) << name << ": " << run.err;
    const Decoded video = Decode(dir.path() / name);
    ASSERT_EQ(video.error, "") << name;
    // 70.086 frames a second: written as 35043/500, kept by the container
    // to the nanosecond.
    EXPECT_NEAR(av_q2d(video.frame_rate), 70.086, 1e-5) << name;
    EXPECT_EQ(video.width, 640) << name;
    EXPECT_EQ(video.height, 480) << name;
    // Power-on, every retrace of the run and the screen it left.
    const size_t frames = video.frames.size();
    EXPECT_GE(frames, 106u) << name;
    EXPECT_LE(frames, 108u) << name;
    // Sound from the first frame to the last.
    const double seconds = double(frames) * 500 / 35043;
    EXPECT_NEAR(double(video.sound_frames) / video.sample_rate, seconds, 0.05) << name;
  }
}

TEST(Video, TheSameKeysMakeTheSameVideo) {
  const ScratchDirectory dir("video-same");
  for (const char* kind : {".webm", ".mkv"}) {
    std::vector<std::vector<uint8_t>> first;
    std::string bytes[2];
    for (int pass = 0; pass < 2; ++pass) {
      const std::string name = "run" + std::to_string(pass) + kind;
      ASSERT_EQ(RunWithVideo(VideoOptions(dir, name)).code, 0) << name;
      const Decoded video = Decode(dir.path() / name);
      ASSERT_EQ(video.error, "") << name;
      ASSERT_GT(video.frames.size(), 100u);
      if (pass == 0)
        first = video.frames;
      else
        EXPECT_TRUE(video.frames == first) << kind << ": decoded frames differ";
      std::ifstream in(dir.path() / name, std::ios::binary);
      bytes[pass].assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(bytes[0], bytes[1]) << kind << ": the files differ";
  }
}

// Each output row y shows source row y * height / 480: the test's own
// statement of the whole-pixel scaling (rows 3, 2, 3, 2, 2 high in mode 13h).
std::vector<uint8_t> Scaled(const std::vector<uint32_t>& argb, int width, int height) {
  std::vector<uint8_t> bgr0(640 * 480 * 4);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint32_t p = argb[size_t(y * height / 480) * size_t(width) + size_t(x * width / 640)];
      uint8_t* out = &bgr0[size_t(y * 640 + x) * 4];
      out[0] = uint8_t(p), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p >> 16), out[3] = 0;
    }
  return bgr0;
}

TEST(Video, LosslessFramesAreTheSnapsScaledAndItsSoundIsTheWavInPlace) {
  const ScratchDirectory dir("video-lossless");
  Options options = VideoOptions(dir, "run.mkv");
  options.wav = dir.path() / "run.wav";
  options.snap_dir = dir.path() / "snaps";
  std::string error;
  // Text before the sound, mode 13h pictures, the text it leaves.
  ASSERT_TRUE(ParseSnapList("0,19,21,22,60,101,104", &options.snaps, &error)) << error;
  const VideoRun run = RunWithVideo(options);
  ASSERT_EQ(run.code, 0) << run.err;
  const Decoded video = Decode(options.video);
  ASSERT_EQ(video.error, "");
  for (uint64_t frame : options.snaps.frames) {
    int width = 0, height = 0;
    const auto snap = ReadSnap(options.snap_dir / (FrameStem(frame) + ".png"), &width, &height);
    ASSERT_FALSE(snap.empty()) << frame;
    ASSERT_LT(frame, video.frames.size());
    const auto expected = Scaled(snap, width, height);
    ASSERT_EQ(video.frames[frame].size(), expected.size()) << frame;
    // The padding byte is not the picture's.
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      if (i % 4 != 3 && video.frames[frame][i] != expected[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "frame " << frame << " (" << width << "x" << height << ")";
  }

  // The WAV's bytes, at its rate, start where the first one was played:
  // the first timer interrupt after the timer was set in frame 20.
  std::ifstream in(options.wav, std::ios::binary);
  const std::string wav{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(wav.size(), 44u + 12000);
  EXPECT_EQ(video.sample_rate, 12175);
  ASSERT_FALSE(video.samples.empty());
  size_t first = 0;
  while (first < video.samples.size() && video.samples[first] == 0) ++first;
  const double start_seconds = double(pc::FrameStartTick(20)) / pc::kTimerInputHz;
  EXPECT_NEAR(double(first) / 12175, start_seconds, 0.001);
  // The data chunk's size (an odd one is followed by a padding byte).
  const size_t count = uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 |
                       size_t(uint8_t(wav[43])) << 24;
  ASSERT_GE(video.samples.size(), first + count);
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(video.samples[first + i], int16_t((uint8_t(wav[44 + i]) - 128) * 256))
        << i << " of " << count << " from " << first << " in " << video.samples.size();
  for (size_t i = first + count; i < video.samples.size(); ++i)
    ASSERT_EQ(video.samples[i], 0) << "after the sound ended, sample " << i;
}

// Music that starts after the first ten seconds, when a lossless video has
// stopped waiting for the sound's rate: the sound still starts at its first
// interrupt, and the lossless kind still holds the machine's own samples.
TEST(Video, SoundThatStartsLateStartsAtItsFirstInterrupt) {
  const ScratchDirectory dir("video-late");
  silent_frames = 760;
  for (const char* name : {"late.mkv", "late.webm"}) {
    SCOPED_TRACE(name);
    Options options = VideoOptions(dir, name);
    options.wav = dir.path() / "late.wav";
    const VideoRun run = RunWithVideo(options);
    ASSERT_EQ(run.code, 0) << run.err;
    const Decoded video = Decode(options.video);
    ASSERT_EQ(video.error, "");
    ASSERT_FALSE(video.samples.empty());
    const bool lossless = fs::path(name).extension() == ".mkv";
    EXPECT_EQ(video.sample_rate, lossless ? 12175 : 48000);
    // The first byte sent is 0, a full swing down from the silence.
    size_t first = 0;
    while (first < video.samples.size() && std::abs(video.samples[first]) < 8192) ++first;
    const double start_seconds = double(pc::FrameStartTick(760)) / pc::kTimerInputHz;
    EXPECT_NEAR(double(first) / video.sample_rate, start_seconds, 0.001);
    if (!lossless) continue;
    std::ifstream in(options.wav, std::ios::binary);
    const std::string wav{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(wav.size(), 44u + 12000);
    const size_t count = uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 |
                         size_t(uint8_t(wav[43])) << 24;
    ASSERT_GE(video.samples.size(), first + count);
    for (size_t i = 0; i < count; ++i)
      ASSERT_EQ(video.samples[first + i], int16_t((uint8_t(wav[44 + i]) - 128) * 256)) << i;
  }
  silent_frames = 20;
}

TEST(Video, AVideoNotWrittenEndsTheRunWithTheOutputsCode) {
  const ScratchDirectory dir("video-fails");
  fs::create_symlink("/dev/full", dir.path() / "full.mkv");
  const bool have_full = fs::exists("/dev/full");
  const struct {
    const char* name;
    std::string video;
    VideoOpener opener;
    const char* says;
  } cases[] = {
      {"no such directory", "/no/such/dir/run.webm", OpenVideoWriter,
       "/no/such/dir/run.webm: cannot create: No such file or directory"},
      {"not a video's name", (dir.path() / "run.mp4").string(), OpenVideoWriter,
       "run.mp4: a video's name ends in .webm"},
      {"a full disk", (dir.path() / "full.mkv").string(), OpenVideoWriter,
       "full.mkv: cannot write: No space left on device"},
      {"a build without videos", (dir.path() / "run.webm").string(), nullptr,
       "this build makes no videos"},
  };
  for (const auto& c : cases) {
    if (!have_full && c.video.find("full") != std::string::npos) continue;
    Options options = VideoOptions(dir, "");
    options.video = c.video;
    const VideoRun run = RunWithVideo(options, c.opener);
    EXPECT_EQ(run.code, kExitOutputFailed) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// A video's name is a file's name: "pipe:1.mkv" is a file in the current
// directory, not standard output; a FIFO nothing reads is refused at once.
TEST(Video, ANameIsAFileName) {
  const ScratchDirectory dir("video-names");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  Options options = VideoOptions(dir, "");
  options.video = "pipe:1.mkv";
  const VideoRun run = RunWithVideo(options);
  fs::current_path(before);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_GT(fs::file_size(dir.path() / "pipe:1.mkv"), 1000u);

  ASSERT_EQ(mkfifo((dir.path() / "fifo.webm").c_str(), 0644), 0);
  const VideoRun fifo = RunWithVideo(VideoOptions(dir, "fifo.webm"));
  EXPECT_EQ(fifo.code, kExitOutputFailed);
  EXPECT_NE(fifo.err.find("fifo.webm: cannot create: is a FIFO or socket that nothing reads"),
            std::string::npos)
      << fifo.err;
}

}  // namespace
}  // namespace host
