// The program driver: start-up, the menu, shut-down and the goodbye box.
#pragma once

#include <cstdint>

#include "player/player.h"

namespace app {

// The driver's own state; the player status it shares with the menu and the
// viewer is in program/state.h.
extern player::OutputDevice ChosenOutputDevice;
extern uint16_t ModuleHeaderSegment;
extern uint8_t LastKey;

// Runs the program once on the powered-on machine; returns its exit code.
int RunProgram();

}  // namespace app
