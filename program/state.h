// The player's status and data segment as the driver set them up: the menu,
// the review viewer and the drive light read them to know whether music plays.
#pragma once

#include <cstdint>

#include "player/player.h"

namespace program {

// 0 once the player is set up and "music" loaded; 0xFF until the driver tries.
extern player::PlayerStatus StartupStatus;
// Where the player's channel records live, for the drive light.
extern uint16_t PlayerDataSegment;

}  // namespace program
