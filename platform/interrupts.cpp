// The processor's interrupt flag and the 8259 interrupt controller, as far as
// line 0 (the timer) goes: mask register on port 0x21, in-service bit cleared
// by an end of interrupt (0x20 on port 0x20), and one request latch. The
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
bool g_readInService = false;   // OCW3: port 0x20 reads ISR instead of IRR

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

uint8_t ReadPic(uint16_t port) {
  if (port == 0x21) return g_mask;
  return uint8_t(g_readInService ? g_inService : g_requestLatched);
}

void WritePic(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    g_mask = value;
  } else if ((value & 0x18) == 0x08) {  // OCW3: choose what port 0x20 reads
    if (value & 0x02) g_readInService = value & 0x01;
    return;
  } else if (value == 0x20 || value == 0x60) {  // non-specific, or specific for line 0
    g_inService = false;
  } else {
    return;  // initialisation words and other lines' commands change nothing here
  }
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
  g_readInService = false;
  RegisterPort(0x20, ReadPic, WritePic);
  RegisterPort(0x21, ReadPic, WritePic);
  SetInterruptVector(8, NativeAddress(BiosTimerInterrupt));
}

}  // namespace detail
}  // namespace pc
