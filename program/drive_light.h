// The drive A lamp flashing in time with the music's third channel.
#pragma once

#include <cstdint>

namespace program {

extern uint8_t ChannelLevel[4];
extern uint8_t LastNoteIndex[4];

void ResetDriveLight();  // levels 0, last note indexes 39
void UpdateDriveLight();
// The lamp is put out when the program ends: a lamp left lit after the end
// helps nobody.
void SwitchDriveLightOff();

}  // namespace program
