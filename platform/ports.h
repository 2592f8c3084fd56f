// The port bus: devices register the I/O ports they answer; an unhandled
// port reads 0xFF and ignores writes. Tests can record every access.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pc {

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);

// Either handler may be null. A later registration of a port replaces it.
void RegisterPort(uint16_t port, PortReader reader, PortWriter writer);
void UnregisterPort(uint16_t port);

namespace detail {
// Each port below kDirectPorts, the range the PC's own devices decode, holds
// the handlers an access to it calls, never null: an access to a fixed port
// is one call through a fixed address (the player's interrupt handler makes
// five a sample). The ports above, where only a port DAC may be put, are
// looked up out of line.
inline constexpr uint32_t kDirectPorts = 0x400;
extern std::array<PortReader, kDirectPorts> g_portReaders;
extern std::array<PortWriter, kDirectPorts> g_portWriters;
uint8_t InHighPort(uint16_t port);
void OutHighPort(uint16_t port, uint8_t value);
}  // namespace detail

inline uint8_t InPort(uint16_t port) {
  if (port < detail::kDirectPorts) [[likely]]
    return detail::g_portReaders[port](port);
  return detail::InHighPort(port);
}

inline void OutPort(uint16_t port, uint8_t value) {
  if (port < detail::kDirectPorts) [[likely]]
    detail::g_portWriters[port](port, value);
  else
    detail::OutHighPort(port, value);
}

struct PortAccess {
  uint64_t tick;  // virtual time of the access
  uint16_t port;
  uint8_t value;
  bool write;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};
void SetPortRecording(bool on);
const std::vector<PortAccess>& RecordedPorts();
void ClearRecordedPorts();

}  // namespace pc
