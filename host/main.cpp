// quillrow: runs the program on the emulated PC, in a window or headless.
#include <iostream>

#include "app/driver.h"
#include "host/options.h"
#include "host/run_host.h"

int main(int argc, char** argv) {
  host::Options options;
  if (auto code = host::ParseCommandLine(argc, argv, &options, std::cout, std::cerr)) return *code;
  return host::RunHost(options, &app::RunProgram);
}
