/*
 * Starts private X servers for tests, drives programs on them and checks what they show. A
 * server's constructors all end in start(), whose result is the display name that clients,
 * screenshots and key presses are pointed at. Pictures travel from xwd through take_screenshot and
 * screen_in to a list of 320x200 colours, which can be compared with what the renderer's PNG
 * gives. The window helpers open a short-lived Xlib connection of their own and find their target
 * by its title. XConnectionWatch relays a program's traffic on a background thread and shares its
 * findings through atomics, so it can be queried while the program runs.
 */
#include "tests/x_server.hpp"

#include "tests/png_reader.hpp"
#include "tests/test_support.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace keldoran::testing {

namespace {

// Each byte of the top three is widened before its shift, so a first byte of 0x80 or more never
// lands in the sign bit of an int. Bytes 00 00 05 00 give 5 << 8 = 1280.
std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// Puts env in front of the client, so DISPLAY changes for that one child and the test process
// keeps its own environment.
ProcessResult run_x_client(const XServer& server, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/env", "DISPLAY=" + server.display()});
  return run_process(argv, "/");
}

XServer::XServer() {
  start({"/usr/bin/Xvfb", "-screen", "0", "1280x1024x24"}, {});
}

XServer::XServer(NestedIn nested) {
  const XServer& host = nested.host;
  // Without a live host nothing is started: display_ stays empty and running() is false, which the
  // test can check.
  if (!host.running()) return;
  Environment on_host;
  on_host.set.emplace_back("DISPLAY", host.display());
  start({"/usr/bin/Xephyr", "-screen", "1280x1024", "-resizeable"}, on_host);
}

XServer::XServer(WithoutRender) {
  start({"/usr/bin/Xvfb", "-screen", "0", "1280x1024x24", "-extension", "RENDER"}, {});
}

XServer::XServer(ResetsWhenEmpty) { start({"/usr/bin/Xvfb", "-screen", "0", "1280x1024x24"}, {}, true); }

XServer::XServer(TwoScreens) {
  start({"/usr/bin/Xvfb", "-screen", "0", "1280x1024x24", "-screen", "1", "800x600x24"}, {});
}

// Success shows only in display_. On any failure it stays empty, while pid_ may still hold a child
// for the destructor to end.
void XServer::start(std::vector<std::string> argv, const Environment& environment, bool resets) {
  int ready[2];
  if (pipe(ready) != 0) return;
  // The server inherits the write end and names its display there.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  // With TCP off, clients reach the server by its local socket, whose path XConnectionWatch
  // derives from the display number.
  argv.insert(argv.end(), {"-displayfd", std::to_string(ready[1]), "-nolisten", "tcp"});
  if (!resets) argv.push_back("-noreset");
  pid_ = start_child(argv, "/", ChildStreams{}, environment);
  // The parent must drop its own write end. Otherwise a server that dies before naming its display
  // would not give end of file, and the loop below would sit out its whole timeout.
  close(ready[1]);
  std::string number;
  // The 10 seconds apply to each byte, not to the whole name. Reading stops at the newline, so
  // "99\n" becomes ":99".
  struct pollfd wait_for {ready[0], POLLIN, 0};
  char c;
  while (poll(&wait_for, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  // The guard matters because kill() with -1 would signal every process the user may signal.
  // Waiting afterwards reaps the child, so no zombie is left.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void XServer::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Keeps the destructor from signalling a process that has since been given the same id. display_
  // is left alone, so running() still answers true after this.
  pid_ = -1;
}

std::optional<Screenshot> take_screenshot(const XServer& server, int screen) {
  ProcessResult xwd = run_x_client(server, {"/usr/bin/xwd", "-root", "-silent", "-display",
                                            server.display() + "." + std::to_string(screen)});
  const std::string& bytes = xwd.out;
  // The highest field read below is 19, which ends at byte 80, so 100 bytes cover every header
  // access.
  if (xwd.exit_status != 0 || bytes.size() < 100) return std::nullopt;
  // XWD: a header of 32-bit big-endian fields, the window name, the colour
  // map, then the Z pixmap.
  auto field = [&](int index) {
    return big_endian(reinterpret_cast<const unsigned char*>(&bytes[static_cast<std::size_t>(index) * 4]));
  };
  std::uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7);
  std::uint32_t bits_per_pixel = field(11), bytes_per_line = field(12), colours = field(19);
  // A colour map entry takes 12 bytes, so 256 entries put the pixels 3072 bytes after the header.
  // header_size already includes the window name.
  std::size_t start = header_size + std::size_t{colours} * 12;
  // Only four-byte pixels are understood. The size check keeps a cut-off dump from being read past
  // its end; at 5120 bytes a line, 1024 lines need 5,242,880 bytes.
  if (bits_per_pixel != 32 || bytes.size() < start + std::size_t{bytes_per_line} * height) return std::nullopt;
  Screenshot shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(&bytes[start + std::size_t{y} * bytes_per_line + std::size_t{x} * 4]);
      // Byte order 0 is least significant first, so a pixel lies in memory as blue, green, red,
      // unused; otherwise it is unused, red, green, blue.
      shot.rgb.push_back(byte_order == 0 ? std::array<std::uint8_t, 3>{p[2], p[1], p[0]}
                                         : std::array<std::uint8_t, 3>{p[1], p[2], p[3]});
    }
  }
  return shot;
}

std::vector<std::array<std::uint8_t, 3>> screen_in(const Screenshot& shot) {
  // A 1280x1024 shot gives scale 4, left 0 and top 32. The 200 rows are stretched over 240 units,
  // so each is 4.8 pixels high while a column is 4 wide.
  int scale = std::min(shot.width / 320, shot.height / 240);
  double left = (shot.width - 320.0 * scale) / 2;
  double top = (shot.height - 240.0 * scale) / 2;
  double row_height = 240.0 * scale / 200;
  std::vector<std::array<std::uint8_t, 3>> pixels;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The added half aims at the middle of a scaled pixel, away from its edges where rounding
      // could pick a neighbour. At scale 4, row 0 is sampled at y = 32 + 2.4, cut to 34, and row
      // 199 at 989.
      pixels.push_back(shot.at(static_cast<int>(left + (x + 0.5) * scale), static_cast<int>(top + (y + 0.5) * row_height)));
    }
  }
  return pixels;
}

Colours expected_colours(const std::filesystem::path& dir, bool caption) {
  return expected_colours_of(dir / "keldoran.dat", caption);
}

Colours expected_colours_of(const std::filesystem::path& landscape, bool caption) {
  TempDir scratch;
  std::filesystem::path picture = scratch.path() / "expected.png";
  std::vector<std::string> argv{KELDORAN_RENDER, "-o", picture.string()};
  if (!caption) argv.push_back("--no-caption");
  argv.push_back("--");
  argv.push_back(landscape.string());
  Colours colours;
  // A failed render gives an empty list, which can't equal the 64,000 colours screen_in returns.
  if (run_process(argv, scratch.path()).exit_status != 0) return colours;
  IndexedPng png = read_indexed_png(picture.string());
  for (std::uint8_t index : png.indexes) colours.push_back(png.palette[index]);
  return colours;
}

bool screen_shows_when(const XServer& server, const std::function<bool(const Colours&)>& test, int screen,
                       std::chrono::milliseconds limit) {
  // The limit is tested only between looks, so a slow screenshot can overrun it. A failed
  // screenshot counts as not there yet and is tried again.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto shot = take_screenshot(server, screen);
    if (shot && test(screen_in(*shot))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int first_row_unlike(const XServer& server, const IndexedPng& picture, std::chrono::milliseconds limit,
                     std::chrono::milliseconds between_looks) {
  // The picture must fit within the server's fixed size, or these offsets turn negative. A 640x480
  // picture gets left 320 and top 272.
  int left = (XServer::width - picture.width) / 2;
  int top = (XServer::height - picture.height) / 2;
  // Starting at 0 rather than -1 makes the loop run, and reports a mismatch if no screenshot ever
  // succeeds.
  int first_wrong_row = 0;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (first_wrong_row >= 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(between_looks);
    auto shot = take_screenshot(server);
    if (!shot) continue;
    // Each look begins as a match and is judged afresh; a failed screenshot above leaves the
    // previous look's answer standing.
    first_wrong_row = -1;
    for (int y = 0; y < picture.height && first_wrong_row < 0; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        auto index = picture.indexes[static_cast<std::size_t>(y * picture.width + x)];
        if (shot->at(left + x, top + y) != picture.palette[index]) {
          first_wrong_row = y;
          break;
        }
      }
    }
  }
  return first_wrong_row;
}

void press_key(const XServer& server, const std::string& key) { run_x_client(server, {"/usr/bin/xdotool", "key", key}); }

namespace {

// Calls `act` on each top-level KELDORAN window; false when there is none.
bool for_each_keldoran_window(const XServer& server, const std::function<void(::Display*, Window)>& act) {
  ::Display* x = XOpenDisplay(server.display().c_str());
  if (x == nullptr) return false;
  Window root = DefaultRootWindow(x), parent, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  // Only direct children of the root are listed. That suffices without a window manager, since one
  // that reparents windows would put its frames there instead.
  if (XQueryTree(x, root, &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
        if (std::strcmp(name, "KELDORAN") == 0) {
          act(x, children[i]);
          found = true;
        }
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
  }
  // Waits until the server has handled whatever `act` queued, so the effect has taken place there
  // when the caller goes on.
  XSync(x, False);
  XCloseDisplay(x);
  return found;
}

}  // namespace

XConnectionWatch::XConnectionWatch(const XServer& server) {
  if (!server.running()) return;
  // Display ":99" becomes /tmp/.X11-unix/X99, the socket that Xlib itself uses for a local
  // display.
  upstream_ = "/tmp/.X11-unix/X" + server.display().substr(1);
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  for (int attempt = 0; attempt < 50 && listener_ >= 0; ++attempt) {
    // Numbers run from 5000 to 5999, spread by process id so that parallel tests seldom collide.
    // Process 1234 starts at 5638, since 8638 % 1000 is 638, and each further attempt adds one.
    int number = 5000 + static_cast<int>((getpid() * 7 + attempt) % 1000);
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // An existing socket may belong to someone else's server, so it is passed over, never removed.
    if (access(path.c_str(), F_OK) == 0) continue;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) continue;
    if (listen(listener_, 16) != 0) break;
    socket_path_ = path;
    display_ = ":" + std::to_string(number);
    // Started last, because the thread reads upstream_ and listener_ without a lock; both are
    // final by now.
    thread_ = std::jthread([this](std::stop_token stop) { pass_bytes(stop); });
    return;
  }
}

XConnectionWatch::~XConnectionWatch() {
  // The thread polls listener_, so it must be joined before that descriptor is closed.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  if (listener_ >= 0) close(listener_);
  if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

void XConnectionWatch::pass_bytes(std::stop_token stop) {
  // Pairs of descriptors: the program's end, then the server's.
  std::vector<std::pair<int, int>> pairs;
  while (!stop.stop_requested()) {
    // Rebuilt every round: entry 0 is the listener, and pair i holds entries 1 + 2i and 2 + 2i.
    std::vector<pollfd> ready{{listener_, POLLIN, 0}};
    for (auto [program, server] : pairs) {
      ready.push_back({program, POLLIN, 0});
      ready.push_back({server, POLLIN, 0});
    }
    // The 50 ms timeout bounds how long a stop request goes unnoticed while no traffic flows.
    if (poll(ready.data(), ready.size(), 50) <= 0) continue;
    // Only the pairs polled have entries in `ready`; one accepted now waits
    // for the next round.
    const std::size_t polled = pairs.size();
    if (ready[0].revents & POLLIN) {
      int program = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, upstream_.c_str());
      if (program >= 0 && server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pairs.emplace_back(program, server);
        // Counted only once both halves are connected, so a refused upstream connection doesn't
        // show up.
        ++connections_;
      } else {
        if (program >= 0) close(program);
        if (server >= 0) close(server);
      }
    }
    std::vector<std::pair<int, int>> open_pairs;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (i >= polled) {
        open_pairs.push_back(pairs[i]);
        continue;
      }
      bool closed = false;
      for (int side = 0; side < 2 && !closed; ++side) {
        const pollfd& entry = ready[1 + 2 * i + static_cast<std::size_t>(side)];
        // Hang-ups and errors go through read() too, so bytes sent just before a close are still
        // passed on before it reports the end.
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        int from = side == 0 ? pairs[i].first : pairs[i].second;
        int to = side == 0 ? pairs[i].second : pairs[i].first;
        char buffer[65536];
        ssize_t count = read(from, buffer, sizeof buffer);
        closed = count <= 0;
        // send() may take only part of the buffer, so the rest is offered again. MSG_NOSIGNAL
        // turns a vanished receiver into an error here instead of a SIGPIPE that would kill the
        // test.
        for (ssize_t done = 0; !closed && done < count;) {
          ssize_t written = send(to, buffer + done, static_cast<std::size_t>(count - done), MSG_NOSIGNAL);
          closed = written <= 0;
          done += written;
        }
      }
      if (closed) {
        close(pairs[i].first);
        close(pairs[i].second);
      } else {
        open_pairs.push_back(pairs[i]);
      }
    }
    // Set only if pairs existed and none survived the round, so the time before the first client
    // doesn't count. A connection accepted in the same round as the last one closes also prevents
    // it.
    if (open_pairs.empty() && !pairs.empty() && watching_.load()) emptied_.store(true);
    pairs = std::move(open_pairs);
  }
  for (auto [program, server] : pairs) {
    close(program);
    close(server);
  }
}

bool destroy_window(const XServer& server) {
  return for_each_keldoran_window(server, [](::Display* x, Window window) { XDestroyWindow(x, window); });
}

StaleWindowManagerCheck::StaleWindowManagerCheck(const XServer& server) {
  ::Display* x = XOpenDisplay(server.display().c_str());
  if (x == nullptr) return;
  display_ = x;
  Window root = DefaultRootWindow(x);
  Window check = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
  Atom name = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  // Both windows name the check window, as a running window manager would have it. Destroying that
  // window removes its own copy, while the root's stays and points at nothing.
  for (Window window : {root, check}) {
    XChangeProperty(x, window, name, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  }
  XDestroyWindow(x, check);
  XSync(x, False);
  planted_ = true;
}

StaleWindowManagerCheck::~StaleWindowManagerCheck() {
  if (display_ != nullptr) XCloseDisplay(static_cast<::Display*>(display_));
}

bool request_close(const XServer& server) {
  // Stays false when no window matches; with several, the last one's result stands.
  bool sent = false;
  for_each_keldoran_window(server, [&](::Display* x, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
  });
  return sent;
}

std::optional<int> press_until_exit(ProgramRun& run, const XServer& server, const std::string& key,
                                    std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Presses are repeated because an early one may arrive before the program is ready for keys.
  // Each round also takes as long as xdotool needs.
  while (run.running() && std::chrono::steady_clock::now() < deadline) {
    press_key(server, key);
    run.wait(std::chrono::milliseconds(100));
  }
  return run.wait(std::chrono::milliseconds(0));
}

Environment on_display(const XServer* server) {
  Environment environment;
  if (server != nullptr) {
    environment.set.emplace_back("DISPLAY", server->display());
  } else {
    environment.unset.emplace_back("DISPLAY");
  }
  // Removed in both cases, so a program that prefers Wayland can't slip away to the desktop
  // session running the tests.
  environment.unset.emplace_back("WAYLAND_DISPLAY");
  return environment;
}

}  // namespace keldoran::testing
