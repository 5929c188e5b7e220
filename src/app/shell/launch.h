// The entry of the process: the command line, the support folders and the log, then the
// platform's application run (with windows, or without when asked or when no display
// opens) inside the last-chance handler, which turns an exception nothing else caught
// into an alert, a log line and a failure status.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/shell/cmdlineactions.h"

extern bool gBringToFrontOnLaunch;  // the option activate was given
extern int16_t gApplResRef;         // the application's resources; no file here

struct LaunchOptions {
  bool bringToFront = false;
  bool noGui = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  std::vector<CommandLineAction> actions;
  // What was wrong with the options (an unknown one, a value missing); empty when nothing.
  std::string usageError;
};

// The exit status of a command line the program cannot read (1 is a failed action).
inline constexpr int kUsageErrorStatus = 2;

// Reads the options the way the platform's option parser does; the platform's own
// "-psn..." and "-NS..." arguments make it read nothing at all.
LaunchOptions ParseLaunchArguments(int argc, char** argv);
// The options of --help.
std::string UsageText(const char* program);

// The alert, the log line and the exit status for an exception that escaped the run.
int LastChanceHandler(std::exception_ptr escaped);

// What runs the application, by the platform's backend.
struct AppRunners {
  // Takes the window toolkit's own options out of the arguments.
  void (*takeToolkitArguments)(int* argc, char*** argv) = nullptr;
  // Opens the display; false when there is none.
  bool (*openDisplay)() = nullptr;
  // Runs as the single instance `id` with the documents of argv[1..], calling beforeRunning
  // only when this process is the one that runs (not when it hands the documents to the
  // instance running); answers the status.
  int (*runWithWindows)(const char* id, int argc, char** argv, void (*beforeRunning)()) = nullptr;
  int (*runWithoutWindows)() = nullptr;
};

// main: answers the exit status.
int QuillMain(int argc, char** argv, const AppRunners& runners);
