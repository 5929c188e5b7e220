// A document's starting state: the new-document values of the globals, the first periods,
// and a complete empty document file made in one call, without windows.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CFileSpec;

// Services of the list and setup layers that a new document calls; with none installed the
// sidebar keeps its colour and the document gets no chart of accounts.
struct NewDocumentHooks {
  void (*setSidebarColour)() = nullptr;       // to its default
  void (*createDefaultAccounts)() = nullptr;  // the built-in chart of the country
  // What windows remember of the open document while the program runs, forgotten with it.
  void (*forgetSessionValues)() = nullptr;
};
extern NewDocumentHooks gNewDocumentHooks;

// The globals of a new document: at launch, and before a document is opened or created and
// after one is closed.
void ClearGlobals();
// The first periods: the current period ends on lastDay; periods are opened until one
// reaches target.
void PeriodsInit(tDate lastDay, tDate target);
// A complete empty document at spec; 0 or the database's error, and then no file is left.
OSErr CreateEmptyDocument(CFileSpec* spec, tDate lastDay, tDate target);
