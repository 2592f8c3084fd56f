// Memory and heap of the emulated PC.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/machine.h"

namespace {

// Exercises the emulated PC's 1 MB memory and its heap through their public calls. Block copies
// and fills wrap from the top of memory to address 0, word accesses wrap inside their segment, and
// PowerOn clears all of it. The heap fixture starts every test from PowerOn and checks 8-byte
// units, first-fit placement, merging of freed neighbours, exact free figures, and that bad or
// repeated frees change nothing.
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::PowerOn(); }
  // Segment times 16 plus offset, with no 20-bit wrap: F000:FFF0 gives 0xFFFF0.
  static uint32_t LinearOf(pc::FarPtr p) { return (uint32_t(p.segment) << 4) + p.offset; }
  // A failed allocation is reported with its size but does not stop the test.
  static pc::FarPtr Allocate(uint32_t size) {
    pc::FarPtr block;
    EXPECT_TRUE(pc::HeapAllocate(size, &block)) << size;
    return block;
  }
};

TEST(MemoryTest, BlockMovesWrapAtOneMegabyte) {
  pc::PowerOn();
  std::vector<uint8_t> data(32);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i + 1);
  // F000:FFF0 is 16 bytes below the top of memory: the rest lands at address 0.
  pc::CopyIn(0xF000, 0xFFF0, data.data(), data.size());
  EXPECT_EQ(pc::Memory[0xFFFF0], 1);
  EXPECT_EQ(pc::Memory[0xFFFFF], 16);
  EXPECT_EQ(pc::Memory[0x00000], 17);
  EXPECT_EQ(pc::Memory[0x0000F], 32);
  std::vector<uint8_t> back(32);
  pc::CopyOut(back.data(), 0xF000, 0xFFF0, back.size());
  EXPECT_EQ(back, data);
  pc::FillBytes(0xFFFF, 0x0008, 0xAB, 16);  // linear 0xFFFF8: 8 below the top, 8 above
  // 0xFFFF7 lies just below the fill and keeps data[7] = 8 from the copy.
  EXPECT_EQ(pc::Memory[0xFFFF7], 8);
  EXPECT_EQ(pc::Memory[0xFFFF8], 0xAB);
  EXPECT_EQ(pc::Memory[0x00007], 0xAB);
  // 0x00008 lies just above the wrapped part of the fill and still holds data[24] = 25 from the
  // copy.
  EXPECT_EQ(pc::Memory[0x00008], 25);
}

TEST(MemoryTest, PowerOnClearsWhatTheRunBeforeWrote) {
  pc::PowerOn();
  pc::PokeByte(0x0000, 0x0500, 0x11);
  pc::FillBytes(0xA000, 0, 0x22, 64000);
  pc::PokeByte(0xFFFF, 0x000F, 0x33);  // the last byte of memory
  pc::PowerOn();
  EXPECT_EQ(pc::PeekByte(0x0000, 0x0500), 0);
  EXPECT_EQ(pc::PeekByte(0xA000, 63999), 0);
  EXPECT_EQ(pc::PeekByte(0xFFFF, 0x000F), 0);
}

TEST(MemoryTest, WordsStayInTheirSegment) {
  pc::PowerOn();
  // This is linear 0x2FFFF, yet the high byte goes to 2000:0000 (0x20000), not to linear 0x30000.
  pc::PokeWord(0x2000, 0xFFFF, 0x1234);
  EXPECT_EQ(pc::PeekByte(0x2000, 0xFFFF), 0x34);
  EXPECT_EQ(pc::PeekByte(0x2000, 0x0000), 0x12);
  EXPECT_EQ(pc::PeekWord(0x2000, 0xFFFF), 0x1234);
}

TEST_F(HeapTest, StartsEmptyWithTheWholeRoomInOneBlock) {
  EXPECT_EQ(pc::HeapTotalFree(), pc::kHeapBytes);
  EXPECT_EQ(pc::HeapLargestFree(), pc::kHeapBytes);
}

TEST_F(HeapTest, HandsOutNormalisedBlocksInEightByteUnits) {
  pc::FarPtr a = Allocate(1);
  pc::FarPtr b = Allocate(9);
  pc::FarPtr c = Allocate(64000);
  EXPECT_EQ(a, (pc::FarPtr{0, pc::kHeapStartSegment}));
  // Sizes round up to 8, so 1 takes 8 bytes and 9 takes 16. b starts 8 bytes after a and is
  // normalised, so its offset stays below 16.
  EXPECT_LT(b.offset, 16);
  EXPECT_EQ(LinearOf(b), LinearOf(a) + 8);
  EXPECT_EQ(LinearOf(c), LinearOf(b) + 16);
  EXPECT_EQ(pc::HeapTotalFree(), pc::kHeapBytes - 8 - 16 - 64000);
}

TEST_F(HeapTest, FirstFitReusesTheLowestHoleThatIsLargeEnough) {
  pc::FarPtr a = Allocate(100);
  pc::FarPtr b = Allocate(1000);
  pc::FarPtr c = Allocate(100);
  Allocate(100);
  pc::HeapFree(a, 100);
  pc::HeapFree(c, 100);
  // 500 fits neither 104-byte hole, so it goes to the end; 50 takes the first hole.
  pc::FarPtr d = Allocate(500);
  EXPECT_GT(LinearOf(d), LinearOf(c));
  // 50 rounds up to 56 and takes a's hole, leaving 48 bytes there. The 104 below is too big for
  // that remainder and goes on to c's hole.
  pc::FarPtr e = Allocate(50);
  EXPECT_EQ(e, a);
  pc::FarPtr f = Allocate(104);
  EXPECT_EQ(f, c);
  (void)b;
}

TEST_F(HeapTest, FreeMergesWithBothNeighboursWhateverTheOrder) {
  pc::FarPtr a = Allocate(4000);
  pc::FarPtr b = Allocate(4000);
  pc::FarPtr c = Allocate(4000);
  Allocate(8);  // keeps the three away from the free end
  pc::HeapFree(a, 4000);
  pc::HeapFree(c, 4000);
  // a and c are separate 4000-byte holes between used blocks, so the largest free run is still the
  // tail past the 12008 bytes handed out.
  EXPECT_EQ(pc::HeapLargestFree(), pc::kHeapBytes - 12008);
  pc::HeapFree(b, 4000);
  pc::FarPtr big;
  ASSERT_TRUE(pc::HeapAllocate(12000, &big));
  // Freeing b joins its two free neighbours into one 12000-byte hole starting at a.
  EXPECT_EQ(big, a);
}

TEST_F(HeapTest, LargestFreeIsExactAndFailureLeavesTheHeapAlone) {
  pc::HeapResetWithSize(70000);
  pc::FarPtr picture = Allocate(64000);
  EXPECT_EQ(pc::HeapLargestFree(), 6000u);
  pc::FarPtr untouched{0x1234, 0x5678};
  pc::FarPtr block = untouched;
  EXPECT_FALSE(pc::HeapAllocate(6001, &block));
  EXPECT_EQ(block, untouched);
  EXPECT_EQ(pc::HeapTotalFree(), 6000u);
  EXPECT_TRUE(pc::HeapAllocate(6000, &block));
  EXPECT_EQ(pc::HeapLargestFree(), 0u);
  // picture's 64000 bytes come back as one hole. The 6000-byte block after it stays in use, so
  // nothing merges.
  pc::HeapFree(picture, 64000);
  EXPECT_EQ(pc::HeapLargestFree(), 64000u);
}

TEST_F(HeapTest, FreeingWhatWasNeverHandedOutIsIgnored) {
  pc::FarPtr a = Allocate(64);
  Allocate(64);
  uint32_t before = pc::HeapTotalFree();
  // Each pointer is refused: outside the heap, not on an 8-byte unit, or inside free room. 100
  // segments is 1600 bytes past a, beyond the 128 bytes in use.
  const pc::FarPtr garbage[] = {
      {0, 0x0100},                     // below the heap
      {0, 0xA000},                     // the video segment
      {3, pc::kHeapStartSegment},      // off the unit grid
      {0, uint16_t(a.segment + 100)},  // already free room
  };
  for (const pc::FarPtr& p : garbage) pc::HeapFree(p, 64);
  EXPECT_EQ(pc::HeapTotalFree(), before);
  pc::HeapFree(a, 64);
  pc::HeapFree(a, 64);  // a second free of the same block
  EXPECT_EQ(pc::HeapTotalFree(), before + 64);
}

}  // namespace
