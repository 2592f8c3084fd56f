// The machine as a whole: power-on, the virtual clock and the event loop that
// runs timer interrupts and retrace starts in order while the program waits,
// and the runtime's error stop.
#include "platform/machine.h"

#include <vector>

#include "platform/internal.h"
#include "platform/memory.h"

namespace pc {

namespace detail {
uint64_t g_now = 0;
uint64_t g_frame = 0;
uint64_t g_nextFrameTick = 0;
}  // namespace detail

namespace {
using detail::g_frame;
using detail::g_nextFrameTick;
using detail::g_now;
using detail::g_timerNextTick;

HostHooks g_hooks;

// A function-local list, so that registrations from other files' static
// initialisers find it built whatever their order.
std::vector<void (*)()>& ProgramResets() {
  static std::vector<void (*)()> resets;
  return resets;
}

const char* ErrorName(int code) {
  switch (code) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 5:
      return "access denied";
    case 100:
      return "read error";
    case 101:
      return "write error";
    case 103:
      return "file not open";
    case 106:
      return "invalid numeric format";
    case 203:
      return "heap overflow";
    default:
      return "error";
  }
}

std::string ErrorText(int code, const std::string& file) {
  std::string text = "Runtime error " + std::to_string(code) + ": " + ErrorName(code);
  if (code != 203 && !file.empty()) text += " on \"" + file + "\"";
  return text;
}
}  // namespace

void SetHostHooks(const HostHooks& hooks) { g_hooks = hooks; }

void PowerOn() {
  g_now = 0;
  g_frame = 0;
  g_nextFrameTick = FrameStartTick(1);
  ResetMemory();
  detail::ResetPorts();
  detail::ResetInterrupts();
  detail::ResetTimer();
  detail::ResetSoundBlaster();
  detail::ResetPortDacs();
  detail::ResetFloppy();
  detail::ResetKeyboard();
  detail::ResetVga();
  detail::ResetVideoBios();
  detail::ResetConsole();
  detail::ResetFiles();
  for (void (*reset)() : ProgramResets()) reset();
}

ProgramReset::ProgramReset(void (*reset)()) { ProgramResets().push_back(reset); }

uint64_t Now() { return g_now; }
uint64_t CurrentFrame() { return g_frame; }

namespace {
// Out of line: it comes once in some 170 timer interrupts.
[[gnu::noinline]] void StartFrame() {
  g_now = g_nextFrameTick;
  ++g_frame;
  g_nextFrameTick = FrameStartTick(g_frame + 1);
  if (g_hooks.on_retrace) g_hooks.on_retrace(g_frame);
}
}  // namespace

void AdvanceTo(uint64_t tick) {
  if (tick < g_now) tick = g_now;  // the clock never runs back
  if (g_hooks.pace) g_hooks.pace(tick);
  // Events in time order; a timer interrupt due at a frame start runs first.
  for (;;) {
    // Only a frame start moves the next one, so the timer interrupts due
    // before it run against one bound.
    const uint64_t bound = g_nextFrameTick < tick ? g_nextFrameTick : tick;
    while (g_timerNextTick <= bound) {
      g_now = g_timerNextTick;
      detail::TimerInterruptDue();
    }
    // A handler that waited may have started frames in its wait: the
    // interrupts due before the frame now next come first.
    if (g_timerNextTick <= g_nextFrameTick && g_timerNextTick <= tick) continue;
    if (g_nextFrameTick > tick) break;
    StartFrame();
  }
  g_now = tick;
}

void AdvanceToNextRetrace() { AdvanceTo(g_nextFrameTick); }

// AdvanceTo(g_timerNextTick), n times. Without a pace hook (a tool's run)
// the loop needs less: each step ends at the next interrupt, which is always
// ahead of the clock.
void RunTimerInterrupts(uint64_t n) {
  if (g_hooks.pace) {
    for (; n > 0; --n) AdvanceTo(g_timerNextTick);
    return;
  }
  for (; n > 0; --n) {
    while (g_nextFrameTick < g_timerNextTick) StartFrame();
    g_now = g_timerNextTick;
    detail::TimerInterruptDue();
  }
  while (g_nextFrameTick <= g_now) StartFrame();  // one due with the last interrupt
}

RuntimeError::RuntimeError(int code, const std::string& file)
    : std::runtime_error(ErrorText(code, file)), code(code), file(file) {}

void RunError(int code, const std::string& file) { throw RuntimeError(code, file); }

}  // namespace pc
