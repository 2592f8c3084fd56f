// The sound and drive hardware the program drives through ports:
//   Sound Blaster DSP at 0x220: reset 0x226; command/data 0x22C (reads give
//     the busy flag in bit 7, always clear here: the DSP answers at once);
//     0xD1 speaker on, 0x10 then one data byte = direct 8-bit output,
//     0xD3 speaker off.
//   PC speaker: timer channel 2 (0x42, mode port 0x43) behind the gate bits
//     0 and 1 of port 0x61; one count per sample, heard as a pulse of that
//     width.
//   An 8-bit DAC on one port, or a 10-bit DAC on a parallel port's data port
//     P with strobes (8, then 2) on its control port P + 2.
//   Floppy controller digital output register 0x3F2: bit 4 is the drive A
//     motor, and with it the drive's lamp.
#pragma once

#include <cstdint>

namespace pc {

enum class SoundKind : uint8_t { SoundBlaster, Speaker, Dac8, Dac10 };

// Every value a device turns into sound, in order, with its virtual time.
// Sound Blaster and 8-bit DAC: the data byte; PC speaker: the count written
// to channel 2 while the gate is open; 10-bit DAC: the 10-bit value.
using SoundSink = void (*)(SoundKind kind, uint16_t value, uint64_t tick);
void SetSoundSink(SoundSink sink);

// Which port DACs this machine has (none at power-on); at most one of each.
void InstallDac8(uint16_t port);
void InstallDac10(uint16_t data_port);  // control port is data_port + 2

// The DSP's speaker switch (0xD1 on, 0xD3 off); data bytes reach the sink either way.
bool SoundBlasterSpeakerOn();

bool DriveALampOn();  // bit 4 of the last byte written to 0x3F2
uint8_t FloppyOutputRegister();

// Timer channel 2 as the PC speaker sees it (for the host's audio).
uint16_t SpeakerPeriodTicks();  // ticks between timer-0 interrupts (0 stands for 65536)
bool SpeakerGateOpen();

}  // namespace pc
