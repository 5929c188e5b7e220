// What the list window does with typing: keys typed over the list select a record by its
// code or by the sorted column after a short wait; text typed into the search field starts
// a search that the idle time advances slice by slice, narrowing what is shown while the
// text only grows; "\" and a word choose a saved filter.
#include <algorithm>
#include <cctype>

#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/panes/menutoolicon.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/search/progressive.h"
#include "lists/toolbar/toolbar.h"
#include "lists/windows/filelist.h"
#include "platform/events.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kTypeAheadCodeField = 4;
constexpr int16_t kGeneralTable = 2;
constexpr int16_t kUnsorted = -999;
constexpr int16_t kSortedDescending = 1000;
// A search that took longer than this leaves the list in the order found.
constexpr uint32_t kResortMilliseconds = 900;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether the text matches the pattern (its "@" a wildcard), letter case ignored.
bool MatchesPattern(const std::string& text, const std::string& pattern) {
  Str255 t, p;
  StdToP(text, t);
  StdToP(pattern, p);
  return CompPStrings(t, p) == 0;
}

}  // namespace

// ---- keys ----

void CFileList::DoKeyDown(int key, CMachineEvent* event) {
  const bool inSearch = bar && bar->searchField && GetGopher() == bar->searchField;
  if (inSearch) {
    if (key == kReturnChar || key == kEnterChar || key == kTabChar) {
      bar->searchField->SelectAll();
      ItemHit(kSearchReturnItem);
    } else if (key == kEscapeChar) {
      ItemHit(kClearItem);
    } else if (key == kUpArrowChar || key == kDownArrowChar) {
      if (pane && pane->list) pane->list->BecomeGopher();
      if (bar) bar->ShowClearButton(false);
    }
  } else if ((key == kReturnChar || key == kEnterChar) && HighlightedCount() > 0 && defaultItem == 0) {
    DoCommand(3009);
  }
  const bool command = event && event->ModifierKeyWasDown(cmdKey);
  const bool option = event && event->ModifierKeyWasDown(optionKey);
  const bool control = event && event->ModifierKeyWasDown(controlKey);
  CRecordList* list = pane ? pane->list : nullptr;
  if (!command && !option && !control && key >= 28 && key <= 122 && list && list->IsEnabled() && !inSearch) {
    if (key == kLeftArrowChar || key == '[' || key == kRightArrowChar || key == ']') {
      const int16_t columns = pane->ColumnCount();
      if (columns > 0) {
        const int16_t step = (key == kLeftArrowChar || key == '[') ? -1 : 1;
        const int16_t current = pane->sortColumn < 0 ? 0 : pane->sortColumn;
        pane->SelectColumn(int16_t((current + step + columns) % columns));
        DoCommand(CRecList::kSortChanged);
      }
      return;
    }
    if (key != kUpArrowChar && key != kDownArrowChar) {
      KeyboardSelect(char(key), event ? uint32_t(event->GetTime()) : GetCurrentTicks());
      return;
    }
  }
  CForm::DoKeyDown(key, event);
}

void CFileList::KeyboardSelect(char key, uint32_t ticks) {
  if (ticks - lastKeyTicks < kJoinTicks && lastKeyTicks != 0) {
    if (typed.size() < kTypeAheadLimit) typed.push_back(key);
  } else {
    typed.assign(1, key);
  }
  lastKeyTicks = ticks;
  deadline = GetCurrentTicks() + kWaitTicks;
  if (typed == "\\" && filterPopup) {
    filterPopup->SetSelect(1);
    filterPopup->Refresh();
  }
}

// ---- idle work ----

void CFileList::Dawdle(int32_t& sleep) {
  CForm::Dawdle(sleep);
  // The tools follow their commands' enabling, as the menus would show it now.
  if (bar && window && window->active && GetCurrentTicks() - toolsCheckedTicks >= kToolCheckTicks) {
    toolsCheckedTicks = GetCurrentTicks();
    bar->SetIconEnabling();
  }
  if (!search && pane && pane->status && pane->status->progress != 0) pane->status->SetProgress(0);
  if (deadline && !search) {
    sleep = 0;
    if (GetCurrentTicks() < deadline) return;
    deadline = 0;
    std::string text;
    text.swap(typed);
    lastKeyTicks = 0;
    if (!text.empty() && text[0] == '\\' && filterPopup) {
      filterPopup->SetSelect(0);
      Str255 word;
      StdToP(text.substr(1), word);
      filterPopup->SelectByWord(word);
    } else if (!text.empty() && !(bar && bar->searchField && GetGopher() == bar->searchField)) {
      HighlightByText(text);
    }
    return;
  }
  if (search) ProgressiveStep(sleep);
}

void CFileList::ProgressiveStep(int32_t& sleep) {
  if (!search || !selection || !pane || !pane->list) return;
  if (search->phase == 0 && search->workDone == 0 && searchStartTicks == 0) {
    // A search started over one still unsorted keeps the sort chosen before either.
    if (pane->sortColumn != kUnsorted) storedSortColumn = pane->sortColumn;
    pane->sortColumn = kUnsorted;
    searchStartTicks = GetCurrentTicks();
  }
  const int32_t before = selection->RecordsInSelection();
  if (FindProgressive(selection, search.get())) {
    if (search->foundInChild)
      RebuildRows(false);
    else if (selection->RecordsInSelection() != before)
      RebuildRows(true);
    deadline = GetCurrentTicks();
    sleep = 0;
    if (pane->status) pane->status->SetProgress(std::max(search->percent, 1.0f));
    return;
  }
  // A finished search leaves the counts as a plain line.
  if (pane->status) pane->status->SetProgress(0);
  RebuildRows(!search->foundInChild);
  if (window) window->Update();
  search.reset();
  typed.clear();
  const uint32_t took = (GetCurrentTicks() - searchStartTicks) * 1000 / 60;
  searchStartTicks = 0;
  if (took < kResortMilliseconds && RestoreSortAfterSearch()) pane->Resort();
  deadline = 0;
}

// ---- type-ahead ----

void CFileList::HighlightByText(const std::string& text) {
  std::string pattern = text;
  if (!pattern.empty() && static_cast<unsigned char>(pattern.back()) < 32)
    pattern.pop_back();
  else
    pattern.push_back('@');
  const int16_t sortField = pane && pane->sortColumn >= 0 ? pane->ColumnToField(pane->sortColumn) : int16_t(-999);
  if (!sortColumnTypeAhead || sortField == kTypeAheadCodeField) {
    HighlightByCode(pattern);
    return;
  }
  if (HighlightBySortColumn(pattern)) return;
  sortColumnTypeAhead = 0;
  HighlightByCode(pattern);
}

bool CFileList::HighlightByCode(std::string pattern) {
  const int16_t table = TableNumber();
  if (!selection || !pane || !pane->list || table == kGeneralTable || table < 0) return false;
  if (gSchema8.tables[table].fieldCount <= kTypeAheadCodeField ||
      gSchema8.tables[table].fields[kTypeAheadCodeField].type != kString ||
      IsSecretField(table, kTypeAheadCodeField))
    return false;
  for (;;) {
    auto* copy = static_cast<CSelection*>(selection->Copy());
    Str255 value;
    StdToP(pattern, value);
    // A typed "@" is a wildcard inside the code: only a scan compares such patterns. The
    // trailing one alone is a prefix, which the code's index answers.
    const bool inner = pattern.find('@') < pattern.size() - 1;
    copy->Search(int16_t(kSearchNarrow | (inner ? kSearchScanFlag : 0)), kTypeAheadCodeField, kRelEqual, value);
    if (copy->RecordsInSelection() > 0) {
      // The match the list shows first.
      int32_t row = -1;
      for (copy->FirstRecord(); !copy->EndSelection(); copy->NextRecord()) {
        const int32_t at = selection->IndexFromSlot(copy->RecordNumber());
        if (at >= 0 && (row < 0 || at < row)) row = at;
      }
      copy->Dispose();
      HighlightRowAlone(row);
      ItemHit(pane->list->item);
      SendSelectionChanged();
      return true;
    }
    copy->Dispose();
    // "ab" with no code starting so: the last typed character goes, "a" is tried.
    if (pattern.size() >= 3 && pattern.back() == '@') {
      pattern.erase(pattern.size() - 2, 1);
      continue;
    }
    return false;
  }
}

bool CFileList::HighlightBySortColumn(std::string pattern) {
  CRecordList* list = pane ? pane->list : nullptr;
  if (!list || pane->sortColumn < 0) return false;
  const bool descending = pane->sortDirection == kSortedDescending;
  const int16_t column = pane->sortColumn;
  auto lower = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  for (;;) {
    // The typed text against the start of each cell, as the rows are ordered.
    const std::string prefix = lower(pattern.substr(0, pattern.size() - 1));
    Str255 cell;
    auto order = [&](int32_t row) {
      list->PrepareLine(row);
      list->GetText(row, column, cell);
      const int c = lower(PToStd(cell)).substr(0, prefix.size()).compare(prefix);
      return descending ? -c : c;
    };
    int32_t low = 0, high = list->rows;
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      if (order(middle) < 0)
        low = middle + 1;
      else
        high = middle;
    }
    if (low < list->rows && order(low) == 0) {
      HighlightRowAlone(low);
      SendSelectionChanged();
      return true;
    }
    if (pattern.size() >= 3 && pattern.back() == '@') {
      pattern.erase(pattern.size() - 2, 1);
      if (pattern.size() >= 3) continue;
    }
    return false;
  }
}

// ---- the search field ----

void CFileList::ItemHit(int16_t item) {
  if (item == kFilterItem) {
    ChooseFilterItem();
    return;
  }
  if (item == kListItem) {
    DetectDisposal(this);
    CForm::ItemHit(item);
    if (Disposed(this)) return;
    // Modify, Delete and the other record tools follow the highlight.
    if (bar) bar->SetIconEnabling();
    return;
  }
  if (item != kSearchItem && item != kClearItem && item != kSearchReturnItem) {
    CForm::ItemHit(item);
    return;
  }
  SearchFieldChanged(item);
}

void CFileList::SearchFieldChanged(int16_t item) {
  if (!bar || !selection || !pane || !pane->list) return;
  if (item == kClearItem) {
    RestoreSortAfterSearch();
    pane->Resort();
    bar->SetSearchText("");
    DoCommand(3099);
    return;
  }
  bool extending = false;
  std::string text = bar->SearchText();
  if (text.size() > 255) text.resize(255);
  if (item == kSearchItem) {
    NotifyListAboutToSearch();
    if (!text.empty() && text[0] == '=') {
      // A formula waits for Return.
      lastSearch.clear();
      return;
    }
    extending = !text.empty() && !search && !lastSearch.empty() && MatchesPattern(text, lastSearch + "@");
    if (extending && SameIgnoringCase(text, lastSearch)) return;
  } else {
    if (SameIgnoringCase(text, lastSearch) && !search && !lastSearch.empty()) {
      pane->list->BecomeGopher();
      return;
    }
  }
  if (!extending) DoCommand(kTabSearch);
  if (text.empty()) {
    lastSearch.clear();
    bar->ShowClearButton(false);
    return;
  }
  bar->ShowClearButton(true);
  deadline = GetCurrentTicks();
  search.reset();
  searchStartTicks = 0;
  lastSearch = text;
  Str255 searched;
  StdToP(text, searched);
  search = std::make_unique<FindState>(static_cast<CSelection*>(selection->Copy()), searched);
  selection->ClearSelection();
  RebuildRows(false);
  ScrollHome();
}

void CFileList::CancelSearch() {
  if (!bar || !bar->searchField) return;
  bar->SetSearchText("");
  bar->ShowClearButton(false);
  if (window && window->active && pane && pane->list) pane->list->BecomeGopher();
  if (pane && pane->status) pane->status->SetProgress(0);
  lastSearch.clear();
  search.reset();
  searchStartTicks = 0;
  RestoreSortAfterSearch();
}

bool CFileList::RestoreSortAfterSearch() {
  const int16_t chosen = storedSortColumn;
  storedSortColumn = kUnsorted;
  // A column chosen in the heading since the search began stands.
  if (chosen == kUnsorted || !pane || pane->sortColumn != kUnsorted) return false;
  pane->sortColumn = chosen;
  return true;
}

void CFileList::StopSearching() {
  search.reset();
  searchStartTicks = 0;
  deadline = 0;
}
