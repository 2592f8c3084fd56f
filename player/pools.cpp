// Memory pools: three numbered groups of up to 36 heap blocks, each handed
// out at a paragraph boundary (segment:0) and freed only all together, the
// newest block first.
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/player.h"

namespace player {

inline constexpr int kPools = 3;
inline constexpr int kPoolEntries = 36;

pc::FarPtr PoolBlocks[kPools][kPoolEntries];
// What was asked of the heap for each block. A request can pass 65535 bytes
// (a 65535-byte sample with its 16-byte allowance), so the sizes are 32-bit.
uint32_t PoolBlockSizes[kPools][kPoolEntries];
uint16_t PoolBlockCounts[kPools];

namespace {
// Power-on leaves every pool empty, as a fresh start of the program finds it.
void ResetPools() {
  for (int pool = 0; pool < kPools; ++pool) {
    PoolBlockCounts[pool] = 0;
    for (int entry = 0; entry < kPoolEntries; ++entry) {
      PoolBlocks[pool][entry] = pc::FarPtr{};
      PoolBlockSizes[pool][entry] = 0;
    }
  }
}
const pc::ProgramReset kReset(&ResetPools);
}  // namespace

uint16_t PoolAlloc(uint16_t pool, uint16_t size) {
  if (pool < 1 || pool > kPools) return 0;
  uint16_t& count = PoolBlockCounts[pool - 1];
  // A 37th block has no entry to be freed through: refused.
  if (count >= kPoolEntries) return 0;
  // The allowance lets the block start be moved up to the next paragraph.
  // Sizes near 65535 get it too, so the caller can always address size bytes.
  uint32_t amount = uint32_t(size) + 16;
  if (pc::HeapLargestFree() < amount) return 0;
  pc::FarPtr block;
  if (!pc::HeapAllocate(amount, &block)) return 0;
  ++count;
  PoolBlocks[pool - 1][count - 1] = block;
  PoolBlockSizes[pool - 1][count - 1] = amount;
  return uint16_t(block.segment + block.offset / 16 + (block.offset % 16 != 0 ? 1 : 0));
}

void PoolFreeAll(uint16_t pool) {
  if (pool < 1 || pool > kPools) return;
  uint16_t& count = PoolBlockCounts[pool - 1];
  if (count > kPoolEntries) count = kPoolEntries;  // a count set from outside stays in the table
  for (int n = count; n >= 1; --n)
    pc::HeapFree(PoolBlocks[pool - 1][n - 1], PoolBlockSizes[pool - 1][n - 1]);
  count = 0;
}

}  // namespace player
