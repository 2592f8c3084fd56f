// The whole native host: a window, or headless, around one run. The window
// and the video writer live in modules, each loaded only when it is needed.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "host/runner.h"

namespace host {
namespace {

namespace fs = std::filesystem;

using OpenWindow = Frontend* (*)(const Options*, std::ostream*);

// A module's function, from the module beside the program (a build tree) or
// where it is installed; nullptr with the reason in `failure`.
void* LoadModule(const char* file, const char* function, std::string* failure) {
  std::error_code ec;
  const fs::path directory = fs::read_symlink("/proc/self/exe", ec).parent_path();
  *failure = "not found";
  for (const fs::path& path : {directory / file, directory / QUILLROW_MODULES_FROM_BINDIR / file}) {
    if (!fs::exists(path, ec)) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      *failure = dlerror();
      continue;
    }
    if (void* found = dlsym(module, function)) return found;
    *failure = dlerror();
  }
  return nullptr;
}

OpenWindow LoadWindowModule(std::ostream& err) {
  std::string failure;
  if (void* open = LoadModule("quillrow-window.so", "QuillrowOpenWindow", &failure))
    return reinterpret_cast<OpenWindow>(open);
  err << "quillrow: cannot load the window (quillrow-window.so: " << failure
      << ").\nRun it with --headless (see quillrow --help).\n";
  return nullptr;
}

// The video writer's module, loaded with the first video.
VideoOutput* OpenVideo(const fs::path& path, uint64_t start_tick, std::string* error) {
  static VideoOpener open = nullptr;
  static std::string failure;
  if (!open && failure.empty())
    open = reinterpret_cast<VideoOpener>(
        LoadModule("quillrow-video.so", "QuillrowOpenVideo", &failure));
  if (!open) {
    *error = "cannot write " + path.string() +
             ": cannot load the video writer (quillrow-video.so: " + failure + ")";
    return nullptr;
  }
  return open(path, start_tick, error);
}

}  // namespace

int RunHost(const Options& options, Program program) {
  if (options.headless) {
    NullFrontend frontend;
    return RunMachine(options, frontend, program, std::cout, std::cerr, OpenVideo);
  }
  const OpenWindow open = LoadWindowModule(std::cerr);
  if (!open) return kExitHostError;
  std::unique_ptr<Frontend> frontend(open(&options, &std::cerr));
  if (!frontend) return kExitHostError;
  const int code = RunMachine(options, *frontend, program, std::cout, std::cerr, OpenVideo);
  frontend.reset();  // window and sound closed before the process ends
  return code;
}

}  // namespace host
