// The whole native host: a window, or headless, around one run.
#include <iostream>
#include <memory>

#include "host/runner.h"
#include "host/sdl_frontend.h"

namespace host {

int RunHost(const Options& options, Program program) {
  if (options.headless) {
    NullFrontend frontend;
    return RunMachine(options, frontend, program, std::cout, std::cerr);
  }
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options, std::cerr);
  if (!frontend) return kExitHostError;
  const int code = RunMachine(options, *frontend, program, std::cout, std::cerr);
  frontend.reset();  // window and sound closed before the process ends
  return code;
}

}  // namespace host
