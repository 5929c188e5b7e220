/*
 * Runs real child programs and checks three ways of doing so: do_command gathers a program's whole
 * output into one string, private_popen hands back a stream whose wait status comes from
 * private_pclose, and AsyncCommand is polled with Run until its output is ready. Programs are
 * started either through a shell command line or from a path with an argument vector that no shell
 * reads. The helpers build argument arrays, drain streams and files, and poll commands to their
 * end. The tests start programs under /bin, write marks below HOME, and look into /proc for open
 * descriptors, so they need a Linux-like system.
 */
#include "foundation/core/command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"

namespace command_test {
namespace {

// Global because CountCall takes no arguments and has nowhere else to keep a count; a test that
// reads it must set it to zero first.
int callbackCalls = 0;
void CountCall() {
  ++callbackCalls;
}

// A NULL-terminated argv over the given strings.
std::vector<char*> Argv(std::vector<std::string>& arguments) {
  // The pointers lead into the caller's strings, so those must outlive the array and stay
  // unchanged while it is in use.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

std::string ReadAll(FILE* stream) {
  std::string text;
  // The result of fgetc is kept as an int so that the byte 0xFF can be told from EOF.
  for (int c; (c = fgetc(stream)) != EOF;) text += char(c);
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty text, so a missing mark file shows up as a failed
  // comparison.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls without a time limit: a command that never ends hangs the test here.
std::string RunToCompletion(AsyncCommand& command) {
  while (!command.Run()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return command.GetResult();
}

// A shell command line that waits, then appends "x" to a fresh file in the test home.
std::string DelayedMark(const char* fileName, const char* seconds, std::filesystem::path& file) {
  // HOME must be set, since the path is built straight from what getenv returns.
  file = std::filesystem::path(getenv("HOME")) / fileName;
  // The shell appends, so a mark left by an earlier run would make the file read "x\nx\n" after a
  // single start.
  std::filesystem::remove(file);
  return std::string("sleep ") + seconds + "; echo x >> '" + file.string() + "'";
}

}  // namespace

TEST(DoCommand, ShellCommandLineGivesEveryLineWithACallbackEach) {
  callbackCalls = 0;
  EXPECT_EQ(do_command("printf 'one\\ntwo\\nthree\\n'", CountCall, nullptr, nullptr, nullptr),
            "one\ntwo\nthree\n");
  EXPECT_EQ(callbackCalls, 3);
}

TEST(DoCommand, LongLineArrivesIn999BytePieces) {
  callbackCalls = 0;
  // The output is 2500 x's and a newline, 2501 bytes without an earlier line end, so the callback
  // here counts pieces and not lines.
  std::string output =
      do_command("head -c 2500 /dev/zero | tr '\\0' x; echo", CountCall, nullptr, nullptr, nullptr);
  EXPECT_EQ(output, std::string(2500, 'x') + "\n");
  EXPECT_EQ(callbackCalls, 3);  // 999 + 999 + 503
}

TEST(DoCommand, OutputKeepsNulBytes) {
  // The length 4 is given because a string built from the bare literal would stop at the NUL and
  // hold only "a".
  EXPECT_EQ(do_command("printf 'a\\000b\\n'", nullptr, nullptr, nullptr, nullptr),
            std::string("a\0b\n", 4));
}

TEST(DoCommand, ArgumentVectorIsNotInterpretedByAShell) {
  pid_t pid = 0;
  // The first element is the program's own name, argv[0]; the other three reach echo untouched and
  // come out joined by blanks.
  std::vector<std::string> arguments = {"echo", "a;b", "$HOME", "`id`"};
  EXPECT_EQ(do_command(nullptr, nullptr, "/bin/echo", &pid, &arguments), "a;b $HOME `id`\n");
  EXPECT_GT(pid, 0);
}

// The shell is started from an argument vector; only the quoted text is shell syntax.
TEST(DoCommand, ShellReadsQuotedTextBackByteForByte) {
  // Each text must come back unchanged, including the line end in "\r\n", the bytes that are not
  // valid UTF-8, and the empty text.
  const std::string hostile[] = {
      "$(id)", "`id`", "a; id", "a | id", "a & id", "a && id", "line\nbreak", "\r\n",
      "it's", "'", "''", "\"double\"", "back\\slash\\", "\\'", "$HOME ${PATH}", "*.txt ?",
      "~", "-n", "%s %d", "caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80", "\xFF\xFE", "tab\there", "",
      "#comment", "a > /tmp/x < /dev/null", "!x", "{a,b}", "(sub)",
  };
  for (const std::string& text : hostile) {
    for (const std::string& quoted : {QuoteArgument(text), EscapePosixPath(text)}) {
      SCOPED_TRACE(quoted);
      pid_t pid = 0;
      // printf %s adds no newline of its own, so the output can be compared with the text exactly.
      std::vector<std::string> arguments = {"sh", "-c", "printf %s " + quoted};
      EXPECT_EQ(do_command(nullptr, nullptr, "/bin/sh", &pid, &arguments), text);
    }
  }
}

TEST(DoCommand, EmptyArgumentVectorRunsThePathAlone) {
  pid_t pid = 0;
  std::vector<std::string> none;
  // With no arguments echo prints a bare newline; an empty vector and a null one must behave
  // alike.
  EXPECT_EQ(do_command(nullptr, nullptr, "/bin/echo", &pid, &none), "\n");
  EXPECT_EQ(do_command(nullptr, nullptr, "/bin/echo", &pid, nullptr), "\n");
}

TEST(DoCommand, ProgramThatCannotStartGivesNothing) {
  pid_t pid = 0;
  std::vector<std::string> arguments = {"missing"};
  EXPECT_EQ(do_command(nullptr, nullptr, "/nonexistent/missing", &pid, &arguments), "");
  // pid started at 0, so -1 shows that the failed start was reported through it.
  EXPECT_EQ(pid, -1);
  EXPECT_EQ(do_command(nullptr, nullptr, nullptr, &pid, &arguments), "");
  EXPECT_EQ(do_command(nullptr, nullptr, nullptr, nullptr, nullptr), "");
}

TEST(PrivatePopen, MissingProgramReadsNothingAndClosesAsNotRun) {
  std::vector<std::string> arguments = {"missing"};
  std::vector<char*> argv = Argv(arguments);
  pid_t pid = 0;
  // Cleared first so that the message compared below can only come from this start.
  ClearLastError();
  FILE* stream = private_popen("/nonexistent/missing", "r", &pid, argv.data());
  // A failed start still gives a stream: the caller reads an immediate end of file and learns of
  // the failure when closing.
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(pid, -1);
  EXPECT_EQ(GetLastErrorFromLog(), "posix_spawn returned " + std::to_string(ENOENT) + " ");
  EXPECT_EQ(fgetc(stream), EOF);
  // 32512 is 127 * 256, the wait status of a process that exited with 127, the code shells use for
  // a command not found.
  EXPECT_EQ(private_pclose(stream), 32512);
}

TEST(PrivatePopen, ProgramIsNotSearchedOnThePath) {
  std::vector<std::string> arguments = {"echo", "x"};
  std::vector<char*> argv = Argv(arguments);
  pid_t pid = 0;
  // The bare name is taken as a path, so /bin/echo is not found through PATH.
  FILE* stream = private_popen("echo", "r", &pid, argv.data());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(pid, -1);
  EXPECT_EQ(private_pclose(stream), 32512);
}

TEST(PrivatePopen, OtherModesAreInvalid) {
  std::vector<std::string> arguments = {"echo"};
  std::vector<char*> argv = Argv(arguments);
  for (const char* mode : {"a", "", "rw", "w+"}) {
    // Reset before each call so that EINVAL cannot be left over from the one before.
    errno = 0;
    EXPECT_EQ(private_popen("/bin/echo", mode, nullptr, argv.data()), nullptr) << mode;
    EXPECT_EQ(errno, EINVAL) << mode;
  }
  errno = 0;
  EXPECT_EQ(private_popen("/bin/echo", nullptr, nullptr, argv.data()), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST(PrivatePopen, CloseGivesTheWaitStatus) {
  std::vector<std::string> arguments = {"sh", "-c", "echo out; exit 3"};
  std::vector<char*> argv = Argv(arguments);
  FILE* stream = private_popen("/bin/sh", "r", nullptr, argv.data());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream), "out\n");
  // This is a raw wait status, so the exit code 3 has to be taken out with the wait macros.
  int status = private_pclose(stream);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(PrivatePopen, WriteModeFeedsTheStandardInput) {
  // The child exits with the number it read, so status 5 proves that the line arrived.
  std::vector<std::string> arguments = {"sh", "-c", "read x; exit $x"};
  std::vector<char*> argv = Argv(arguments);
  FILE* stream = private_popen("/bin/sh", "w", nullptr, argv.data());
  ASSERT_NE(stream, nullptr);
  fputs("5\n", stream);
  int status = private_pclose(stream);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(PrivatePopen, ReadWriteModeTalksBothWays) {
  std::vector<std::string> arguments = {"cat"};
  std::vector<char*> argv = Argv(arguments);
  FILE* stream = private_popen("/bin/cat", "r+", nullptr, argv.data());
  ASSERT_NE(stream, nullptr);
  fputs("ping\n", stream);
  // Without the flush the line could stay in the stream's buffer while fgets waits for cat to echo
  // it, and neither side would move.
  fflush(stream);
  char line[16] = {};
  ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "ping\n");
  EXPECT_EQ(private_pclose(stream), 0);
}

TEST(PrivatePopen, StreamsNotOpenedHereAreRefused) {
  FILE* other = tmpfile();
  ASSERT_NE(other, nullptr);
  // The refusal must leave the stream open, because fclose below still has to close it.
  EXPECT_EQ(private_pclose(other), -1);
  EXPECT_EQ(private_pclose(nullptr), -1);
  fclose(other);
}

// A child holding another child's pipe would keep that child from seeing its end of
// file, and closing the first stream would wait on the second child.
TEST(PrivatePopen, ChildrenDoNotInheritOtherChildrensPipes) {
  std::vector<std::string> catArguments = {"cat"};
  std::vector<char*> catArgv = Argv(catArguments);
  FILE* feeding = private_popen("/bin/cat", "w", nullptr, catArgv.data());
  ASSERT_NE(feeding, nullptr);
  struct stat pipeInfo;
  // Both ends of a pipe share one inode number, so the number of the parent's end also finds the
  // end a child might hold.
  ASSERT_EQ(fstat(fileno(feeding), &pipeInfo), 0);

  std::vector<std::string> sleepArguments = {"sleep", "30"};
  std::vector<char*> sleepArgv = Argv(sleepArguments);
  pid_t sleeper = 0;
  FILE* sleeping = private_popen("/bin/sleep", "r", &sleeper, sleepArgv.data());
  ASSERT_NE(sleeping, nullptr);
  ASSERT_GT(sleeper, 0);

  std::string pipeName = "pipe:[" + std::to_string(pipeInfo.st_ino) + "]";
  int descriptors = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(sleeper) + "/fd")) {
    std::error_code ignored;
    EXPECT_NE(std::filesystem::read_symlink(entry.path(), ignored).string(), pipeName);
    ++descriptors;
  }
  // Guards against an empty listing, which would let the loop pass without checking anything.
  EXPECT_GT(descriptors, 0);

  // The sleeper is still running here; if it held the pipe's write end, cat would see no end of
  // file and this close would wait up to 30 seconds.
  EXPECT_EQ(private_pclose(feeding), 0);
  // Must come before the close, which waits for the child and would otherwise last as long as the
  // sleep.
  kill(sleeper, SIGTERM);
  int status = private_pclose(sleeping);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(PrivatePopen, CommandsRunFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  // One slot for each thread, so the counts need no lock; they are read only after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 10; ++i) {
        // Each word, such as "2-7", is used once, so output that strayed between threads would be
        // noticed.
        std::string word = std::to_string(t) + "-" + std::to_string(i);
        std::vector<std::string> arguments = {"echo", word};
        pid_t pid = 0;
        if (do_command(nullptr, nullptr, "/bin/echo", &pid, &arguments) != word + "\n")
          ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(AsyncCommand, PolledToCompletionGivesTheOutput) {
  AsyncCommand shell("echo async", nullptr, nullptr, nullptr);
  EXPECT_EQ(shell.GetResult(), "");
  EXPECT_EQ(RunToCompletion(shell), "async\n");
  // A finished command keeps answering true.
  EXPECT_TRUE(shell.Run());

  std::vector<std::string> arguments = {"echo", "direct", "$HOME"};
  AsyncCommand direct(nullptr, "/bin/echo", nullptr, &arguments);
  EXPECT_EQ(RunToCompletion(direct), "direct $HOME\n");
}

TEST(AsyncCommand, RunStartsTheCommandOnlyOnce) {
  std::filesystem::path marks;
  // Half a second leaves time for the first two polls to find the command still running.
  std::string line = DelayedMark("async-marks", "0.5", marks);
  {
    AsyncCommand command(line.c_str(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(command.Run());
    EXPECT_FALSE(command.Run());  // still running: no second task
    RunToCompletion(command);
    EXPECT_TRUE(command.Run());
  }
  // The mark is read after the command's scope has ended; a second start would have left a second
  // "x".
  EXPECT_EQ(ReadFile(marks), "x\n");
}

TEST(AsyncCommand, DestroyingARunningCommandWaitsForIt) {
  std::filesystem::path marks;
  std::string line = DelayedMark("async-late", "0.1", marks);
  {
    AsyncCommand command(line.c_str(), nullptr, nullptr, nullptr);
    // Starts the command and does not poll it again, so the end of the scope alone has to wait for
    // the mark to be written.
    command.Run();
  }
  EXPECT_EQ(ReadFile(marks), "x\n");
}

}  // namespace command_test
