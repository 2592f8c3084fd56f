// The processor's interrupt flag and the 8259 interrupt controller, as far as
// the program uses it: line 0 (the timer), the mask register on port 0x21
// (read and written), the in-service bit cleared by an end of interrupt (0x20
// on port 0x20), and one request latch. Nothing reads port 0x20, so the
// choice of what it reads back is not decoded. The interrupt vector table
// holds far pointers at 0000:0000, four bytes each.
//
// Handlers are native routines given far addresses in the ROM segment, so the
// program can save, replace and restore vector 8 exactly as on a PC.
#include "platform/interrupts.h"

#include <cstring>

#include "platform/internal.h"
#include "platform/ports.h"

namespace pc {

namespace detail {
uint8_t g_timerLineBlocked = 0;
bool g_timerRequestLatched = false;  // line 0 request register
}  // namespace detail

namespace {
using detail::g_timerLineBlocked;
using detail::g_timerRequestLatched;
using detail::kInterruptsDisabled;
using detail::kTimerLineInService;
using detail::kTimerLineMasked;

constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kFirstRoutineOffset = 0x1000;
constexpr uint16_t kRoutineSpacing = 16;
constexpr int kMaxRoutines = 256;
constexpr uint32_t kTimerVectorAddress = 8 * 4;

// Registered routines keep their addresses across power-on: they are ROM.
NativeRoutine g_routines[kMaxRoutines];
int g_routineCount = 0;

uint8_t g_mask = 0;

NativeRoutine RoutineAt(FarPtr address) {
  if (address.segment != kRomSegment || address.offset < kFirstRoutineOffset) return nullptr;
  uint16_t slot = address.offset - kFirstRoutineOffset;
  if (slot % kRoutineSpacing != 0 || slot / kRoutineSpacing >= g_routineCount) return nullptr;
  return g_routines[slot / kRoutineSpacing];
}

uint8_t ReadMask(uint16_t) { return g_mask; }

void WriteMask(uint16_t, uint8_t value) {
  g_mask = value;
  if (value & 1)
    g_timerLineBlocked |= kTimerLineMasked;
  else
    g_timerLineBlocked &= ~kTimerLineMasked;
  detail::DeliverTimerInterruptIfAllowed();
}

void WriteCommand(uint16_t, uint8_t value) {
  // The non-specific end of interrupt, the one the program and the BIOS
  // send; other commands change nothing here.
  if (value != kEndOfInterrupt) return;
  g_timerLineBlocked &= ~kTimerLineInService;
  detail::DeliverTimerInterruptIfAllowed();
}
}  // namespace

void DisableInterrupts() { g_timerLineBlocked |= kInterruptsDisabled; }

void EnableInterrupts() {
  g_timerLineBlocked &= ~kInterruptsDisabled;
  detail::DeliverTimerInterruptIfAllowed();
}

bool InterruptsEnabled() { return !(g_timerLineBlocked & kInterruptsDisabled); }

FarPtr NativeAddress(NativeRoutine routine) {
  for (int i = 0; i < g_routineCount; ++i) {
    if (g_routines[i] == routine)
      return FarPtr{uint16_t(kFirstRoutineOffset + i * kRoutineSpacing), kRomSegment};
  }
  if (g_routineCount == kMaxRoutines) return FarPtr{0, 0};  // ROM full: no routine there
  const int index = g_routineCount++;
  g_routines[index] = routine;
  detail::LookUpTimerVector();  // the vector may name the new routine's address already
  return FarPtr{uint16_t(kFirstRoutineOffset + index * kRoutineSpacing), kRomSegment};
}

FarPtr GetInterruptVector(uint8_t number) {
  return FarPtr{PeekWord(0, uint16_t(number * 4)), PeekWord(0, uint16_t(number * 4 + 2))};
}

void SetInterruptVector(uint8_t number, FarPtr address) {
  PokeWord(0, uint16_t(number * 4), address.offset);
  PokeWord(0, uint16_t(number * 4 + 2), address.segment);
}

uint8_t InterruptMask() { return g_mask; }
bool TimerLineInService() { return g_timerLineBlocked & kTimerLineInService; }

namespace detail {

namespace {
// What a vector naming no routine does: IRET, the line acknowledged.
void AcknowledgeTimerLine() { g_timerLineBlocked &= ~kTimerLineInService; }
}  // namespace

uint32_t g_timerVectorSeen = 0;  // 0000:0000 names no routine
NativeRoutine g_timerVectorRoutine = AcknowledgeTimerLine;

void TakeLatchedTimerInterrupts() {
  while (g_timerRequestLatched && g_timerLineBlocked == 0) {
    g_timerRequestLatched = false;
    RunTimerHandler();
  }
}

void LookUpTimerVector() {
  std::memcpy(&g_timerVectorSeen, Memory + kTimerVectorAddress, 4);
  const NativeRoutine routine = RoutineAt(GetInterruptVector(8));
  g_timerVectorRoutine = routine ? routine : AcknowledgeTimerLine;
}

void ResetInterrupts() {
  g_mask = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade and diskette lines open
  g_timerLineBlocked = 0;
  g_timerRequestLatched = false;
  RegisterPort(kPicCommandPort, nullptr, WriteCommand);
  RegisterPort(kPicMaskPort, ReadMask, WriteMask);
  SetInterruptVector(8, NativeAddress(BiosTimerInterrupt));
}

}  // namespace detail
}  // namespace pc
