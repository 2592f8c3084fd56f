// The floppy disk controller's digital output register, port 0x3F2:
// bits 0-1 drive select, bit 2 controller enabled (not reset), bit 3 DMA and
// interrupts on, bits 4-7 the motors of drives A to D. Drive A's lamp is lit
// while its motor runs. Reading the register returns what was last written.
#include "platform/internal.h"
#include "platform/ports.h"
#include "platform/sound.h"

namespace pc {

namespace {
uint8_t g_outputRegister = 0;

uint8_t ReadRegister(uint16_t) { return g_outputRegister; }
void WriteRegister(uint16_t, uint8_t value) { g_outputRegister = value; }
}  // namespace

bool DriveALampOn() { return g_outputRegister & 0x10; }
uint8_t FloppyOutputRegister() { return g_outputRegister; }

namespace detail {
void ResetFloppy() {
  g_outputRegister = 0x0C;  // as the BIOS leaves it: controller on, motors off
  RegisterPort(0x3F2, ReadRegister, WriteRegister);
}
}  // namespace detail

}  // namespace pc
