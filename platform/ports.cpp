// The I/O port bus: 65536 byte ports. Devices register a reader and a writer
// for the ports they decode; a port nobody decodes floats high (reads 0xFF)
// and swallows writes.
//
// The ports below kDirectPorts hold their handlers in two tables of 8 KiB,
// and power-on gives the floating pair back only to the ports registered
// since the last one. The few ports above with a device are kept in a list.
#include "platform/ports.h"

#include <algorithm>

#include "platform/internal.h"

namespace pc {

namespace {
uint8_t FloatingRead(uint16_t) { return 0xFF; }
void IgnoredWrite(uint16_t, uint8_t) {}

template <typename Handler>
constexpr std::array<Handler, detail::kDirectPorts> EveryDirectPort(Handler handler) {
  std::array<Handler, detail::kDirectPorts> table{};
  table.fill(handler);
  return table;
}
}  // namespace

namespace detail {
constinit std::array<PortReader, kDirectPorts> g_portReaders = EveryDirectPort(&FloatingRead);
constinit std::array<PortWriter, kDirectPorts> g_portWriters = EveryDirectPort(&IgnoredWrite);
}  // namespace detail

namespace {
using detail::g_portReaders;
using detail::g_portWriters;
using detail::kDirectPorts;

// A port's device handlers, both null where no device answers (so that the
// table starts zero and needs no relocation). g_portReaders and
// g_portWriters hold the same for the direct ports, the floating pair for
// null, or the recording pair below while recording is on.
struct Handlers {
  PortReader reader = nullptr;
  PortWriter writer = nullptr;
  PortReader Reader() const { return reader ? reader : FloatingRead; }
  PortWriter Writer() const { return writer ? writer : IgnoredWrite; }
};
std::array<Handlers, kDirectPorts> g_devices;
std::vector<uint16_t> g_registered;  // every direct port given a pair since power-on
struct HighPort {
  uint16_t port;
  Handlers handlers;
};
std::vector<HighPort> g_highPorts;  // the ports from kDirectPorts up that have a device

bool g_recording = false;
std::vector<PortAccess> g_recorded;

std::vector<HighPort>::iterator FindHighPort(uint16_t port) {
  return std::find_if(g_highPorts.begin(), g_highPorts.end(),
                      [port](const HighPort& high) { return high.port == port; });
}

Handlers DeviceHandlers(uint16_t port) {
  if (port < kDirectPorts) return g_devices[port];
  const auto high = FindHighPort(port);
  return high != g_highPorts.end() ? high->handlers : Handlers{};
}

uint8_t RecordingRead(uint16_t port) {
  const uint8_t value = DeviceHandlers(port).Reader()(port);
  g_recorded.push_back(PortAccess{detail::g_now, port, value, false});
  return value;
}

void RecordingWrite(uint16_t port, uint8_t value) {
  g_recorded.push_back(PortAccess{detail::g_now, port, value, true});
  DeviceHandlers(port).Writer()(port, value);
}

void Install(uint16_t port) {
  g_portReaders[port] = g_recording ? RecordingRead : g_devices[port].Reader();
  g_portWriters[port] = g_recording ? RecordingWrite : g_devices[port].Writer();
}
}  // namespace

namespace detail {
uint8_t InHighPort(uint16_t port) {
  return g_recording ? RecordingRead(port) : DeviceHandlers(port).Reader()(port);
}

void OutHighPort(uint16_t port, uint8_t value) {
  if (g_recording)
    RecordingWrite(port, value);
  else
    DeviceHandlers(port).Writer()(port, value);
}
}  // namespace detail

void RegisterPort(uint16_t port, PortReader reader, PortWriter writer) {
  const Handlers handlers{reader, writer};
  if (port >= kDirectPorts) {
    const auto high = FindHighPort(port);
    if (high != g_highPorts.end())
      high->handlers = handlers;
    else
      g_highPorts.push_back(HighPort{port, handlers});
    return;
  }
  if (std::find(g_registered.begin(), g_registered.end(), port) == g_registered.end())
    g_registered.push_back(port);
  g_devices[port] = handlers;
  Install(port);
}

void UnregisterPort(uint16_t port) {
  if (port >= kDirectPorts) {
    const auto high = FindHighPort(port);
    if (high != g_highPorts.end()) g_highPorts.erase(high);
    return;
  }
  g_devices[port] = Handlers{};
  Install(port);
}

void SetPortRecording(bool on) {
  g_recording = on;
  for (uint16_t port = 0; port < kDirectPorts; ++port) Install(port);
}
const std::vector<PortAccess>& RecordedPorts() { return g_recorded; }
void ClearRecordedPorts() { g_recorded.clear(); }

namespace detail {
void ResetPorts() {
  for (uint16_t port : g_registered) g_devices[port] = Handlers{};
  if (g_recording) {
    SetPortRecording(false);  // every port back to its device
  } else {
    for (uint16_t port : g_registered) Install(port);
  }
  g_registered.clear();
  g_highPorts.clear();
  g_recorded.clear();
}
}  // namespace detail

}  // namespace pc
