// The floppy disk controller's digital output register (bits in floppy.h).
// Reading the register returns what was last written.
#include "platform/floppy.h"

#include "platform/internal.h"
#include "platform/ports.h"

namespace pc {

namespace {
uint8_t g_outputRegister = 0;

uint8_t ReadRegister(uint16_t) { return g_outputRegister; }
void WriteRegister(uint16_t, uint8_t value) { g_outputRegister = value; }
}  // namespace

bool DriveALampOn() { return g_outputRegister & kDriveAMotor; }
uint8_t FloppyOutputRegister() { return g_outputRegister; }

namespace detail {
void ResetFloppy() {
  g_outputRegister = 0x0C;  // as the BIOS leaves it: controller on, motors off
  RegisterPort(kFloppyOutputPort, ReadRegister, WriteRegister);
}
}  // namespace detail

}  // namespace pc
