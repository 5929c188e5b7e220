// The find dialogs' entry points: the simple find dialog and its replace mode, and the
// formula find dialog, run modally on a selection for a list window (or none).
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CRecordList;
class CSelection;
class ListWindow;

// Runs the find dialogs on `sel` (the simple one, or the formula one when the user prefers
// it, switching between them on request); true when a search ran.
bool Find(CSelection* sel, ListWindow* list);
// Lets the user build a search formula for `table` without running it: `text` holds the
// previous formula on entry and the new one when the user accepted.
bool FindPseudo(int16_t table, bool, bool, StringPtr text);
// The simple find dialog in replace mode on the record list's highlighted records.
void Replace(CRecordList* list, bool);

// The formula find dialog (form 3112) on `sel`: `pseudo` only builds the formula into
// previous_search. True when it was accepted.
bool RunFindAdvanced(CSelection* sel, ListWindow* list, bool pseudo);
