/*
 * Checks how the WAV recorder turns sound device values into samples and what file it leaves
 * behind. The free functions are tested first: the rate taken from a timer divisor, the speaker's
 * pulse width as a level, and each device's value as a playback sample. Then SoundRecorder is
 * driven through Open, Add and Close, and the file it wrote is read back and its 44-byte header
 * and data are checked field by field. The last tests make the file system refuse writes, at Open
 * and at Close, and check that the error names the path and the reason.
 */
#include "outputs/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/host/tiny_pack.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; istreambuf_iterator keeps whitespace bytes that formatted
// reads would skip. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The top byte is widened to uint32_t before its shift, so a value of 0x80 or more is never
// shifted into the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Each test gets a scratch directory named after itself, so no test sees another test's sound.wav.
class WavTest : public ::testing::Test {
 protected:
  ScratchDirectory dir_{std::string("wav-") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fs::path path_ = dir_.path() / "sound.wav";
};

TEST(InterruptRate, RoundsToWholeHertz) {
  EXPECT_EQ(InterruptRateHz(98), 12175u);  // 12175.3
  EXPECT_EQ(InterruptRateHz(99), 12052u);  // 12052.3
  EXPECT_EQ(InterruptRateHz(3), 397727u);
  EXPECT_EQ(InterruptRateHz(2), 596591u);  // 596590.5 rounds up
  EXPECT_EQ(InterruptRateHz(0), 18u);      // divisor 0 stands for 65536
}

// The level falls as the count grows: a count of 0 is full high, half the period (49 of 98) is 0,
// and the whole period is full low.
TEST(SampleConversion, SpeakerPulseWidthIsItsLevel) {
  const struct {
    uint16_t count;
    uint32_t period;
    int16_t sample;
  } cases[] = {
      {0, 98, 32767},   {49, 98, 0},       {98, 98, -32767}, {24, 98, 16717},
      {74, 98, -16717}, {200, 98, -32767},  // longer than the period: low all the time
      {1, 0, 32766},                        // period 0 is 65536 ticks
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpeakerSample(c.count, c.period), c.sample) << c.count << "/" << c.period;
}

TEST(SampleConversion, DevicesToPlaybackSamples) {
  using pc::SoundKind;
  // The 8-bit SoundBlaster and DAC values are centred on 128 and shifted up by 8: 255 gives 127 ×
  // 256 = 32512. Ten-bit values are centred on 512 and shifted by 6: 1023 gives 511 × 64 = 32704,
  // and 0xFFFF gives the same value.
  const struct {
    SoundKind kind;
    uint16_t value;
    int16_t sample;
  } cases[] = {
      {SoundKind::SoundBlaster, 128, 0},
      {SoundKind::SoundBlaster, 0, -32768},
      {SoundKind::SoundBlaster, 255, 32512},
      {SoundKind::Dac8, 129, 256},
      {SoundKind::Dac10, 512, 0},
      {SoundKind::Dac10, 0, -32768},
      {SoundKind::Dac10, 1023, 32704},
      {SoundKind::Dac10, 0xFFFF, 32704},
      {SoundKind::Speaker, 49, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaybackSample(c.kind, c.value, 98), c.sample) << int(c.kind) << " " << c.value;
}

TEST_F(WavTest, SoundBlasterBytesAreTheSamplesExactly) {
  SoundRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path_, &error)) << error;
  const uint8_t sent[] = {0x80, 0x00, 0xFF, 0x7F, 0x81};
  for (uint8_t b : sent) recorder.Add(pc::SoundKind::SoundBlaster, b, 98);
  ASSERT_TRUE(recorder.Close(&error)) << error;

  const std::vector<uint8_t> file = ReadFile(path_);
  // Five data bytes plus one pad byte make 50 bytes, yet the data size field below stays 5.
  ASSERT_EQ(file.size(), 44u + 5 + 1);  // odd data gets a pad byte
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(file, 16), 16u);
  EXPECT_EQ(Le16(file, 20), 1);  // PCM
  EXPECT_EQ(Le16(file, 22), 1);  // mono
  EXPECT_EQ(Le32(file, 24), 12175u);
  EXPECT_EQ(Le32(file, 28), 12175u);
  EXPECT_EQ(Le16(file, 32), 1);
  EXPECT_EQ(Le16(file, 34), 8);
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
  EXPECT_EQ(Le32(file, 40), 5u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 44, file.begin() + 49),
            std::vector<uint8_t>(std::begin(sent), std::end(sent)));
}

// Once a speaker sample comes in, the file is 16-bit, so a block is 2 bytes and the byte rate is
// 12052 × 2.
TEST_F(WavTest, SpeakerAndTenBitDacGiveSixteenBitSound) {
  SoundRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path_, &error));
  recorder.Add(pc::SoundKind::Speaker, 0, 99);
  recorder.Add(pc::SoundKind::Speaker, 99, 99);
  // Any later device's values still fit the file's format.
  recorder.Add(pc::SoundKind::Dac10, 1023, 99);
  recorder.Add(pc::SoundKind::SoundBlaster, 0, 99);
  ASSERT_TRUE(recorder.Close(&error));
  const std::vector<uint8_t> file = ReadFile(path_);
  ASSERT_EQ(file.size(), 44u + 8);
  EXPECT_EQ(Le32(file, 24), 12052u);
  EXPECT_EQ(Le32(file, 28), 12052u * 2);
  EXPECT_EQ(Le16(file, 32), 2);
  EXPECT_EQ(Le16(file, 34), 16);
  EXPECT_EQ(Le32(file, 40), 8u);
  EXPECT_EQ(int16_t(Le16(file, 44)), 32767);
  EXPECT_EQ(int16_t(Le16(file, 46)), -32767);
  EXPECT_EQ(int16_t(Le16(file, 48)), 32704);
  // In 16-bit form, SoundBlaster's 0 becomes the full negative value, where in an 8-bit file it
  // would stay the byte 0.
  EXPECT_EQ(int16_t(Le16(file, 50)), -32768);
}

TEST_F(WavTest, SilentRecordingIsAnEmptyValidFile) {
  SoundRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(path_, &error));
  ASSERT_TRUE(recorder.Close(&error));
  const std::vector<uint8_t> file = ReadFile(path_);
  ASSERT_EQ(file.size(), 44u);
  // With no data the RIFF size is just the 36 header bytes after its own 8, and the rate is still
  // set.
  EXPECT_EQ(Le32(file, 4), 36u);
  EXPECT_EQ(Le32(file, 40), 0u);
  EXPECT_EQ(Le32(file, 24), 12175u);
}

TEST_F(WavTest, UnwritablePathIsReportedAtOpen) {
  SoundRecorder recorder;
  std::string error;
  EXPECT_FALSE(recorder.Open("/no/such/dir/x.wav", &error));
  EXPECT_NE(error.find("/no/such/dir/x.wav"), std::string::npos);
  // After a failed Open, Add does nothing and Close still reports success.
  recorder.Add(pc::SoundKind::SoundBlaster, 1, 98);  // ignored, no crash
  EXPECT_TRUE(recorder.Close(&error));
}

// A disk that is full: the header cannot go out, so Open fails at once;
// samples that cannot go out make Close fail. Both say why.
TEST_F(WavTest, FullDiskFailsWithItsReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WavWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Open("/dev/full", 12175, 8, &error));
  EXPECT_FALSE(writer.is_open());
  EXPECT_NE(error.find("/dev/full: No space left on device"), std::string::npos) << error;
}

// A file that takes its header, then cannot grow (a size limit stands in
// for the disk filling up): Close says so, with the reason.
TEST_F(WavTest, SamplesThatCannotBeWrittenFailAtClose) {
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ is ignored, so a write past the limit fails with EFBIG and does not kill the test
  // process.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  SoundRecorder recorder;
  std::string error;
  const bool opened = recorder.Open(path_, &error);
  // 20000 bytes go well past the 4096-byte limit, so the failure shows up only when the data is
  // written out.
  for (int i = 0; i < 20000; ++i) recorder.Add(pc::SoundKind::SoundBlaster, uint16_t(i), 98);
  const bool closed = recorder.Close(&error);
  // The old limit and handler come back before any ASSERT, so an early return cannot leave them in
  // force for later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(closed);
  EXPECT_NE(error.find("cannot write " + path_.string() + ": File too large"), std::string::npos)
      << error;
}

}  // namespace
}  // namespace host
