// A list window as the searches see one: what it has found and what its current tab shows,
// selections the test sets and keeps (a tab left null shows every record).
#pragma once

#include "database/selection.h"
#include "lists/listwindows.h"

namespace qs_test {

class SearchTestWindow : public ListWindow {
 public:
  CForm* Form() override { return nullptr; }
  CSelection* Selection() override { return found; }
  int32_t HighlightedCount() override { return 0; }
  int32_t RowCount() override { return found ? found->RecordsInSelection() : 0; }
  void HighlightRecord(int32_t) override {}
  void Redraw() override {}
  void PaneCommand(int32_t) override {}
  void PerformTabSearch(CSelection* sel) override {
    if (tab) sel->UseSelection(tab, false);
    else sel->AllRecords();
  }
  CSelection* found = nullptr;  // not owned
  CSelection* tab = nullptr;    // not owned
};

}  // namespace qs_test
