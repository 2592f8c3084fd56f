// The drive A lamp flashing in time with the music's third channel.
#pragma once

#include <cstdint>

namespace app {

extern uint8_t ChannelLevel[4];
extern uint8_t LastNoteIndex[4];

void ResetDriveLight();  // levels 0, last note indexes 39
void UpdateDriveLight();

}  // namespace app
