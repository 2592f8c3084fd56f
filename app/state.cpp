// The few values that link the program's parts: kept here, beside the screen
// helpers, because the menu, the drive light and the review viewer all read them.
#include "app/driver.h"

namespace app {

player::OutputDevice ChosenOutputDevice;
player::PlayerStatus StartupStatus = 0xFF;  // nothing loaded until the driver says so
uint16_t PlayerDataSegment;
uint16_t ModuleHeaderSegment;
uint8_t LastKey;

}  // namespace app
