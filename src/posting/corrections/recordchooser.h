// The record chooser: a modal list window over prepared candidates (transactions or names)
// from which the correcting commands take the records to work on. It shows a copy of the
// candidates, so finds and filters inside it never touch the caller's selection; only
// Continue narrows the caller's selection, to the highlighted rows.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"

class CSelection;
class CForm;

// What the calling command hands the chooser (the form's object).
struct tSelectRecordPB : public CObject {
  std::string title;   // the window's title; "^0" to "^9" are expanded
  std::string prompt;  // the text above the list; expanded the same way
  CSelection* candidates = nullptr;  // the caller's; narrowed to the chosen on acceptance
  int32_t highlight = -1;            // record number highlighted at the start; -1 none
  int16_t columnSet = 0;             // 1007 write-off, 1009/1010 refunds, 1011 cancel, 1012 contra
  uint8_t singleSelection = 1;       // 1: at most one row may be highlighted
};

// Runs the chooser modally (form 14709). True when the user pressed Continue: the block's
// candidates then hold the highlighted records only. Cancelled: they are as they were.
bool SelectRecords(tSelectRecordPB& block);

// The one-row chooser over a copy of the candidates: the chosen record's sequence number,
// 0 when cancelled or when there was nothing to choose from. The candidates stay as they are.
uint32_t ChooseRecord(CSelection* candidates, const std::string& title, const std::string& prompt,
                      int16_t columnSet, int32_t highlight = -1);

// Services of higher layers the chooser uses. None installed: the sum command does nothing
// and opening a name row beeps.
struct RecordChooserHooks {
  // Sums the chooser's highlighted transactions (the list pane is the form's pane 1).
  void (*sumHighlighted)(CForm* chooser) = nullptr;
  // Opens the names window modally over the selection (a copy the hook may keep).
  void (*openNames)(CSelection* names, CForm* owner) = nullptr;
};
extern RecordChooserHooks gRecordChooserHooks;
