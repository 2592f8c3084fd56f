// The mixer and the output heads and tails.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/sound.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using namespace player;

std::vector<uint16_t> g_sent;
void Record(pc::SoundKind, uint16_t value, uint64_t) { g_sent.push_back(value); }

class MixerTest : public PlayerTest {
 protected:
  void TearDown() override {
    pc::SetSoundSink(nullptr);
    PlayerTest::TearDown();
  }
  // Sample 1: bytes 0, 1, 2, ... (at volume 64 each mixes as itself).
  // Row 0 starts it on channel 0; the first mix processes that row.
  void StartRamp(size_t bytes, uint16_t repeatOffsetWords = 0, uint16_t repeatLengthWords = 1) {
    Module module;
    module.samples.resize(1);
    for (size_t i = 0; i < bytes; ++i) module.samples[0].data.push_back(uint8_t(i));
    module.samples[0].repeatOffsetWords = repeatOffsetWords;
    module.samples[0].repeatLengthWords = repeatLengthWords;
    module.patterns[0].Set(0, 0, Cell{428, 1, 0, 0});
    ASSERT_EQ(LoadBytes(module.Bytes()), 0);
    MixOneSample();
    ASSERT_TRUE(Mixer[0].enabled);
    EXPECT_EQ(State.lastMix, 0x200);  // the row's note is heard from the next mix on
    TickIncrement = 0;                // no further ticks: the mixer alone
  }
  void SetStep(int c, uint8_t integer, uint16_t fraction) {
    Mixer[c].step = uint32_t(integer) << 16 | fraction;
  }
  int Mix() {
    MixOneSample();
    return State.lastMix - 0x200;
  }
};

TEST_F(MixerTest, FirstByteAfterANoteStart) {
  struct Case {
    uint8_t integer;
    uint16_t fraction;
    int firstByte;
  };
  for (Case c : {Case{2, 0x8000, 3}, Case{2, 0, 2}, Case{0, 1, 1}, Case{0, 0, 0}}) {
    SetUp();
    StartRamp(64);
    SetStep(0, c.integer, c.fraction);
    EXPECT_EQ(Mix(), c.firstByte) << int(c.integer) << " " << c.fraction;
    TearDown();
  }
}

TEST_F(MixerTest, StepZeroHoldsThePosition) {
  StartRamp(64);
  SetChannelWord(0, kPosition, 5);
  SetChannelWord(0, kPositionFraction, 0);
  SetStep(0, 0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Mix(), 5);
}

TEST_F(MixerTest, LoopRestartsExactlyAtItsStart) {
  StartRamp(32, 4, 4);  // loop start 8, end 16
  SetStep(0, 3, 0);
  SetChannelWord(0, kPositionFraction, 0x1234);
  SetChannelWord(0, kPosition, 0);
  std::vector<int> mixed;
  for (int i = 0; i < 9; ++i) mixed.push_back(Mix());
  // The byte at the position that reached the end is mixed; the overshoot is dropped.
  EXPECT_EQ(mixed, (std::vector<int>{3, 6, 9, 12, 15, 18, 11, 14, 17}));
  EXPECT_EQ(ChannelWord(0, kPosition), 8);
  EXPECT_EQ(ChannelWord(0, kPositionFraction), 0x1234);
}

TEST_F(MixerTest, NonLoopingSampleEndsAtItsLastByte) {
  StartRamp(10);  // end offset 9
  SetStep(0, 1, 0);
  SetChannelWord(0, kPositionFraction, 0);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(Mix(), i);
  EXPECT_EQ(ChannelWord(0, kPosition), 0xFFFF);
  EXPECT_EQ(Mixer[0].volume, 0);
  EXPECT_EQ(ChannelByte(0, kVolumeMailbox), 64);  // the end posts nothing
  EXPECT_TRUE(Mixer[0].enabled);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Mix(), 0);  // runs on silently
}

TEST_F(MixerTest, PositionsOutsideTheLoadedBytesReadZero) {
  StartRamp(16, 2, 20);  // loop start 4, end 44: past the sample's 16 bytes
  SetStep(0, 5, 0);
  SetChannelWord(0, kPositionFraction, 0);
  std::vector<int> mixed;
  for (int i = 0; i < 10; ++i) mixed.push_back(Mix());
  // 45 passes the end: back to the loop start, then 9.
  EXPECT_EQ(mixed, (std::vector<int>{5, 10, 15, 0, 0, 0, 0, 0, 0, 9}));
  // Position 0xFFFF of a sample shorter than that reads 0 too.
  SetChannelWord(0, kPosition, 0xFFFE);
  SetStep(0, 1, 0);
  SetChannelWord(0, kLoopStart, 0xFFFF);
  SetMixerBounds(Mixer[0], 0xFFFF, Mixer[0].sampleLength);
  EXPECT_EQ(Mix(), 0);
}

TEST_F(MixerTest, EmptySampleFallsSilentAtOnce) {
  Module module;
  module.patterns[0].Set(0, 1, Cell{428, 5, 0xC, 64});  // sample 5 has no data; C gives volume
  ASSERT_EQ(LoadBytes(module.Bytes()), 0);
  MixOneSample();
  EXPECT_EQ(Mixer[1].volume, 64);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Mix(), 0);
  EXPECT_EQ(Mixer[1].volume, 0);
}

TEST_F(MixerTest, FourChannelsAtTheExtremes) {
  for (uint8_t byte : {uint8_t(0x80), uint8_t(0x7F)}) {
    SetUp();
    Module module;
    module.samples.resize(1);
    module.samples[0].data = std::vector<uint8_t>(64, byte);
    for (int c = 0; c < 4; ++c) module.patterns[0].Set(0, c, Cell{428, 1, 0, 0});
    ASSERT_EQ(LoadBytes(module.Bytes()), 0);
    MixOneSample();
    MixOneSample();
    EXPECT_EQ(State.lastMix, byte == 0x80 ? 0 : 1020);
    TearDown();
  }
}

// The render path mixes runs between the core's tests and moves silent
// channels in closed form: from each of these states it gives what the
// handler gives, and leaves the channel where the handler leaves it.
TEST_F(MixerTest, RenderPathFollowsTheHandlerFromEachState) {
  struct Case {
    const char* what;
    size_t bytes;
    uint16_t repeatOffsetWords, repeatLengthWords;
    uint8_t integer;
    uint16_t fraction;
    uint16_t position, positionFraction;
    uint8_t volume;
    int endOffset = -1;  // -1: as the sample sets it
  };
  const Case cases[] = {
      {"loop end met exactly", 32, 4, 4, 2, 0, 0, 0, 64},
      {"silent, loop end met exactly", 32, 4, 4, 2, 0, 0, 0, 0},
      {"silent, wrapping past its end", 10, 0, 1, 1, 0, 0, 0, 0},
      {"silent, slow, wrapping past its end", 10, 0, 1, 0, 0x8123, 0, 0x4000, 0},
      {"empty sample", 0, 0, 1, 0, 0x1234, 0, 0x0FFF, 0, 0},
      {"silent, still, past its loop end", 32, 4, 4, 0, 0, 20, 7, 0},
      {"silent, still, past its end", 10, 0, 1, 0, 0, 12, 7, 0},
      {"loop past the loaded bytes", 16, 2, 20, 5, 0, 0, 0, 64},
      {"loop of two bytes", 32, 4, 1, 2, 0x8000, 0, 0, 40},
  };
  constexpr int kSamples = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> sent[2];
    uint32_t fixed[2];
    uint8_t volume[2];
    for (int path = 0; path < 2; ++path) {
      SetUp();
      StartRamp(c.bytes ? c.bytes : 2, c.repeatOffsetWords, c.repeatLengthWords);
      SetMixerBounds(Mixer[0], c.endOffset >= 0 ? uint16_t(c.endOffset) : Mixer[0].endOffset,
                     c.bytes == 0 ? 0 : Mixer[0].sampleLength);
      SetStep(0, c.integer, c.fraction);
      SetChannelWord(0, kPosition, c.position);
      SetChannelWord(0, kPositionFraction, c.positionFraction);
      SetMixerVolume(Mixer[0], c.volume);
      if (path == 0) {
        for (int i = 0; i < kSamples; ++i) sent[0].push_back(uint16_t((Mix() + 0x200) >> 2));
      } else {
        State.playerFlags |= kRunning;
        sent[1].resize(kSamples);
        RenderDeviceValues(sent[1].data(), kSamples);
      }
      fixed[path] = uint32_t(ChannelWord(0, kPosition)) << 16 | ChannelWord(0, kPositionFraction);
      volume[path] = Mixer[0].volume;
      TearDown();
    }
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(fixed[1], fixed[0]);
    EXPECT_EQ(volume[1], volume[0]);
  }
}

// Port writes of one handler run, with lastMix as the previous run left it.
std::vector<pc::PortAccess> HandlerWrites(OutputKind kind, uint16_t lastMix) {
  State.lastMix = lastMix;
  pc::ClearRecordedPorts();
  pc::SetPortRecording(true);
  HandlerFor(kind)();
  pc::SetPortRecording(false);
  std::vector<pc::PortAccess> writes;
  for (const pc::PortAccess& access : pc::RecordedPorts())
    if (access.write) writes.push_back(access);
  return writes;
}

TEST_F(MixerTest, HeadsAndTailsOfEachKind) {
  struct Case {
    uint16_t device;
    OutputKind kind;
    uint16_t lastMix;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
  };
  // All channels silent: each run mixes 0x200.
  const Case cases[] = {
      {0x22C, OutputKind::SoundBlaster, 0, {{0x22C, 0x10}, {0x22C, 128}, {0x20, 0x20}}},
      {0, OutputKind::Speaker, 0, {{0x42, 3}, {0x20, 0x20}}},
      {0, OutputKind::Speaker, 1020, {{0x42, 66}, {0x20, 0x20}}},
      {0, OutputKind::Speaker, 0x200, {{0x42, 35}, {0x20, 0x20}}},
      {0x24C, OutputKind::Dac8, 1020, {{0x24C, 255}, {0x20, 0x20}}},
      {0x24C, OutputKind::Dac8, 0x200, {{0x24C, 128}, {0x20, 0x20}}},
      {0x8378,
       OutputKind::Dac10,
       0x3FE,
       {{0x378, 0x80}, {0x37A, 8}, {0x378, 0xFF}, {0x37A, 2}, {0x20, 0x20}}},
      {0x8378,
       OutputKind::Dac10,
       0x200,
       {{0x378, 0}, {0x37A, 8}, {0x378, 128}, {0x37A, 2}, {0x20, 0x20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device << " " << c.lastMix);
    SetUp();
    ASSERT_EQ(LoadBytes(Module{}.Bytes(), c.device), 0);
    TickIncrement = 0;
    std::vector<pc::PortAccess> writes = HandlerWrites(c.kind, c.lastMix);
    ASSERT_EQ(writes.size(), c.writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].port, c.writes[i].first) << i;
      EXPECT_EQ(writes[i].value, c.writes[i].second) << i;
    }
    EXPECT_EQ(State.lastMix, 0x200);
    TearDown();
  }
}

TEST_F(MixerTest, SilenceReachesEachDevice) {
  struct Case {
    std::string device;
    uint16_t value;
  };
  const Case cases[] = {{"sb", 128}, {"speaker", 35}, {"dac", 128}, {"lpt", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    SetUp();
    uint16_t device = 0x22C;
    if (c.device == "speaker") device = 0;
    if (c.device == "dac") device = 0x300, pc::InstallDac8(0x300);
    if (c.device == "lpt") device = 0x8378, pc::InstallDac10(0x378);
    g_sent.clear();
    pc::SetSoundSink(Record);
    ASSERT_EQ(LoadBytes(Module{}.Bytes(), device), 0);
    StartPlayer();
    pc::RunTimerInterrupts(5);
    StopPlayer();
    EXPECT_EQ(g_sent, std::vector<uint16_t>(5, c.value));
    TearDown();
  }
}

TEST_F(MixerTest, TicksComeFromTheAccumulatorCarry) {
  ASSERT_EQ(LoadBytes(Module{}.Bytes()), 0);
  MixOneSample();  // the carry of the very first mix processes row 0
  EXPECT_EQ(State.tickCounter, 0);
  EXPECT_EQ(State.rowCounter, 1);
  int mixes = 0;
  while (State.tickCounter != 1) MixOneSample(), ++mixes;
  // The row's carry left 271 in the accumulator: 240 more steps of 272 carry.
  EXPECT_EQ(mixes, 240);
}

}  // namespace
}  // namespace player_test
