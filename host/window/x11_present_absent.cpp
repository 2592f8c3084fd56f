// Built without Xlib's development files: there is no shared-memory present,
// and the window shows its pixels through SDL's own surface.
#include "host/window/x11_present.h"

namespace host {

struct X11Present::State {};

std::unique_ptr<X11Present> X11Present::Open(SDL_Window*) { return nullptr; }
X11Present::X11Present(std::unique_ptr<State> state) : state_(std::move(state)) {}
X11Present::~X11Present() = default;
SDL_Surface* X11Present::Canvas(int, int, bool*) { return nullptr; }
void X11Present::Show(const SDL_Rect*, int) {}

}  // namespace host
