/*
 * Calls Xlib through pointers taken at run time, both to keep the process alive through X errors
 * and to do the few window jobs the display needs. One file-wide XLibrary value holds the pointers
 * and the state the callbacks write. Functions that need a pointer run load() first and have a
 * fixed answer for when it fails. Errors and events about the watched window meet in lose_window;
 * callers learn of a loss by asking x_window_gone() or x_connection_lost() afterwards, since a
 * callback cannot return it to them.
 */
#include "screen/desktop/x11_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <string>

#include "runtime/quoted_name.hpp"
#include "screen/desktop/x_library.hpp"

namespace keldoran {

namespace {

// A pointer stays null until load() finds its function. `lost` and `errors_seen` change inside
// Xlib callbacks, `window_gone` there or in note_x_event.
struct XLibrary {
  bool loaded = false;
  bool lost = false;
  unsigned long watched_window = 0;
  bool window_gone = false;
  unsigned long errors_seen = 0;
  decltype(&XSetErrorHandler) set_error_handler = nullptr;
  decltype(&XSetIOErrorHandler) set_io_error_handler = nullptr;
  decltype(&XSetIOErrorExitHandler) set_io_error_exit_handler = nullptr;
  decltype(&XInternAtom) intern_atom = nullptr;
  decltype(&XGetWindowProperty) get_window_property = nullptr;
  decltype(&XFree) free = nullptr;
  decltype(&XSetWindowBackground) set_window_background = nullptr;
  decltype(&XClearWindow) clear_window = nullptr;
  decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&XSelectInput) select_input = nullptr;
  decltype(&XMapRaised) map_raised = nullptr;
  decltype(&XChangeProperty) change_property = nullptr;
  decltype(&XFlush) flush = nullptr;
};

XLibrary x;

// Only success is remembered: after a failure the next call tries the library again.
bool load() {
  if (x.loaded) return true;
  void* library = open_x_library("libX11.so.6");
  if (library == nullptr) return false;
  take(library, x.set_error_handler, "XSetErrorHandler");
  take(library, x.set_io_error_handler, "XSetIOErrorHandler");
  take(library, x.set_io_error_exit_handler, "XSetIOErrorExitHandler");
  take(library, x.intern_atom, "XInternAtom");
  take(library, x.get_window_property, "XGetWindowProperty");
  take(library, x.free, "XFree");
  take(library, x.set_window_background, "XSetWindowBackground");
  take(library, x.clear_window, "XClearWindow");
  take(library, x.get_window_attributes, "XGetWindowAttributes");
  take(library, x.select_input, "XSelectInput");
  take(library, x.map_raised, "XMapRaised");
  take(library, x.change_property, "XChangeProperty");
  take(library, x.flush, "XFlush");
  // The three handler setters are not required here. Their callers test each for null, so a
  // library without one of them still serves the rest.
  x.loaded = x.intern_atom != nullptr && x.get_window_property != nullptr && x.free != nullptr &&
             x.set_window_background != nullptr && x.clear_window != nullptr &&
             x.get_window_attributes != nullptr && x.select_input != nullptr && x.map_raised != nullptr &&
             x.flush != nullptr && x.change_property != nullptr;
  return x.loaded;
}

// Xlib calls this before the exit handler, so at the first failure `lost` is still false and the
// line is printed. Once keep_running has set it, later failures on the connection stay silent.
int report_lost_server(Display* display) {
  if (!x.lost) {
    std::fprintf(stderr, "keldoran: lost the connection to display %s\n",
                 quoted_name(DisplayString(display), Quotes::double_always).c_str());
  }
  return 0;
}

// One destruction can be noticed twice, by a protocol error and by DestroyNotify; the flag keeps
// the report to one line.
void lose_window(Display* display) {
  if (x.window_gone) return;
  x.window_gone = true;
  std::fprintf(stderr, "keldoran: lost the window on display %s\n", quoted_name(DisplayString(display), Quotes::double_always).c_str());
}

// A protocol error answers a request already made, most often about a
// window another client destroyed or one SDL still names after destroying
// it; the request is lost and the process goes on.
int note_x_error(Display* display, XErrorEvent* error) {
  ++x.errors_seen;
  // Without the test for 0, an error carrying resource id 0 would match the 0 that means no window
  // is watched.
  if (x.watched_window != 0 && error->resourceid == x.watched_window) lose_window(display);
  return 0;
}

// Returning instead of exiting: the X library then fails every later call
// on this connection, and the display stops using it.
void keep_running(Display*, void*) { x.lost = true; }

// The window named by the root's _NET_SUPPORTING_WM_CHECK, or None.
Window supporting_window(Display* display, Window window, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  Window found = None;
  if (x.get_window_property(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
          Success &&
      data != nullptr) {
    // Xlib hands out format-32 items as longs, whatever their size, so one item can be read as a
    // Window directly.
    if (type == XA_WINDOW && format == 32 && count == 1) found = *reinterpret_cast<Window*>(data);
    // Freed whether or not the type matched, because Xlib allocates the buffer even for a property
    // with no items.
    x.free(data);
  }
  return found;
}

}  // namespace

// Both handlers are process-wide and take no display, which is why they can be set before a
// connection exists.
void quiet_x_io_errors() {
  if (!load()) return;
  if (x.set_error_handler != nullptr) x.set_error_handler(note_x_error);
  if (x.set_io_error_handler != nullptr) x.set_io_error_handler(report_lost_server);
}

void watch_x_window(unsigned long window) {
  x.watched_window = window;
  // A loss noted for the previous window must not count against the new one.
  x.window_gone = false;
}

bool x_window_gone() { return x.window_gone; }

unsigned long x_errors_seen() { return x.errors_seen; }

void note_x_event(const void* x_event) {
  const auto& event = *static_cast<const XEvent*>(x_event);
  if (event.type == DestroyNotify && x.watched_window != 0 && event.xdestroywindow.window == x.watched_window) {
    lose_window(event.xdestroywindow.display);
  }
}

// Unlike the handlers above, this one belongs to a single connection, so the display must already
// be open.
void survive_x_connection_loss(void* display) {
  if (load() && x.set_io_error_exit_handler != nullptr) {
    x.set_io_error_exit_handler(static_cast<Display*>(display), keep_running, nullptr);
  }
}

bool x_connection_lost() { return x.lost; }

bool window_manager_runs(void* x_display) {
  // With no library to ask, the answer is that a manager runs.
  if (!load()) return true;
  auto* display = static_cast<Display*>(x_display);
  // True means the atom is not created: None shows that no client has ever used the name, so no
  // property can exist.
  Atom check = x.intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  // A window manager that died leaves the root's property behind; its
  // window, which names itself, is gone with it.
  Window wm = supporting_window(display, DefaultRootWindow(display), check);
  // If the root names window 0x400001, that window must name 0x400001 too. When it is gone, the
  // second read raises a protocol error and yields None; note_x_error must be installed by then,
  // as Xlib's default handler would exit.
  return wm != None && supporting_window(display, wm, check) == wm;
}

void paint_window_black(void* x_display, unsigned long window) {
  if (!load()) return;
  auto* display = static_cast<Display*>(x_display);
  // A new background alone leaves the present contents as they are; the clear that follows paints
  // it.
  x.set_window_background(display, window, BlackPixel(display, DefaultScreen(display)));
  x.clear_window(display, window);
}

bool map_full_screen(void* x_display, unsigned long window) {
  if (!load()) return false;
  auto* display = static_cast<Display*>(x_display);
  // False creates the atom if no client has used it yet, so None here means the request failed.
  Atom state = x.intern_atom(display, "_NET_WM_STATE", False);
  Atom full_screen = x.intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
  if (state == None || full_screen == None) return false;
  // Set before the window is mapped, the state is the window's request.
  x.change_property(display, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&full_screen),
                    1);
  x.map_raised(display, window);
  // Nothing here waits for a reply, so without the flush the requests could stay in Xlib's buffer
  // while the caller waits for events.
  x.flush(display);
  return true;
}

// Only bytes still unread on the socket end the wait early. Events Xlib has already queued do not,
// so handle those first. A signal can also cut the wait short.
void wait_for_x_input(void* x_display, int milliseconds) {
  struct pollfd input {ConnectionNumber(static_cast<Display*>(x_display)), POLLIN, 0};
  poll(&input, 1, milliseconds);
}

void watch_desktop_size(void* x_display) {
  if (!load()) return;
  auto* display = static_cast<Display*>(x_display);
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  if (x.get_window_attributes(display, root, &attributes) == 0) return;
  // XSelectInput replaces this client's whole mask for the window, so the events already selected
  // on the root are kept by adding to them.
  x.select_input(display, root, attributes.your_event_mask | StructureNotifyMask);
}

std::optional<DesktopSize> root_resized(const void* x_event) {
  const auto& event = *static_cast<const XEvent*>(x_event);
  // The two windows are equal when a window reports its own change. They differ when a parent is
  // told about a child, which says nothing of the desktop's size.
  if (event.type != ConfigureNotify || event.xconfigure.window != event.xconfigure.event) return std::nullopt;
  const XConfigureEvent& configure = event.xconfigure;
  // The program's own window sends ConfigureNotify as well; only the root's size is the desktop's.
  if (configure.window != DefaultRootWindow(configure.display)) return std::nullopt;
  return DesktopSize{configure.width, configure.height};
}

}  // namespace keldoran
