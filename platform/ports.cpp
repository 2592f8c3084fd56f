// The I/O port bus: 65536 byte ports. Devices register a reader and a writer
// for the ports they decode; a port nobody decodes floats high (reads 0xFF)
// and swallows writes.
//
// A port holds the number of its handler pair rather than the pair itself,
// so the table is 64 KiB, and power-on clears only the ports registered
// since the last one: a table that was never used stays untouched.
#include "platform/ports.h"

#include <algorithm>
#include <stdexcept>

#include "platform/internal.h"

namespace pc {

namespace {
uint8_t FloatingRead(uint16_t) { return 0xFF; }
void IgnoredWrite(uint16_t, uint8_t) {}
}  // namespace

namespace detail {
uint8_t g_portHandler[65536];
PortReader g_portReaders[kMaxPortHandlers] = {FloatingRead};
PortWriter g_portWriters[kMaxPortHandlers] = {IgnoredWrite};
}  // namespace detail

namespace {
using detail::g_portHandler;
using detail::g_portReaders;
using detail::g_portWriters;
using detail::kMaxPortHandlers;

// The devices' own pairs; g_portReaders and g_portWriters hold the same, or
// the recording pairs below while recording is on.
PortReader g_deviceReaders[kMaxPortHandlers] = {FloatingRead};
PortWriter g_deviceWriters[kMaxPortHandlers] = {IgnoredWrite};
int g_handlerCount = 1;
std::vector<uint16_t> g_registered;  // every port given a pair since power-on

bool g_recording = false;
std::vector<PortAccess> g_recorded;

uint8_t RecordingRead(uint16_t port) {
  const uint8_t value = g_deviceReaders[g_portHandler[port]](port);
  g_recorded.push_back(PortAccess{detail::g_now, port, value, false});
  return value;
}

void RecordingWrite(uint16_t port, uint8_t value) {
  g_recorded.push_back(PortAccess{detail::g_now, port, value, true});
  g_deviceWriters[g_portHandler[port]](port, value);
}

void InstallHandler(int index) {
  g_portReaders[index] = g_recording ? RecordingRead : g_deviceReaders[index];
  g_portWriters[index] = g_recording ? RecordingWrite : g_deviceWriters[index];
}

int HandlerIndex(PortReader reader, PortWriter writer) {
  for (int i = 0; i < g_handlerCount; ++i)
    if (g_deviceReaders[i] == reader && g_deviceWriters[i] == writer) return i;
  // Pairs are the devices' functions, a handful: only a fault fills the table.
  if (g_handlerCount == kMaxPortHandlers) throw std::logic_error("too many port handlers");
  g_deviceReaders[g_handlerCount] = reader;
  g_deviceWriters[g_handlerCount] = writer;
  InstallHandler(g_handlerCount);
  return g_handlerCount++;
}
}  // namespace

void RegisterPort(uint16_t port, PortReader reader, PortWriter writer) {
  const int index = HandlerIndex(reader ? reader : FloatingRead, writer ? writer : IgnoredWrite);
  if (index != 0 && std::find(g_registered.begin(), g_registered.end(), port) == g_registered.end())
    g_registered.push_back(port);
  g_portHandler[port] = uint8_t(index);
}

void UnregisterPort(uint16_t port) { g_portHandler[port] = 0; }

void SetPortRecording(bool on) {
  g_recording = on;
  for (int i = 0; i < g_handlerCount; ++i) InstallHandler(i);
}
const std::vector<PortAccess>& RecordedPorts() { return g_recorded; }
void ClearRecordedPorts() { g_recorded.clear(); }

namespace detail {
void ResetPorts() {
  for (uint16_t port : g_registered) g_portHandler[port] = 0;
  g_registered.clear();
  g_handlerCount = 1;
  SetPortRecording(false);
  g_recorded.clear();
}
}  // namespace detail

}  // namespace pc
