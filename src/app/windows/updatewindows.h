// The windows of a software update check: the settings window with the automatic check's
// schedule (form 13974), the list of offered files with a check box each (form 9839) and
// the change log of one offered version in a web view (form 3017). The update check runs
// them through its hooks, which InstallUpdateWindows fills.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/form.h"
#include "framework/views/listbase.h"

class CSAXSoftwareUpdate;
class CScrollPane;
class UpdateFile;

// The days between automatic checks for the period popup's items 1, 2 and 3.
inline constexpr int8_t kUpdatePeriods[] = {1, 7, 30};
// What the change-log window shows when neither the file nor the settings name a page:
// nothing is contacted without an address.
inline constexpr char kNoChangeLogPage[] =
    "<html><body style='font-family:sans-serif'><p>No change log is available: the offer names "
    "none and no change-history address is set.</p></body></html>";

// The popup item for a period: 7 is 2, 1 (and below, which becomes 1) is 1, others 3.
int16_t PopupItemForPeriod(int8_t& period);
// The first web address in the text: the first "http://", else the first "https://", up
// to the next blank; empty when there is none.
std::string ExtracUrl(const std::string& text);
// A file's "size" as the list shows it: KiB up to 1 MiB, MiB above.
std::string SizeColumnText(int64_t bytes);
// The change log's address: "changelog", else the change-history service's (empty when
// none is set); one holding "?for_vers=" gets "&from_vers=" and the program's version.
std::string ChangeLogAddress(const std::string& changelog);
// The rows to show: every file with showAll, else the files before the trailing run of
// optional ones, whose install flags are cleared.
int32_t CountVisibleItems(std::vector<std::unique_ptr<UpdateFile>>& files, bool showAll);

// The parameter objects of the list window and of the change-log window.
struct UpdateReaderRecord : CObject {
  CSAXSoftwareUpdate* reader = nullptr;
};
struct UpdateFileRecord : CObject {
  UpdateFile* file = nullptr;
};

class CSoftwareUpdateSetup : public CForm {
 public:
  static constexpr int16_t kForm = 13974;
  static constexpr int16_t kAutoItem = 4;
  static constexpr int16_t kNextCheckItem = 5;
  static constexpr int16_t kPeriodItem = 7;
  static constexpr int16_t kHiddenItem = 11;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
};

// The offered files, a check box each; the files are the reader's.
class CUpdateFileListPane : public CListBase {
 public:
  static constexpr int16_t kRowHeight = 20;
  static constexpr int16_t kColumnWidths[3] = {240, 100, 100};
  void IUpdateFileListPane(CScrollPane* scroll, CForm* owner, int16_t item,
                           std::vector<std::unique_ptr<UpdateFile>>* files, int16_t font);

  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void Draw(const LongRect& area) override;
  virtual void DrawCell(int32_t row, int16_t column, const LongRect& cell);
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  // Whether the point lies on the check box of its row.
  virtual bool InSpecialTracking(const LongPoint& point);
  // Follows the mouse on the check box until it is released; inside, the flag flips.
  virtual void DoSpecialTracking(const LongPoint& point);

  // The row at the point (from 1), 0 when none; the check box square of a row.
  int32_t RowAt(const LongPoint& point) const;
  LongRect CheckBoxSquare(int32_t row) const;
  UpdateFile* FileAt(int32_t row) const;
  void SelectRow(int32_t row);

  std::vector<std::unique_ptr<UpdateFile>>* files = nullptr;  // not owned
  int32_t selectedRow = 0;                                     // 0: none
  int16_t itemNumber = 0;
  int16_t selectionMode = 0;
  int32_t pressedRow = 0;  // the row whose check box shows pressed
};

class CSoftwareUpdateForm : public CForm {
 public:
  static constexpr int16_t kForm = 9839;
  static constexpr int16_t kInstallItem = 3;
  static constexpr int16_t kListItem = 4;
  static constexpr int16_t kDescriptionItem = 6;
  static constexpr int16_t kShowAllItem = 10;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;

  CSAXSoftwareUpdate* reader = nullptr;
  CUpdateFileListPane* list = nullptr;
  uint8_t showAll = 0;
};

class CSoftwareUpdateForm8 : public CForm {
 public:
  static constexpr int16_t kForm = 3017;
  static constexpr int16_t kWebItem = 5;
  void Setup(CObject* data) override;
};

// Runs the windows modally; true when the user went on.
bool RunUpdateSetup();
bool RunUpdateOffer(CSAXSoftwareUpdate& reader);
bool RunChangelogOffer(UpdateFile& file);

// Fills the update check's window and news hooks and the start-up news check.
void InstallUpdateWindows();
