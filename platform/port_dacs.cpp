// Home-made DACs on output ports, none fitted at power-on:
//   8-bit DAC: a resistor ladder on one output port; every byte written is
//     the next sample.
//   10-bit DAC: on a parallel port, data port P and control port P + 2. The
//     data byte is latched, then strobed by the control values 8 and 2: the
//     byte strobed with 8 carries the low two bits in bits 6-7, the byte
//     strobed with 2 the high eight bits, which completes the sample.
#include "platform/internal.h"
#include "platform/ports.h"
#include "platform/sound.h"

namespace pc {

namespace {
bool g_dac8Fitted = false;
uint16_t g_dac8Port = 0;
bool g_dac10Fitted = false;
uint16_t g_dac10Port = 0;
uint8_t g_dataLatch = 0;
uint8_t g_lowBits = 0;
bool g_lowStrobed = false;

void WriteDac8(uint16_t, uint8_t value) { detail::EmitSound(SoundKind::Dac8, value); }

uint8_t ReadData10(uint16_t) { return g_dataLatch; }
void WriteData10(uint16_t, uint8_t value) { g_dataLatch = value; }

void WriteControl10(uint16_t, uint8_t value) {
  if (value == 8) {
    g_lowBits = g_dataLatch >> 6;
    g_lowStrobed = true;
  } else if (value == 2 && g_lowStrobed) {
    g_lowStrobed = false;
    detail::EmitSound(SoundKind::Dac10, uint16_t((g_dataLatch << 2) | g_lowBits));
  } else {
    g_lowStrobed = false;  // any other control value breaks the pair
  }
}
}  // namespace

void InstallDac8(uint16_t port) {
  if (g_dac8Fitted) UnregisterPort(g_dac8Port);
  g_dac8Fitted = true;
  g_dac8Port = port;
  RegisterPort(port, nullptr, WriteDac8);
}

void InstallDac10(uint16_t data_port) {
  if (g_dac10Fitted) {
    UnregisterPort(g_dac10Port);
    UnregisterPort(uint16_t(g_dac10Port + 2));
  }
  g_dac10Fitted = true;
  g_dac10Port = data_port;
  g_dataLatch = 0;
  g_lowStrobed = false;
  RegisterPort(data_port, ReadData10, WriteData10);
  RegisterPort(uint16_t(data_port + 2), nullptr, WriteControl10);
}

namespace detail {
void ResetPortDacs() {
  g_dac8Fitted = false;
  g_dac10Fitted = false;
  g_dataLatch = 0;
  g_lowStrobed = false;
}
}  // namespace detail

}  // namespace pc
