// The update windows and the automatic check's schedule. The settings window writes the
// schedule at once, whether the user then checks or cancels; the list window changes only
// the files' install flags.
#include "app/windows/updatewindows.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "app/document/globals.h"
#include "app/network/news.h"
#include "app/shell/preload.h"
#include "app/network/services.h"
#include "app/shell/shellhelpers.h"
#include "app/network/updatecheck.h"
#include "app/network/updateinstall.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/modal.h"
#include "framework/views/panorama.h"
#include "framework/forms/smallwidgets.h"
#include "framework/forms/urltext.h"
#include "framework/forms/webview.h"

namespace {

// Dates count in seconds, so a period in days is multiplied by this before it is added to one.
constexpr tDate kUpdateSecondsPerDay = 86400;
constexpr int16_t kSelectionModeOneRow = -16384;
// Measured from the left edge of the check box, not of the cell, so the name moves with the box.
constexpr int32_t kNameIndent = 24;

// Uses the document's formatter when there is one and falls back to the short date when gFormat is
// null.
std::string DateText(tDate date) {
  Str255 text;
  if (gFormat) {
    gFormat->FmtDtoP(1, date, text);
  } else {
    ShortDate(date, text);
  }
  return PToStd(text);
}

}  // namespace

// ---- small rules ----

int16_t PopupItemForPeriod(int8_t& period) {
  // The period is a reference, so a stored 0 or negative value is itself corrected to 1 day, and
  // the popup then shows item 1. A period of 7 gives item 2, and any other, such as 30, gives item
  // 3.
  if (period < 1) period = 1;
  if (period == 7) return 2;
  if (period == 1) return 1;
  return 3;
}

// Returns the text from the scheme up to the next space, or to the end when no space follows. Text
// without a link gives an empty string, which callers take as nothing to open.
std::string ExtracUrl(const std::string& text) {
  size_t start = text.find("http://");
  if (start == std::string::npos) start = text.find("https://");
  if (start == std::string::npos) return {};
  size_t end = text.find(' ', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string SizeColumnText(int64_t bytes) {
  char text[64];
  // The limit itself still counts as KiB: 1048576 bytes reads "1024.0 KiB", while 1572864 bytes
  // reads "1.5 MiB".
  if (bytes <= 1048576)
    std::snprintf(text, sizeof text, "%1.1f KiB", double(bytes) / 1024);
  else
    std::snprintf(text, sizeof text, "%1.1f MiB", double(bytes) / 1048576);
  return text;
}

std::string ChangeLogAddress(const std::string& changelog) {
  std::string address = changelog;
  if (address.empty()) address = ServiceAddress(ServiceKind::kChangeHistory);
  // The running version is added with "&", which is valid because the address already has a query,
  // opened by "?for_vers=". An address without that parameter is returned unchanged.
  if (address.size() >= 10 && address.find("?for_vers=") != std::string::npos)
    address += std::string("&from_vers=") + kVersionNumber;
  return address;
}

// Without showAll, counts the rows left after dropping the run of optional files at the end of the
// list. With flags required, optional, required, optional, optional the result is 3: the optional
// file in the middle stays, since rows map straight onto list positions.
int32_t CountVisibleItems(std::vector<std::unique_ptr<UpdateFile>>& files, bool showAll) {
  if (showAll) return int32_t(files.size());
  size_t rows = files.size();
  while (rows > 0 && files[rows - 1]->GetOptionalFlag()) {
    // A file dropped from view also loses its install flag, so nothing the user cannot see is left
    // marked. Showing all files later does not set the flag again.
    files[rows - 1]->SetInstallFlag(false);
    --rows;
  }
  return int32_t(rows);
}

// ---- the settings window ----

void CSoftwareUpdateSetup::Before(CObject* data) {
  CForm::Before(data);
  tAppData& app = gGlobals.app;
  SelectMenuItem(kPeriodItem, PopupItemForPeriod(app.softwareUpdatePeriodicity));
  SetCheck(kAutoItem, app.softwareUpdateAuto);
  // Run by hand to bring the popup's enabling and the next-check text into line with the stored
  // settings. It must follow the two lines above, because ItemHit reads both controls back into
  // the preferences. With the automatic check on, opening the window therefore already moves the
  // next check to a full period from now.
  ItemHit(kAutoItem);
  HideItem(kHiddenItem);
}

void CSoftwareUpdateSetup::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  tAppData& app = gGlobals.app;
  if (item == kAutoItem) {
    app.softwareUpdateAuto = IsSet(kAutoItem);
    SetItemEnable(kPeriodItem, app.softwareUpdateAuto);
  }
  if (item != kAutoItem && item != kPeriodItem) return;
  // With the check turned off, the stored period and next date are left as they were; just the
  // text is cleared.
  if (!IsSet(kAutoItem)) {
    SetTextCString(kNextCheckItem, "");
    return;
  }
  // Keeps the index below within the three periods; a popup with nothing selected, reporting 0,
  // would otherwise read before the table.
  int16_t chosen = std::clamp<int16_t>(SelectedMenuItem(kPeriodItem), 1, 3);
  app.softwareUpdatePeriodicity = kUpdatePeriods[chosen - 1];
  // A weekly period gives now plus 7 * 86400 = 604800 seconds. The count starts from this moment,
  // not from the date stored before.
  app.softwareUpdateNextCheck =
      CurrentDate() + tDate(app.softwareUpdatePeriodicity) * kUpdateSecondsPerDay;
  std::string text = "Next scheduled check: " + DateText(app.softwareUpdateNextCheck);
  SetTextCString(kNextCheckItem, text.c_str());
}

// ---- the file list ----

void CUpdateFileListPane::IUpdateFileListPane(CScrollPane* scroll, CForm* owner, int16_t item,
                                              std::vector<std::unique_ptr<UpdateFile>>* list,
                                              int16_t listFont) {
  // The list is borrowed, not copied: it belongs to the reader, which has to outlive the pane.
  files = list;
  itemNumber = item;
  whiteBackground = 1;
  lineHeight = kRowHeight;
  font = tStdListFont(listFont);
  IPanorama(scroll, owner, scroll->width, scroll->height, 0, 0, sizeELASTIC, sizeELASTIC);
  SetForm(owner);
  columns = 3;
  // A first value covering every file; the form's Before then narrows it to the visible ones and
  // calls ChangedListSize again.
  rows = list ? int32_t(list->size()) : 0;
  selectionMode = kSelectionModeOneRow;
  scroll->InstallPanorama(this);
  ChangedListSize();
}

// Rows are 1-based, and row 0 means no row. Since rows may be smaller than the list, both are
// checked, and a hidden file gives null just as a row past the end does.
UpdateFile* CUpdateFileListPane::FileAt(int32_t row) const {
  if (!files || row < 1 || row > rows || size_t(row) > files->size()) return nullptr;
  return (*files)[size_t(row - 1)].get();
}

void CUpdateFileListPane::GetText(int32_t row, int16_t column, StringPtr text) {
  // The result is a Pascal string, its length in byte 0, so a row without a file yields empty text
  // rather than leftover bytes.
  text[0] = 0;
  UpdateFile* file = FileAt(row);
  if (!file) return;
  std::string cell = column == 1   ? file->GetDisplayName()
                     : column == 2 ? file->Attribute("version")
                                   : SizeColumnText(file->GetSize());
  CopyCtoPstr(cell.c_str(), text, 255);
}

int32_t CUpdateFileListPane::RowAt(const LongPoint& point) const {
  // Needed because integer division rounds toward zero: a point just above the list would
  // otherwise come out as row 1.
  if (point.v < 0) return 0;
  int32_t row = point.v / kRowHeight + 1;
  return row <= rows ? row : 0;
}

LongRect CUpdateFileListPane::CheckBoxSquare(int32_t row) const {
  LongRect cell{(row - 1) * kRowHeight, 0, row * kRowHeight, kColumnWidths[0]};
  LongInsetRect(cell, 9, 2);
  // The width is taken from the height left after the inset, so the box stays square whatever the
  // column's width. Drawing and hit testing both use this rectangle and so agree.
  cell.right = cell.left + (cell.bottom - cell.top);
  return cell;
}

void CUpdateFileListPane::DrawCell(int32_t row, int16_t column, const LongRect& cell) {
  Str255 text;
  GetText(row, column, text);
  LongRect box = cell;
  if (column == 1) {
    LongRect square = CheckBoxSquare(row);
    UpdateFile* file = FileAt(row);
    DrawCheckBox(this, file && file->GetInstallFlag() ? 1 : 0,
                 LongPoint{square.top + 1, square.left}, pressedRow == row);
    box.left = square.left + kNameIndent;
  } else {
    box.left += 4;
  }
  BlackPen();
  WriteText(reinterpret_cast<char*>(text) + 1, text[0], &box, 'L');
}

void CUpdateFileListPane::Draw(const LongRect& area) {
  static const RGBColor kSelection{0xC8C8, 0xDCDC, 0xF5F5};
  // Limits drawing to the rows that the area touches. The bottom edge is exclusive, hence the -1:
  // an area from one row height to two gives first = 2 and last = 2, not 3.
  int32_t first = std::max<int32_t>(1, area.top / kRowHeight + 1);
  int32_t last = std::min<int32_t>(rows, (area.bottom - 1) / kRowHeight + 1);
  for (int32_t row = first; row <= last; ++row) {
    int32_t top = (row - 1) * kRowHeight;
    // The band is filled before the cells, which are then drawn over it.
    if (row == selectedRow) {
      LongRect band{top, frame.left, top + kRowHeight, frame.right};
      SetForeColor(&kSelection, 1);
      FillSolidRect(&band);
    }
    int32_t left = 0;
    for (int16_t column = 1; column <= columns; ++column) {
      LongRect cell{top, left, top + kRowHeight, left + kColumnWidths[column - 1]};
      DrawCell(row, column, cell);
      left = cell.right;
    }
  }
}

// Row 0 clears the selection. Choosing the same row again returns early and saves a repaint.
void CUpdateFileListPane::SelectRow(int32_t row) {
  if (row == selectedRow) return;
  selectedRow = row;
  Refresh();
}

bool CUpdateFileListPane::InSpecialTracking(const LongPoint& point) {
  int32_t row = RowAt(point);
  if (row == 0) return false;
  LongRect square = CheckBoxSquare(row);
  return point.v >= square.top && point.v < square.bottom && point.h >= square.left &&
         point.h < square.right;
}

// Follows the mouse from a press in the check box until release. The box looks pressed while the
// mouse is inside it, and the flag is toggled just when the release is inside too, so dragging out
// cancels the click.
void CUpdateFileListPane::DoSpecialTracking(const LongPoint& point) {
  int32_t row = RowAt(point);
  UpdateFile* file = FileAt(row);
  if (!file) return;
  LongRect square = CheckBoxSquare(row);
  auto inside = [&](const LongPoint& at) {
    return at.v >= square.top && at.v < square.bottom && at.h >= square.left && at.h < square.right;
  };
  lastMouse = point;
  bool in = true;
  pressedRow = row;
  Refresh();
  while (StillDown(nullptr)) {
    bool now = inside(lastMouse);
    // Repaints when the mouse crosses the edge of the box, not on every pass of the loop.
    if (now == in) continue;
    in = now;
    pressedRow = in ? row : 0;
    Refresh();
  }
  // Cleared before the last Refresh, so that the box is redrawn unpressed with its final flag.
  pressedRow = 0;
  if (inside(lastMouse)) file->SetInstallFlag(!file->GetInstallFlag());
  Refresh();
}

void CUpdateFileListPane::DoClick(const LongPoint& point, CMachineEvent*) {
  int32_t row = RowAt(point);
  // A click below the last row gives row 0 and so deselects.
  SelectRow(row);
  if (row && InSpecialTracking(point)) DoSpecialTracking(point);
  // Comes after the tracking, so the form sees the new flag when it decides whether Install is
  // enabled, and the new selection when it fills in the description.
  if (auto* owner = dynamic_cast<CForm*>(form)) owner->ItemHit(itemNumber);
}

// ---- the list window ----

void CSoftwareUpdateForm::Before(CObject* data) {
  CForm::Before(data);
  if (auto* record = dynamic_cast<UpdateReaderRecord*>(data)) reader = record->reader;
  // Without a reader no list is made, and ItemHit then does nothing beyond the base class's part.
  if (!reader) return;
  CScrollPane* scroll = GetScrollPane(kListItem);
  list = new CUpdateFileListPane;
  list->IUpdateFileListPane(scroll, this, kListItem, &reader->files, kLargeListFont);
  InstallNewListPane(kListItem, list);
  list->rows = CountVisibleItems(reader->files, showAll);
  list->ChangedListSize();
  if (list->rows > 0) {
    list->SelectRow(1);
    ItemHit(kListItem);
  } else {
    // With no rows FileAt returns null, so this blanks the description and still sets the Install
    // button.
    ItemHit(kListItem);
  }
  HideItem(kShowAllItem);
  // ItemHit opens the link in the description, so that pane has to accept clicks.
  if (CPane* description = GetPane(kDescriptionItem)) description->wantsClicks = 1;
}

void CSoftwareUpdateForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (!list || !reader) return;
  if (item == kListItem) {
    UpdateFile* file = list->FileAt(list->selectedRow);
    SetTextCString(kDescriptionItem, file ? file->Attribute("description").c_str() : "");
    bool any = false;
    // Looks at every file, not just the visible rows; one marked file is enough to enable Install.
    for (const auto& each : reader->files) any = any || each->GetInstallFlag();
    SetItemEnable(kInstallItem, any);
  } else if (item == kDescriptionItem) {
    Str255 text;
    GetTextString(kDescriptionItem, text, 255);
    std::string address = ExtracUrl(PToStd(text));
    if (!address.empty()) MyOpenURL(address, kSchemeHTTP);
  } else if (item == kShowAllItem) {
    showAll = IsSet(kShowAllItem);
    list->rows = CountVisibleItems(reader->files, showAll);
    // Fewer rows may leave the selection past the end, so it is dropped rather than moved to
    // another file.
    if (list->selectedRow > list->rows) list->selectedRow = 0;
    list->ChangedListSize();
    list->Refresh();
  }
}

// ---- the change log ----

void CSoftwareUpdateForm8::Setup(CObject* data) {
  CForm::Setup(data);
  auto* record = dynamic_cast<UpdateFileRecord*>(data);
  if (!record || !record->file) return;
  auto* web = dynamic_cast<CWebView*>(GetPane(kWebItem));
  if (!web) return;
  std::string address = ChangeLogAddress(record->file->Attribute("changelog"));
  // Empty when the file names no change log and the service address is empty as well; the built-in
  // page is shown then.
  if (address.empty())
    web->LoadHTML(kNoChangeLogPage, "about:blank");
  else
    web->LoadURL(address);
}

// ---- running them ----

bool RunUpdateSetup() { return ModalForm(new CSoftwareUpdateSetup, CSoftwareUpdateSetup::kForm, nullptr, nullptr); }

// The record lives on this stack frame. The form's Before takes the reader pointer out of it and
// keeps that, not the record.
bool RunUpdateOffer(CSAXSoftwareUpdate& reader) {
  UpdateReaderRecord record;
  record.reader = &reader;
  return ModalForm(new CSoftwareUpdateForm, CSoftwareUpdateForm::kForm, &record, nullptr);
}

bool RunChangelogOffer(UpdateFile& file) {
  UpdateFileRecord record;
  record.file = &file;
  // Set before the form is created, so the description and the name are in place while it is
  // built.
  SetAlertParams(file.Attribute("description"), file.GetDisplayName());
  return ModalForm(new CSoftwareUpdateForm8, CSoftwareUpdateForm8::kForm, &record, nullptr);
}

void InstallUpdateWindows() {
  gUpdateCheckHooks.runSetup = RunUpdateSetup;
  gUpdateCheckHooks.runOffer = RunUpdateOffer;
  gUpdateCheckHooks.runChangelogOffer = RunChangelogOffer;
  gUpdateCheckHooks.clearNews = ClearNews;
  // Unpacks the message element into its three attributes, since ReadNews takes plain values and
  // not the element.
  gUpdateCheckHooks.readNews = [](const UpdateElement& motd) {
    ReadNews(motd.Attribute("date"), motd.Attribute("message"), motd.Attribute("link"));
  };
  gPreloadHooks.newsFeedCheck = [] { StartNewsFeedBackgroundCheck(); };
}
