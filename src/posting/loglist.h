// The log window: every record of the document's audit log, newest first, in the columns
// of column set 977 (when it was written, the event's sentence), with Close and, while
// Alt is held over a document the user may change, a button that adds a memo to the log.
// It stands on the list pane base until the record lists are built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "framework/forms/form.h"
#include "framework/views/listbase.h"

// One row: a Log record as the window shows it.
struct tLogRow {
  uint32_t sequence = 0;
  tDate written = 0;
  std::string when;  // the time written, as text
  std::string sentence;
};

// Every Log record of the open document, newest first (by time written, then sequence).
std::vector<tLogRow> ReadLogRows();

// A column of the log window: its width and title, from column set 977.
struct tLogColumn {
  int16_t width = 0;
  std::string title;
};
std::vector<tLogColumn> LogColumns();

class CLogListPane : public CListBase {
 public:
  static constexpr int16_t kRowHeight = 18;
  void ILogListPane(class CScrollPane* scroll, CForm* owner);
  void Load(std::vector<tLogRow> loaded);
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void Draw(const LongRect& area) override;

  std::vector<tLogRow> entries;
  std::vector<tLogColumn> set;
};

class CLogList : public CForm {
 public:
  static constexpr int16_t kForm = 13223;
  static constexpr int16_t kListItem = 1;
  static constexpr int16_t kMemoItem = 2;
  static constexpr int16_t kCountItem = 3;
  static constexpr int16_t kChooseItem = 4;
  static constexpr int16_t kCloseItem = 5;

  void Setup(CObject* data) override;
  void Dawdle(int32_t& sleep) override;
  void ItemHit(int16_t item) override;
  void UpdateMenus() override;
  bool ReplaceAllowed() override { return false; }

  // Reads the log again and shows it, newest first.
  void Reload();

  CLogListPane* list = nullptr;
  bool optionHeld = false;
};

// Command 1017: the log window, run modally; false when no document is open.
bool OpenLogWindow();
// Registers the log window as command 1017's maker.
void InstallLogWindow();
