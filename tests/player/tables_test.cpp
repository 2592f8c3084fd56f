// The lookup tables against their check rows.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/player.h"
#include "player/player_data.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using namespace player;

// Fixture whose SetUp starts the player at 12000 with the Sound Blaster device and then builds
// both tables, so each test reads them straight from the player's data segment.
class TablesTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
    BuildStepTable(kStepTableOffset, 12000, 8000);
    BuildVolumeTable();
  }
  struct Entry {
    uint16_t fraction;
    uint8_t integer;
    uint8_t note;
  };
  // Period p owns 4 bytes at kStepTableOffset + 4p: a 16-bit fraction, then the integer part, then
  // the note index; p is not range-checked, and the tests use 0 to 1023.
  Entry StepEntry(int p) {
    uint16_t at = uint16_t(kStepTableOffset + 4 * p);
    return {pc::PeekWord(State.dataSegment, at), pc::PeekByte(State.dataSegment, uint16_t(at + 2)),
            pc::PeekByte(State.dataSegment, uint16_t(at + 3))};
  }
  // The volume table starts at offset 0 of the data segment, with one 256-byte row per volume v
  // indexed by the sample byte s; the entry is read back as signed.
  int8_t Volume(int v, int s) {
    return int8_t(pc::PeekByte(State.dataSegment, uint16_t(256 * v + s)));
  }
};

TEST_F(TablesTest, StepTableMatchesTheCheckRows) {
  struct Row {
    int period;
    uint16_t fraction;
    uint8_t integer;
    uint8_t note;
  };
  // From period 113 up, step times period stays near 301.8: 856 gives 23107/65536 ≈ 0.3526, times
  // 856 ≈ 301.8; 113 gives 2 + 44055/65536 ≈ 2.672, times 113 ≈ 301.9.
  const Row rows[] = {{1, 21041, 46, 35},  {113, 44055, 2, 35}, {120, 33836, 2, 34},
                      {143, 7307, 2, 31},  {240, 16904, 1, 22}, {254, 12359, 1, 21},
                      {428, 46221, 0, 12}, {453, 43670, 0, 11}, {856, 23107, 0, 0},
                      {857, 23080, 0, 0},  {1023, 19334, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.period);
    Entry entry = StepEntry(row.period);
    EXPECT_EQ(entry.fraction, row.fraction);
    EXPECT_EQ(entry.integer, row.integer);
    EXPECT_EQ(entry.note, row.note);
  }
  // Period 0 has an all-zero entry rather than a computed step.
  Entry zero = StepEntry(0);
  EXPECT_EQ(zero.fraction, 0);
  EXPECT_EQ(zero.integer, 0);
  EXPECT_EQ(zero.note, 0);
}

TEST_F(TablesTest, NoteIndexIsTheNearestTablePeriodAtOrAbove) {
  for (int p = 809; p <= 1023; ++p) EXPECT_EQ(StepEntry(p).note, 0) << p;
  for (int p = 1; p <= 113; ++p) EXPECT_EQ(StepEntry(p).note, 35) << p;
  EXPECT_EQ(StepEntry(114).note, 34);
  // Every table period carries its own index.
  for (int k = 0; k < 36; ++k) EXPECT_EQ(StepEntry(PeriodTable[k]).note, k) << k;
}

TEST_F(TablesTest, TickRatesAndTimerDivisorAt12000) {
  // Entry 0 is 3000 × 4096 / rate: 12288000 / 12000 = 1024.
  const uint16_t expected[16] = {1024, 819, 614, 512, 385, 344, 272, 204,
                                 114,  75,  51,  32,  22,  14,  10,  6};
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(pc::PeekWord(State.dataSegment, uint16_t(kTickRateTableOffset + 2 * k)), expected[k])
        << k;
  // The divisor is 1193181 / rate − 1 in whole numbers: 1193181 / 12000 = 99, less one gives 98.
  EXPECT_EQ(State.timerDivisor, 98);
}

TEST_F(TablesTest, VolumeRows) {
  for (int s = 0; s < 256; ++s) {
    EXPECT_EQ(Volume(64, s), int8_t(s)) << s;
    EXPECT_EQ(Volume(0, s), 0) << s;
  }
  EXPECT_EQ(Volume(1, 32), 1);
  EXPECT_EQ(Volume(1, 0xE0), -1);
  EXPECT_EQ(Volume(32, 1), 1);
  EXPECT_EQ(Volume(32, 0xFF), -1);
  EXPECT_EQ(Volume(32, 0x80), -64);
  EXPECT_EQ(Volume(48, 0x7F), 95);  // 95.25
  EXPECT_EQ(Volume(40, 0x7F), 79);  // 79.375
  EXPECT_EQ(Volume(2, 16), 1);      // 0.5: halves go away from zero
  EXPECT_EQ(Volume(2, 0xF0), -1);
  // Every entry: the scaled byte rounded half away from zero, as real numbers give it.
  for (int v = 0; v <= 64; ++v)
    for (int s = 0; s < 256; ++s) {
      // Bytes 128 to 255 are negative: 0xE0 is −32, so row 1 gives −32/64 = −0.5, rounded away
      // from zero to −1.
      const int x = s >= 128 ? s - 256 : s;
      ASSERT_EQ(Volume(v, s), std::lround(v * x / 64.0)) << v << " " << s;
    }
}

TEST_F(TablesTest, NotePointersNameTheStepEntriesOfThePeriods) {
  for (int k = 0; k < 40; ++k) {
    uint16_t pointer = pc::PeekWord(State.dataSegment, uint16_t(kNotePointerTableOffset + 2 * k));
    EXPECT_EQ(pointer, kStepTableOffset + 4 * PeriodTable[k]) << k;
  }
  // Together with the loop, this requires PeriodTable[36] to be 0, so index 36 points at period
  // 0's all-zero entry.
  EXPECT_EQ(pc::PeekWord(State.dataSegment, uint16_t(kNotePointerTableOffset + 2 * 36)),
            kStepTableOffset);
}

TEST_F(TablesTest, SlowRatesStayWithinSixteenBits) {
  // Below 188 the largest tick increment would not fit: such rates play as 188.
  for (uint16_t rate : {uint16_t(0), uint16_t(1), uint16_t(18), uint16_t(187)}) {
    ASSERT_EQ(InitPlayer(rate, kSoundBlaster), 0);
    // At 187, entry 0 would be 12288000 / 187 = 65711, past 65535; at 188 it is 65361, and the
    // divisor is 6346 − 1 = 6345.
    EXPECT_EQ(pc::PeekWord(State.dataSegment, kTickRateTableOffset), 3000u * 4096 / 188) << rate;
    EXPECT_EQ(State.timerDivisor, 1193181 / 188 - 1) << rate;
    BuildStepTable(kStepTableOffset, rate, 8000);  // no overflow, no trap
  }
}

// Without InitPlayer, both builders must leave the first 1024 bytes at segment 0, offset 0, where
// the real-mode interrupt vectors live, unchanged.
TEST(TablesWithoutPlayer, BuildersDoNothingBeforeSetUp) {
  pc::PowerOn();
  uint8_t vectors[1024];
  pc::CopyOut(vectors, 0, 0, sizeof vectors);
  BuildStepTable(kStepTableOffset, 12000, 8000);
  BuildVolumeTable();
  uint8_t after[1024];
  pc::CopyOut(after, 0, 0, sizeof after);
  EXPECT_EQ(0, std::memcmp(vectors, after, sizeof vectors));
}

}  // namespace
}  // namespace player_test
