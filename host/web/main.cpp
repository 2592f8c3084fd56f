// quillrow in a browser: the page's host runs the program again and again
// (a key after its end, or another pack from the page). The few options
// come from the page's address (page/quillrow-page/1-start.js); built for node, the
// same program runs headless on real files, for the tests.
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "host/options.h"
#include "host/runner.h"
#include "host/web/web_frontend.h"
#include "outputs/whole_number.h"

namespace {

constexpr const char* kUsage =
    "usage: quillrow [--headless] [--pack DIR] [--keys SCRIPT] [--wav FILE] [--trace FILE]\n"
    "                [--max-frames N] [--speed X] [--fast-until FRAME]\n";

// The command line of the native host, as far as a page or a test needs it.
bool ParseArguments(int argc, char** argv, host::Options* options, double* speed,
                    uint64_t* fast_until, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--headless") {
      options->headless = true;
      continue;
    }
    if (i + 1 >= argc) {
      *error = std::string(name) + " needs a value";
      return false;
    }
    const std::string_view value = argv[++i];
    if (name == "--pack") {
      options->pack = std::string(value);
    } else if (name == "--keys") {
      if (!host::ParseKeysScript(value, &options->keys, error)) return false;
    } else if (name == "--wav") {
      options->wav = std::string(value);
    } else if (name == "--trace") {
      options->trace = std::string(value);
    } else if (name == "--max-frames") {
      if (!host::ParseWholeNumber(value, 1, UINT64_MAX, &options->max_frames)) {
        *error = "--max-frames takes a positive number";
        return false;
      }
    } else if (name == "--speed") {
      char* end = nullptr;
      const std::string text(value);
      *speed = std::strtod(text.c_str(), &end);
      if (end != text.c_str() + text.size() || !(*speed >= 0 && *speed <= 1000)) {
        *error = "--speed takes a number from 0 to 1000";
        return false;
      }
    } else if (name == "--fast-until") {
      if (!host::ParseWholeNumber(value, 1, UINT64_MAX, fast_until)) {
        *error = "--fast-until takes a frame number";
        return false;
      }
    } else {
      *error = "unknown option " + std::string(name);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  double speed = 0;
  uint64_t fast_until = 0;
  std::string error;
  if (!ParseArguments(argc, argv, &options, &speed, &fast_until, &error)) {
    std::cerr << "quillrow: " << error << "\n" << kUsage;
    if (!options.headless) host::WebFrontend::ShowError("quillrow: " + error);
    return 2;
  }
  if (options.headless) {
    host::NullFrontend frontend;
    return host::RunMachine(options, frontend, &app::RunProgram, std::cout, std::cerr);
  }
  // The page's runs write sound captures here; the page downloads them.
  options.snap_dir = "/captures";
  host::WebFrontend frontend(speed);
  for (;;) {
    frontend.BeginRun();
    frontend.RunFastUntil(fast_until);
    std::ostringstream out;
    const int code = host::RunMachine(options, frontend, &app::RunProgram, out, frontend.err());
    frontend.EndRun(code);
    std::string pack;
    if (frontend.TakeRestart(&pack)) options.pack = pack;
    // The keys script belongs to the first run; later runs are the user's.
    options.keys = {};
    fast_until = 0;
  }
}
