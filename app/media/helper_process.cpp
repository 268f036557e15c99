#include "app/media/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace tessaron::media {

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Socket pairs rather than pipes: writes to a child that has died fail with EPIPE
// (MSG_NOSIGNAL) instead of raising SIGPIPE in the whole application.
bool socketPair(Fd& parentEnd, Fd& childEnd) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  parentEnd.adopt(fds[0]);
  childEnd.adopt(fds[1]);
  return true;
}

// Waits until the child has ended (without reaping it) or the deadline has passed;
// true when it ended.
bool waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return true;  // no process descriptors: fall back to a plain wait
  Fd guard;
  guard.adopt(pidfd);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{pidfd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;
  }
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

HelperOutcome runHelper(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                        const HelperLimits& limits, const std::function<void(std::string_view)>& onOutput) {
  HelperOutcome out;
  Fd inParent, inChild, outParent, outChild;
  if (!socketPair(inParent, inChild) || !socketPair(outParent, outChild)) {
    out.error = std::string("socketpair: ") + std::strerror(errno);
    return out;
  }
  // The child's standard input only reads and its standard output only writes.
  ::shutdown(inChild.get(), SHUT_WR);
  ::shutdown(outChild.get(), SHUT_RD);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inChild.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, outChild.get(), 1);
  // Descriptors the application opened without close-on-exec stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) {
    out.error = program + ": " + std::strerror(spawned);
    return out;
  }
  out.started = true;
  inChild.reset();
  outChild.reset();
  setNonBlocking(inParent.get());
  setNonBlocking(outParent.get());

  const auto deadline = std::chrono::steady_clock::now() + limits.deadline;
  std::size_t written = 0;
  if (input.empty()) inParent.reset();
  bool outputOpen = true;
  char buffer[64 * 1024];
  while (outputOpen) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::kill(pid, SIGKILL);
      out.killedAtDeadline = true;
      break;
    }
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = pollfd{outParent.get(), POLLIN, 0};
    if (inParent.get() >= 0) fds[count++] = pollfd{inParent.get(), POLLOUT, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(wait + 1, 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::send(inParent.get(), input.data() + written, input.size() - written, MSG_NOSIGNAL);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that stopped reading (ended, or does not need the rest) is not an error
      // here; its output and exit status tell what happened.
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) inParent.reset();
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      const ssize_t n = ::read(outParent.get(), buffer, sizeof buffer);
      if (n > 0) {
        onOutput(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        outputOpen = false;
      }
    }
  }
  inParent.reset();
  outParent.reset();
  // A child whose output has closed may still be running; the deadline still holds.
  if (!out.killedAtDeadline && !waitUntil(pid, deadline)) {
    ::kill(pid, SIGKILL);
    out.killedAtDeadline = true;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) out.termSignal = WTERMSIG(status);
  return out;
}

}  // namespace tessaron::media
