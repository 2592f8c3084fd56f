// The drive A lamp, flashed from the player's per-channel volume posts. The
// player's timer interrupt writes the mailbox at any moment; we read and clear
// it without a lock, so a post made between the read and the clearing is lost
// (one missed flash).
#include "program/drive_light.h"

#include "platform/floppy.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "player/player.h"
#include "program/state.h"

namespace program {

uint8_t ChannelLevel[4];
uint8_t LastNoteIndex[4];
// One level and one last note for each ChannelState record the lamp reads.
static_assert(sizeof ChannelLevel == player::kChannelStates);
static_assert(sizeof LastNoteIndex == player::kChannelStates);

namespace {
constexpr uint8_t kLampOn = 0x18;   // drive A motor + DMA/interrupt enable
constexpr uint8_t kLampOff = 0x08;  // DMA/interrupt enable only

// Power-on leaves the state as a fresh start of the program finds it; the
// driver's ResetDriveLight prepares it for a loaded module.
void ClearDriveLightState() {
  for (int channel = 0; channel < 4; ++channel) {
    ChannelLevel[channel] = 0;
    LastNoteIndex[channel] = 0;
  }
}
const pc::ProgramReset kReset(&ClearDriveLightState);
}  // namespace

void ResetDriveLight() {
  for (int channel = 0; channel < 4; ++channel) {
    ChannelLevel[channel] = 0;
    LastNoteIndex[channel] = 39;
  }
}

void UpdateDriveLight() {
  for (uint8_t& level : ChannelLevel)
    if (level > 0) --level;

  for (int channel = 0; channel < 4; ++channel) {
    const uint16_t mailbox = player::ChannelStateField(channel, player::kVolumeMailbox);
    const uint8_t volume = pc::PeekByte(PlayerDataSegment, mailbox);
    const uint8_t note =
        pc::PeekByte(PlayerDataSegment, player::ChannelStateField(channel, player::kNoteIndex));
    // A note change without a posted volume sets the level to 0 and so puts
    // the lamp out at once.
    if (volume != 0 || note != LastNoteIndex[channel]) {
      ChannelLevel[channel] = volume / 4;
      LastNoteIndex[channel] = note;
      pc::PokeByte(PlayerDataSegment, mailbox, 0);
    }
  }

  // Only the third channel lights the lamp; exactly one byte per call.
  pc::OutPort(pc::kFloppyOutputPort, ChannelLevel[2] > 11 ? kLampOn : kLampOff);
}

void SwitchDriveLightOff() { pc::OutPort(pc::kFloppyOutputPort, kLampOff); }

}  // namespace program
