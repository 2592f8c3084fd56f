// Memory pools over the emulated heap.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/player.h"
#include "player/player_data.h"

namespace {

using namespace player;

// Pools are numbered from 1, so PoolBlocks, PoolBlockSizes and PoolBlockCounts are indexed with
// pool - 1 and entry - 1. BlockEnd is the linear address just past an entry's recorded size.
class PoolsTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::PowerOn(); }
  uint32_t BlockEnd(int pool, int entry) {
    pc::FarPtr block = PoolBlocks[pool - 1][entry - 1];
    return pc::Linear(block.segment, block.offset) + PoolBlockSizes[pool - 1][entry - 1];
  }
};

// The 8-byte block makes the next block start 8 bytes into a paragraph. PoolAlloc records 100 + 16
// = 116 bytes and returns the segment of the first whole paragraph after the block's start. Once
// the odd block is freed, the next block is aligned, so no paragraph is skipped.
TEST_F(PoolsTest, BlocksStartOnAParagraph) {
  const uint32_t freeBytes = pc::HeapTotalFree();
  pc::FarPtr odd;
  ASSERT_TRUE(pc::HeapAllocate(8, &odd));  // the next block starts 8 bytes into a paragraph
  uint16_t a = PoolAlloc(2, 100);
  pc::FarPtr block = PoolBlocks[1][0];
  ASSERT_NE(block.offset % 16, 0);
  EXPECT_EQ(a, block.segment + block.offset / 16 + 1);
  EXPECT_EQ(PoolBlockSizes[1][0], 116u);
  EXPECT_LE(uint32_t(a) * 16 + 100, BlockEnd(2, 1));
  pc::HeapFree(odd, 8);
  uint16_t b = PoolAlloc(2, 0);  // size 0 works: a valid segment
  EXPECT_NE(b, 0);
  block = PoolBlocks[1][1];
  EXPECT_EQ(block.offset % 16, 0);
  EXPECT_EQ(b, block.segment + block.offset / 16);
  PoolFreeAll(2);
  EXPECT_EQ(PoolBlockCounts[1], 0);
  EXPECT_EQ(pc::HeapTotalFree(), freeBytes);
  EXPECT_EQ(pc::HeapLargestFree(), freeBytes);
}

// A 1000-byte request needs 1016 bytes of heap: 1000 to 1015 bytes are refused, and the pool's
// count stays 0.
TEST_F(PoolsTest, TooLittleRoomLeavesThePoolUnchanged) {
  for (uint32_t spare : {0u, 8u, 15u}) {
    pc::HeapResetWithSize(1000 + spare);
    EXPECT_EQ(PoolAlloc(3, 1000), 0) << spare;
    EXPECT_EQ(PoolBlockCounts[2], 0);
  }
  pc::HeapResetWithSize(1016);
  EXPECT_NE(PoolAlloc(3, 1000), 0);
  EXPECT_EQ(PoolBlockCounts[2], 1);
}

TEST_F(PoolsTest, FreeAllGivesBlocksBackNewestFirst) {
  const uint32_t freeBytes = pc::HeapTotalFree();
  PoolFreeAll(1);  // an empty pool frees nothing
  EXPECT_EQ(pc::HeapTotalFree(), freeBytes);
  for (uint16_t size : {300, 5000, 17}) ASSERT_NE(PoolAlloc(1, size), 0);
  uint16_t other = PoolAlloc(2, 64);
  ASSERT_NE(other, 0);
  PoolFreeAll(1);
  EXPECT_EQ(PoolBlockCounts[0], 0);
  EXPECT_EQ(PoolBlockCounts[1], 1);
  // The 64-byte block in pool 2 still holds 64 + 16 = 80 bytes.
  EXPECT_EQ(pc::HeapTotalFree(), freeBytes - 80);
  PoolFreeAll(2);
  EXPECT_EQ(pc::HeapLargestFree(), freeBytes);
}

// A pool has 36 entries, and pool numbers 0 and 4 are refused with segment 0.
TEST_F(PoolsTest, LimitsOfCountAndSize) {
  for (int n = 0; n < 36; ++n) ASSERT_NE(PoolAlloc(2, 16), 0) << n;
  EXPECT_EQ(PoolAlloc(2, 16), 0);  // a 37th block has no entry
  EXPECT_EQ(PoolBlockCounts[1], 36);
  EXPECT_EQ(PoolAlloc(0, 16), 0);
  EXPECT_EQ(PoolAlloc(4, 16), 0);
  PoolFreeAll(2);
  // The largest sizes still get room for all their bytes after the move.
  for (uint16_t size : {uint16_t(65518), uint16_t(65519), uint16_t(65535)}) {
    uint16_t segment = PoolAlloc(3, size);
    ASSERT_NE(segment, 0) << size;
    int entry = PoolBlockCounts[2];
    EXPECT_LE(uint32_t(segment) * 16 + size, BlockEnd(3, entry)) << size;
  }
}

}  // namespace
