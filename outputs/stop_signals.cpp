#include "outputs/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace host {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_stopSignal = 0;

// The temporaries a signal removes, in fixed storage the handler can read:
// a pack build writes at most a pack's files at once.
constexpr int kMostTemporaries = 32;
char g_temporaries[kMostTemporaries][4096];
volatile sig_atomic_t g_temporaryInUse[kMostTemporaries];

#ifndef __EMSCRIPTEN__
void Install(void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
}

void SetFlag(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

void RemoveTemporariesAndEnd(int signal) {
  for (int i = 0; i < kMostTemporaries; ++i)
    if (g_temporaryInUse[i]) ::unlink(g_temporaries[i]);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The registry changes with the signals held back, so that the handler never
// sees a slot half written.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kStopSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};
#endif

}  // namespace

void CatchStopSignals() {
#ifndef __EMSCRIPTEN__
  Install(SetFlag);
#endif
}

int StopSignal() { return g_stopSignal; }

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

void AddTemporary(const std::filesystem::path& path) {
#ifndef __EMSCRIPTEN__
  const std::string& name = path.native();
  if (name.size() >= sizeof g_temporaries[0]) return;
  SignalsHeld held;
  for (int i = 0; i < kMostTemporaries; ++i) {
    if (g_temporaryInUse[i]) continue;
    std::memcpy(g_temporaries[i], name.c_str(), name.size() + 1);
    g_temporaryInUse[i] = 1;
    return;
  }
#else
  (void)path;
#endif
}

void RemoveTemporary(const std::filesystem::path& path) {
#ifndef __EMSCRIPTEN__
  SignalsHeld held;
  for (int i = 0; i < kMostTemporaries; ++i)
    if (g_temporaryInUse[i] && path.native() == g_temporaries[i]) g_temporaryInUse[i] = 0;
#else
  (void)path;
#endif
}

}  // namespace host
