// The log window: every record of the document's audit log, newest first, in the columns
// of column set 977 (number, when it was written, the event's sentence) under a column
// heading, with Close and, while Alt is held over a document the user may change, a button
// that adds a memo to the log. The user's column widths and order are kept per document.
// The window stands on the list pane until the record lists are built; until then only
// the direction of the number column can be changed (through its title or the sort box).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "framework/forms/form.h"
#include "lists/heading.h"
#include "lists/listpane.h"
#include "lists/listpaneheading.h"

// One row: a Log record as the window shows it.
struct tLogRow {
  uint32_t sequence = 0;
  tDate written = 0;
  std::string when;  // the time written, as text
  std::string sentence;
};

// Every Log record of the open document, newest first (by sequence number).
std::vector<tLogRow> ReadLogRows();

class CLogListPane : public CListPane {
 public:
  static constexpr int16_t kRowHeight = 18;
  void Load(std::vector<tLogRow> loaded);
  // The rows in the other order, the highlight staying on the same records.
  void Reverse();
  void GetText(int32_t row, int16_t column, StringPtr text) override;

  std::vector<tLogRow> entries;
};

class CLogList : public CForm, public HeadingSupervisor {
 public:
  static constexpr int16_t kForm = 13223;
  static constexpr int16_t kListItem = 1;
  static constexpr int16_t kMemoItem = 2;
  static constexpr int16_t kCountItem = 3;
  static constexpr int16_t kChooseItem = 4;
  static constexpr int16_t kCloseItem = 5;
  static constexpr int16_t kColumnSet = 977;

  void Setup(CObject* data) override;
  void Dispose() override;
  void Dawdle(int32_t& sleep) override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  bool ReplaceAllowed() override { return false; }

  // HeadingSupervisor: the log is shown by number; another column's title sorts nothing yet.
  HeadingListView* HeadingList() override { return list ? &view_ : nullptr; }
  CSortBox* HeadingSortBox() override { return sortBox; }
  int16_t SelectColumn(int16_t column) override;
  void SetWindowMaxShrink(bool) override {}
  void GetHighlight() override {}
  void ReapplyHighlight() override {}

  // The column showing the record's number; -1 when the user's columns lack it.
  int16_t SequenceColumn() const;
  // Reads the log again and shows it, newest first.
  void Reload();

  CLogListPane* list = nullptr;
  CHeading* heading = nullptr;
  CSortBox* sortBox = nullptr;
  bool optionHeld = false;
  bool newestFirst = true;

 private:
  ListPaneHeadingView view_;
};

// Command 1017: the log window, run modally; false when no document is open.
bool OpenLogWindow();
// Registers the log window as command 1017's maker.
void InstallLogWindow();
