// Rows, effects and the song position on small crafted modules, tick by tick.
#include <gtest/gtest.h>

#include "platform/memory.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using namespace player;

// Added to every marker period so that each marker stays above zero, since a cell of period 0 sets
// no new period; row 5 of pattern 1 carries period 169 and reads back as 69.
constexpr uint16_t kMarkerBase = 100;

// Builds small modules in memory, loads them through the player, then steps ProcessTick by hand
// and reads the player state, the mixer channels and the data segment to check what each row and
// tick did.
class RowsTest : public PlayerTest {
 protected:
  // A module of `patterns` patterns whose channel 3 carries the period
  // kMarkerBase + 64 * pattern + row on every row, so the rows played can be
  // read back from channel 3's period.
  Module Marked(int patterns) {
    Module module;
    module.patterns.resize(patterns);
    for (int p = 0; p < patterns; ++p)
      for (int r = 0; r < 64; ++r)
        module.patterns[p].Set(r, 3, Cell{uint16_t(kMarkerBase + 64 * p + r), 0, 0, 0});
    // Two samples of constant bytes whose volumes, 40 and 62, tell which sample a note started
    // from; cells number samples from 1, so sample 1 plays at 40.
    module.samples.resize(2);
    module.samples[0].data = std::vector<uint8_t>(64, 10);
    module.samples[0].volume = 40;
    module.samples[1].data = std::vector<uint8_t>(64, 20);
    module.samples[1].volume = 62;
    return module;
  }
  // Two marked patterns, played in order.
  Module TwoPositions() {
    Module module = Marked(2);
    // Order 0 keeps pattern 0, so the song plays pattern 0 then pattern 1, markers 0..63 then
    // 64..127.
    module.songLength = 2;
    module.orders[1] = 1;
    return module;
  }
  // ASSERT_EQ in a void helper returns only from the helper, so a failed load still lets the
  // calling test go on.
  void Load(const Module& module) { ASSERT_EQ(LoadBytes(module.Bytes()), 0); }
  // Runs ticks until the next row has been processed; returns its marker.
  int NextRow() {
    // At least one tick runs, and the loop stops on the tick that leaves tickCounter at 0, the
    // tick that reads a row. Right after loading the counter is 5, so the first call runs one tick
    // and returns row 0.
    do ProcessTick();
    while (State.tickCounter != 0);
    // kPeriodX4 holds four times the period, so the shift gives channel 3's period; period 169
    // minus 100 gives 69, row 5 of pattern 1.
    return (ChannelWord(3, kPeriodX4) >> 2) - kMarkerBase;
  }
  uint32_t Step(int c) { return Mixer[c].step; }
  uint32_t StepOf(int period) {
    // The step table keeps four bytes per period, the low step word at the entry and the high byte
    // two bytes on; period 428 sits at kStepTableOffset + 1712.
    uint16_t at = uint16_t(kStepTableOffset + 4 * period);
    return uint32_t(pc::PeekByte(State.dataSegment, uint16_t(at + 2))) << 16 |
           pc::PeekWord(State.dataSegment, at);
  }
  // Notes 36 and above give a step of 0 instead of a table lookup, which the arpeggio case
  // expecting note 39 relies on.
  uint32_t StepOfNote(int note) { return note >= 36 ? 0 : StepOf(PeriodTable[note]); }
};

TEST_F(RowsTest, ResetSongStartValues) {
  Load(Marked(1));
  for (int c = 0; c < 4; ++c) {
    EXPECT_FALSE(Mixer[c].enabled);
    EXPECT_EQ(Mixer[c].volume, 0);
    EXPECT_EQ(Step(c), 0u);
    // The fraction starts at 0xFFFF and the tick counter at 5, so the first tick reads row 0
    // without running a tick of effects first.
    EXPECT_EQ(ChannelWord(c, kPositionFraction), 0xFFFF);
    EXPECT_EQ(ChannelWord(c, kPosition), 0);
    EXPECT_EQ(ChannelByte(c, kVolumeMailbox), 0);
    EXPECT_EQ(ChannelWord(c, kTickEffect), None);
  }
  EXPECT_EQ(State.lastMix, 0x200);
  EXPECT_EQ(State.tickCounter, 5);
  EXPECT_EQ(State.tickAccumulator, 0xFFFF);
  EXPECT_EQ(TickIncrement, 272);
  EXPECT_EQ(State.orderPosition, 0);
  EXPECT_EQ(State.rowCounter, 0);
}

TEST_F(RowsTest, OrderPositionsWrapAtTheSongLength) {
  Module module = Marked(3);
  module.songLength = 3;
  module.orders[0] = 2, module.orders[1] = 0, module.orders[2] = 1;
  Load(module);
  // Seven patterns cover the three order positions twice over and one more, so position 2 has to
  // follow the wrap back to position 0.
  const int expected[] = {2, 0, 1, 2, 0, 1, 2};
  for (int pattern : expected) {
    for (int r = 0; r < 64; ++r) ASSERT_EQ(NextRow(), 64 * pattern + r);
  }
}

TEST_F(RowsTest, SongLengthZeroStaysAtPositionZero) {
  Module module = Marked(1);
  module.songLength = 0;
  Load(module);
  for (int pass = 0; pass < 3; ++pass) {
    for (int r = 0; r < 64; ++r) ASSERT_EQ(NextRow(), r);
    EXPECT_EQ(State.orderPosition, 0);
  }
}

// Each D00 on the same row moves the order position on by one, so row 5 is followed by row 0 of
// position 2, marker 128, not of position 1.
TEST_F(RowsTest, PatternBreakInTwoChannelsAdvancesTwice) {
  Module module = Marked(4);
  module.songLength = 4;
  for (int i = 0; i < 4; ++i) module.orders[i] = uint8_t(i);
  module.patterns[0].Set(5, 0, Cell{0, 0, 0xD, 0});
  module.patterns[0].Set(5, 1, Cell{0, 0, 0xD, 0});
  Load(module);
  for (int r = 0; r <= 5; ++r) ASSERT_EQ(NextRow(), r);
  EXPECT_EQ(NextRow(), 64 * 2);  // row 0 of order position 2
  EXPECT_EQ(State.orderPosition, 2);
}

TEST_F(RowsTest, PatternBreakWithJumpContinuesAtThatRowOfTheNextPosition) {
  Module module = TwoPositions();
  module.patterns[0].Set(3, 0, Cell{0, 0, 0xD, 0});
  module.patterns[0].Set(3, 1, Cell{0, 0, 0xB, 8});
  Load(module);
  for (int r = 0; r <= 3; ++r) ASSERT_EQ(NextRow(), r);
  // Row 3 is followed by row 8 of pattern 1, marker 72, and the pattern then runs to row 63.
  for (int r = 8; r < 64; ++r) ASSERT_EQ(NextRow(), 64 + r);
  // The pattern ends after 64 counted rows: 8 rows past the last one, which
  // lie beyond the pattern block and read as empty rows.
  for (int r = 0; r < 8; ++r) EXPECT_EQ(NextRow(), 64 + 63);  // no new period
  EXPECT_EQ(State.orderPosition, 0);
  EXPECT_EQ(NextRow(), 0);
}

TEST_F(RowsTest, JumpKeepsCountingRowsOfThePattern) {
  // B00 on the 17th row: rows 0-16 three times, then 0-12, 64 in all.
  Module module = TwoPositions();
  module.patterns[0].Set(16, 0, Cell{0, 0, 0xB, 0});
  Load(module);
  std::vector<int> rows;
  // Sixty-four calls cover exactly the rows the pattern counts: 17 * 3 + 13 = 64.
  for (int i = 0; i < 64; ++i) rows.push_back(NextRow());
  std::vector<int> expected;
  for (int pass = 0; pass < 3; ++pass)
    for (int r = 0; r <= 16; ++r) expected.push_back(r);
  for (int r = 0; r <= 12; ++r) expected.push_back(r);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(NextRow(), 64);  // the next position's pattern
}

TEST_F(RowsTest, JumpOnTheLastCountedRowHasNoEffect) {
  Module module = TwoPositions();
  // The pattern's 64 rows are used up on this row, so play moves on to position 1 at row 0, marker
  // 64, not to row 10.
  module.patterns[0].Set(63, 0, Cell{0, 0, 0xB, 10});
  Load(module);
  for (int r = 0; r < 64; ++r) ASSERT_EQ(NextRow(), r);
  EXPECT_EQ(NextRow(), 64);
}

TEST_F(RowsTest, TempoSelectsATickRateEntry) {
  struct Case {
    uint8_t parameter;
    int entry;
  };
  // Only the low nibble picks the entry: 0x16 gives entry 6 and 0xF3 gives entry 3, while 0 and
  // 0x0F reach both ends of a sixteen-entry range.
  for (Case c : {Case{0, 0}, Case{0x16, 6}, Case{0x0F, 15}, Case{0xF3, 3}}) {
    // Each case reruns the fixture's set-up and tear-down so that it starts from a fresh machine
    // and player.
    SetUp();
    Module module = Marked(1);
    module.patterns[0].Set(0, 2, Cell{0, 0, 0xF, c.parameter});
    Load(module);
    NextRow();
    EXPECT_EQ(TickIncrement,
              pc::PeekWord(State.dataSegment, uint16_t(kTickRateTableOffset + 2 * c.entry)));
    TearDown();
  }
}

TEST_F(RowsTest, VolumeSlideAndSetVolume) {
  struct Case {
    uint8_t sample;     // 1: volume 40, 2: volume 62
    uint8_t setVolume;  // effect C on the row before, or 0xFF for none
    uint8_t parameter;
    uint8_t expected;
  };
  // Each case is one step of the slide, made when row 2 is read: 40 - 15 = 25, a slide down from 2
  // stops at 0, and a volume of 100 set by effect C stays above 64 when slid down by 3, giving 97.
  const Case cases[] = {
      {2, 0xFF, 0x52, 64},  // 62 + 5, at most 64; the low nibble is ignored
      {1, 0xFF, 0x52, 45}, {1, 2, 0x03, 0},
      {1, 0xFF, 0x0F, 25}, {1, 100, 0x10, 64},  // whole numbers: from above 64, up gives 64
      {1, 100, 0x03, 97},  {1, 0, 0xF0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.setVolume) << " " << int(c.parameter));
    SetUp();
    Module module = Marked(1);
    module.patterns[0].Set(0, 1, Cell{428, c.sample, 0, 0});
    if (c.setVolume != 0xFF) module.patterns[0].Set(1, 1, Cell{0, 0, 0xC, c.setVolume});
    module.patterns[0].Set(2, 1, Cell{0, 0, 0xA, c.parameter});
    Load(module);
    NextRow();
    NextRow();
    // Clearing the mailbox before the slide row shows that the row itself wrote the new volume
    // there.
    ChannelRecord(1)[kVolumeMailbox] = 0;
    NextRow();
    EXPECT_EQ(Mixer[1].volume, c.expected);
    EXPECT_EQ(ChannelByte(1, kVolumeMailbox), c.expected);
    TearDown();
  }
}

TEST_F(RowsTest, VolumeAbove64IsKeptAndPlaysAtRow64) {
  Module module = Marked(1);
  module.patterns[0].Set(0, 0, Cell{428, 1, 0xC, 0xC8});
  Load(module);
  NextRow();
  EXPECT_EQ(Mixer[0].volume, 0xC8);
  EXPECT_EQ(ChannelByte(0, kVolumeMailbox), 0xC8);
  // The volume table has 256 bytes per row, and any volume above 64 plays from row 64 while the
  // stored volume keeps 0xC8.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(Mixer[0].volumeRow), DataBytes(64 * 256));
}

TEST_F(RowsTest, NoteStartCopiesTheSampleEntry) {
  Module module = Marked(1);
  module.samples[1].repeatOffsetWords = 4;
  module.samples[1].repeatLengthWords = 8;
  module.patterns[0].Set(0, 2, Cell{404, 2, 0, 0});
  module.patterns[0].Set(1, 2, Cell{0, 1, 0, 0});    // sample without period: nothing
  module.patterns[0].Set(2, 2, Cell{214, 0, 0, 0});  // period without sample: pitch only
  Load(module);
  NextRow();
  EXPECT_TRUE(Mixer[2].enabled);
  EXPECT_EQ(Mixer[2].volume, 62);
  EXPECT_EQ(ChannelByte(2, kVolumeMailbox), 62);
  // Sample 2 repeats from word 4 for 8 words, so the loop starts at byte 8 and ends at byte (4 +
  // 8) * 2 = 24.
  EXPECT_EQ(Mixer[2].endOffset, 24);
  EXPECT_EQ(ChannelWord(2, kLoopStart), 8);
  EXPECT_EQ(ChannelWord(2, kPositionFraction), 0xFFFF);
  EXPECT_EQ(ChannelWord(2, kPosition), 0);
  EXPECT_EQ(ChannelWord(2, kSampleSegment),
            pc::PeekWord(State.dataSegment, kSampleSegmentsOffset + 4));
  EXPECT_EQ(ChannelByte(2, kNoteIndex), 13);
  EXPECT_EQ(Step(2), StepOf(404));
  // Moving the position by hand shows that the next two rows, with only a sample or only a period,
  // do not restart the note.
  ChannelRecord(2)[kPosition] = 7;
  NextRow();
  EXPECT_EQ(Mixer[2].volume, 62);
  EXPECT_EQ(ChannelWord(2, kPosition), 7);
  NextRow();
  EXPECT_EQ(Step(2), StepOf(214));
  EXPECT_EQ(ChannelByte(2, kNoteIndex), 24);
  EXPECT_EQ(ChannelWord(2, kPosition), 7);
  EXPECT_EQ(Mixer[2].volume, 62);
}

TEST_F(RowsTest, ArpeggioNotesPerTick) {
  struct Case {
    uint16_t period;
    uint8_t parameter;
    int notes[5];
  };
  // For period 428, note 12, the ticks give +3, +7, then the note itself, in turn, while the
  // period word stays 4 * 428 and only the step changes.
  const Case cases[] = {{428, 0x37, {15, 19, 12, 15, 19}},
                        {113, 0x0F, {35, 39, 35, 35, 39}}};  // note 39: step 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    SetUp();
    Module module = Marked(1);
    module.patterns[0].Set(0, 0, Cell{c.period, 1, 0, c.parameter});
    Load(module);
    NextRow();
    for (int tick = 0; tick < 5; ++tick) {
      ProcessTick();
      EXPECT_EQ(Step(0), StepOfNote(c.notes[tick])) << tick + 1;
      EXPECT_EQ(ChannelWord(0, kPeriodX4), 4 * c.period);
    }
    // The last note holds through a row without a period.
    NextRow();
    EXPECT_EQ(Step(0), StepOfNote(c.notes[4]));
    TearDown();
  }
}

TEST_F(RowsTest, SlidesMoveThePeriodAndKeepIt) {
  struct Case {
    uint8_t effect, parameter;
    uint16_t period;
    int periods[5];
  };
  // A slide of 3 from 428 loses 3 on each tick after the row, a slide up from 700 stops at 1023,
  // and a slide down from 120 stops at 0, where the step becomes StepOf(0).
  const Case cases[] = {{1, 3, 428, {425, 422, 419, 416, 413}},
                        {2, 200, 700, {900, 1023, 1023, 1023, 1023}},
                        {1, 50, 120, {70, 20, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    SetUp();
    Module module = Marked(1);
    module.patterns[0].Set(0, 1, Cell{c.period, 1, c.effect, c.parameter});
    Load(module);
    NextRow();
    uint8_t note = ChannelByte(1, kNoteIndex);
    for (int tick = 0; tick < 5; ++tick) {
      ProcessTick();
      EXPECT_EQ(ChannelWord(1, kPeriodX4), 4 * c.periods[tick]) << tick + 1;
      EXPECT_EQ(Step(1), StepOf(c.periods[tick])) << tick + 1;
    }
    // Slides change only the period and step, never the note index set when the note started.
    EXPECT_EQ(ChannelByte(1, kNoteIndex), note);
    NextRow();
    EXPECT_EQ(ChannelWord(1, kPeriodX4), 4 * c.periods[4]);
    TearDown();
  }
}

TEST_F(RowsTest, TonePortamentoDoesNotSlide) {
  Module module = Marked(1);
  module.patterns[0].Set(0, 0, Cell{428, 1, 0, 0x37});  // arpeggio moves the step
  module.patterns[0].Set(1, 0, Cell{0, 0, 3, 20});      // back to the period's own step
  module.patterns[0].Set(2, 0, Cell{320, 2, 3, 20});    // a new note starts as usual
  Load(module);
  NextRow();
  for (int tick = 0; tick < 5; ++tick) ProcessTick();
  NextRow();
  for (int tick = 0; tick < 5; ++tick) {
    ProcessTick();
    // Effect 3 with no period gives back the step of the channel's own period, 428, after the
    // arpeggio, and it slides no further.
    EXPECT_EQ(Step(0), StepOf(428));
  }
  NextRow();
  EXPECT_TRUE(Mixer[0].enabled);
  EXPECT_EQ(Mixer[0].volume, 62);
  for (int tick = 0; tick < 5; ++tick) {
    ProcessTick();
    EXPECT_EQ(Step(0), StepOf(320));
    // The new period is kept, times four, in the channel's effect memory.
    EXPECT_EQ(ChannelWord(0, kEffectMemory), 4 * 320);
  }
}

TEST_F(RowsTest, VibratoLowersThePitchAndRestartsEachRow) {
  Module module = Marked(1);
  module.patterns[0].Set(0, 0, Cell{300, 1, 4, 0x41});
  module.patterns[0].Set(1, 0, Cell{0, 0, 4, 0x41});
  module.patterns[0].Set(2, 0, Cell{1000, 0, 4, 0x2F});
  Load(module);
  // Each tick raises the period further from 300, which lowers the pitch, while the period word
  // stays 300; the second row repeats the same sequence from the start.
  const int periods[5] = {300, 397, 480, 535, 555};
  for (int row = 0; row < 2; ++row) {
    NextRow();
    for (int tick = 0; tick < 5; ++tick) {
      ProcessTick();
      EXPECT_EQ(Step(0), StepOf(periods[tick])) << row << " " << tick;
      EXPECT_EQ(ChannelWord(0, kPeriodX4), 4 * 300);
    }
  }
  NextRow();  // depth 15 from 1000: held at 1023
  const int high[5] = {1000, 1023, 1023, 1023, 1023};
  for (int tick = 0; tick < 5; ++tick) {
    ProcessTick();
    EXPECT_EQ(Step(0), StepOf(high[tick])) << tick;
  }
}

TEST_F(RowsTest, EffectsWithoutRowWorkDoNothing) {
  Module module = Marked(1);
  // Each of these effects sits on the row of its own number, so rows 5 to 9 and 14 each carry one,
  // with parameter 0x9F.
  for (uint8_t effect : {5, 6, 7, 8, 9, 0xE})
    module.patterns[0].Set(effect, 0, Cell{428, 1, effect, 0x9F});
  module.patterns[0].Set(0, 0, Cell{428, 1, 0, 0});
  Load(module);
  for (int row = 0; row < 15; ++row) {
    NextRow();
    // None of these effects leaves a tick effect, a volume change or a step change behind.
    EXPECT_EQ(ChannelWord(0, kTickEffect), None) << row;
    EXPECT_EQ(Mixer[0].volume, 40) << row;
    for (int tick = 0; tick < 5; ++tick) ProcessTick();
    EXPECT_EQ(Step(0), StepOf(428)) << row;
  }
}

TEST_F(RowsTest, RowsPastTheLoadedPatternsReadAsEmpty) {
  // One loaded pattern (the stored second one is not played); a jump to row 60
  // makes the pattern run 60 rows past its end.
  Module module = Marked(2);
  // The order entry far past the song length does not count toward the loaded patterns, as the
  // check on loadedPatternCount shows.
  module.orders[100] = 1;
  module.patterns[0].Set(0, 0, Cell{0, 0, 0xB, 60});
  Load(module);
  ASSERT_EQ(State.loadedPatternCount, 1);
  EXPECT_EQ(NextRow(), 0);
  for (int r = 60; r < 64; ++r) ASSERT_EQ(NextRow(), r);
  // Row 0, the four rows 60 to 63 and then 59 empty rows make the pattern's 64 counted rows before
  // play returns to marker 0.
  for (int i = 0; i < 59; ++i) {
    NextRow();
    EXPECT_EQ(ChannelWord(3, kPeriodX4), 4 * (kMarkerBase + 63));  // no new period
  }
  EXPECT_EQ(NextRow(), 0);
}

}  // namespace
}  // namespace player_test
