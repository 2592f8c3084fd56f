// quillrow-render's pieces: devices, the handler loop, and the WAV it writes.
#include "tools/render/render.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "outputs/wav_writer.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/sound.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "tests/command_run.h"
#include "tests/player/player_fixture.h"
#include "tests/player/shared_modules.h"

namespace player_test {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(RenderDevice, ParsesEachKindAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    uint16_t word = 0;
    render::Device::Dac dac = render::Device::None;
  };
  const Case cases[] = {
      {"sb", true, 0x22C, render::Device::None},
      {"speaker", true, 0, render::Device::None},
      {"dac:0x300", true, 0x300, render::Device::Dac8},
      {"dac:768", true, 0x300, render::Device::Dac8},
      {"lpt:0x378", true, 0x8378, render::Device::Dac10},
      {"dac:0x22C", false, 0, render::Device::None},  // that word is the Sound Blaster
      {"dac:0x80", false, 0, render::Device::None},   // and that one the speaker
      {"dac:0x8000", false, 0, render::Device::None},
      {"lpt:0x400", false, 0, render::Device::None},
      {"lpt:", false, 0, render::Device::None},
      {"dac:12ab", false, 0, render::Device::None},
      {"dac:-5", false, 0, render::Device::None},
      {"gus", false, 0, render::Device::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    render::Device device;
    std::string error;
    ASSERT_EQ(render::ParseDevice(c.text, &device, &error), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(device.word, c.word);
    EXPECT_EQ(device.dac, c.dac);
  }
}

class RenderTest : public PlayerTest {
 protected:
  // A module that makes sound from its first row, with a loop, a slide and
  // a tempo change, in all four channels.
  std::filesystem::path WriteSong() {
    Module module;
    module.samples.resize(2);
    for (int i = 0; i < 200; ++i) module.samples[0].data.push_back(uint8_t(i * 7));
    module.samples[0].repeatOffsetWords = 20;
    module.samples[0].repeatLengthWords = 60;
    for (int i = 0; i < 90; ++i) module.samples[1].data.push_back(uint8_t(200 - 3 * i));
    module.samples[1].volume = 50;
    module.patterns[0].Set(0, 0, Cell{428, 1, 0, 0x37});
    module.patterns[0].Set(0, 1, Cell{300, 2, 4, 0x41});
    module.patterns[0].Set(2, 2, Cell{214, 1, 1, 2});
    module.patterns[0].Set(4, 3, Cell{640, 2, 0xF, 3});
    module.patterns[0].Set(8, 0, Cell{0, 0, 0xA, 0x03});
    return Write("song.mod", module.Bytes());
  }
  // Channels in the states the fast path takes apart from plain playing: a
  // loop that ends past the loaded bytes, an empty sample given a volume,
  // a sample that ends and is heard again at a new volume while its
  // position wraps, a loop of two bytes, a slide to period 0 (step 0), a
  // silent channel that does not move, and a tempo change.
  std::filesystem::path WriteEdgeSong() {
    Module module;
    module.samples.resize(4);
    for (int i = 0; i < 64; ++i) module.samples[0].data.push_back(uint8_t(i * 3 + 1));
    module.samples[0].repeatOffsetWords = 20;  // loop 40..100 of 64 bytes
    module.samples[0].repeatLengthWords = 30;
    for (int i = 0; i < 50; ++i) module.samples[2].data.push_back(uint8_t(200 - 3 * i));
    module.samples[2].volume = 48;
    for (int i = 0; i < 32; ++i) module.samples[3].data.push_back(uint8_t(i * 11 + 5));
    module.samples[3].repeatOffsetWords = 2;  // loop 4..6
    module.samples[3].repeatLengthWords = 1;
    Pattern& p = module.patterns[0];
    p.Set(0, 0, Cell{428, 1, 0, 0});
    p.Set(0, 1, Cell{300, 2, 0xC, 0x20});
    p.Set(0, 2, Cell{856, 3, 0, 0});
    p.Set(0, 3, Cell{113, 4, 0, 0});
    p.Set(2, 1, Cell{0, 0, 0xC, 0x30});
    p.Set(2, 2, Cell{0, 0, 0xC, 0});
    p.Set(4, 2, Cell{0, 0, 0xC, 0x28});
    p.Set(6, 3, Cell{0, 0, 0x1, 0xFF});
    p.Set(9, 3, Cell{0, 0, 0xC, 0});
    p.Set(10, 0, Cell{0, 0, 0xF, 3});
    p.Set(11, 2, Cell{214, 1, 0, 0});
    return Write("edge.mod", module.Bytes());
  }
};

TEST_F(RenderTest, EveryPathGivesWhatTheTimerGives) {
  for (const std::filesystem::path& song : {WriteSong(), WriteEdgeSong()}) {
    for (const char* text : {"sb", "speaker", "dac:0x300", "lpt:0x378"}) {
      SCOPED_TRACE(song.filename().string() + " " + text);
      render::Device device;
      std::string error, failed;
      ASSERT_TRUE(render::ParseDevice(text, &device, &error));
      render::Length length;
      length.byInterrupts = true;
      length.interrupts = 20000;
      render::Sound machine, handler, direct, bytes;
      ASSERT_EQ(render::RenderToMemory(song, device, 12000, length, &machine, &failed,
                                       render::Path::Machine),
                0);
      ASSERT_EQ(render::RenderToMemory(song, device, 12000, length, &handler, &failed,
                                       render::Path::Handler),
                0);
      ASSERT_EQ(render::RenderToMemory(song, device, 12000, length, &direct, &failed,
                                       render::Path::Direct),
                0);
      ASSERT_EQ(
          render::RenderToMemory(song, device, 12000, length, &bytes, &failed, render::Path::Bytes),
          0);
      ASSERT_EQ(machine.values.size(), 20000u);
      EXPECT_EQ(machine.periodTicks, 98u);
      EXPECT_EQ(handler.values, machine.values);
      EXPECT_EQ(direct.values, machine.values);
      EXPECT_EQ(bytes.values, machine.values);
      EXPECT_EQ(direct.kind, machine.kind);
      int changes = 0;
      for (size_t i = 1; i < machine.values.size(); ++i)
        changes += machine.values[i] != machine.values[i - 1];
      EXPECT_GT(changes, 1000);
    }
  }
}

// Whole songs, each to past its end: a tick that lands exactly on a sample
// boundary comes late in some of them, and the fast path must stop its run
// of samples there as the timer does.
TEST_F(RenderTest, DirectPathMatchesTheMachineOverWholeSongs) {
  const struct {
    const char* file;
    double seconds;
  } songs[] = {{"blue_damage.mod", 50},
               {"ode2ptk.mod", 90},
               {"oxygene2.mod", 165},
               {"listen.mod", 160},
               {"sundance.mod", 180}};
  SKIP_WITHOUT_SHARED_MODULES();
  const std::filesystem::path& modules = sharedmodules::kDir;
  for (const auto& song : songs) {
    SCOPED_TRACE(song.file);
    const std::filesystem::path path = modules / song.file;
    render::Device device;
    render::Length length;
    length.seconds = song.seconds;
    render::Sound machine, direct;
    std::string failed;
    ASSERT_EQ(render::RenderToMemory(path, device, 12000, length, &machine, &failed,
                                     render::Path::Machine),
              0);
    ASSERT_EQ(render::RenderToMemory(path, device, 12000, length, &direct, &failed), 0);
    // song.seconds at 1193181 / 98 interrupts a second
    EXPECT_EQ(direct.values.size(), size_t(song.seconds * 1193181 / 98));
    ASSERT_EQ(direct.values.size(), machine.values.size());
    const auto [first, _] =
        std::mismatch(direct.values.begin(), direct.values.end(), machine.values.begin());
    EXPECT_EQ(first - direct.values.begin(), std::ptrdiff_t(direct.values.size()))
        << "first difference at interrupt " << first - direct.values.begin();
  }
}

TEST_F(RenderTest, WavMatchesTheProgramsRecording) {
  struct Case {
    pc::SoundKind kind;
    std::vector<uint16_t> values;
  };
  const Case cases[] = {
      {pc::SoundKind::SoundBlaster, {128, 0, 255, 17, 128}},  // odd: a pad byte
      {pc::SoundKind::Dac8, {1, 2, 3, 4}},
      {pc::SoundKind::Speaker, {35, 3, 66, 50}},
      {pc::SoundKind::Dac10, {512, 0, 1023, 700, 9}},
      {pc::SoundKind::SoundBlaster, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    std::string error;
    {
      host::SoundRecorder wav;
      ASSERT_TRUE(wav.Open(directory_ / "ours.wav", &error)) << error;
      wav.ChooseFormat(c.kind, 98);
      // In two blocks, as a render hands them over.
      wav.AddBlock(c.kind, c.values.data(), c.values.size() / 2, 98);
      wav.AddBlock(c.kind, c.values.data() + c.values.size() / 2,
                   c.values.size() - c.values.size() / 2, 98);
      ASSERT_TRUE(wav.Close(&error)) << error;
    }
    host::SoundRecorder recorder;
    ASSERT_TRUE(recorder.Open(directory_ / "host.wav", &error)) << error;
    for (uint16_t value : c.values) recorder.Add(c.kind, value, 98);
    ASSERT_TRUE(recorder.Close(&error)) << error;
    EXPECT_EQ(ReadFile(directory_ / "ours.wav"), ReadFile(directory_ / "host.wav"));
    if (c.kind != pc::SoundKind::SoundBlaster && c.kind != pc::SoundKind::Dac8) continue;
    {
      // The data bytes as quillrow-render hands them over.
      const std::vector<uint8_t> bytes(c.values.begin(), c.values.end());
      host::SoundRecorder wav;
      ASSERT_TRUE(wav.Open(directory_ / "bytes.wav", &error)) << error;
      wav.ChooseFormat(c.kind, 98);
      wav.AddBytes(c.kind, bytes.data(), bytes.size() / 2, 98);
      wav.AddBytes(c.kind, bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2, 98);
      ASSERT_TRUE(wav.Close(&error)) << error;
    }
    EXPECT_EQ(ReadFile(directory_ / "bytes.wav"), ReadFile(directory_ / "host.wav"));
  }
}

TEST_F(RenderTest, LoadFailuresReportTheirStatus) {
  render::Device device;
  render::Sound sound;
  render::Length length;
  std::string failed;
  EXPECT_EQ(
      render::RenderToMemory(directory_ / "missing.mod", device, 12000, length, &sound, &failed),
      1);
  EXPECT_EQ(failed, "LoadModule");
  Module big;
  big.orders[0] = 70;
  big.patterns.clear();
  const std::filesystem::path path = Write("big.mod", big.Bytes());
  EXPECT_EQ(render::RenderToMemory(path, device, 12000, length, &sound, &failed), 2);
  EXPECT_EQ(failed, "LoadModule");
}

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

CommandRun RunRender(const std::string& arguments) {
  return RunCommand(std::string(QUILLROW_RENDER) + " " + arguments + " 2>&1");
}

TEST_F(RenderTest, CommandLine) {
  WriteSong();
  const std::string song = (directory_ / "song.mod").string();
  const std::string out = (directory_ / "out.wav").string();
  CommandRun ok = RunRender(song + " " + out + " --interrupts 1001");
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_EQ(std::filesystem::file_size(out), 44u + 1001 + 1);  // bytes, and the pad byte
  ok = RunRender(song + " " + out + " --seconds 1 --device lpt:0x378 --rate 24000");
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_EQ(std::filesystem::file_size(out), 44u + 2 * (1193181 / 48));  // 16-bit samples

  CommandRun missing = RunRender((directory_ / "none.mod").string() + " " + out);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.output.find("status 1: the module file did not open"), std::string::npos)
      << missing.output;
  Write("garbage.mod", std::vector<uint8_t>(3000, 0xFF));  // 15 samples, song of 255 patterns
  CommandRun refused = RunRender((directory_ / "garbage.mod").string() + " " + out);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("status 2"), std::string::npos) << refused.output;

  for (const char* bad : {"--device gus", "--seconds 2 --interrupts 5", "--rate 10",
                          "--device dac:0x22C", "--frobnicate"}) {
    CommandRun usage = RunRender(song + " " + out + " " + bad);
    EXPECT_EQ(usage.exit_code, 2) << bad << ": " << usage.output;
  }
}

// Power-on puts the player back to the program start: after a load that
// failed with the player set up and not shut down (as the pack tool's probe
// leaves it), a module loaded in the same process plays exactly as in a
// fresh process. A stale PlayerData segment would be handed out again by the
// fresh heap as the pattern block.
TEST_F(RenderTest, AfterAFailedLoadTheNextModulePlaysAsInAFreshProcess) {
  WriteSong();
  const std::string song = (directory_ / "song.mod").string();
  const std::string out = (directory_ / "fresh.wav").string();
  CommandRun fresh = RunRender(song + " " + out + " --interrupts 20000");
  ASSERT_EQ(fresh.exit_code, 0) << fresh.output;
  const std::vector<uint8_t> wav = ReadFile(out);
  ASSERT_EQ(wav.size(), 44u + 20000);

  Module big;
  big.orders[0] = 70;  // beyond the pattern block: refused after set-up
  big.patterns.clear();
  Write("big.mod", big.Bytes());
  pc::PowerOn();
  ASSERT_EQ(player::LoadForPlayback(directory_ / "big.mod", 12000, player::kSoundBlaster), 2);

  render::Device device;
  render::Length length;
  length.byInterrupts = true;
  length.interrupts = 20000;
  render::Sound sound;
  std::string failed;
  ASSERT_EQ(render::RenderToMemory(song, device, 12000, length, &sound, &failed), 0);
  EXPECT_EQ(sound.values, std::vector<uint16_t>(wav.begin() + 44, wav.end()));
}

// A module that is not a regular file is named as such at once: a FIFO
// would otherwise wait for a writer for ever.
TEST_F(RenderTest, RefusesAModuleThatIsNotARegularFile) {
  const std::string out = (directory_ / "out.wav").string();
  const std::filesystem::path fifo = directory_ / "fifo.mod", zero = directory_ / "zero.mod";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const auto& module : {fifo, zero}) {
    const CommandRun run = RunRender(module.string() + " " + out);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_EQ(run.output, "quillrow-render: \"" + module.string() + "\": is not a regular file\n");
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace player_test
