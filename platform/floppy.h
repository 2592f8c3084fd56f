// The floppy disk controller's digital output register, port 0x3F2:
// bits 0-1 drive select, bit 2 controller enabled (not reset), bit 3 DMA and
// interrupts on, bits 4-7 the motors of drives A to D. Drive A's lamp is lit
// while its motor runs.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr uint16_t kFloppyOutputPort = 0x3F2;
inline constexpr uint8_t kDriveAMotor = 0x10;

bool DriveALampOn();  // bit 4 of the last byte written to 0x3F2
uint8_t FloppyOutputRegister();

}  // namespace pc
