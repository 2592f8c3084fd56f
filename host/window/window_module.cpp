// The window's half of the host, built as a module of its own: quillrow
// loads it (and with it SDL and the libraries SDL brings) only when a window
// opens, so a headless run starts without them.
#include <ostream>

#include "host/window/sdl_frontend.h"

extern "C" __attribute__((visibility("default"))) host::Frontend* QuillrowOpenWindow(
    const host::Options* options, std::ostream* err) {
  return host::SdlFrontend::Open(*options, *err).release();
}
