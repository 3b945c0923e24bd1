#include "platform/gtk/launch/process_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "base/child_environment.h"
#include "platform/gtk/launch/launch_queue.h"
#include "shell/bridge/json.h"
#include "shell/limits.h"

namespace kv {
namespace {

std::string system_message(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// Everything below that runs in a child between fork and exec is limited to
// async-signal-safe calls: the parent has other threads.

[[noreturn]] void report_and_exit(int report_fd, int err) {
  ssize_t written;
  do {
    written = write(report_fd, &err, sizeof err);
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

// Standard streams on the null device, a clean signal mask, then exec with
// the user's environment. An exec failure travels back through `report_fd`,
// which closes by itself on a successful exec.
[[noreturn]] void exec_quietly(int report_fd, char* const argv[], char* const envp[]) {
  if (report_fd <= STDERR_FILENO) {
    // The streams are about to be replaced; keep the report channel apart.
    const int moved = fcntl(report_fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) _exit(127);
    report_fd = moved;
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) report_and_exit(report_fd, errno);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (dup2(null_fd, fd) < 0) report_and_exit(report_fd, errno);
  }
  if (null_fd > STDERR_FILENO) close(null_fd);
  execvpe(argv[0], argv, envp);
  report_and_exit(report_fd, errno);
}

// Reads exactly sizeof(T) bytes, or reports that the channel closed first.
template <class T>
bool read_exact(int fd, T& value) {
  size_t got = 0;
  char* out = reinterpret_cast<char*>(&value);
  while (got < sizeof value) {
    const ssize_t n = read(fd, out + got, sizeof value - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The errno a child reported before exec, or 0 when the channel closed
// without one (the exec happened).
int read_child_report(int fd) {
  int err = 0;
  return read_exact(fd, err) ? err : 0;
}

void wait_for(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  void close_write() {
    close(write);
    write = -1;
  }
};

Result<void> open_pipe(Pipe& p) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return make_error(system_message(errno));
  p.read = fds[0];
  p.write = fds[1];
  return success();
}

// Starts argv detached and returns a pidfd of the started process (-1 when
// the kernel offers none), through which the caller sees it end.
Result<int> start_detached(char* const argv[]) {
  auto env = environment_for_children();
  const auto envp = exec_environment(env);
  Pipe report, pid_channel, go;
  for (Pipe* p : {&report, &pid_channel, &go}) {
    if (auto opened = open_pipe(*p); !opened) return opened.error();
  }
  const pid_t child = fork();
  if (child < 0) return make_error(system_message(errno));
  if (child == 0) {
    // The intermediate process exits at once, so the opener is adopted by
    // init and never becomes a zombie of ours; setsid cuts it off from our
    // session and terminal.
    const pid_t grandchild = fork();
    if (grandchild < 0) report_and_exit(report.write, errno);
    if (grandchild > 0) {
      ssize_t written;
      do {
        written = write(pid_channel.write, &grandchild, sizeof grandchild);
      } while (written < 0 && errno == EINTR);
      _exit(0);
    }
    if (setsid() < 0) report_and_exit(report.write, errno);
    // Held here until the parent has a pidfd of this process: until then its
    // process id cannot be reaped by init and given to another process.
    close(go.write);
    char byte;
    while (read(go.read, &byte, 1) < 0 && errno == EINTR) {
    }
    exec_quietly(report.write, argv, envp.data());
  }
  report.close_write();
  pid_channel.close_write();
  int status = 0;
  wait_for(child, &status);
  pid_t grandchild = 0;
  int pidfd = -1;
  if (read_exact(pid_channel.read, grandchild)) {
    // Through syscall(): this C library's <sys/pidfd.h> lacks C linkage.
    pidfd = static_cast<int>(syscall(SYS_pidfd_open, grandchild, 0));
    // Our own end of the read side stays open, so this never meets a pipe
    // without readers.
    const char go_byte = 1;
    while (write(go.write, &go_byte, 1) < 0 && errno == EINTR) {
    }
  }
  go.close_write();
  if (const int err = read_child_report(report.read); err != 0) {
    if (pidfd >= 0) close(pidfd);
    return make_error(system_message(err));
  }
  return pidfd;
}

// Waits until the process behind `pidfd` ends, or for the slot time at most.
void wait_for_end(int pidfd) {
  const int timeout = static_cast<int>(limits::kOpenerSlotTime.count());
  if (pidfd < 0) {
    poll(nullptr, 0, timeout);
    return;
  }
  pollfd watched{pidfd, POLLIN, 0};
  while (poll(&watched, 1, timeout) < 0 && errno == EINTR) {
  }
  close(pidfd);
}

Result<OpenerQueue::Wait> start_default_handler(const std::string& address) {
  std::string command(kDefaultOpenerCommand);
  std::string target(address);
  char* const argv[] = {command.data(), target.data(), nullptr};
  auto pidfd = start_detached(argv);
  if (!pidfd) return pidfd.error();
  return OpenerQueue::Wait([fd = *pidfd] { wait_for_end(fd); });
}

// One queue for the whole process, never destroyed: its waiting threads may
// still run while the process exits.
OpenerQueue& default_handler_queue() {
  static auto* queue =
      new OpenerQueue(limits::kMaxConcurrentOpeners, start_default_handler,
                      [](const std::string& address, const Error& error) {
                        // One line, whatever the address holds.
                        std::fprintf(stderr, "kestrovane: could not open %s: %s\n",
                                     json_text(address).c_str(), json_text(error.message).c_str());
                      });
  return *queue;
}

Result<void> run_and_wait(char* const argv[], const std::string& command_line) {
  auto env = environment_for_children();
  const auto envp = exec_environment(env);
  Pipe report;
  if (auto opened = open_pipe(report); !opened) return opened.error();
  const pid_t child = fork();
  if (child < 0) return make_error(system_message(errno));
  if (child == 0) {
    close(report.read);
    exec_quietly(report.write, argv, envp.data());
  }
  report.close_write();
  const int err = read_child_report(report.read);
  int status = 0;
  wait_for(child, &status);
  if (err != 0) return make_error(system_message(err));
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return success();
    return make_error("command `" + command_line + "` exited with status " +
                      std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    return make_error("command `" + command_line + "` was ended by signal " +
                      std::to_string(WTERMSIG(status)));
  }
  return make_error("command `" + command_line + "` ended in an unknown way");
}

}  // namespace

Result<void> open_with_default_handler(std::string_view address,
                                       std::optional<std::string_view> program) {
  // Both programs read a leading "-" as an option, which an address must
  // never become.
  if (address.starts_with('-')) {
    return make_error("refusing to open `" + std::string(address) +
                      "`: an address must not begin with \"-\"");
  }
  // Arguments are C strings: a NUL would silently open a shorter address.
  if (address.find('\0') != std::string_view::npos ||
      (program && program->find('\0') != std::string_view::npos)) {
    return make_error("refusing to open an address or program that contains a NUL byte");
  }
  if (!program || *program == kInAppBrowser) {
    return default_handler_queue().submit(std::string(address));
  }
  std::string command(*program);
  std::string target(address);
  if (command.empty()) return make_error("no program named to open `" + target + "` with");
  char* const argv[] = {command.data(), target.data(), nullptr};
  return run_and_wait(argv, command + " " + target);
}

}  // namespace kv
