/*
 * Builds module files for the loader tests and runs each test in its own temporary directory on a
 * freshly powered-on emulated PC. Pattern::Set packs cells into a pattern's 1024 bytes, and
 * Module::Bytes lays out a header, the stored patterns and the sample data the way the loader
 * reads them. SampleDataOffset repeats Bytes' rule for where the sample data starts, so tests can
 * check an offset without building the file. SetUp must run before Write or any load, since it
 * creates the directory and makes it the current one; LoadBytes writes a file and hands its full
 * path to LoadForPlayback.
 */
#include "tests/player/player_fixture.h"

#include <fstream>

#include "platform/files.h"
#include "platform/machine.h"
#include "player/player.h"

namespace player_test {

// Each row is 16 bytes, four channels of 4 bytes, so 64 rows fill 1024 bytes. Cell{428, 3, 0xC,
// 20} becomes 0x01 (bit 4 of the sample number, then period bits 8 and 9), 0xAC (the period's low
// byte), 0x3C (the sample's low four bits, then the effect) and 20.
void Pattern::Set(int row, int channel, Cell cell) {
  uint8_t* at = bytes.data() + 16 * row + 4 * channel;
  at[0] = uint8_t((cell.sample & 0x10) | ((cell.period >> 8) & 3));
  at[1] = uint8_t(cell.period);
  at[2] = uint8_t((cell.sample & 15) << 4 | (cell.effect & 15));
  at[3] = cell.parameter;
}

// The highest of all 128 orders counts, even past the song length, because Bytes stores patterns
// up to that index. A highest order of 9 with 31 samples gives 1084 + 10 * 1024 = 11324.
size_t SampleDataOffset(const Module& module) {
  unsigned highest = 0;
  for (uint8_t order : module.orders) highest = order > highest ? order : highest;
  return (module.thirtyOne ? 1084 : 600) + 1024 * (highest + 1);
}

std::vector<uint8_t> Module::Bytes() const {
  const int count = thirtyOne ? 31 : 15;
  std::vector<uint8_t> out(thirtyOne ? 1084 : 600, 0);
  for (int k = 0; k < count && k < int(samples.size()); ++k) {
    const Sample& s = samples[k];
    uint8_t* h = out.data() + 20 + 30 * k;
    // Header words are written high byte first. With the 0xFFFF default, an odd data size rounds
    // down, so the last byte is still appended by the sample-data loop but is not counted in the
    // header.
    uint16_t words = s.lengthWords == 0xFFFF ? uint16_t(s.data.size() / 2) : s.lengthWords;
    h[22] = uint8_t(words >> 8);
    h[23] = uint8_t(words);
    h[25] = s.volume;
    h[26] = uint8_t(s.repeatOffsetWords >> 8);
    h[27] = uint8_t(s.repeatOffsetWords);
    h[28] = uint8_t(s.repeatLengthWords >> 8);
    h[29] = uint8_t(s.repeatLengthWords);
  }
  // The 15-sample header is 15 * 30 = 450 bytes shorter, which moves the song length from 950 to
  // 470 and puts the first pattern at 600 instead of 1084.
  const size_t lengthAt = thirtyOne ? 950 : 470;
  out[lengthAt] = songLength;
  out[lengthAt + 1] = 127;
  for (int i = 0; i < 128; ++i) out[lengthAt + 2 + i] = orders[i];
  // Only the 31-sample layout has a tag, in bytes 1080 to 1083.
  if (thirtyOne)
    for (int i = 0; i < 4; ++i) out[1080 + i] = tag[i];
  unsigned highest = 0;
  for (uint8_t order : orders) highest = order > highest ? order : highest;
  // Every index from 0 to the highest order is written, and indices with no stored pattern get a
  // blank one, so the file always holds highest + 1 patterns.
  for (unsigned p = 0; p <= highest; ++p) {
    Pattern blank;
    const Pattern& pattern = p < patterns.size() ? patterns[p] : blank;
    out.insert(out.end(), pattern.bytes.begin(), pattern.bytes.end());
  }
  // The data of every sample in the vector is appended, including samples past the layout's count,
  // whose header records are not written.
  for (const Sample& s : samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

// The directory name comes from the suite and test names, with '/' changed to '_' so it stays a
// single path component. It is emptied first, so files from an earlier run, or from an earlier
// loop pass that calls SetUp again, are gone.
void PlayerTest::SetUp() {
  pc::PowerOn();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  directory_ = std::filesystem::temp_directory_path() / ("quillrow-player-" + name);
  std::filesystem::remove_all(directory_);
  std::filesystem::create_directories(directory_);
  pc::SetCurrentDirectory(directory_);
}

// The error_code overload keeps a failed removal from throwing during teardown.
void PlayerTest::TearDown() {
  pc::PowerOn();  // closes files the loader may have left
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

// The stream closes when it goes out of scope at return, so the bytes are flushed before a later
// load opens the file.
std::filesystem::path PlayerTest::Write(const std::string& name,
                                        const std::vector<uint8_t>& bytes) {
  std::filesystem::path path = directory_ / name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// The name is resolved against the emulated current directory that SetUp set.
uint8_t PlayerTest::Load(const std::string& name) { return player::LoadModuleByName(name); }

// The sample rate is always 12000; only the device can vary.
uint8_t PlayerTest::InitAndLoad(const std::string& name, uint16_t device) {
  return player::LoadForPlayback(directory_ / name, 12000, device);
}

// The file is always named "music", so each call replaces the previous test file.
uint8_t PlayerTest::LoadBytes(const std::vector<uint8_t>& bytes, uint16_t device) {
  Write("music", bytes);
  return InitAndLoad("music", device);
}

}  // namespace player_test
