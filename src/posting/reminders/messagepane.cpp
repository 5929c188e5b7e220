// The rows of the reminder windows: two text lines high with a pixel between rows, the
// kind's image beside the text, the next date the reminder falls due after today, and a
// Keep box on the user's own reminders that a click inverts in the document at once.
// System messages that name a follow-up (contacts to call, overdue invoices, discounts
// about to lapse) open it with a double click or command 3098.
#include <cairo.h>

#include <algorithm>

#include "app/document/sessionstate.h"
#include "app/shell/commandstrings.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/smallwidgets.h"
#include "framework/views/appimages.h"
#include "model/business/servicerecords.h"
#include "platform/alert.h"
#include "posting/reminders/messagewindows.h"
#include "posting/reminders/recurrence.h"

extern int16_t gClicks;

namespace {

constexpr int16_t kCallMessage = 2, kOverdueSalesMessage = 3, kOverduePurchasesMessage = 4,
                  kExpiringDiscountMessage = 6;
constexpr int32_t kImageSide = 16;
constexpr int32_t kImageGap = 4;

// The navigator verb that follows up a message of the kind; 0 for none.
OSType FollowUpVerb(int16_t kind) {
  switch (kind) {
    case kCallMessage: return MakeFourCC("call");
    case kOverdueSalesMessage: return MakeFourCC("odud");
    case kOverduePurchasesMessage: return MakeFourCC("oduc");
    case kExpiringDiscountMessage: return MakeFourCC("xdis");
    default: return 0;
  }
}

const char* ImageOfKind(int16_t kind) {
  if (kind == kUserMessage) return CMessageListPane::kUserImage;
  if (kind == kCallMessage) return CMessageListPane::kContactImage;
  return CMessageListPane::kSystemImage;
}

bool Inside(const LongRect& r, const LongPoint& p) {
  return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

}  // namespace

CMessage* CMessageListPane::Message() const { return static_cast<CMessage*>(record); }

std::string CMessageListPane::BuildSelectString() { return CRecordList::BuildSelectString() + "\tType"; }

// ---- rows ----

void CMessageListPane::SetLineHeight() {
  CRecordList::SetLineHeight();
  // Two lines of text a row.
  ApplyLineHeight(int16_t(2 * LineHeight()));
}

void CMessageListPane::GetLineRect(int32_t row, LongRect& rect) {
  CRecordList::GetLineRect(row, rect);
  --rect.bottom;  // a pixel between rows, where the grid line goes
}

int16_t CMessageListPane::RowKind(int32_t row) {
  if (!record || row < 0 || row >= rows) return kUserMessage;
  PrepareLine(row);
  return Message()->RType();
}

void CMessageListPane::GetText(int32_t row, int16_t column, StringPtr text) {
  if (record && column >= 0 && column < columns && cols[size_t(column)].field == CMessage::kNextDate) {
    tRecurrenceRec r;
    Message()->RDescription(r);
    r.startDate = Message()->RStartDate();
    r.endDate = Message()->REndDate();
    const tDate next = CalculateNext(r, CurrentDate());
    if (next == 0)
      StdToP(kEndedText, text);
    else
      ShortDate(next, text);
    return;
  }
  CRecordList::GetText(row, column, text);
}

void CMessageListPane::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  const int16_t field = cols[size_t(column)].field;
  if (field == CMessage::kMessage) {
    cairo_t* context = GetContext();
    if (cairo_surface_t* image = context ? SharedAppImageSurface(ImageOfKind(Message()->RType())) : nullptr) {
      // Any size fits the square, centred down the row.
      const int w = std::max(cairo_image_surface_get_width(image), 1);
      const int h = std::max(cairo_image_surface_get_height(image), 1);
      const double scale = std::min(1.0, double(kImageSide) / std::max(w, h));
      const double top = (rect.top + rect.bottom - h * scale) / 2;
      cairo_save(context);
      cairo_translate(context, rect.left + 1, top);
      cairo_scale(context, scale, scale);
      cairo_set_source_surface(context, image, 0, 0);
      cairo_paint(context);
      cairo_restore(context);
      cairo_surface_destroy(image);
    }
    Str255 text;
    GetText(row, column, text);
    if (text[0] == 0) return;
    LongRect inner{rect.top, rect.left + kImageSide + kImageGap, rect.bottom, rect.right - 2};
    const char* bytes = reinterpret_cast<const char*>(text) + 1;
    if (XTextWidth(bytes, 0, text[0]) <= inner.right - inner.left - 4)
      WriteText(bytes, text[0], &inner, 'L');
    else
      TextBox(bytes, text[0], &inner, 'L');
    return;
  }
  if (field == CMessage::kKeep) {
    if (Message()->RType() != kUserMessage) return;
    const LongRect box = KeepBoxRect(row);
    DrawCheckBox(this, Message()->RKeep() ? 1 : 0, LongPoint{box.top + 1, box.left}, pressedRow == row);
    return;
  }
  CRecordList::DrawCell(row, column, rect, align);
}

void CMessageListPane::Draw(const LongRect& area) {
  CRecordList::Draw(area);
  const int32_t line = LineHeight();
  if (line <= 0) return;
  // Light grey lines in the pixel left between rows.
  SetForeColor(&kSeparatorColour, 1);
  PenWidth(1);
  const int32_t last = std::min<int32_t>(rows, area.bottom / line + 1);
  for (int32_t row = std::max<int32_t>(0, area.top / line); row < last; ++row) {
    const int32_t v = (row + 1) * line - 1;
    DrawLine({v, area.left}, {v, area.right});
  }
  RestoreColour();
}

// ---- the Keep box ----

LongRect CMessageListPane::KeepBoxRect(int32_t row) {
  if (row < 0 || row >= rows) return {};
  int16_t column = -1;
  for (int16_t c = 0; c < columns; ++c)
    if (cols[size_t(c)].field == CMessage::kKeep) column = c;
  if (column < 0 || cols[size_t(column)].width < kImageSide) return {};
  const int32_t line = LineHeight();
  const int32_t left = ColumnLeft(column) + (cols[size_t(column)].width - kImageSide) / 2;
  const int32_t top = row * line + (line - 1 - kImageSide) / 2;
  return CheckBoxRect(LongPoint{top + 1, left}, false);
}

bool CMessageListPane::InSpecialTracking(const LongPoint& point) {
  const int32_t line = LineHeight();
  if (line <= 0 || point.v < 0) return false;
  const int32_t row = point.v / line;
  const LongRect box = KeepBoxRect(row);
  return box.right > box.left && Inside(box, point) && RowKind(row) == kUserMessage;
}

void CMessageListPane::DoSpecialTracking(const LongPoint& point, CMachineEvent* event) {
  const int32_t row = point.v / LineHeight();
  const LongRect box = KeepBoxRect(row);
  // Drawn pressed while the mouse stays inside; the release inside decides.
  lastMouse = point;
  bool in = true;
  pressedRow = row;
  Refresh();
  while (StillDown(event)) {
    const bool now = Inside(box, lastMouse);
    if (now == in) continue;
    in = now;
    pressedRow = in ? row : -1;
    Refresh();
  }
  pressedRow = -1;
  if (Inside(box, lastMouse)) ToggleKeep(row);
  Refresh();
}

bool CMessageListPane::ToggleKeep(int32_t row) {
  CSelection* shown = Selection();
  if (!shown || row < 0 || row >= rows) return false;
  if (DocIsReadOnly() || UserIsReadOnly()) {
    ReadOnlyCoachTip();
    return false;
  }
  shown->SeekToIndex(row);
  CMessage* message = Message();
  if (!message->TryReadWithLock()) {
    platform::Beep();
    return false;
  }
  {
    StSessionTransaction operation(kTransModifyRecord);
    message->WKeep(!message->RKeep());
    message->Write();
  }
  message->Unlock();
  // The other reminder window may show the same record.
  for (CFileList* window : {static_cast<CFileList*>(LiveMessagesOfTheDay()), static_cast<CFileList*>(gMessagesList)})
    if (window) window->Redraw();
  return true;
}

// ---- clicks and commands ----

void CMessageListPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  // A double click follows up only in the image and text columns; on the box it is a
  // second click of the box.
  if (gClicks >= 2) {
    LongPoint cell{};
    if (PointToCell(point, cell) && cell.h >= 2) {
      if (InSpecialTracking(point)) DoSpecialTracking(point, event);
      return;
    }
  }
  CRecordList::DoClick(point, event);
}

void CMessageListPane::DoDoubleClick(CMachineEvent* event) {
  if (modifyOnDoubleClick)
    CRecordList::DoDoubleClick(event);
  else
    DoCommand(kFollowUpCommand);
}

void CMessageListPane::DoCommand(int32_t command) {
  if (command != kFollowUpCommand) {
    CRecordList::DoCommand(command);
    return;
  }
  const OSType verb = highlight && highlight->PopCount() == 1 ? FollowUpVerb(RowKind(GetSelect(1))) : 0;
  if (verb == 0) {
    platform::Beep();
    return;
  }
  NavDispatch(verb, "", "");
}

void CMessageListPane::UpdateMenus() {
  CRecordList::UpdateMenus();
  if (!gBartender) return;
  if (highlight && highlight->PopCount() == 1 && RowKind(GetSelect(1)) >= kCallMessage)
    gBartender->EnableCmd(kFollowUpCommand);
  else
    gBartender->DisableCmd(kFollowUpCommand);
}
