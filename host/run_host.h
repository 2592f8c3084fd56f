// The native host: a window (or a headless run), PNG snaps, and the run.
#pragma once

#include "host/options.h"
#include "host/runner.h"

namespace host {

// Opens the window (unless headless) and runs `program`; returns the exit code.
int RunHost(const Options& options, Program program);

}  // namespace host
