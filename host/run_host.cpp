#include "host/run_host.h"

#include <iostream>
#include <memory>

#include "host/sdl_frontend.h"
#include "host/snapshot.h"

namespace host {

int RunHost(const Options& options, Program program) {
  if (options.headless) {
    NullFrontend frontend;
    return RunMachine(options, frontend, program, std::cout, std::cerr, &SaveScreen);
  }
  std::unique_ptr<SdlFrontend> frontend = SdlFrontend::Open(options, std::cerr);
  if (!frontend) return kExitHostError;
  const int code = RunMachine(options, *frontend, program, std::cout, std::cerr, &SaveScreen);
  frontend.reset();  // window and sound closed before the process ends
  return code;
}

}  // namespace host
