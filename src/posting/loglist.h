// The log window: every record of the document's audit log, newest first, in a record
// list pane over the Log table with column set 977 (number, when it was written, the
// event's sentence), a status line counting the entries, Close and, while Alt is held
// over a document the user may change, a button that adds a memo to the log. Any title
// sorts but the sentence's; the user's columns and sort are kept with the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "framework/forms/form.h"

class CRecList;
class CSelection;

// One row: a Log record as the window shows it.
struct tLogRow {
  uint32_t sequence = 0;
  tDate written = 0;
  std::string when;  // the time written, as text
  std::string sentence;
};

// Every Log record of the open document, newest first (by sequence number).
std::vector<tLogRow> ReadLogRows();

class CLogList : public CForm {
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
  void UpdateMenus() override;
  bool ReplaceAllowed() override { return false; }

  // Reads the log again and shows it newest first: its first column, descending.
  void Reload();

  CRecList* pane = nullptr;
  bool optionHeld = false;
};

// Command 1017: the log window, run modally; false when no document is open.
bool OpenLogWindow();
// Registers the log window as command 1017's maker.
void InstallLogWindow();
