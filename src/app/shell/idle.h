// The application's share of every idle pass: speech, the ten-minute urgent pass and the
// touch of the working file, the day's recurring work when the date moves on, the forced
// evening save, the end of a stuck busy cursor, the hand-over of a background update
// check's result and, once per run, the crash-log check and the recovery of autosaved
// documents left by a session that did not end cleanly. Ticks and dates come from the
// platform clock, the save offset from a random source tests may replace.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/foldertraversal.h"

class CFileSpec;

// Services of later parts of the program; each may be null (nothing happens).
struct IdleServices {
  void (*speechIdle)() = nullptr;
  // Finishes the update check on the main thread with the fetched update document.
  void (*softwareUpdateCheck)(const std::string& updateDocument) = nullptr;
  // Opens a recovered autosave; null opens it through the application object.
  void (*openDocument)(CFileSpec* spec) = nullptr;
  // The random numbers the save offset is drawn from; null is the C library's random().
  long (*random)() = nullptr;
};
extern IdleServices gIdleServices;

// What the idle pass keeps between passes.
struct IdleState {
  uint32_t urgentTimer = 0;  // ticks when the last ten-minute urgent pass was asked for
  uint32_t touchTimer = 0;   // ticks when the working file's date was last refreshed
  uint32_t storedDate = 0;   // the day the previous pass saw; 0 at first
  int32_t saveOffset = 0;    // seconds, 0 to 1799, drawn once per run
  bool oncePerRunDone = false;
};
extern IdleState gIdleState;
// Both timers to now, the rest as at process start.
void ResetIdleState();

// One idle pass's tasks (the application object's Dawdle).
void DoIdleTasks();

// The process that wrote an autosave, read from its name: the digits after the last blank
// up to the first "." after it; 0 when there is no such blank or ".".
int32_t AutosaveProcessID(const std::string& name);
// Whether that process still runs as this user and is this very program.
bool AutosaveWriterIsRunning(int32_t pid);
// Examines one item of the support folder: an autosave whose writer has ended is renamed
// "Recovered <name>" and opened. Always 0, so the walk goes on and enters folders.
uint8_t Find_QS_AutoSaves(void* context, CFileSpec* item, int16_t depth, tNodeKind kind);
