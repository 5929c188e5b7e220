// Show Related. The starting records are the list's highlighted ones (or the caller's);
// the join dialog, unless the caller names a destination, says where they go. Each hop of
// the destination is one join of the search engine (the account codes adjusted as the
// engine adjusts them between tables), run over slices of the records so that the
// progress window moves and can stop it. The records found go to the list window the
// destination's command opens, or, while that command opens none, to the table's plain
// list, so that Show Related never ends without a word.
#include "lists/related/showrelated.h"

#include <algorithm>
#include <string>

#include "app/document/globals.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/form.h"
#include "framework/forms/progress.h"
#include "lists/listwindows.h"
#include "lists/recordlist.h"
#include "lists/related/joindialog.h"
#include "lists/search/searchtables.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kLookingForMatchesMessage = 53;  // "Looking for Matches in ^0…"
constexpr int16_t kNothingRelatedAlert = 205;     // "No related records found."
constexpr int32_t kPlainListBase = 10000;          // the plain list of table n is 10000 + n
constexpr int32_t kTransactionsList = 2007;
constexpr int32_t kDetailLinesList = 12517;
// A hop runs in at most this many slices (each one join), of at least this many records:
// enough steps for the progress bar, few enough that the slicing costs nothing.
constexpr int32_t kMaxSlices = 64, kMinSlice = 1024;

CSelection* CopyOf(CSelection* sel) { return dynamic_cast<CSelection*>(sel->Copy()); }

// A copy of the list's selection narrowed to its highlighted rows; null when none is.
CSelection* HighlightedOf(CRecordList* list) {
  CSelection* shown = list ? list->Selection() : nullptr;
  if (!shown || !list->highlight || list->highlight->PopCount() == 0) return nullptr;
  CSelection* chosen = CopyOf(shown);
  if (!chosen) return nullptr;
  CSet* rows = list->highlight->Copy();
  chosen->UseSubset(rows);
  rows->Dispose();
  return chosen;
}

// The records of the hop's table whose destination field matches the source field of a
// record of `from`; null when the progress window was stopped.
CSelection* FollowHop(CSelection* from, const tJoinJump& hop) {
  const int32_t total = from->RecordsInSelection();
  SetAlertParams(RelatedTableName(hop.destTable));
  ProgressOpen(kLookingForMatchesMessage, total, false);
  ProgressSetStoppable(true, false);
  CSelection* next = CSelection::New(hop.destTable, "related");
  next->ClearSelection();
  const int32_t slice = std::max(kMinSlice, (total + kMaxSlices - 1) / kMaxSlices);
  bool stopped = false;
  for (int32_t first = 0; first < total && !stopped; first += slice) {
    const int32_t end = std::min(total, first + slice);
    if (first == 0 && end == total) {
      next->JoinFrom(from, false, hop.sourceField, hop.destField);
    } else {
      CSelection* part = CopyOf(from);
      auto* rows = new CSet;
      rows->ISet(total);
      rows->SelectRange(first, end - 1, false);
      part->UseSubset(rows);
      rows->Dispose();
      next->JoinFrom(part, false, hop.sourceField, hop.destField);
      part->Dispose();
    }
    ProgressUpdateCount(end);
    stopped = ProgressStopped();
  }
  ProgressClose();
  if (stopped) {
    next->Dispose();
    return nullptr;
  }
  return next;
}

// The list window that shows the records of the table, after the command (0: none) went
// up the chain of command from the list.
ListWindow* ListWindowFor(CRecordList* list, int32_t command, int16_t table) {
  auto send = [list](int32_t c) {
    if (list) list->DoCommand(c);
    else if (gApplication) gApplication->DoCommand(c);
  };
  if (command != 0) {
    send(command);
    if (ListWindow* opened = OpenListWindow(command)) return opened;
    // The command opens no list window yet: the table's plain list shows the records.
    send(kPlainListBase + table);
    if (ListWindow* plain = OpenListWindow(kPlainListBase + table)) return plain;
  } else if (list) {
    auto* own = dynamic_cast<ListWindow*>(list->form);
    CSelection* shown = own ? own->Selection() : nullptr;
    if (shown && shown->FileNum() == table) return own;
  }
  return ListWindowOfTable(table);
}

}  // namespace

uint16_t JoinConditions(CSelection* start, int32_t flags) {
  uint16_t conditions = uint16_t(kJoinAlwaysHolds | (flags & 0xFF));
  if (!(flags & kJoinByTransactionType) || !start || start->FileNum() != kTransactionFile ||
      start->RecordsInSelection() == 0)
    return conditions;
  start->SeekToIndex(0);  // the first row, whichever way the list walks
  Str255 type;
  start->FetchField(kTransType, type, sizeof type);
  const std::string kind = PToStd(type).substr(0, 2);
  if (kind == "CI") conditions |= 0x40;
  else if (kind == "CP") conditions |= 0x10;
  else if (kind == "JN") conditions |= 0x02;
  else if (kind == "DI") conditions |= 0x20;
  else if (kind == "CR") conditions |= 0x0C;
  return conditions;
}

CSelection* FollowJoin(CSelection* start, const tJoinDest& destination) {
  int16_t table = start->FileNum();
  // Detail lines to themselves: no join.
  if (destination.hopCount == 1 && table == kDetailFile && destination.hops[0].destTable == kDetailFile)
    return CopyOf(start);
  CSelection* current = start;
  for (int16_t n = 0; n < destination.hopCount; ++n) {
    const tJoinJump& hop = destination.hops[n];
    CSelection* next = FollowHop(current, hop);
    if (current != start) current->Dispose();
    if (!next) return nullptr;
    current = next;
    table = int16_t(hop.destTable);
  }
  return current == start ? CopyOf(start) : current;
}

int16_t JustAcctCode(StringPtr code) {
  const int reach = std::min<int>(code[0], 8);
  for (int i = 1; i <= reach; ++i)
    if (code[i] == '-') {
      code[0] = uint8_t(i - 1);
      return int16_t(i);
    }
  return 0;
}

JoinOutcome JoinList(CRecordList* list, int32_t flags, CSelection* sel, const tJoinDest* destination) {
  CSelection* current = sel ? sel : HighlightedOf(list);
  AutoDispose currentGuard(&current);
  if (!current) {
    platform::Beep();
    return JoinOutcome::kCancelled;
  }
  const bool asked = destination == nullptr;
  int32_t tab = destination ? destination->tab : 0;
  if (asked) {
    CJoin::conditions = JoinConditions(current, flags);
    if (!RunJoinDialog(current)) return JoinOutcome::kCancelled;
    destination = CJoin::destination;
    tab = CJoin::tab;
  }

  if (destination) {
    CSelection* related = FollowJoin(current, *destination);
    if (!related) return JoinOutcome::kStopped;
    current->Dispose();
    current = related;
  }
  if (current->RecordsInSelection() == 0) {
    StdAlert(3, kNothingRelatedAlert);
    return JoinOutcome::kNothingRelated;
  }

  const int16_t table = current->FileNum();
  int32_t command = destination ? destination->command : 0;
  if (!destination && tab != 0) {
    if (table == kTransactionFile) command = kTransactionsList;
    if (table == kDetailFile) command = kDetailLinesList;
  }
  ListWindow* window = ListWindowFor(list, command, table);
  if (!window) {
    ConsoleOutput("[ERROR] no list window shows the related %s records", RelatedTableName(table).c_str());
    platform::Beep();
    return JoinOutcome::kNoListWindow;
  }
  if (asked && gGlobals.app.findSelectedAfterJoin)
    window->FindMatchingRecords(tab, current);
  else
    window->SelectMatchingRecords(tab, current);
  return JoinOutcome::kShown;
}
