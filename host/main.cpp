// quillrow: runs the program on the emulated PC, in a window or headless.
#include <iostream>
#include <memory>

#include "app/driver.h"
#include "host/options.h"
#include "host/runner.h"
#include "outputs/stop_signals.h"

int main(int argc, char** argv) {
  // Before anything is made, so that a signal at any time ends the run with
  // its outputs closed and the default pack's copy removed.
  host::CatchStopSignals();
  host::Options options;
  if (auto code = host::ParseCommandLine(argc, argv, &options, std::cout, std::cerr)) return *code;
  std::unique_ptr<host::PackCopy> copy;
  if (auto pack = host::DefaultPack(options, "/proc/self/exe"); !pack.empty()) {
    std::string error;
    copy = std::make_unique<host::PackCopy>(pack, &error);
    if (copy->path().empty()) {
      std::cerr << "quillrow: " << error << "\n";
      return 1;
    }
    std::cerr << "quillrow: no pack in " << options.pack.string() << "; running the default pack "
              << pack.string() << "\n";
    options.pack = copy->path();
  }
  return host::RunHost(options, &app::RunProgram);
}
