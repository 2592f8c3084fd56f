// The heap: conventional memory from kHeapStartSegment up to the video
// segment, the room a DOS machine leaves a program after DOS, drivers and the
// program's own code. The bookkeeping lives on the host side, so a program
// that writes past its blocks cannot corrupt the free list.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "platform/memory.h"

namespace pc {

namespace {
constexpr uint32_t kUnit = 8;  // blocks are handed out in 8-byte units
constexpr uint32_t kHeapStart = uint32_t(kHeapStartSegment) << 4;

uint32_t g_heapEnd = kHeapStart + kHeapBytes;
// Free blocks by linear start address -> size in bytes; neighbours always merged.
std::map<uint32_t, uint32_t> g_free;

FarPtr Normalised(uint32_t linear) { return FarPtr{uint16_t(linear & 15), uint16_t(linear >> 4)}; }

// Asked sizes rounded up to whole units; 0 when the size cannot be held.
uint64_t Rounded(uint32_t size) { return (uint64_t(size) + kUnit - 1) / kUnit * kUnit; }
}  // namespace

void HeapResetWithSize(uint32_t bytes) {
  if (bytes > kHeapBytes) bytes = kHeapBytes;
  bytes -= bytes % kUnit;
  g_heapEnd = kHeapStart + bytes;
  g_free.clear();
  if (bytes > 0) g_free[kHeapStart] = bytes;
}

bool HeapAllocate(uint32_t size, FarPtr* block) {
  uint64_t need = Rounded(size);
  for (auto it = g_free.begin(); it != g_free.end(); ++it) {
    if (it->second < need) continue;
    uint32_t start = it->first;
    uint32_t rest = it->second - uint32_t(need);
    g_free.erase(it);
    if (rest > 0) g_free[start + uint32_t(need)] = rest;
    *block = Normalised(start);
    return true;
  }
  // A block of nothing always fits: it takes no room at the heap's end.
  if (need == 0) {
    *block = Normalised(g_free.empty() ? g_heapEnd : g_free.begin()->first);
    return true;
  }
  return false;
}

void HeapFree(FarPtr block, uint32_t size) {
  uint64_t bytes = Rounded(size);
  uint32_t start = (uint32_t(block.segment) << 4) + block.offset;
  // Anything that is not a block this heap could have handed out is ignored:
  // outside the heap, off the unit grid, or overlapping free room.
  if (bytes == 0 || start < kHeapStart || start % kUnit != 0 || start + bytes > g_heapEnd) return;
  uint32_t end = start + uint32_t(bytes);
  auto next = g_free.lower_bound(start);
  if (next != g_free.end() && next->first < end) return;
  if (next != g_free.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second > start) return;
  }
  auto it = g_free.emplace(start, uint32_t(bytes)).first;
  if (next != g_free.end() && next->first == end) {
    it->second += next->second;
    g_free.erase(next);
  }
  if (it != g_free.begin()) {
    auto before = std::prev(it);
    if (before->first + before->second == start) {
      before->second += it->second;
      g_free.erase(it);
    }
  }
}

uint32_t HeapLargestFree() {
  uint32_t largest = 0;
  for (const auto& [start, bytes] : g_free) largest = std::max(largest, bytes);
  return largest;
}

uint32_t HeapTotalFree() {
  uint32_t total = 0;
  for (const auto& [start, bytes] : g_free) total += bytes;
  return total;
}

}  // namespace pc
