// The whole native host: a window, or headless, around one run. The window
// lives in a module loaded only when one is opened.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "host/runner.h"

namespace host {
namespace {

namespace fs = std::filesystem;

using OpenWindow = Frontend* (*)(const Options*, std::ostream*);

// The module beside the program (a build tree), or where it is installed.
OpenWindow LoadWindowModule(std::ostream& err) {
  std::error_code ec;
  const fs::path directory = fs::read_symlink("/proc/self/exe", ec).parent_path();
  std::string failure = "not found";
  for (const fs::path& path :
       {directory / "quillrow-window.so", directory / QUILLROW_WINDOW_MODULE_FROM_BINDIR}) {
    if (!fs::exists(path, ec)) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      failure = dlerror();
      continue;
    }
    if (auto open = reinterpret_cast<OpenWindow>(dlsym(module, "QuillrowOpenWindow"))) return open;
    failure = dlerror();
  }
  err << "quillrow: cannot load the window (quillrow-window.so: " << failure
      << ").\nRun it with --headless (see quillrow --help).\n";
  return nullptr;
}

}  // namespace

int RunHost(const Options& options, Program program) {
  if (options.headless) {
    NullFrontend frontend;
    return RunMachine(options, frontend, program, std::cout, std::cerr);
  }
  const OpenWindow open = LoadWindowModule(std::cerr);
  if (!open) return kExitHostError;
  std::unique_ptr<Frontend> frontend(open(&options, &std::cerr));
  if (!frontend) return kExitHostError;
  const int code = RunMachine(options, *frontend, program, std::cout, std::cerr);
  frontend.reset();  // window and sound closed before the process ends
  return code;
}

}  // namespace host
