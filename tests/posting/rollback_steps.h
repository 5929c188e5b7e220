// Rolling the open document's session back as a user does in the journal window.
#pragma once

#include <gtest/gtest.h>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/journalwindows.h"

namespace qs_test {

// Rolls the session back to the operation before the last one: the window is shown once
// and cancelled to count its rows, then again to pick that row.
inline void RollBackLastOperation() {
  auto& windows = HeadlessJournalWindows::Instance();
  windows.QueueRollback({{HeadlessJournalWindows::Step::kCancel, 0, {}}});
  const size_t shown = windows.ShownWindows().size();
  ASSERT_EQ(RollbackOpenDocument(), noErr);
  ASSERT_EQ(windows.ShownWindows().size(), shown + 1);
  const int32_t rows = int32_t(windows.ShownWindows().back().texts.size());
  ASSERT_GE(rows, 2);
  windows.QueueRollback({{HeadlessJournalWindows::Step::kSelectRows, 0, {rows - 2}},
                         {HeadlessJournalWindows::Step::kHit, CRollbackForm::kRollbackItem, {}}});
  ASSERT_EQ(RollbackOpenDocument(), noErr);
  ASSERT_NE(gIFS, nullptr);
}

}  // namespace qs_test
