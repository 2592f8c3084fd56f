// Signals that end a run the way a stop does. SIGINT, SIGTERM and SIGHUP only
// set a flag, which the run (at each retrace) and the renderer (at each
// chunk) look at: they then end as after --max-frames or the end of the
// length, closing every output whole. SIGXFSZ is ignored, so that a write
// past `ulimit -f` fails with "File too large" and is reported as any failed
// write instead of killing the process with the file half written.
#pragma once

#include <filesystem>
#include <string>

namespace host {

void CatchStopSignals();
// The signal that asked for the stop; 0 while none has.
int StopSignal();
// As a shell reports a process ended by it: 128 + its number.
int StopSignalExitCode(int signal);
// "SIGTERM" for SIGTERM.
std::string StopSignalName(int signal);

// A tool that has no place to stop at ends at once on these signals instead,
// first removing the files it is writing beside their names, so that no
// half-written temporary is left behind.
void EndOnStopSignals();
void AddTemporary(const std::filesystem::path& path);
void RemoveTemporary(const std::filesystem::path& path);

}  // namespace host
