#pragma once
// The system's HTTP server library is a compiled library whose listening sockets take a
// backlog of 5: a burst of connections (a window's start-up, many concurrent requests)
// overflows it and the kernel drops or resets connects the server never sees. Calling
// listen() again on a listening socket only changes its backlog, so after binding we find
// our socket by its port and raise it.
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

namespace tessaron::core {

// Raises the backlog of this process's listening TCP sockets on `port`; how many it found.
inline int raiseListenBacklog(int port, int backlog = 1024) {
  int raised = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return 0;
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    int boundPort = -1;
    if (address.ss_family == AF_INET) boundPort = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) boundPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    if (boundPort == port && ::listen(static_cast<int>(fd), backlog) == 0) ++raised;
  }
  ::closedir(fds);
  return raised;
}

}  // namespace tessaron::core
