// The Sound Blaster's DSP (ports and commands in sound_blaster.h), as far as
// the program drives it: reset, speaker on and off, and direct 8-bit output,
// whose data byte is played at once. The DSP answers at once, so the busy
// flag is always clear. The program reads nothing back, so the read-data
// port and the version command are not wired; other commands are taken
// without arguments and change nothing.
#include "platform/sound_blaster.h"

#include "platform/internal.h"
#include "platform/ports.h"
#include "platform/sound.h"

namespace pc {

namespace {
bool g_inReset = false;
bool g_expectData = false;  // the next write to 0x22C is the 0x10 data byte
bool g_speakerOn = false;

void WriteReset(uint16_t, uint8_t value) {
  if (value & 1) {
    g_inReset = true;
  } else if (g_inReset) {
    g_inReset = false;
    g_expectData = false;
    g_speakerOn = false;
  }
}

void WriteCommand(uint16_t, uint8_t value) {
  if (g_expectData) {
    g_expectData = false;
    // The byte reaches the sink with the speaker off too: the DAC is fed,
    // the amplifier is merely muted.
    detail::EmitSound(SoundKind::SoundBlaster, value);
    return;
  }
  if (value == kDspDirectOutput) {  // the player's command, once per sample
    g_expectData = true;
    return;
  }
  switch (value) {
    case kDspSpeakerOn:
      g_speakerOn = true;
      break;
    case kDspSpeakerOff:
      g_speakerOn = false;
      break;
    default:
      break;
  }
}

uint8_t ReadStatus(uint16_t) { return 0x00; }  // never busy
}  // namespace

bool SoundBlasterSpeakerOn() { return g_speakerOn; }

namespace detail {
void ResetSoundBlaster() {
  g_inReset = false;
  g_expectData = false;
  g_speakerOn = false;
  RegisterPort(kDspResetPort, nullptr, WriteReset);
  RegisterPort(kDspPort, ReadStatus, WriteCommand);
}
}  // namespace detail

}  // namespace pc
