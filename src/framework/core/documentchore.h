// The open-document chore: a document dropped on the application, handed over by another
// program or named on the command line is opened from the main loop at its outermost
// level, never while a modal form or an alert runs its own loop. When no document is open
// afterwards (the open failed or was refused) the welcome page shows.
#pragma once

#include <string>

#include "framework/core/chore.h"

class CFileSpec;

// What the application shell fills in.
struct DocumentChoreHooks {
  bool (*documentIsOpen)() = nullptr;  // without it: none is open
  void (*welcomePage)() = nullptr;     // shows the welcome window
};
extern DocumentChoreHooks gDocumentChoreHooks;

class COpenDocumentChore : public CChore {
 public:
  void Dispose() override;  // with the specification it holds

  // Takes over the specification; null for a server address.
  void IOpenDocumentChore(CFileSpec* spec);
  void Perform(int32_t& sleep) override;
  // Only at the outermost level of the event loop; otherwise it waits (must-defer).
  bool SafeToDoNow() override;
  bool MenuSafe() override;

  CFileSpec* document = nullptr;  // owned
  std::string serverAddress;
};

// Queue the opening as an urgent chore, which takes over the specification.
void AsynchronousDocumentOpen(CFileSpec* spec);
// There is no server client: performing the chore opens nothing.
void AsynchronousDocumentConnect(const std::string& address);
