// The entry window as helper scripts see it (its type as extra context, its lists by tab
// name, the tools scripts add, the layout pseudo field), whether a code is in use in the
// transaction on screen, and files dropped on the attachment icon.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

#include "framework/core/droppedfile.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xtabs.h"
#include "framework/views/picture.h"
#include "app/document/sessionstate.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "lists/toolbar/toolbar.h"
#include "model/transactions/detail.h"
#include "model/records/record.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/files.h"
#include "platform/mactypes.h"
#include "schema/keyedtables.h"
#include "schema/schema.h"
#include "transactions/entry/trnform.h"

namespace {

using namespace trnitem;

constexpr int32_t kLayoutCommandBase = 316873;
constexpr int32_t kScanFlag = 0x100000;
constexpr int16_t kHighestCodeTable = 15;
constexpr size_t kNameCodeChars = 31;
constexpr OSType kAttachmentTypes[] = {MakeFourCC("PDF "), MakeFourCC("PNG "), MakeFourCC("TIFF"),
                                       MakeFourCC("GIF "), MakeFourCC("JPEG"), MakeFourCC("BMP ")};

// The attachment icon: its drops go to the window, which alone knows the transaction.
class CAttachmentPicture : public CDraggablePicture {
 public:
  int16_t ReceiveDrag(void* pasteboard) override {
    auto* form = dynamic_cast<CTrnForm*>(supervisor);
    if (!form) return 1;
    form->droppingOnAttachment = true;
    const int16_t result = form->ReceiveDrag(pasteboard);
    form->droppingOnAttachment = false;
    return result;
  }
};

bool SameCodeIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A line field's text for the table that codes it.
std::string LineCode(const CDetail& line, int16_t table) {
  Str255 text = {0};
  switch (table) {
    case kAccountFile: line.RAccount(text); break;
    case kDepartmentFile: line.RDept(text); break;
    case kProductFile: line.RStockCode(text); break;
    case kJobFile: line.RJobCode(text); break;
    default: break;
  }
  return PToStd(text);
}

}  // namespace

// ---- the layout pseudo field ----

int16_t CTrnForm::ScriptSetFieldValue(int16_t item, const std::string& value, bool append) {
  if (item != -1) return CRForm::ScriptSetFieldValue(item, value, append);
  // The number is checked before it is made an integer: text, 0, 5 or 1e300 do nothing.
  const char* start = value.c_str();
  char* end = nullptr;
  errno = 0;
  const double number = std::strtod(start, &end);
  if (end == start || errno == ERANGE || !std::isfinite(number)) return 0;
  while (*end == ' ') ++end;
  if (*end != 0 || number < 1 || number > 4) return 0;
  DoCommand(kLayoutCommandBase + int32_t(number));
  return 0;
}

std::string CTrnForm::ScriptGetWindowMoreContext() {
  Str15 type;
  Type2Str(transType, type);
  return PToStd(type);
}

// ---- lists ----

namespace {

// The list of the moment: the invoice list when it is shown, else the detail grid.
CPane* ListOfTheMoment(CEdList* invoices, CEdList* details) {
  if (invoices && invoices->grid && invoices->IsVisible()) return invoices->grid;
  return details ? details->grid : nullptr;
}

}  // namespace

CPane* CTrnForm::ScriptGetListHandle(const std::string& given) {
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs));
  if (!tabs) return CRForm::ScriptGetListHandle(given);
  const std::string selected = tabs->GetTabName(int16_t(tabs->GetOldValue()));
  const std::string name = given.empty() ? selected : given;
  for (int16_t n = 1; n <= tabs->TabCount(); ++n)
    if (SameCodeIgnoringCase(tabs->GetTabName(n), name))
      return name == selected ? ListOfTheMoment(invoiceEdList, detailEdList) : nullptr;
  return CRForm::ScriptGetListHandle(given);
}

std::string CTrnForm::ScriptGetListName(const CPane* list) {
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs));
  if (list && tabs && list == ListOfTheMoment(invoiceEdList, detailEdList))
    return tabs->GetTabName(int16_t(tabs->GetOldValue()));
  return CRForm::ScriptGetListName(list);
}

std::string CTrnForm::ScriptGetListColumnName(CPane* list, int16_t column) {
  auto* grid = dynamic_cast<CEditList*>(list);
  if (!grid || list != ListOfTheMoment(invoiceEdList, detailEdList)) return {};
  if (column < 0 || size_t(column) >= grid->Columns().size()) return {};
  return grid->Columns()[size_t(column)].title.value_or(std::string());
}

// ---- the tools scripts add ----

bool CTrnForm::ScriptAddToolIcon(int16_t icon, const std::string& name, const std::string& label) {
  auto* bar = dynamic_cast<CToolbar*>(toolbar);
  if (!bar || scriptToolCount >= kScriptToolLimit) return false;
  if (!bar->AddToolIcon(icon, kFirstScriptToolCommand + scriptToolCount, label, true)) return false;
  scriptToolNames[scriptToolCount] = name.substr(0, 32);
  if (CXIconPane* tool = bar->GetToolByCmd(kFirstScriptToolCommand + scriptToolCount)) tool->Refresh();
  ++scriptToolCount;
  bar->FixVisibility();
  return true;
}

bool CTrnForm::DoScriptTool(int32_t command) {
  if (command < kFirstScriptToolCommand || command > kLastScriptToolCommand) return false;
  const int16_t index = int16_t(command - kFirstScriptToolCommand);
  if (index < scriptToolCount && gFormScriptHooks.toolChosen)
    gFormScriptHooks.toolChosen(this, index, scriptToolNames[index]);
  return true;
}

void CTrnForm::RemoveScriptTools() {
  auto* bar = dynamic_cast<CToolbar*>(toolbar);
  for (; scriptToolCount > 0; --scriptToolCount) {
    if (bar) bar->RemoveLastTool();
    scriptToolNames[scriptToolCount - 1].clear();
  }
}

// ---- codes in use ----

bool CTrnForm::CodeUsedInRecord(int16_t table, ConstStringPtr code) {
  if (!code || UserIsReadOnly() || table > kHighestCodeTable) return false;
  const std::string wanted = PToStd(code);
  if (table == kNameFile) {
    return SameCodeIgnoringCase(GetFieldString(kName).substr(0, kNameCodeChars), wanted.substr(0, kNameCodeChars));
  }
  if (table != kAccountFile && table != kDepartmentFile && table != kProductFile && table != kJobFile) return false;
  auto* lines = grid ? dynamic_cast<CSubFile*>(grid->List()) : nullptr;
  if (!lines) lines = details;
  if (lines) {
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n)
      if (const auto* line = dynamic_cast<const CDetail*>(lines->NthRecord(n)); line && LineCode(*line, table) == wanted)
        return true;
  }
  if (transType == kJN) {
    if (table == kAccountFile && GetFieldString(kJournalAccount) == wanted) return true;
    if (table == kProductFile && GetFieldString(kJournalProduct) == wanted) return true;
  }
  // The freight code counts whatever the table asked about.
  return isOrder && GetFieldString(kFreightCode) == wanted;
}

// ---- attachments ----

CPane* CTrnForm::InstallPicPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item != kAttachment) return CRForm::InstallPicPane(entry, item, enclosure);
  auto* picture = new CAttachmentPicture;
  const LongRect& r = entry.rect;
  picture->IPicture(enclosure, this, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
                    entry.hSizing, entry.vSizing);
  picture->itemNumber = item;
  picture->scale = -1;
  picture->centred = 1;
  std::snprintf(picture->placeholder, sizeof picture->placeholder, "%s", "attachment");
  // A plain click opens the well's menu (Paste, Display Image…, Delete Image…): with a
  // frame that is not fixed the click did nothing, and keys meant for the well went on to
  // the field that held the keyboard. Tab never stops on it.
  picture->fixedFrame = 1;
  picture->displayAllowed = 1;
  picture->contextualCommands = 1;
  picture->wantsFocus = kFocusNone;
  if (!(entry.flags & kItemFlagEnabled)) picture->Disable();
  if (!(entry.flags & kItemFlagVisible)) picture->Hide();
  return picture;
}

int16_t CTrnForm::ReceiveDrag(void* pasteboard) {
  // Only the attachment icon takes files; the rest of the window refuses drops.
  if (!droppingOnAttachment) return 1;
  std::string path;
  if (!DroppedLocalFile(static_cast<platform::Pasteboard*>(pasteboard), path)) return 1;
  // A regular file only: a pipe or device named like a picture would hang the copy made
  // when the transaction is saved.
  platform::CatalogEntry entry;
  if (platform::GetCatalogEntry(path, entry) != noErr || !entry.isRegularFile) return 1;
  CFileSpec file;
  file.Specify(path.c_str());
  const OSType type = file.GetFileType();
  if (std::find(std::begin(kAttachmentTypes), std::end(kAttachmentTypes), type) == std::end(kAttachmentTypes))
    return 1;
  auto* picture = dynamic_cast<CQTPicture*>(GetPane(kAttachment));
  CTransaction* trans = Trans();
  if (!picture || !trans) return 1;
  ShowAttachment(true);
  picture->Specify(&file);
  if (auto* well = dynamic_cast<CDraggablePicture*>(picture)) ++well->generation;
  attachmentChanged = true;
  changed = 1;
  trans->WFlags(trans->RFlags() | kScanFlag);
  picture->Refresh();
  return 0;
}
