#include "screen/desktop/x_server_probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/run_end.hpp"

namespace keldoran {

namespace {

using Clock = std::chrono::steady_clock;

// Closes the socket on every way out.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Waits for `events` on the socket until the deadline, a look at the
// signals at least every 100 ms.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    stop_if_asked_to_end();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    struct pollfd ready {fd, events, 0};
    int count = poll(&ready, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (count > 0) return true;
    if (count < 0 && errno != EINTR) return false;
  }
}

// A non-blocking connection; -1 when it is refused or does not complete in
// time.
int connect_within(int domain, const sockaddr* address, socklen_t size, Clock::time_point deadline) {
  int fd = socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, address, size) == 0) return fd;
  if (errno == EINPROGRESS && wait_for(fd, POLLOUT, deadline)) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
  }
  close(fd);
  return -1;
}

// The local server: its abstract socket first, as the X library tries it,
// then the socket file.
int connect_local(int display, Clock::time_point deadline) {
  std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
  for (bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    int fd = connect_within(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), size, deadline);
    if (fd >= 0) return fd;
  }
  return -1;
}

int connect_remote(const std::string& host, int display, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(6000 + display).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = connect_within(at->ai_family, at->ai_addr, at->ai_addrlen, deadline);
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

XServerAnswer probe_x_server(const XDisplayAddress& address, std::chrono::milliseconds limit, int* kept) {
  auto deadline = Clock::now() + limit;
  Socket server(address.host.empty() ? connect_local(address.display, deadline)
                                     : connect_remote(address.host, address.display, deadline));
  if (server.fd() < 0) return XServerAnswer::unreachable;
  // The connection request, little-endian, protocol 11.0, no authorisation:
  // any answer, a refusal included, shows the server is alive.
  const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (send(server.fd(), request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
    return XServerAnswer::unreachable;
  }
  if (!wait_for(server.fd(), POLLIN, deadline)) return XServerAnswer::silent;
  unsigned char first = 0;
  if (recv(server.fd(), &first, 1, 0) != 1) return XServerAnswer::unreachable;
  if (kept != nullptr) *kept = server.release();
  return XServerAnswer::answers;
}

}  // namespace keldoran
