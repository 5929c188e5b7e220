// Child processes: the shell form through popen, the direct form through posix_spawn,
// and the background thread of AsyncCommand. Every descriptor the parent keeps for a
// child is close-on-exec, and every child also closes the other children's streams, so
// that no child holds another's pipe open and delays its end of file.
#include "foundation/core/command.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wchar.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#include "foundation/core/log.h"

namespace {

// The wait status of a command that could not run (exit code 127).
constexpr int kCommandNotRun = 32512;

struct ChildStream {
  FILE* stream;
  int fd;     // the parent's end
  pid_t pid;  // -1 when the spawn failed
};

// Commands may start and finish on several threads at once.
std::mutex childStreamsMutex;
std::vector<ChildStream> childStreams;

// One line, or at most capacity bytes of a longer one; 0 at the end. Reads byte by
// byte so that a NUL in the output is kept.
size_t ReadPiece(FILE* stream, char* buffer, size_t capacity) {
  size_t n = 0;
  while (n < capacity) {
    int c = getc(stream);
    if (c == EOF) break;
    buffer[n++] = char(c);
    if (c == '\n') break;
  }
  return n;
}

// Spawns the child with its end of the pipe as its standard input or output; closes
// the parent's end and every other child stream in the child. Called with the list
// locked. Answers posix_spawn's error number.
int SpawnChild(const char* path, char* const argv[], int parentEnd, int childEnd, bool reading,
               bool writing, pid_t& child) {
  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions)) return error;
  // The closes come first: the parent's end or another stream may sit on 0 or 1.
  int error = posix_spawn_file_actions_addclose(&actions, parentEnd);
  for (const ChildStream& other : childStreams)
    if (!error) error = posix_spawn_file_actions_addclose(&actions, other.fd);
  if (!error && reading)
    error = posix_spawn_file_actions_adddup2(&actions, childEnd, STDOUT_FILENO);
  if (!error && writing) error = posix_spawn_file_actions_adddup2(&actions, childEnd, STDIN_FILENO);
  if (!error) error = posix_spawn(&child, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace

std::string do_command(const char* command, CommandCallback callback, const char* path, pid_t* pid,
                       const std::vector<std::string>* arguments) {
  // The child must not inherit output still sitting in our buffers.
  fflush(nullptr);

  FILE* stream = nullptr;
  if (!pid) {
    if (command) stream = popen(command, "re");
  } else if (path) {
    std::vector<char*> argv;
    if (arguments && !arguments->empty()) {
      for (const std::string& argument : *arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    } else {
      argv.push_back(const_cast<char*>(path));
    }
    argv.push_back(nullptr);
    stream = private_popen(path, "r", pid, argv.data());
  }
  if (!stream) return std::string();

  std::string output;
  char buffer[1000];
  while (size_t n = ReadPiece(stream, buffer, sizeof buffer - 1)) {
    output.append(buffer, n);
    if (callback) callback();
  }
  if (pid)
    private_pclose(stream);
  else
    pclose(stream);
  return output;
}

FILE* private_popen(const char* path, const char* mode, pid_t* pid, char* const argv[]) {
  bool reading = false, writing = false;
  if (mode && std::strcmp(mode, "r") == 0) {
    reading = true;
  } else if (mode && std::strcmp(mode, "w") == 0) {
    writing = true;
  } else if (mode && std::strcmp(mode, "r+") == 0) {
    reading = writing = true;
  }
  if ((!reading && !writing) || !path || !argv) {
    errno = EINVAL;
    return nullptr;
  }

  int fds[2];
  int parentEnd, childEnd;
  if (reading && writing) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    parentEnd = fds[0];
    childEnd = fds[1];
  } else {
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    parentEnd = reading ? fds[0] : fds[1];
    childEnd = reading ? fds[1] : fds[0];
  }
  FILE* stream = fdopen(parentEnd, mode);
  if (!stream) {
    int error = errno;
    close(parentEnd);
    close(childEnd);
    errno = error;
    return nullptr;
  }
  if (reading) setvbuf(stream, nullptr, _IOLBF, 1024);

  pid_t child = -1;
  int error;
  {
    std::lock_guard<std::mutex> lock(childStreamsMutex);
    error = SpawnChild(path, argv, parentEnd, childEnd, reading, writing, child);
    if (error) child = -1;
    // Out of resources: undo everything. Any other failure keeps a stream that reads
    // nothing and closes with the status of a command that cannot run.
    if (error != EAGAIN && error != ENOMEM) childStreams.push_back({stream, parentEnd, child});
  }
  close(childEnd);
  if (error) {
    std::string message = "posix_spawn returned " + std::to_string(error);
    ConsoleOutput("[ERROR] %s ", message.c_str());
    if (error == EAGAIN || error == ENOMEM) {
      fclose(stream);
      errno = error;
      return nullptr;
    }
  }
  fwide(stream, -1);
  if (pid) *pid = child;
  return stream;
}

int private_pclose(FILE* stream) {
  pid_t child;
  {
    std::lock_guard<std::mutex> lock(childStreamsMutex);
    auto it = childStreams.begin();
    while (it != childStreams.end() && it->stream != stream) ++it;
    if (!stream || it == childStreams.end()) return -1;
    child = it->pid;
    childStreams.erase(it);
  }
  fclose(stream);
  if (child == -1) return kCommandNotRun;
  int status = 0;
  pid_t waited;
  do {
    waited = wait4(child, &status, 0, nullptr);
  } while (waited == -1 && errno == EINTR);
  return waited == -1 ? -1 : status;
}

AsyncCommand::AsyncCommand(const char* command, const char* path, void* /*context*/,
                           const std::vector<std::string>* arguments)
    : command_(command ? command : ""), path_(path ? path : "") {
  if (arguments) arguments_ = *arguments;
}

AsyncCommand::~AsyncCommand() {
  if (task_.joinable()) task_.join();
}

bool AsyncCommand::Run() {
  if (!started_) {
    started_ = true;
    try {
      task_ = std::thread(&AsyncCommand::Body, this);
    } catch (const std::system_error& error) {
      ConsoleOutput("[ERROR] %s ", error.what());
      done_.store(true, std::memory_order_release);
    }
  }
  return done_.load(std::memory_order_acquire);
}

std::string AsyncCommand::GetResult() const {
  return done_.load(std::memory_order_acquire) ? result_ : std::string();
}

void AsyncCommand::Body() {
  try {
    bool direct = !arguments_.empty();
    result_ =
        do_command(command_.c_str(), nullptr, path_.c_str(), direct ? &pid_ : nullptr, &arguments_);
  } catch (const std::exception& error) {
    // An exception must not leave the thread; the command then has no output.
    ConsoleOutput("[ERROR] %s ", error.what());
  }
  done_.store(true, std::memory_order_release);
}
