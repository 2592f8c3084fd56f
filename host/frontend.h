// What a run shows and hears on the real machine, behind one small interface
// so the core never needs a window: the headless run uses NullFrontend.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// Something the user did at the real keyboard or window.
struct HostEvent {
  enum Kind { Key, Quit, Screenshot, ToggleSoundCapture, ToggleVideoCapture };
  Kind kind = Key;
  uint8_t character = 0;  // Key: the BIOS code (0 and a scan code for extended keys)
  uint8_t scan_code = 0;
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  // False: the clock jumps, and Pace is never called.
  virtual bool paced() const { return false; }
  // Before the clock moves on to `tick`: sleep until the wall clock catches up.
  virtual void Pace(uint64_t /*tick*/) {}
  // A retrace began: show the machine's screen and drive lamp.
  virtual void Present() {}
  // One value sent to the sound device, as a sample at the interrupt rate.
  virtual void Sound(int16_t /*sample*/, uint32_t /*rate_hz*/) {}
  // Appends what the user did since the last call.
  virtual void PollEvents(std::vector<HostEvent>* /*events*/) {}
  // The program has ended: keep its last screen up until a key or a close.
  virtual void HoldFinalScreen() {}
};

class NullFrontend : public Frontend {};

}  // namespace host
