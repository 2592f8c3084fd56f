// The processor's interrupt flag, the interrupt controller (command port
// 0x20, mask port 0x21) and the interrupt vector table at 0000:0000.
//
// A request that falls due while interrupts are disabled, the line is masked
// or a previous request of the line is still in service waits, latched once,
// and is taken as soon as all three allow it.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace pc {

inline constexpr uint16_t kPicCommandPort = 0x20;  // takes the end of interrupt
inline constexpr uint16_t kPicMaskPort = 0x21;     // bit 0 masks the timer line
inline constexpr uint8_t kEndOfInterrupt = 0x20;

void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI: a latched request is taken at once
bool InterruptsEnabled();

// Our interrupt handlers are native routines that stand at far addresses in
// the emulated ROM area: the vector table holds far pointers like on a PC, and
// the machine calls the routine registered at the address a vector names.
// A vector naming no routine acts like an IRET that acknowledges the line.
using NativeRoutine = void (*)();
FarPtr NativeAddress(NativeRoutine routine);  // registers on first use

// DOS services 0x35 (get vector) and 0x25 (set vector).
FarPtr GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, FarPtr address);

// The interrupt controller's view, for tests and the host.
uint8_t InterruptMask();  // what port 0x21 holds
bool TimerLineInService();

}  // namespace pc
