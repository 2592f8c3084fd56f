// Signals that end a run the way a stop does. SIGINT, SIGTERM and SIGHUP only
// set a flag, which the run (at each retrace) and the renderer (at each
// chunk) look at: they then end as after --max-frames or the end of the
// length, closing every output whole. SIGXFSZ is ignored, so that a write
// past `ulimit -f` fails with "File too large" and is reported as any failed
// write instead of killing the process with the file half written.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>

namespace host {

void CatchStopSignals();
// The signal that asked for the stop; 0 while none has.
int StopSignal();
// Asks for the stop as `signal` would have: a writer whose reader went away
// (EPIPE, SIGPIPE being ignored) ends where a stop signal would end it.
void RequestStop(int signal);
// As a shell reports a process ended by it: 128 + its number.
int StopSignalExitCode(int signal);
// "SIGTERM" for SIGTERM.
std::string StopSignalName(int signal);

// SIGPIPE is ignored by both: a write to a reader that went away fails with
// EPIPE, which the writer reports and ends on with its other outputs whole.
//
// A tool that has no place to stop at ends at once on these signals instead,
// first removing the files it is writing beside their names, so that no
// half-written temporary is left behind.
void EndOnStopSignals();
void AddTemporary(const std::filesystem::path& path);
void RemoveTemporary(const std::filesystem::path& path);
// The same for the file `name` in the open directory `directory`, however
// long the directory's own path.
void AddTemporaryAt(int directory, const std::string& name);
void RemoveTemporaryAt(int directory, const std::string& name);
// Removes every temporary still registered (a tool that gives up half way,
// out of memory, leaves none behind).
void RemoveTemporaries();

// While one lives, the stop signals wait: a step that must not be cut in two
// (a temporary's creation and its registration, the renames that put a set
// of files in place) runs whole, and a signal that came meanwhile acts when
// it ends.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  [[maybe_unused]] sigset_t before_;  // the mask to go back to
};

}  // namespace host
