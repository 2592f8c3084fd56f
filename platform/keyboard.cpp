// The BIOS keyboard buffer (interrupt 16h) and the console's read-key
// function on top of it. The buffer holds two-byte entries, character code
// and scan code; read-key hands them out one byte at a time, so an extended
// key (character 0) gives 0 and then its scan code.
#include "platform/keyboard.h"

#include <deque>

#include "platform/internal.h"
#include "platform/machine.h"

namespace pc {

namespace {
struct KeyEntry {
  uint8_t character, scan_code;
};
std::deque<KeyEntry> g_buffer;
bool g_scanPending = false;  // the second byte of an extended key is due
uint8_t g_pendingScan = 0;
bool g_waiting = false;
// Set when the program finds the buffer empty in a key-pressed test: a
// program that polls between frames waits for a key as surely as one that
// blocks in ReadKey. Cleared by the next key typed or read.
bool g_polledEmpty = false;

// The BIOS buffer holds 15 keys; a scripted host may type far more ahead, so
// ours is larger, yet bounded so that a runaway script cannot eat memory.
constexpr size_t kBufferLimit = 4096;
}  // namespace

void TypeKey(uint8_t character, uint8_t scan_code) {
  if (g_buffer.size() < kBufferLimit) g_buffer.push_back(KeyEntry{character, scan_code});
  g_polledEmpty = false;
}

bool KeyPressed() {
  const bool waiting = KeysQueued();
  if (!waiting) g_polledEmpty = true;
  return waiting;
}

bool KeysQueued() { return g_scanPending || !g_buffer.empty(); }

uint8_t ReadKey() {
  g_polledEmpty = false;
  if (g_scanPending) {
    g_scanPending = false;
    return g_pendingScan;
  }
  if (g_buffer.empty()) {
    struct WaitFlag {
      WaitFlag() { g_waiting = true; }
      ~WaitFlag() { g_waiting = false; }
    } flag;
    while (g_buffer.empty()) AdvanceToNextRetrace();
  }
  KeyEntry key = g_buffer.front();
  g_buffer.pop_front();
  if (key.character == 0) {
    g_scanPending = true;
    g_pendingScan = key.scan_code;
  }
  return key.character;
}

bool WaitingForKey() { return g_waiting || g_polledEmpty; }

namespace detail {
void ResetKeyboard() {
  g_buffer.clear();
  g_scanPending = false;
  g_waiting = false;
  g_polledEmpty = false;
}
}  // namespace detail

}  // namespace pc
