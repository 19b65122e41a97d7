// Starts a command and prints the milliseconds until the centre of the X
// screen stops being black, that is until its first frame is shown.
// usage: first-frame-probe COMMAND [ARGS...]

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: first-frame-probe COMMAND [ARGS...]\n", stderr);
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    std::fputs("first-frame-probe: no X display\n", stderr);
    return 1;
  }
  Window root = DefaultRootWindow(x);
  int cx = DisplayWidth(x, DefaultScreen(x)) / 2;
  int cy = DisplayHeight(x, DefaultScreen(x)) / 2;
  auto started = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), STDOUT_FILENO);
    dup2(fileno(null), STDERR_FILENO);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double elapsed_ms = -1;
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
    XImage* image = XGetImage(x, root, cx, cy, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = image != nullptr ? XGetPixel(image, 0, 0) : 0;
    if (image != nullptr) XDestroyImage(image);
    if ((pixel & 0xFFFFFF) != 0) {
      elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // A program that ignores SIGTERM gets two seconds, then SIGKILL.
  kill(child, SIGTERM);
  auto asked = std::chrono::steady_clock::now();
  while (waitpid(child, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(2)) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XCloseDisplay(x);
  if (elapsed_ms < 0) return 1;
  std::printf("%.1f\n", elapsed_ms);
  return 0;
}
