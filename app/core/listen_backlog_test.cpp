// A listening socket made with the server library's backlog of 5 completes every one of a
// burst of connects once its backlog is raised; none is accepted while they arrive.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/core/listen_backlog.h"

namespace tessaron::core {
namespace {

int listeningSocket(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd, backlog), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Connects `count` clients at once without the server accepting any; how many completed
// their handshake within `waitMs` (a dropped handshake is only retried after a second).
int completedConnects(int port, int count, int waitMs) {
  std::vector<pollfd> clients;
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    clients.push_back({fd, POLLOUT, 0});
  }
  ::poll(clients.data(), clients.size(), waitMs);
  int completed = 0;
  for (auto& c : clients) {
    ::poll(&c, 1, 0);
    int error = -1;
    socklen_t size = sizeof error;
    if ((c.revents & POLLOUT) && ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) ++completed;
    ::close(c.fd);
  }
  return completed;
}

TEST(ListenBacklog, ABurstOfConnectsAllCompleteOnceRaised) {
  int port = 0;
  const int server = listeningSocket(5, port);
  EXPECT_EQ(raiseListenBacklog(port), 1);
  EXPECT_EQ(completedConnects(port, 64, 500), 64);
  ::close(server);
  EXPECT_EQ(raiseListenBacklog(port), 0) << "no socket listens there any more";
}

}  // namespace
}  // namespace tessaron::core
