// The port bus: devices register the I/O ports they answer; an unhandled
// port reads 0xFF and ignores writes. Tests can record every access.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);

// Either handler may be null. A later registration of a port replaces it.
void RegisterPort(uint16_t port, PortReader reader, PortWriter writer);
void UnregisterPort(uint16_t port);

namespace detail {
// Each port names one of a few handler pairs; pair 0 answers the ports
// nobody decodes. The handlers are never null, so an access is two loads and
// a call: the player's interrupt handler makes five per sample.
inline constexpr int kMaxPortHandlers = 256;
extern uint8_t g_portHandler[65536];
extern PortReader g_portReaders[kMaxPortHandlers];
extern PortWriter g_portWriters[kMaxPortHandlers];
}  // namespace detail

inline uint8_t InPort(uint16_t port) {
  return detail::g_portReaders[detail::g_portHandler[port]](port);
}

inline void OutPort(uint16_t port, uint8_t value) {
  detail::g_portWriters[detail::g_portHandler[port]](port, value);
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
