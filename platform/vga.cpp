// The VGA's colour DAC and its input status register, as far as the program
// uses them (the index ports are written, never read back).
//   0x3C8 write index; 0x3C7 read index; 0x3C9 data: red, green, blue in
//         turn, each six bits (the top two bits of a byte written are lost),
//         the index moving on after blue.
//   0x3DA input status 1: bit 3 set during the vertical retrace, which
//         starts every 1/70.086 s and lasts two scan lines (bit 0, display
//         disabled, is set with it).
// Polling 0x3DA is how the program waits, so it is where virtual time moves:
// a second read at the same moment that sees the same status means the
// program is spinning, and the clock jumps to the next edge of bit 3.
#include <cstring>

#include "platform/internal.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/video.h"

namespace pc {

namespace {
using detail::g_frame;
using detail::g_nextFrameTick;
using detail::g_now;

uint8_t g_dac[256][3];
uint8_t g_writeIndex = 0, g_writeComponent = 0;
uint8_t g_readIndex = 0, g_readComponent = 0;

bool g_statusRead = false;  // 0x3DA has been read since power-on
uint64_t g_statusTick = 0;  // time and value of that last read
uint8_t g_statusValue = 0;

uint64_t CurrentFrameStart() { return g_frame == 0 ? 0 : FrameStartTick(g_frame); }

bool RetraceNow() { return g_frame != 0 && g_now < CurrentFrameStart() + detail::kRetraceTicks; }

void WriteDacWriteIndex(uint16_t, uint8_t value) {
  g_writeIndex = value;
  g_writeComponent = 0;
}

void WriteDacReadIndex(uint16_t, uint8_t value) {
  g_readIndex = value;
  g_readComponent = 0;
}

uint8_t ReadDacData(uint16_t) {
  uint8_t value = g_dac[g_readIndex][g_readComponent];
  if (++g_readComponent == 3) {
    g_readComponent = 0;
    ++g_readIndex;
  }
  return value;
}

void WriteDacData(uint16_t, uint8_t value) {
  g_dac[g_writeIndex][g_writeComponent] = value & 0x3F;
  if (++g_writeComponent == 3) {
    g_writeComponent = 0;
    ++g_writeIndex;
  }
}

uint8_t StatusNow() { return RetraceNow() ? 0x09 : 0x00; }

uint8_t ReadStatus(uint16_t) {
  uint8_t status = StatusNow();
  if (g_statusRead && g_statusTick == g_now && g_statusValue == status) {
    // The program is polling: let time run to the next edge of bit 3.
    AdvanceTo(RetraceNow() ? CurrentFrameStart() + detail::kRetraceTicks : g_nextFrameTick);
    status = StatusNow();
  }
  g_statusRead = true;
  g_statusTick = g_now;
  g_statusValue = status;
  return status;
}
}  // namespace

DacEntry DacLevels(uint8_t index) {
  return DacEntry{g_dac[index][0], g_dac[index][1], g_dac[index][2]};
}

bool InVerticalRetrace() { return RetraceNow(); }

namespace detail {

const uint8_t (*DacTable())[3] { return g_dac; }

// The 64 colours of the EGA in text mode: index bits rgbRGB, the upper-case
// bits worth two thirds of full level, the lower-case ones one third.
void LoadTextPalette() {
  std::memset(g_dac, 0, sizeof g_dac);
  for (int i = 0; i < 64; ++i) {
    g_dac[i][0] = uint8_t(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
    g_dac[i][1] = uint8_t(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
    g_dac[i][2] = uint8_t(((i >> 0) & 1) * 42 + ((i >> 3) & 1) * 21);
  }
}

// The 256 colours mode 13h starts with: the 16 text colours, 16 greys, then
// nine hue wheels of 24 colours (three intensities, each at three
// saturations), and 8 blacks.
void LoadGraphicsPalette() {
  std::memset(g_dac, 0, sizeof g_dac);
  static const uint8_t kText16[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  LoadTextPalette();
  uint8_t text[64][3];
  std::memcpy(text, g_dac, sizeof text);
  std::memset(g_dac, 0, sizeof g_dac);
  for (int i = 0; i < 16; ++i) std::memcpy(g_dac[i], text[kText16[i]], 3);
  static const uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) g_dac[16 + i][0] = g_dac[16 + i][1] = g_dac[16 + i][2] = kGreys[i];
  // Five levels from the wheel's floor to its peak, per intensity and saturation.
  static const uint8_t kLevels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}},
  };
  int index = 32;
  for (const auto& intensity : kLevels) {
    for (const auto& v : intensity) {
      // Around the wheel from blue: red rises, blue falls, green rises, red
      // falls, blue rises, green falls; each leg four steps.
      int r = 0, g = 0, b = 4;
      const int legs[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
      for (int step = 0; step < 24; ++step) {
        g_dac[index][0] = v[r];
        g_dac[index][1] = v[g];
        g_dac[index][2] = v[b];
        ++index;
        int* component[3] = {&r, &g, &b};
        *component[legs[step / 4][0]] += legs[step / 4][1];
      }
    }
  }
}

void ResetVga() {
  g_writeIndex = g_writeComponent = g_readIndex = g_readComponent = 0;
  g_statusRead = false;
  g_statusTick = 0;
  g_statusValue = 0;
  LoadTextPalette();
  RegisterPort(kDacReadIndexPort, nullptr, WriteDacReadIndex);
  RegisterPort(kDacWriteIndexPort, nullptr, WriteDacWriteIndex);
  RegisterPort(kDacDataPort, ReadDacData, WriteDacData);
  RegisterPort(kInputStatusPort, ReadStatus, nullptr);
}

}  // namespace detail
}  // namespace pc
