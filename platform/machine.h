// The whole emulated PC: power-on, the virtual clock and the one primitive
// through which every wait of the program hands control to the host.
//
// All time is virtual, counted in timer input ticks (1193181 per second).
// Time advances only while the program waits: while it polls port 0x3DA for
// a retrace edge that has not come yet, or waits for a key. Timer interrupts
// and retraces that fall due in between run then, in order, each at its own
// virtual time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pc {

inline constexpr uint32_t kTimerInputHz = 1193181;
// Mode 13h and text mode 3 both scan at 70.086 Hz: one frame is
// kTimerInputHz * 1000 / 70086 ticks (about 17024.5); frame N starts at
// floor(N * kTimerInputHz * 1000 / 70086).
inline constexpr uint32_t kRetraceMilliHz = 70086;
constexpr uint64_t FrameStartTick(uint64_t frame) {
  return frame * kTimerInputHz * 1000 / kRetraceMilliHz;
}

// The host's side of the machine. Every member may be null.
struct HostHooks {
  // At the start of each vertical retrace (frame counted from 1), before the
  // program runs on: present the screen, take snaps, type scripted keys.
  void (*on_retrace)(uint64_t frame) = nullptr;
  // Called before the clock moves on to `tick`: a window host sleeps until
  // the wall clock has caught up; a headless host returns at once.
  void (*pace)(uint64_t tick) = nullptr;
};
void SetHostHooks(const HostHooks& hooks);

// Power-on: memory cleared, heap empty, devices reset, text mode 3 showing a
// short DOS prompt, interrupts enabled, the BIOS timer handler on vector 8;
// then every registered program reset runs, so that the program's own state
// (player, menu, viewer) starts afresh with the machine.
void PowerOn();

// A layer above the machine registers the reset of its own state once, from
// the file that holds that state:
//   static const pc::ProgramReset kReset(&ResetMyState);
// Each reset clears only its own state, so their order does not matter.
struct ProgramReset {
  explicit ProgramReset(void (*reset)());
};

uint64_t Now();           // ticks since power-on
uint64_t CurrentFrame();  // retraces begun so far (0 before the first)

// Runs every event due up to `tick` (timer interrupts, retraces) and leaves
// the clock there. The primitive behind every wait.
void AdvanceTo(uint64_t tick);
// Advances to the start of the next retrace (used while waiting for a key).
void AdvanceToNextRetrace();
// Advances to the n-th timer interrupt from now, running everything due on
// the way: how a tool plays sound without a program that waits.
void RunTimerInterrupts(uint64_t n);

// Unwinds the program: thrown by the host (window closed, quit hotkey, end of
// a headless script, --max-frames) and caught in main.
struct ProgramStop {
  int exit_code;
  std::string message;  // printed on stderr when not empty
};

// The runtime's error stop: "Runtime error 100: read error on "intro"".
struct RuntimeError : std::runtime_error {
  RuntimeError(int code, const std::string& file);
  int code;
  std::string file;
};
[[noreturn]] void RunError(int code, const std::string& file);

}  // namespace pc
