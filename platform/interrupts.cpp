// The processor's interrupt flag and the 8259 interrupt controller, as far as
// the program uses it: line 0 (the timer), the mask register on port 0x21
// (read and written), the in-service bit cleared by an end of interrupt (0x20
// on port 0x20), and one request latch. Nothing reads port 0x20, so the
// choice of what it reads back is not decoded. The
// interrupt vector table holds far pointers at 0000:0000, four bytes each.
//
// Handlers are native routines given far addresses in the ROM segment, so the
// program can save, replace and restore vector 8 exactly as on a PC.
#include "platform/interrupts.h"

#include "platform/internal.h"
#include "platform/ports.h"

namespace pc {

namespace {
constexpr uint16_t kRomSegment = 0xF000;
constexpr uint16_t kFirstRoutineOffset = 0x1000;
constexpr uint16_t kRoutineSpacing = 16;
constexpr int kMaxRoutines = 256;

// Registered routines keep their addresses across power-on: they are ROM.
NativeRoutine g_routines[kMaxRoutines];
int g_routineCount = 0;

bool g_interruptFlag = true;
uint8_t g_mask = 0;
bool g_requestLatched = false;  // line 0 request register
bool g_inService = false;       // line 0 in-service register

NativeRoutine RoutineAt(FarPtr address) {
  if (address.segment != kRomSegment || address.offset < kFirstRoutineOffset) return nullptr;
  uint16_t slot = address.offset - kFirstRoutineOffset;
  if (slot % kRoutineSpacing != 0 || slot / kRoutineSpacing >= g_routineCount) return nullptr;
  return g_routines[slot / kRoutineSpacing];
}

// Takes the latched request if the flag, the mask and the in-service bit let
// it through. The handler runs with interrupts off; the return restores them
// (an IRET pops the flags saved at entry, where the flag was set).
void DeliverIfAllowed() {
  while (g_requestLatched && g_interruptFlag && !(g_mask & 1) && !g_inService) {
    g_requestLatched = false;
    g_inService = true;
    g_interruptFlag = false;
    struct RestoreFlag {
      ~RestoreFlag() { g_interruptFlag = true; }
    } restore;
    if (NativeRoutine routine = RoutineAt(GetInterruptVector(8))) {
      routine();
    } else {
      g_inService = false;  // nothing there: an IRET that acknowledges the line
    }
  }
}

uint8_t ReadMask(uint16_t) { return g_mask; }

void WriteMask(uint16_t, uint8_t value) {
  g_mask = value;
  DeliverIfAllowed();
}

void WriteCommand(uint16_t, uint8_t value) {
  // A non-specific end of interrupt, or the specific one for line 0; other
  // commands (initialisation words, other lines) change nothing here.
  if (value != kEndOfInterrupt && value != 0x60) return;
  g_inService = false;
  DeliverIfAllowed();
}
}  // namespace

void DisableInterrupts() { g_interruptFlag = false; }

void EnableInterrupts() {
  g_interruptFlag = true;
  DeliverIfAllowed();
}

bool InterruptsEnabled() { return g_interruptFlag; }

FarPtr NativeAddress(NativeRoutine routine) {
  for (int i = 0; i < g_routineCount; ++i) {
    if (g_routines[i] == routine)
      return FarPtr{uint16_t(kFirstRoutineOffset + i * kRoutineSpacing), kRomSegment};
  }
  if (g_routineCount == kMaxRoutines) return FarPtr{0, 0};  // ROM full: no routine there
  g_routines[g_routineCount] = routine;
  return FarPtr{uint16_t(kFirstRoutineOffset + g_routineCount++ * kRoutineSpacing), kRomSegment};
}

FarPtr GetInterruptVector(uint8_t number) {
  return FarPtr{PeekWord(0, uint16_t(number * 4)), PeekWord(0, uint16_t(number * 4 + 2))};
}

void SetInterruptVector(uint8_t number, FarPtr address) {
  PokeWord(0, uint16_t(number * 4), address.offset);
  PokeWord(0, uint16_t(number * 4 + 2), address.segment);
}

uint8_t InterruptMask() { return g_mask; }
bool TimerLineInService() { return g_inService; }

namespace detail {

void RequestTimerInterrupt() {
  g_requestLatched = true;
  DeliverIfAllowed();
}

void ResetInterrupts() {
  g_interruptFlag = true;
  g_mask = 0xB8;  // as the BIOS leaves it: timer, keyboard, cascade and diskette lines open
  g_requestLatched = false;
  g_inService = false;
  RegisterPort(kPicCommandPort, nullptr, WriteCommand);
  RegisterPort(kPicMaskPort, ReadMask, WriteMask);
  SetInterruptVector(8, NativeAddress(BiosTimerInterrupt));
}

}  // namespace detail
}  // namespace pc
