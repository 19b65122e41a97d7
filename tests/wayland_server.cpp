#include "tests/wayland_server.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace keldoran::testing {

WaylandServer::WaylandServer(const XServer& host) {
  if (host.running()) start("x11-backend.so", &host);
}

WaylandServer::WaylandServer(Headless) { start("headless-backend.so", nullptr); }

void WaylandServer::start(const std::string& backend, const XServer* host) {
  char dir[] = "/tmp/keldoran-wayland-XXXXXX";
  if (mkdtemp(dir) == nullptr) return;
  runtime_dir_ = dir;
  chmod(dir, 0700);
  Environment environment;
  environment.set.emplace_back("XDG_RUNTIME_DIR", runtime_dir_);
  environment.unset.emplace_back("WAYLAND_DISPLAY");
  if (host != nullptr) {
    environment.set.emplace_back("DISPLAY", host->display());
  } else {
    environment.unset.emplace_back("DISPLAY");
  }
  // Pixman: the GL renderer stalls on machines without a GPU.
  pid_ = start_child({"/usr/bin/weston", "--backend=" + backend, "--use-pixman", "--socket=" + socket_,
                      "--width=1280", "--height=1024", "--idle-time=0"},
                     "/", ChildStreams{}, environment);
  std::filesystem::path socket = std::filesystem::path(runtime_dir_) / socket_;
  // The socket appears once the compositor takes clients; a moment more
  // lets its output window map.
  for (int i = 0; i < 200 && !ready_; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    ready_ = std::filesystem::exists(socket);
  }
  if (ready_) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

WaylandServer::~WaylandServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!runtime_dir_.empty()) std::filesystem::remove_all(runtime_dir_);
}

void WaylandServer::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

Environment WaylandServer::client_environment() const {
  Environment environment;
  environment.set.emplace_back("XDG_RUNTIME_DIR", runtime_dir_);
  environment.set.emplace_back("WAYLAND_DISPLAY", socket_);
  environment.unset.emplace_back("DISPLAY");
#if defined(__SANITIZE_ADDRESS__)
  // SDL's Wayland backend unloads the libraries it loaded (xkbcommon, the
  // cursor theme) before the leak check, which then cannot tell whose their
  // allocations were, nor be told to pass over them.
  environment.set.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
#endif
  return environment;
}

}  // namespace keldoran::testing
