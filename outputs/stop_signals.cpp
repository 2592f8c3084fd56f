/*
 * Keeps the first stop signal in a flag, and a fixed table of temporary files that a signal
 * handler can unlink without allocating. CatchStopSignals installs the flag handler;
 * EndOnStopSignals installs one that unlinks each registered temporary, then raises the signal
 * again with its default action. Each change to the table runs with the stop signals blocked
 * through StopSignalsHeld, so a handler never sees a half-made entry.
 */
#include "outputs/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace host {
namespace {

// Only the first signal is kept; later ones leave it.
volatile sig_atomic_t g_stopSignal = 0;

#ifndef __EMSCRIPTEN__
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporaries a signal removes, in fixed storage the handler can read:
// a pack build writes at most a pack's files at once.
constexpr int kMostTemporaries = 32;
// 4096 bytes a name, terminator included; a longer name is not registered.
char g_temporaries[kMostTemporaries][4096];
int g_temporaryDirectory[kMostTemporaries];  // AT_FDCWD for a path
volatile sig_atomic_t g_temporaryInUse[kMostTemporaries];

void Install(void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Each handler runs with all three stop signals blocked, so one cannot cut into another.
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

void SetFlag(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

// The raised signal stays blocked while this handler runs and, once it returns, takes the default
// action restored just before, ending the process.
void RemoveTemporariesAndEnd(int signal) {
  for (int i = 0; i < kMostTemporaries; ++i)
    if (g_temporaryInUse[i]) ::unlinkat(g_temporaryDirectory[i], g_temporaries[i], 0);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

#endif

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
#ifndef __EMSCRIPTEN__
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kStopSignals) sigaddset(&held, signal);
  // The previous mask is kept in before_ and restored whole, so holders may nest.
  sigprocmask(SIG_BLOCK, &held, &before_);
#endif
}

StopSignalsHeld::~StopSignalsHeld() {
#ifndef __EMSCRIPTEN__
  sigprocmask(SIG_SETMASK, &before_, nullptr);
#endif
}

void CatchStopSignals() {
#ifndef __EMSCRIPTEN__
  Install(SetFlag);
#endif
}

int StopSignal() { return g_stopSignal; }

void RequestStop(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

// SIGTERM, 15, gives 143.
int StopSignalExitCode(int signal) { return 128 + signal; }

std::string StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal " + std::to_string(signal);
}

void EndOnStopSignals() {
#ifndef __EMSCRIPTEN__
  Install(RemoveTemporariesAndEnd);
#endif
}

void AddTemporaryAt(int directory, const std::string& name) {
#ifndef __EMSCRIPTEN__
  // When the name is too long or all 32 slots are taken, nothing is registered and no error is
  // given.
  if (name.size() >= sizeof g_temporaries[0]) return;
  StopSignalsHeld held;
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (g_temporaryInUse[i]) continue;
    std::memcpy(g_temporaries[i], name.c_str(), name.size() + 1);
    g_temporaryDirectory[i] = directory;
    // Marked in use last, after its name and directory are in place.
    g_temporaryInUse[i] = 1;
    return;
  }
#else
  (void)directory;
  (void)name;
#endif
}

void RemoveTemporaryAt(int directory, const std::string& name) {
#ifndef __EMSCRIPTEN__
  StopSignalsHeld held;
  // Every matching slot is cleared, so a name added twice goes from both.
  for (int i = 0; i < kMostTemporaries; ++i)
    if (g_temporaryInUse[i] && g_temporaryDirectory[i] == directory && name == g_temporaries[i])
      g_temporaryInUse[i] = 0;
#else
  (void)directory;
  (void)name;
#endif
}

void AddTemporary(const std::filesystem::path& path) { AddTemporaryAt(AT_FDCWD, path.native()); }

void RemoveTemporary(const std::filesystem::path& path) {
  RemoveTemporaryAt(AT_FDCWD, path.native());
}

// Failed unlinks are ignored; every slot ends free.
void RemoveTemporaries() {
#ifndef __EMSCRIPTEN__
  StopSignalsHeld held;
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (!g_temporaryInUse[i]) continue;
    ::unlinkat(g_temporaryDirectory[i], g_temporaries[i], 0);
    g_temporaryInUse[i] = 0;
  }
#endif
}

}  // namespace host
