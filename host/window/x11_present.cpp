#include "host/window/x11_present.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace host {

// Our own connection to the server: its only events are the server's word
// that it has read a shown picture, so nobody else's event loop sees them.
struct X11Present::State {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int completion_event = 0;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  SDL_Surface* surface = nullptr;
  int unread = 0;  // pictures sent that the server has not said it has read
};

namespace {

// Xlib has one error handler for the whole process: errors on our own
// connection are noted here, the rest go on to the handler that was there.
Display* g_own_display = nullptr;
bool g_own_error = false;
XErrorHandler g_previous_handler = nullptr;

int NoteError(Display* display, XErrorEvent* event) {
  if (display == g_own_display) {
    g_own_error = true;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

}  // namespace

std::unique_ptr<X11Present> X11Present::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
  if (!display) return nullptr;
  auto state = std::make_unique<State>();
  state->display = display;
  state->window = info.info.x11.window;
  XWindowAttributes attributes;
  const bool usable =
      XShmQueryExtension(display) && XGetWindowAttributes(display, state->window, &attributes) &&
      attributes.visual->red_mask == 0xFF0000 && attributes.visual->green_mask == 0xFF00 &&
      attributes.visual->blue_mask == 0xFF;
  if (!usable) {
    XCloseDisplay(display);
    return nullptr;
  }
  state->visual = attributes.visual;
  state->depth = attributes.depth;
  state->gc = XCreateGC(display, state->window, 0, nullptr);
  state->completion_event = XShmGetEventBase(display) + ShmCompletion;
  g_own_display = display;
  g_previous_handler = XSetErrorHandler(NoteError);
  return std::unique_ptr<X11Present>(new X11Present(std::move(state)));
}

X11Present::X11Present(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Present::~X11Present() {
  WaitForServer();
  FreeCanvas();
  XFreeGC(state_->display, state_->gc);
  XCloseDisplay(state_->display);
  XSetErrorHandler(g_previous_handler);
  g_own_display = nullptr;
}

void X11Present::WaitForServer() {
  State& s = *state_;
  auto take_events = [&s] {
    while (XPending(s.display)) {
      XEvent event;
      XNextEvent(s.display, &event);
      if (event.type == s.completion_event && s.unread > 0) --s.unread;
    }
  };
  take_events();  // reads what the server has sent, without waiting for it
  if (s.unread == 0) return;
  // Still being read: once the round trip returns, everything sent before
  // it has been dealt with.
  XSync(s.display, False);
  take_events();
  s.unread = 0;
}

void X11Present::FreeCanvas() {
  State& s = *state_;
  if (s.surface) SDL_FreeSurface(s.surface);
  s.surface = nullptr;
  if (!s.image) return;
  XShmDetach(s.display, &s.segment);
  XSync(s.display, False);
  s.image->data = nullptr;  // the shared memory is not Xlib's to free
  XDestroyImage(s.image);
  s.image = nullptr;
  shmdt(s.segment.shmaddr);
  s.segment = {};
}

SDL_Surface* X11Present::Canvas(int width, int height, bool* remade) {
  State& s = *state_;
  *remade = false;
  WaitForServer();
  if (s.surface && s.surface->w == width && s.surface->h == height) return s.surface;
  FreeCanvas();
  *remade = true;
  if (width <= 0 || height <= 0) return nullptr;
  s.image = XShmCreateImage(s.display, s.visual, s.depth, ZPixmap, nullptr, &s.segment,
                            unsigned(width), unsigned(height));
  const bool little_endian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
  if (!s.image || s.image->bits_per_pixel != 32 ||
      s.image->byte_order != (little_endian ? LSBFirst : MSBFirst)) {
    if (s.image) XDestroyImage(s.image);
    s.image = nullptr;
    return nullptr;
  }
  const size_t bytes = size_t(s.image->bytes_per_line) * size_t(height);
  s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* memory =
      s.segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(s.segment.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    if (s.segment.shmid >= 0) shmctl(s.segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(s.image);
    s.image = nullptr;
    s.segment = {};
    return nullptr;
  }
  s.segment.shmaddr = s.image->data = static_cast<char*>(memory);
  s.segment.readOnly = False;
  g_own_error = false;
  XShmAttach(s.display, &s.segment);
  XSync(s.display, False);  // a server on another machine refuses the memory here
  // Marked for removal now: it goes when both sides have let go, even if
  // this process is killed.
  shmctl(s.segment.shmid, IPC_RMID, nullptr);
  if (g_own_error) {
    s.image->data = nullptr;
    XDestroyImage(s.image);
    s.image = nullptr;
    shmdt(memory);
    s.segment = {};
    return nullptr;
  }
  s.surface = SDL_CreateRGBSurfaceWithFormatFrom(memory, width, height, 32, s.image->bytes_per_line,
                                                 SDL_PIXELFORMAT_ARGB8888);
  if (!s.surface) {
    FreeCanvas();
    return nullptr;
  }
  SDL_FillRect(s.surface, nullptr, 0xFF000000u);
  return s.surface;
}

void X11Present::Show(const SDL_Rect* rects, int count) {
  State& s = *state_;
  if (!s.image || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    // The server says when it has read the last one; the ones before it it
    // has read by then.
    const bool last = i == count - 1;
    XShmPutImage(s.display, s.window, s.gc, s.image, r.x, r.y, r.x, r.y, unsigned(r.w),
                 unsigned(r.h), last ? True : False);
  }
  ++s.unread;
  XFlush(s.display);
}

}  // namespace host
