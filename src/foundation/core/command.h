// Running other programs: a command line through the shell with its standard output
// collected, or a program started directly from an argument vector with its process id
// reported, and AsyncCommand, which does either on a background thread that its owner
// polls.
//
// The program's own uses of external programs must start them with an argument vector
// (private_popen, or do_command with a pid pointer), never with a built command line:
// a command line goes to the shell as it is, and text spliced into it would be run. A
// command line a user writes takes other text only through QuoteArgument.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using CommandCallback = void (*)();

// The standard output of the command, empty when it cannot be started; the callback,
// when given, follows every piece read (a line, or at most 999 bytes of a longer one).
// Without a pid pointer the command line runs through the shell; with one, the program
// at path starts with the arguments (argv[0] first; the path itself when there are
// none) and its process id is stored. The exit status is not reported.
std::string do_command(const char* command, CommandCallback callback, const char* path, pid_t* pid,
                       const std::vector<std::string>* arguments);

// popen for a program started directly: path is not searched on the PATH, argv is
// NULL-terminated. Mode "r" reads the child's standard output, "w" writes its standard
// input, "r+" does both over a socket pair. Null with errno set when the stream cannot
// be made (EINVAL for another mode). When the program cannot be started, the failure is
// logged and the stream reads nothing, its pid being -1.
FILE* private_popen(const char* path, const char* mode, pid_t* pid, char* const argv[]);
// The child's wait status; 32512 when it never started, -1 when the stream is not one
// of ours or waiting fails.
int private_pclose(FILE* stream);

// Runs one command on its own thread. The owner polls Run until it answers true, then
// reads the result.
class AsyncCommand {
 public:
  // context is unused (callers pass null); arguments may be null or empty for a shell
  // command line.
  AsyncCommand(const char* command, const char* path, void* context,
               const std::vector<std::string>* arguments);
  ~AsyncCommand();  // waits for a running command to finish
  AsyncCommand(const AsyncCommand&) = delete;
  AsyncCommand& operator=(const AsyncCommand&) = delete;

  bool Run();  // starts the command on the first call; answers whether it is done
  std::string GetResult() const;  // empty until done

 private:
  void Body();

  std::thread task_;
  std::string command_;
  std::vector<std::string> arguments_;
  std::string path_;
  std::string result_;
  bool started_ = false;
  std::atomic<bool> done_{false};
  pid_t pid_ = 0;
};
