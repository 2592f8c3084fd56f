// The I/O port bus: 65536 byte ports. Devices register a reader and a writer
// for the ports they decode; a port nobody decodes floats high (reads 0xFF)
// and swallows writes.
#include "platform/ports.h"

#include "platform/internal.h"

namespace pc {

namespace {
struct PortSlot {
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
};
PortSlot g_ports[65536];
bool g_recording = false;
std::vector<PortAccess> g_recorded;

// Kept out of line so the common path of every port access stays a table
// lookup and a call: the player's interrupt handler makes five per sample.
[[gnu::noinline, gnu::cold]] void Record(uint16_t port, uint8_t value, bool write) {
  g_recorded.push_back(PortAccess{detail::g_now, port, value, write});
}
}  // namespace

void RegisterPort(uint16_t port, PortReader reader, PortWriter writer) {
  g_ports[port] = PortSlot{reader, writer};
}

void UnregisterPort(uint16_t port) { g_ports[port] = PortSlot{}; }

uint8_t InPort(uint16_t port) {
  PortReader reader = g_ports[port].reader;
  uint8_t value = reader ? reader(port) : 0xFF;
  if (g_recording) [[unlikely]]
    Record(port, value, false);
  return value;
}

void OutPort(uint16_t port, uint8_t value) {
  if (g_recording) [[unlikely]]
    Record(port, value, true);
  if (PortWriter writer = g_ports[port].writer) writer(port, value);
}

void SetPortRecording(bool on) { g_recording = on; }
const std::vector<PortAccess>& RecordedPorts() { return g_recorded; }
void ClearRecordedPorts() { g_recorded.clear(); }

namespace detail {
void ResetPorts() {
  for (auto& slot : g_ports) slot = PortSlot{};
  g_recording = false;
  g_recorded.clear();
}
}  // namespace detail

}  // namespace pc
