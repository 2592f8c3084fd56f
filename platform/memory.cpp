// Main memory: the 1 MiB a real-mode processor can address with the A20 line
// off. Every linear address wraps at 1 MiB, so block moves that run off the
// top continue at address 0, like on a PC.
#include "platform/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {

uint8_t Memory[kMemoryBytes];

namespace {
// Runs `step(linear, done, chunk)` over n bytes from the linear address on,
// split where the address wraps at 1 MiB.
template <typename Step>
[[gnu::noinline]] void ForEachWrappingRun(uint32_t linear, size_t n, Step step) {
  size_t done = 0;
  while (done < n) {
    size_t chunk = std::min<size_t>(n - done, kMemoryBytes - linear);
    step(linear, done, chunk);
    done += chunk;
    linear = 0;
  }
}

// The same from segment:offset. Nearly every block ends below the top of
// memory, in one run; an empty one has none (and may come without a buffer).
template <typename Step>
void ForEachRun(uint16_t segment, uint16_t offset, size_t n, Step step) {
  const uint32_t linear = Linear(segment, offset);
  if (n == 0) return;
  if (n <= kMemoryBytes - linear) [[likely]]
    step(linear, 0, n);
  else
    ForEachWrappingRun(linear, n, step);
}
}  // namespace

void CopyIn(uint16_t segment, uint16_t offset, const void* source, size_t n) {
  auto* from = static_cast<const uint8_t*>(source);
  ForEachRun(segment, offset, n, [&](uint32_t linear, size_t done, size_t chunk) {
    std::memmove(Memory + linear, from + done, chunk);
  });
}

void CopyOut(void* destination, uint16_t segment, uint16_t offset, size_t n) {
  auto* to = static_cast<uint8_t*>(destination);
  ForEachRun(segment, offset, n, [&](uint32_t linear, size_t done, size_t chunk) {
    std::memmove(to + done, Memory + linear, chunk);
  });
}

void FillBytes(uint16_t segment, uint16_t offset, uint8_t value, size_t n) {
  ForEachRun(segment, offset, n, [&](uint32_t linear, size_t, size_t chunk) {
    std::memset(Memory + linear, value, chunk);
  });
}

namespace {
bool g_poweredOnBefore = false;
}

void ResetMemory() {
  // The process starts with memory all zero, and nothing writes it before the
  // first power-on: clearing it then would only make the system hand over a
  // megabyte of pages that a run mostly never uses.
  if (g_poweredOnBefore) std::memset(Memory, 0, sizeof Memory);
  g_poweredOnBefore = true;
  HeapResetWithSize(kHeapBytes);
}

}  // namespace pc
