// One run of the program on the emulated PC, the core of every host: power-on, the scripted and
// real keys, per-frame trace and snaps, sound recording, and how the run ends.
#pragma once

#include <iosfwd>

#include "host/frontend.h"
#include "host/options.h"
#include "host/video_output.h"

namespace host {

using Program = int (*)();

// Exit codes of the host itself (the program's own pass through unchanged).
inline constexpr int kExitHostError = 1;       // no display, a failure of the host's own
inline constexpr int kExitBadCommandLine = 2;  // an output that is one of the run's inputs
inline constexpr int kExitMaxFrames = 3;       // --max-frames reached
inline constexpr int kExitScriptEnded = 4;     // headless: waits for a key after the script
// --wav, --trace, --snap or --video asked for and not fully written (a snap
// whose frame never came, the snap directory that could not be made, standard
// output that could not be written). Taken over whatever the run ended with.
// A stop signal ends the run with 128 + its number, its outputs closed whole.
inline constexpr int kExitOutputFailed = 7;

// Runs `program` once on a freshly powered-on machine through `frontend`;
// returns the exit code. The final text screen goes to `out`, notices and
// error reports to `err`. Knows no SDL: every host's runs go through here.
// Videos (--video, and the window's hotkey) are made through `open_video`;
// without one a video asked for cannot be written.
int RunMachine(const Options& options, Frontend& frontend, Program program, std::ostream& out,
               std::ostream& err, VideoOpener open_video = nullptr);

// The whole host: opens the window (unless headless) and runs.
int RunHost(const Options& options, Program program);

}  // namespace host
