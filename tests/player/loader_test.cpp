// The module loader on tiny modules written into a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/player.h"
#include "player/player_internal.h"
#include "tests/player/player_fixture.h"

namespace player_test {
namespace {

using namespace player;

// Byte i is first + i taken modulo 256, so Ramp(4, 254) gives 254, 255, 0, 1. Each sample's bytes
// differ from those of its neighbours, so data read from the wrong file offset shows up.
std::vector<uint8_t> Ramp(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

// The loader keeps one 16-bit entry per sample number k at table + 2 * k in the player's data
// segment. Each sample's bytes live in a segment of their own, whose number sits in the segments
// table.
class LoaderTest : public PlayerTest {
 protected:
  // The uint16_t cast keeps table + 2 * k inside the 64 KB data segment.
  uint16_t SampleWord(uint16_t table, int k) {
    return pc::PeekWord(State.dataSegment, uint16_t(table + 2 * k));
  }
  // The volume table has the same two-byte stride, and only its low byte is read.
  uint8_t SampleVolume(int k) {
    return pc::PeekByte(State.dataSegment, uint16_t(kSampleVolumesOffset + 2 * k));
  }
  // Reads n bytes from offset 0 of the segment stored in sample k's segment entry.
  std::vector<uint8_t> SampleBytes(int k, size_t n) {
    std::vector<uint8_t> bytes(n);
    pc::CopyOut(bytes.data(), SampleWord(kSampleSegmentsOffset, k), 0, n);
    return bytes;
  }
  // This is the entry the loader leaves for sample number 0, for a sample with no data and for
  // numbers above the sample count. A loop start of 0xFFFF is the same value that marks "no loop"
  // in LoopsAndEnds.
  void ExpectEmptyEntry(int k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(SampleVolume(k), 0);
    EXPECT_EQ(SampleWord(kSampleLoopStartsOffset, k), 0xFFFF);
    EXPECT_EQ(SampleWord(kSampleEndsOffset, k), 0);
    EXPECT_EQ(State.sampleLengths[k], 0);
  }
};

// Each case calls SetUp and TearDown itself, so each load starts on a powered-on machine with an
// empty directory.
TEST_F(LoaderTest, TagDecidesBetween31And15Samples) {
  struct Case {
    const char* tag;
    uint8_t samples;
  };
  // Read as two little-endian words, "L/L-" sums to 0x2F4C + 0x2D4C = 0x5C98, the same as "M.K."
  // with 0x2E4D + 0x2E4B. That is why it gets 31 samples while "M!K!" does not.
  const Case cases[] = {{"M.K.", 31},
                        {"K.M.", 31},
                        {"M!K!", 15},
                        {"FLT4", 15},
                        {"4CHN", 15},
                        // Any tag whose word sum is that of "M.K." passes.
                        {"L/L-", 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    SetUp();
    Module module;
    std::copy(c.tag, c.tag + 4, module.tag.begin());
    ASSERT_EQ(LoadBytes(module.Bytes()), 0);
    EXPECT_EQ(State.sampleCount, c.samples);
    TearDown();
  }
}

// In the 15-sample layout, sample 3 is samples[2], and pattern 1 is the second stored pattern, at
// 1024 in the pattern segment.
TEST_F(LoaderTest, FifteenSampleModuleReadsItsOwnLayout) {
  Module module;
  module.thirtyOne = false;
  module.songLength = 2;
  module.orders[0] = 1;
  module.orders[1] = 0;
  module.patterns.resize(2);
  module.patterns[1].Set(0, 2, Cell{428, 3, 0xC, 20});
  module.samples.resize(3);
  module.samples[2].data = Ramp(8, 1);
  module.samples[2].volume = 33;
  ASSERT_EQ(LoadBytes(module.Bytes()), 0);
  EXPECT_EQ(State.sampleCount, 15);
  EXPECT_EQ(State.songLength, 2);
  EXPECT_EQ(State.loadedPatternCount, 2);
  // Channel 2 starts 4 * 2 = 8 bytes into row 0, and byte 1 of a cell holds the period's low byte:
  // 428 & 0xFF = 0xAC.
  EXPECT_EQ(pc::PeekByte(State.patternSegment, 1024 + 8 + 1), 428 & 0xFF);
  EXPECT_EQ(SampleVolume(3), 33);
  EXPECT_EQ(SampleBytes(3, 8), Ramp(8, 1));
  // Entries above the sample count hold the empty entry.
  for (int k = 16; k < 32; ++k) ExpectEmptyEntry(k);
}

// Orders 2, 5 and 1 are played, so 6 patterns load. Order 9 lies past the song length but still
// makes the file store 10 patterns, which pushes the sample data to 1084 + 10240.
TEST_F(LoaderTest, PatternCountsFromTheOrders) {
  Module module;
  module.songLength = 3;
  module.orders[0] = 2;
  module.orders[1] = 5;
  module.orders[2] = 1;
  module.orders[3] = 9;
  module.patterns.resize(10);
  for (int p = 0; p < 10; ++p) module.patterns[p].Set(0, 0, Cell{uint16_t(100 + p), 0, 0, 0});
  module.samples.resize(1);
  module.samples[0].data = Ramp(16, 7);
  std::vector<uint8_t> bytes = module.Bytes();
  ASSERT_EQ(SampleDataOffset(module), 1084u + 10240);
  ASSERT_EQ(LoadBytes(bytes), 0);
  EXPECT_EQ(State.loadedPatternCount, 6);
  EXPECT_EQ(State.orderPatternCount, 10);
  // All periods are 100 to 109, below 256, so byte 1 of a cell holds the whole period.
  for (int p = 0; p < 6; ++p)
    EXPECT_EQ(pc::PeekByte(State.patternSegment, uint16_t(1024 * p + 1)), 100 + p) << p;
  // The sample data is read from after all ten stored patterns.
  EXPECT_EQ(SampleBytes(1, 16), Ramp(16, 7));
  // All 128 order entries are copied, including those past the song length.
  for (int i = 0; i < 128; ++i)
    EXPECT_EQ(pc::PeekByte(State.dataSegment, uint16_t(kOrderTableOffset + i)), module.orders[i]);
}

TEST_F(LoaderTest, LoopsAndEnds) {
  struct Case {
    uint16_t lengthWords, repeatOffsetWords, repeatLengthWords;
    uint16_t loopStart, end;
  };
  // Lengths, loop starts and ends in bytes are twice the word values. An end is the last byte's
  // index when there is no loop (2 * 200 - 1 = 399), and offset plus length when there is one (2 *
  // (10 + 20) = 60). In these cases a repeat offset of 0 gives no loop, whatever the repeat
  // length.
  const Case cases[] = {
      {200, 0, 100, 0xFFFF, 399},  // the repeat length alone never loops
      {200, 10, 20, 20, 60},
      {200, 0, 1, 0xFFFF, 399},
      {50, 40, 30, 80, 140},  // a loop past the sample's end is kept as it comes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeatOffsetWords);
    SetUp();
    Module module;
    module.samples.resize(1);
    module.samples[0].data = Ramp(2 * c.lengthWords, 0);
    module.samples[0].repeatOffsetWords = c.repeatOffsetWords;
    module.samples[0].repeatLengthWords = c.repeatLengthWords;
    ASSERT_EQ(LoadBytes(module.Bytes()), 0);
    EXPECT_EQ(SampleWord(kSampleLoopStartsOffset, 1), c.loopStart);
    EXPECT_EQ(SampleWord(kSampleEndsOffset, 1), c.end);
    EXPECT_EQ(State.sampleLengths[1], 2 * c.lengthWords);
    TearDown();
  }
}

// Sample 2's header gives volume 40 but no length, so its entry is the empty one with volume 0.
TEST_F(LoaderTest, EmptySamplesAndSilentSamplesWithData) {
  Module module;
  module.samples.resize(4);
  module.samples[0].data = Ramp(4, 10);  // sample 1
  module.samples[1].volume = 40;         // sample 2: length 0
  module.samples[2].data = Ramp(6, 50);  // sample 3: volume 0, data in the file
  module.samples[2].volume = 0;
  module.samples[3].data = Ramp(8, 90);  // sample 4
  module.samples[3].volume = 17;
  ASSERT_EQ(LoadBytes(module.Bytes()), 0);
  // Entry 0 never belongs to a sample, because sample numbers start at 1.
  ExpectEmptyEntry(0);
  ExpectEmptyEntry(2);
  // A silent sample is loaded like any other, so the next one reads right.
  EXPECT_EQ(SampleVolume(3), 0);
  // The end of 5 is the last index of the sample's 6 bytes.
  EXPECT_EQ(SampleWord(kSampleEndsOffset, 3), 5);
  EXPECT_EQ(SampleBytes(3, 6), Ramp(6, 50));
  EXPECT_EQ(SampleVolume(4), 17);
  EXPECT_EQ(SampleBytes(4, 8), Ramp(8, 90));
  // Sample 1 is checked last, so the loads of the later samples must not have overwritten its
  // segment.
  EXPECT_EQ(SampleBytes(1, 4), Ramp(4, 10));
  for (int k = 5; k < 32; ++k) ExpectEmptyEntry(k);
}

// Index 1 of PoolBlockCounts is pool 2, where the loader's blocks go. Even when the open fails,
// the load leaves bit 0 of the interrupt controller's mask clear, which is the timer line on a PC,
// and interrupts enabled.
TEST_F(LoaderTest, MissingFileGivesStatus1AndAnEmptyPool) {
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  uint8_t maskBefore = pc::InterruptMask();
  EXPECT_EQ(Load("nothere"), 1);
  EXPECT_EQ(PoolBlockCounts[1], 0);
  EXPECT_EQ(pc::InterruptMask(), maskBefore & ~1);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

// The name is a length-prefixed string: byte 0 holds the count, 5. Without InitPlayer, the loader
// neither terminates the name, nor changes the mask, nor takes any memory.
TEST_F(LoaderTest, NotSetUpGives5AndTouchesNothing) {
  uint8_t name[8] = {5, 'm', 'u', 's', 'i', 'c', 0xEE, 0xEE};
  uint8_t mask = pc::InterruptMask();
  EXPECT_EQ(LoadModule(name), 5);
  EXPECT_EQ(name[6], 0xEE);
  EXPECT_EQ(pc::InterruptMask(), mask);
  EXPECT_EQ(PoolBlockCounts[1], 0);
  EXPECT_TRUE(pc::InterruptsEnabled());
}

// The terminator goes at 1 + 5 = 6, just past the last character, and byte 7 stays untouched. The
// file on disk is named in small letters.
TEST_F(LoaderTest, NameIsTerminatedAfterItsLastCharacter) {
  Write("music", Module{}.Bytes());
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  uint8_t name[8] = {5, 'M', 'U', 'S', 'I', 'C', 0xEE, 0xEE};  // names match without case
  EXPECT_EQ(LoadModule(name), 0);
  EXPECT_EQ(name[6], 0);
  EXPECT_EQ(name[7], 0xEE);
}

TEST_F(LoaderTest, NoMemoryGivesStatus2AndEmptiesPool2) {
  Module module;
  module.samples.resize(1);
  module.samples[0].data = Ramp(40000, 0);
  Write("music", module.Bytes());
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  // Room for the pattern block but not for the sample.
  pc::FarPtr hog;
  // This leaves 2000 bytes, which is enough for the 1024-byte pattern block plus its paragraph
  // padding but not for the 40000-byte sample. After the failure, pool 2 is emptied, and pool 3
  // keeps its one block.
  ASSERT_TRUE(pc::HeapAllocate(pc::HeapLargestFree() - 2000, &hog));
  EXPECT_EQ(Load("music"), 2);
  EXPECT_EQ(PoolBlockCounts[1], 0);
  EXPECT_EQ(PoolBlockCounts[2], 1);  // PlayerData stays
}

TEST_F(LoaderTest, ReadErrorGivesStatus3) {
  // Reading this file fails in the operating system, not at its end.
  std::error_code error;
  std::filesystem::create_symlink("/proc/self/mem", directory_ / "music", error);
  // When symbolic links cannot be made here, the test is skipped rather than failed.
  if (error) GTEST_SKIP() << "no symbolic link: " << error.message();
  ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
  EXPECT_EQ(Load("music"), 3);
  EXPECT_EQ(PoolBlockCounts[1], 0);
}

TEST_F(LoaderTest, ModulesBeyondTheLimitsAreRefusedWith2) {
  struct Case {
    const char* what;
    bool thirtyOne;
    uint8_t songLength;
    uint8_t highestPlayed, highestStored;
  };
  // With 31 samples and 63 patterns, the sample data would start at 1084 + 63 * 1024 = 65596, past
  // 65534. Patterns only referenced past the song length (orders[100]) still count, and with 15
  // samples, 64 stored patterns put the data at 600 + 64 * 1024 = 66136.
  const Case cases[] = {
      {"63 played patterns: no room for the sample data offset", true, 1, 62, 62},
      {"64 played patterns", true, 2, 63, 63},
      {"order entry 255 counts as 256 patterns", true, 1, 0, 255},
      {"15 samples, 63 played but 64 stored", false, 1, 62, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Module module;
    module.thirtyOne = c.thirtyOne;
    module.songLength = c.songLength;
    module.orders[0] = c.highestPlayed;
    module.orders[100] = c.highestStored;
    // Bytes still writes blank patterns for every index up to the highest order, so the file is as
    // long as a real one.
    module.patterns.clear();
    Write("music", module.Bytes());
    ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
    EXPECT_EQ(Load("music"), 2);
    EXPECT_EQ(PoolBlockCounts[1], 0);
    TearDown();
  }
  // The largest that fit: 62 stored patterns with 31 samples, 63 with 15.
  for (bool thirtyOne : {true, false}) {
    SetUp();
    Module module;
    module.thirtyOne = thirtyOne;
    // Order 61 gives 62 patterns, starting the data at 1084 + 62 * 1024 = 64572. Order 62 with 15
    // samples gives 63 patterns, starting it at 600 + 63 * 1024 = 65112. Both starts are within
    // 65534.
    module.orders[0] = thirtyOne ? 61 : 62;
    module.patterns.clear();
    EXPECT_EQ(LoadBytes(module.Bytes()), 0) << thirtyOne;
    TearDown();
  }
}

// Since all 128 orders are played, orders[127] = 3 is the highest played order, and 4 patterns
// load.
TEST_F(LoaderTest, SongLengthsOutsideTheFormat) {
  Module module;
  module.songLength = 200;
  module.orders[127] = 3;
  module.orders[10] = 1;
  ASSERT_EQ(LoadBytes(module.Bytes()), 0);
  EXPECT_EQ(State.songLength, 128);  // plays as 128
  EXPECT_EQ(State.loadedPatternCount, 4);
}

TEST_F(LoaderTest, ShortFilesReadTheMissingBytesAsZero) {
  Module module;
  module.samples.resize(2);
  module.samples[0].data = Ramp(100, 1);
  module.samples[1].data = Ramp(100, 101);
  std::vector<uint8_t> bytes = module.Bytes();
  // The last 150 bytes are all 100 of sample 2's bytes and the final 50 of sample 1's.
  bytes.resize(bytes.size() - 150);  // half of sample 1 and all of sample 2 missing
  ASSERT_EQ(LoadBytes(bytes), 0);
  std::vector<uint8_t> first = Ramp(100, 1);
  std::fill(first.begin() + 50, first.end(), 0);
  EXPECT_EQ(SampleBytes(1, 100), first);
  EXPECT_EQ(SampleBytes(2, 100), std::vector<uint8_t>(100, 0));
}

// Every size is below 1084, so the tag in bytes 1080 to 1083 is never whole, even at 1083, and the
// file is read as the 15-sample layout.
TEST_F(LoaderTest, FileShorterThanItsHeader) {
  for (size_t size : {size_t(0), size_t(1), size_t(600), size_t(1083)}) {
    SetUp();
    std::vector<uint8_t> bytes = Module{}.Bytes();
    bytes.resize(size);
    EXPECT_EQ(LoadBytes(bytes), 0) << size;  // an empty 15-sample song
    EXPECT_EQ(State.sampleCount, 15) << size;
    TearDown();
  }
}

// The header says 0x8001 words, that is 65538 bytes. The length is cut to 65535 with its last
// index at 65534, yet sample 2 is still read from after all 65538 bytes.
TEST_F(LoaderTest, LongSampleKeepsItsFirst65535Bytes) {
  Module module;
  module.samples.resize(2);
  module.samples[0].data = Ramp(0x10002, 3);  // 0x8001 words
  module.samples[1].data = Ramp(10, 200);
  ASSERT_EQ(LoadBytes(module.Bytes()), 0);
  EXPECT_EQ(State.sampleLengths[1], 65535);
  EXPECT_EQ(SampleWord(kSampleEndsOffset, 1), 65534);
  std::vector<uint8_t> whole = Ramp(0x10002, 3);
  whole.resize(65535);
  EXPECT_EQ(SampleBytes(1, 65535), whole);
  EXPECT_EQ(SampleBytes(2, 10), Ramp(10, 200));
}

// Pool 2 holds one block per loaded sample plus two more: 31 + 2 = 33 for "one" and 1 + 2 = 3 for
// "two". The free heap after each reload of "one" matches the first load, so every load gives back
// all of the previous load's blocks.
TEST_F(LoaderTest, SecondLoadReplacesTheFirst) {
  Module first;
  first.samples.resize(31);
  for (Sample& s : first.samples) s.data = Ramp(4, 1);
  Module second;
  second.samples.resize(1);
  second.samples[0].data = Ramp(6, 60);
  Write("one", first.Bytes());
  Write("two", second.Bytes());
  ASSERT_EQ(InitAndLoad("one"), 0);
  EXPECT_EQ(PoolBlockCounts[1], 33);
  uint32_t freeAfterFirst = pc::HeapTotalFree();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Load("two"), 0);
    EXPECT_EQ(PoolBlockCounts[1], 3);
    EXPECT_EQ(SampleBytes(1, 6), Ramp(6, 60));
    ExpectEmptyEntry(2);
    ASSERT_EQ(Load("one"), 0);
    EXPECT_EQ(pc::HeapTotalFree(), freeAfterFirst);
  }
  // After a failed load the next one takes a new header buffer.
  EXPECT_EQ(Load("nothere"), 1);
  EXPECT_EQ(Load("two"), 0);
  EXPECT_EQ(SampleBytes(1, 6), Ramp(6, 60));
}

// Sizes run from 0 to 39 * 997 = 38883 bytes in steps of 997. The noise byte is bits 16 to 23 of a
// linear congruential state.
TEST_F(LoaderTest, GarbageFilesLoadOrFailCleanly) {
  // Seeded noise of many sizes: each loads or is refused, and plays a while.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (int round = 0; round < 40; ++round) {
    SetUp();
    std::vector<uint8_t> bytes(size_t(round) * 997 % 70000);
    for (uint8_t& b : bytes) b = next();
    // Masking each order to 0..7 keeps every tagged file to at most 8 patterns, so these files get
    // past the pattern limit.
    if (round % 3 == 0 && bytes.size() > 1084) {  // some pass the tag test
      bytes[1080] = 'M', bytes[1081] = '.', bytes[1082] = 'K', bytes[1083] = '.';
      for (int i = 0; i < 128; ++i) bytes[952 + i] &= 7;
    }
    uint8_t status = LoadBytes(bytes);
    // Noise can only load or be refused with status 2, and a loaded one must run 3000 timer
    // interrupts without failing.
    EXPECT_TRUE(status == 0 || status == 2) << round << " " << int(status);
    if (status == 0) {
      StartPlayer();
      pc::RunTimerInterrupts(3000);
      StopPlayer();
    }
    TearDown();
  }
}

}  // namespace
}  // namespace player_test
