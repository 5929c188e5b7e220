// The log window: every record of the document's audit log, newest first, in a record
// list pane over the Log table with column set 977 (number, when it was written, the
// event's sentence), a line counting the entries, Close and, while Alt is held over a
// document the user may change, a button that adds a memo to the log. Any title sorts but
// the sentence's; the user's columns and sort are kept with the document. It is the plain
// choice list without a toolbar, choosing nothing: its form is the choice lists' too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "lists/choice/chooserecs.h"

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

class CLogList : public CEscapeList {
 public:
  static constexpr int16_t kForm = 13223;
  static constexpr int16_t kListItem = 1;
  static constexpr int16_t kMemoItem = 2;
  static constexpr int16_t kCountItem = 3;
  static constexpr int16_t kChooseItem = 4;
  static constexpr int16_t kCloseItem = 5;
  static constexpr int16_t kColumnSet = 977;

  // The window's own request: every Log record, nothing to choose.
  bool IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void Dispose() override;
  void Dawdle(int32_t& sleep) override;
  void ItemHit(int16_t item) override;
  void UpdateMenus() override;
  bool ReplaceAllowed() override { return false; }

  // Reads the log again and shows it newest first: its first column, descending.
  void Reload();

  bool optionHeld = false;

 private:
  void ShowCount();
  tChoiceRequest logRequest;
  CSelection* entries = nullptr;  // owned
  CRecord* entry = nullptr;       // owned
};

// Command 1017: the log window, run modally; false when no document is open.
bool OpenLogWindow();
// Registers the log window as command 1017's maker.
void InstallLogWindow();
