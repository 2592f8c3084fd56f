// The emulated PC's memory: one real-mode address space of 1 MiB and the
// program's heap in conventional memory below the video segment.
//
// A far pointer is segment:offset; its linear address is segment x 16 +
// offset, wrapped at 1 MiB (the A20 line is off), so no access can leave
// host memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr uint32_t kMemoryBytes = 0x100000;
inline constexpr uint16_t kVideoSegment = 0xA000;  // mode 13h pixels
inline constexpr uint16_t kTextSegment = 0xB800;   // colour text page

extern uint8_t Memory[kMemoryBytes];

struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
  friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

inline uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((uint32_t(segment) << 4) + offset) & (kMemoryBytes - 1);
}
inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  return Memory[Linear(segment, offset)];
}
inline void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  Memory[Linear(segment, offset)] = value;
}
// Words are little-endian; the two bytes stay within their segment.
inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  return uint16_t(PeekByte(segment, offset) | (PeekByte(segment, uint16_t(offset + 1)) << 8));
}
inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeByte(segment, offset, uint8_t(value));
  PokeByte(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

// Block moves between host buffers and emulated memory. They run on linear
// addresses (a block may cross a 64 KiB boundary) and wrap at 1 MiB.
void CopyIn(uint16_t segment, uint16_t offset, const void* source, size_t n);
void CopyOut(void* destination, uint16_t segment, uint16_t offset, size_t n);
void FillBytes(uint16_t segment, uint16_t offset, uint8_t value, size_t n);

// Clears all memory and sets the heap up empty (power-on state). Memory is
// zero until the first power-on; nothing may write it before then.
void ResetMemory();

// The heap: conventional memory from kHeapStartSegment up to the video
// segment. Blocks are handed out in 8-byte units as normalised pointers
// (offset 0..15), freed together with the size they were asked for, first fit.
inline constexpr uint16_t kHeapStartSegment = 0x1800;
inline constexpr uint32_t kHeapBytes = (uint32_t(kVideoSegment) - kHeapStartSegment) * 16;

// False (and *block untouched) when no free block is large enough.
bool HeapAllocate(uint32_t size, FarPtr* block);
void HeapFree(FarPtr block, uint32_t size);
uint32_t HeapLargestFree();
uint32_t HeapTotalFree();
// Tests shrink the heap to provoke allocation failures.
void HeapResetWithSize(uint32_t bytes);

}  // namespace pc
