#include "program/state.h"

#include "platform/machine.h"

namespace program {

player::PlayerStatus StartupStatus = 0xFF;  // nothing loaded until the driver says so
uint16_t PlayerDataSegment;

namespace {
void ResetState() {
  StartupStatus = 0xFF;
  PlayerDataSegment = 0;
}
const pc::ProgramReset kReset(&ResetState);
}  // namespace

}  // namespace program
