// The Sound Blaster's digital sound processor at base port 0x220, in direct
// output mode:
//   0x226 reset: 1 then 0 puts the DSP in its start state (0xAA to read).
//   0x22A read data; 0x22E bit 7 set while a data byte is waiting there.
//   0x22C write: a command, or the argument of the command before it; read:
//        bit 7 is the busy flag, always clear since this DSP answers at once.
// Commands: 0x10 direct 8-bit output (its data byte is played at once),
// 0xD1 speaker on, 0xD3 speaker off, 0xE1 version. Other commands are taken
// without arguments and change nothing.
#include "platform/internal.h"
#include "platform/ports.h"
#include "platform/sound.h"

namespace pc {

namespace {
constexpr uint16_t kBase = 0x220;

bool g_inReset = false;
bool g_expectData = false;  // the next write to 0x22C is the 0x10 data byte
bool g_speakerOn = false;
uint8_t g_readData[2];
int g_readCount = 0;  // bytes waiting at 0x22A, oldest first

void Answer(uint8_t value) {
  if (g_readCount < 2) g_readData[g_readCount++] = value;
}

void WriteReset(uint16_t, uint8_t value) {
  if (value & 1) {
    g_inReset = true;
  } else if (g_inReset) {
    g_inReset = false;
    g_expectData = false;
    g_speakerOn = false;
    g_readCount = 0;
    Answer(0xAA);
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
  switch (value) {
    case 0x10:
      g_expectData = true;
      break;
    case 0xD1:
      g_speakerOn = true;
      break;
    case 0xD3:
      g_speakerOn = false;
      break;
    case 0xE1:
      g_readCount = 0;
      Answer(2);
      Answer(1);
      break;
    default:
      break;
  }
}

uint8_t ReadStatus(uint16_t) { return 0x00; }  // never busy

uint8_t ReadData(uint16_t) {
  if (g_readCount == 0) return 0xFF;
  uint8_t value = g_readData[0];
  g_readData[0] = g_readData[1];
  --g_readCount;
  return value;
}

uint8_t ReadAvailable(uint16_t) { return g_readCount > 0 ? 0xFF : 0x7F; }
}  // namespace

bool SoundBlasterSpeakerOn() { return g_speakerOn; }

namespace detail {
void ResetSoundBlaster() {
  g_inReset = false;
  g_expectData = false;
  g_speakerOn = false;
  g_readCount = 0;
  RegisterPort(kBase + 0x6, nullptr, WriteReset);
  RegisterPort(kBase + 0xA, ReadData, nullptr);
  RegisterPort(kBase + 0xC, ReadStatus, WriteCommand);
  RegisterPort(kBase + 0xE, ReadAvailable, nullptr);
}
}  // namespace detail

}  // namespace pc
