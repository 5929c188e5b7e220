// The transaction entry window's construction and end: the records it edits, its panes and
// lists (the detail grid in frame 3, the invoice-payment list that receivables makes for
// frame 4), the entry modes and lengths of its fields, the labels of user-nameable fields,
// the toolbar, which record the window edits, closing without a question when nothing was
// entered, and disposal. Loading a record is in trnform_load.cpp, the grid's view of the
// window in trnform_owner.cpp.
#include "transactions/entry/trnform.h"

#include <algorithm>
#include <cstring>

#include "app/document/newdocument.h"
#include "app/shell/changenotify.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/grid/edlist.h"
#include "lists/panes/xiconpane.h"
#include "lists/toolbar/toolbar.h"
#include "lists/stringlist.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/memory.h"
#include "platform/alert.h"
#include "schema/keyedtables.h"
#include "schema/schema.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/list/transsettings.h"
#include "transactions/entry/trnmemory.h"

namespace {

using namespace trnitem;

constexpr int16_t kEntryToolbar = 3000;
constexpr int16_t kPaymentHistoryForm = 6840;
constexpr int16_t kProductEntryForm = 19699;
// Entry modes of the text-entry pane.
constexpr uint32_t kCodeEntryMode = 0x40014;
constexpr uint32_t kReferenceMode = 0x80;
constexpr uint32_t kMultiLineMode = 0x420;
// Number-format modifiers of the margin panes: money and percentages.
constexpr int16_t kMoneyFormatModifier = 128;
constexpr int16_t kPercentFormatModifier = 256;
// Column sets of the two detail layouts, with and without tax columns.
constexpr int16_t kItemSet = 198, kAccountSet = 200, kItemSetNoTax = 209, kAccountSetNoTax = 208;

struct LengthLimit {
  int16_t item;
  int16_t length;
};
constexpr LengthLimit kLengthLimits[] = {
    {kOurRef, 11}, {kTheirRef, 31}, {kToFrom, 255}, {kDescription, 1020}, {kFlag, 5},
    {kAnalysis, 9}, {kName, 11}, {kSalesperson, 5}, {kJournalProduct, 31}, {24, 15},
    {25, 15}, {26, 15}, {27, 15}, {28, 15}, {kFreightCode, 31},
};

struct EntryMode {
  int16_t item;
  uint32_t mode;
};
constexpr EntryMode kEntryModes[] = {
    {kName, kCodeEntryMode}, {kSalesperson, kCodeEntryMode}, {kJournalProduct, kCodeEntryMode},
    {kFreightCode, kCodeEntryMode}, {kOurRef, kReferenceMode}, {kTheirRef, kReferenceMode},
    {kToFrom, kMultiLineMode}, {kDescription, kMultiLineMode},
    // The addresses are lines of the name's address; the panel stops them growing.
    {kMailing, kMultiLineMode}, {kDelivery, kMultiLineMode},
};

// The labels of user-nameable fields: label item, schema field and where the custom name
// is kept.
struct FieldLabel {
  int16_t item;
  int16_t field;
  tTransSettingId name;
};
constexpr FieldLabel kFieldLabels[] = {
    {kSalespersonLabel, 31, tTransSettingId::kSalespersonName},
    {81, 37, tTransSettingId::kUser1Name},
    {82, 38, TransSettingOf(tTransSettingId::kUser1Name, 1)},
    {83, 39, TransSettingOf(tTransSettingId::kUser1Name, 2)},
    {125, 67, TransSettingOf(tTransSettingId::kUser1Name, 3)},
    {126, 68, TransSettingOf(tTransSettingId::kUser1Name, 4)},
    {127, 69, TransSettingOf(tTransSettingId::kUser1Name, 5)},
    {128, 70, TransSettingOf(tTransSettingId::kUser1Name, 6)},
    {129, 71, TransSettingOf(tTransSettingId::kUser1Name, 7)},
    {kAnalysisLabel, 15, tTransSettingId::kAnalysisName},
    {kFlagLabel, 12, tTransSettingId::kFlagName},
};

// Text fields and pop-ups that take the "Don't Tab Into" property when the window opens.
constexpr int16_t kTabbedTexts[] = {kFlag, kAnalysis, kSalesperson, kDueDate, kDescription, kToFrom,
                                    21, 22, 23, 24, 25, 26, 27, 28, kFreightCode, kFreightDetail,
                                    kFreightAmount};
constexpr int16_t kTabbedPopups[] = {kPeriod, kColour, kPayMethod, kBank, kPriceLevel};

CXEditText* EditField(CForm* form, int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item)); }

}  // namespace

// ---- construction ----

bool CTrnForm::IForm(int16_t number, CObject* data, CBureaucrat* theCaller) {
  selection = dynamic_cast<CSelection*>(data);
  // The list hands a record of the table's class; the window needs the transaction's own.
  if (record && !dynamic_cast<CTransaction*>(record)) {
    record->Dispose();
    record = nullptr;
  }
  if (!record && selection) {
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    record = trans;
  }
  invoiceInfo = NewHandle(0);
  transType = CTransaction::defaultNewType;
  previousItem = kPrevious;
  nextItem = kNext;
  okItem = kOK;
  return CRForm::IForm(number, data, theCaller);
}

CPane* CTrnForm::MakeListPane(int16_t item, int16_t flags) {
  if (item == kDetailFrame) {
    grid = new CEditTrnDetails;
    return grid;
  }
  if (item == kInvoiceFrame) {
    invoicePane = gTrnEntryHooks.makeInvoicePane ? gTrnEntryHooks.makeInvoicePane(this) : nullptr;
    return invoicePane;
  }
  return CRForm::MakeListPane(item, flags);
}

void CTrnForm::Setup(CObject* data) {
  gTabbed = false;
  productSel = CSelection::New(kProductFile, "trnproducts");
  productSel->AllRecords();
  product = new CProduct;
  product->IRecord(productSel);
  nameSel = CSelection::New(kNameFile, "trnnames");
  nameRecord = new CName;
  nameRecord->IRecord(nameSel);

  // Price levels A to F, each under its name when the document gives one.
  if (auto* prices = dynamic_cast<CPopup*>(GetPane(kPriceLevel))) {
    prices->PDelAllItems();
    for (int level = 0; level < 6; ++level) {
      Str255 name;
      ReadTransText(TransSettingOf(tTransSettingId::kPriceNameA, level), name);
      if (name[0] == 0) {
        name[0] = 1;
        name[1] = uint8_t('A' + level);
      }
      prices->PAppendMenu("x");
      prices->PSetItem(int16_t(level + 1), name);
    }
  }
  const bool noTax = TransOption(tTransSettingId::kDropTaxColumns);
  itemColumnSet = noTax ? kItemSetNoTax : kItemSet;
  accountColumnSet = noTax ? kAccountSetNoTax : kAccountSet;
  openPeriodsOnly = false;

  // The grid starts in the account layout: it takes its width from the first column list,
  // and the frame's own declaration has no columns to give it one.
  detailEdList = new CEdList;
  if (!detailEdList->IEdList(this, accountColumnSet, kDetailFrame, false, 0)) {
    detailEdList->Dispose();
    detailEdList = nullptr;
    grid = nullptr;
  }
  gridSet = accountColumnSet;
  details = new CSubFile;
  details->ISubFile(CSelection::New(kDetailFile, "trnlines"), kDetailFile);
  if (grid) {
    grid->SetOwner(this);
    grid->SetList(details);
    grid->SetSwapProc(CEditTrnDetails::EditTrnSwapProc, grid);
    grid->SetSalesPersonField(EditField(this, kSalesperson));
  }
  invoiceList = new CXList;
  // Frame 4 is built only when receivables can fill it; otherwise it stays empty and hidden.
  if (gTrnEntryHooks.makeInvoicePane) {
    invoiceEdList = new CEdList;
    if (invoiceEdList->IEdList(this, kInvoiceColumnList, kInvoiceFrame, false, 0)) {
      if (gTrnEntryHooks.setUpInvoicePane) gTrnEntryHooks.setUpInvoicePane(this, invoicePane);
      invoiceEdList->Hide();
    } else {
      invoiceEdList->Dispose();
      invoiceEdList = nullptr;
      invoicePane = nullptr;
    }
  }
  HideItem(kInvoiceFrame);

  // Lengths and entry modes.
  for (const LengthLimit& limit : kLengthLimits)
    if (CXEditText* field = EditField(this, limit.item)) field->SetLengthLimit(limit.length);
  for (const EntryMode& entry : kEntryModes)
    if (CXEditText* field = EditField(this, entry.item)) field->SetMode(entry.mode);
  if (CXEditText* quantity = EditField(this, kJournalQuantity)) {
    quantity->SetFloat(1.0);
    quantity->SetNumBounds(0.0001, 999999);
  }
  for (int16_t item : {46, 49, 51})
    if (auto* text = dynamic_cast<CXStaticText*>(GetPane(item))) text->formatNumber += kMoneyFormatModifier;
  for (int16_t item : {48, 52})
    if (auto* text = dynamic_cast<CXStaticText*>(GetPane(item))) text->formatNumber += kPercentFormatModifier;

  // The document's own payment methods follow the four fixed ones.
  if (auto* methods = dynamic_cast<CPopup*>(GetPane(kPayMethod)); methods && gDocGlobals) {
    for (int method = 0; method < kCustomPayMethodCount; ++method) {
      Str255 name;
      CopyPStringLL(gDocGlobals->payMethodNames[method], name, kPayMethodNameBytes - 1);
      if (name[0] == 0) {
        const std::string fallback = "Method " + std::to_string(method + 5);
        StdToP(fallback, name);
      }
      methods->PAppendMenu("x");
      methods->PSetItem(methods->MenuItemCount(), name);
    }
  }

  for (const FieldLabel& label : kFieldLabels) {
    Str255 name;
    ReadTransText(label.name, name);
    SmartSetFieldName(this, label.item, label.field, name);
  }

  if (grid) listPane = grid;
  // Fields the user told Tab to pass by.
  for (int16_t item : kTabbedTexts) {
    tTransSettingId id;
    CXEditText* field = EditField(this, item);
    if (field && DontTabIntoSetting(item, false, &id) && ReadTransSetting(id))
      field->SetMode(field->GetMode() | kDontTabIntoMode);
  }
  for (int16_t item : kTabbedPopups) {
    tTransSettingId id;
    if (GetPane(item) && DontTabIntoSetting(item, false, &id) && ReadTransSetting(id))
      GetPane(item)->wantsFocus = kFocusNone;
  }

  // The toolbar in the frame of item 106, its top 5 points lower, left of the panes that
  // sit on it (Hold, Recurring, the posted mark, the attachment).
  if (CPane* frame = GetPane(kToolbarFrame); frame && window) {
    int32_t right = frame->hLocation + frame->width;
    for (int16_t item : {kPostedMark, kHold, kRecurring, kRecurrence, kAttachment})
      if (CPane* pane = GetPane(item)) right = std::min<int32_t>(right, pane->hLocation);
    auto* bar = new CToolbar;
    bar->owner = this;
    bar->IToolbar(window, this, int16_t(right - frame->hLocation), int16_t(frame->height - 5), frame->hLocation,
                  frame->vLocation + 5);
    bar->LoadToolbar(kEntryToolbar, false, false);
    bar->excludedFromSpace = 1;
    toolbar = bar;
    DelegateLayoutTool();
  }
  HideItem(kDefaultBank);
  DisableItem(kDefaultBank);
  DisableUnservedButtons();
  InstallToggles();
  CRForm::Setup(data);
}

// ---- which record ----

void CTrnForm::LoadRec() {
  if (!selection || !record || mode != kNewRecordMode) {
    CRForm::LoadRec();
    return;
  }
  changed = 1;
  const bool shift = ModifierKeyIsDown(shiftKey);
  // A receipt or payment that pays invoices is never the model of a new one.
  if (shift && selection->RecordsInSelection() == 1) {
    selection->FirstRecord();
    record->Read();
    Str255 type;
    Trans()->RType(type);
    const uint16_t shortType = Trans()->RShortType();
    if (type[0] == 3 && (shortType == kCR || shortType == kCP)) selection->ClearSelection();
  }
  if (shift && selection->RecordsInSelection() == 1) {
    selection->FirstRecord();
    record->Read();
    if (Trans()->RShortType() == CTransaction::defaultNewType) {
      record->Duplicate();
      return;
    }
  }
  record->New();
}

// ---- closing ----

bool CTrnForm::Close(bool quitting) {
  CTransaction* trans = Trans();
  if (readOnly || (trans && trans->IsPosted())) changed = 0;
  // A new transaction with nothing entered closes without asking; a typed line counts.
  if (mode == kNewRecordMode && GetFloat(kGross) == 0 && GetFieldString(kName).empty() &&
      (!grid || grid->rows <= 1) && OnlyLineEmpty()) {
    changed = 0;
    accepted = 1;
  }
  // Nothing to save: the window closes whatever its checks say of what it shows.
  if (!changed) valid = 1;
  return CForm::Close(quitting);
}

bool CTrnForm::OnlyLineEmpty() {
  if (!details || details->GetNumItems() == 0) return true;
  const CDetail* line = dynamic_cast<const CDetail*>(details->NthRecord(1));
  if (!line) return true;
  Str255 text;
  // A new line's account is "-".
  line->RAccount(text);
  if (text[0] > 1 || (text[0] == 1 && text[1] != '-')) return false;
  line->RStockCode(text);
  if (text[0]) return false;
  line->RJobCode(text);
  if (text[0]) return false;
  line->RDescription(text);
  if (text[0]) return false;
  return line->RDebit() == 0 && line->RCredit() == 0 && line->RGross() == 0 && line->RTax() == 0;
}

void CTrnForm::Dispose() {
  // A window closed unsaved leaves no gap in its series.
  GiveBackReference();
  if (productSel) productSel->Dispose();
  productSel = nullptr;
  if (product) product->Dispose();
  product = nullptr;
  if (nameRecord) nameRecord->Dispose();
  nameRecord = nullptr;
  if (nameSel) nameSel->Dispose();
  nameSel = nullptr;
  if (bankList) bankList->Dispose();
  bankList = nullptr;
  if (committedDetails) committedDetails->Dispose();
  committedDetails = nullptr;
  if (committedCache) committedCache->Dispose();
  committedCache = nullptr;
  DisposeHandle(invoiceInfo);
  invoiceInfo = nullptr;
  if (setAsideLines) setAsideLines->DisposeAll();
  setAsideLines = nullptr;
  // The grid owns the lines once it has them; otherwise they go here.
  if (details && !(grid && grid->List() == details)) details->DisposeAll();
  details = nullptr;
  if (invoiceList && !(invoicePane && invoiceEdList)) invoiceList->DisposeAll();
  invoiceList = nullptr;
  NotifyFilesChanged({kPaymentHistoryForm, kProductEntryForm});
  if (transChanged) NotifyFilesChanged({kTransactionFile});
  if (gTrnEntryHooks.releaseReceiptingLocks) gTrnEntryHooks.releaseReceiptingLocks(this);
  CRForm::Dispose();
}

// ---- commands ----

void CTrnForm::DoCommand(int32_t command) {
  switch (command) {
    case kAddLineCommand:
    case kDeleteLineCommand:
      if (grid) grid->DoCommand(command);
      return;
    case kTrnLinesChangedCommand:
      LinesChanged();
      return;
    default:
      if (DoScriptTool(command) || DoExpansionCommand(command) || DoEntryCommand(command)) return;
      CRForm::DoCommand(command);
  }
}

bool CTrnForm::ProcessModeAffectsStock() {
  if (!isOrder) return true;
  const int16_t item = processModeItem ? SelectedMenuItem(processModeItem) : 0;
  if (transType == kPO) return item >= 6 && item <= 8;
  if (transType == kSO) return item == 5;
  return false;
}

CTransaction* CTrnForm::Trans() const { return dynamic_cast<CTransaction*>(record); }

// ---- labels ----

void SmartSetFieldName(CRForm* form, int16_t item, int16_t field, ConstStringPtr customName) {
  if (!form || !form->GetPane(item)) return;
  std::string label;
  if (customName && customName[0]) {
    label = PToStd(customName).substr(0, 30);
    if (label.back() != ':') label += ':';
  } else {
    if (!form->GetFieldString(item).empty()) return;
    if (!form->selection) return;
    Str255 name;
    form->selection->FieldName(field, name);
    label = PToStd(name) + ":";
  }
  form->SetFieldString(item, label);
}

void InstallTransactionEntry() {
  RegisterClassMaker(CTrnForm::kClass, [] { return static_cast<CObject*>(new CTrnForm); });
  gNewDocumentHooks.forgetSessionValues = ForgetTrnEntryMemory;
}
