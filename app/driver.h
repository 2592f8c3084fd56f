// The program driver: start-up, the menu, shut-down and the goodbye box.
#pragma once

#include <cstdint>

#include "player/player.h"

namespace app {

extern player::OutputDevice ChosenOutputDevice;
extern player::PlayerStatus StartupStatus;
extern uint16_t PlayerDataSegment;
extern uint16_t ModuleHeaderSegment;
extern uint8_t LastKey;

// Runs the program once on the powered-on machine; returns its exit code.
int RunProgram();

}  // namespace app
