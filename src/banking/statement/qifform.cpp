// The bank statement import window: its set-up from the document's settings, the bank
// account and its range, the roads a statement takes in (a file handed over or dropped,
// the sample statement, an importer script, a file the user chooses), the screening of the
// lines by date and period, opening periods for lines beyond the current one, Import and
// the questions before unsaved lines are discarded.
//
// A load replaces the lines only when it read them; a failed read keeps what the grid
// showed. Import is refused while a commit runs (its progress window lets events through),
// and a commit that wrote disposes of the window's lines before the window goes, so that
// nothing is written twice.
#include "banking/statement/qifform.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/document/sessionstate.h"
#include "app/shell/alertchore.h"
#include "app/shell/changenotify.h"
#include "app/shell/smallhelpers.h"
#include "banking/import/statementread.h"
#include "banking/import/statementvalues.h"
#include "banking/rules/newrule.h"
#include "banking/statement/commit.h"
#include "banking/statement/hotsplit.h"
#include "banking/statement/prelock.h"
#include "banking/statement/qifformsettings.h"
#include "banking/statement/statementline.h"
#include "banking/textimport/importprogress.h"
#include "foundation/core/alerts.h"
#include "foundation/core/error.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "framework/core/application.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "framework/core/droppedfile.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/filters/recordmenus.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "lists/stringlist.h"
#include "lists/toolbar/toolbar.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "platform/pasteboard.h"
#include "receivables/autosplit.h"
#include "transactions/list/transsettings.h"

// Takes statement lines from a source to the books in stages. Load fills loadingLines, through the
// file reader or through the script hook defined here, ScreenAndShow trims that list and hands it
// to the grid, and Import locks, commits and closes. The stages share latestLineDate,
// periodsWanted and statementLoaded, which decide the next start date, whether Import is enabled
// and whether closing asks first. ScreenAndShow has to run before Import, since it sets the first
// two. Alerts, scripts and commits may dispose of the window, so Disposed is tested before members
// are used again.
StatementImporterHooks gStatementImporterHooks;

namespace {

// Set by QIFLoadingScope for the length of one script run and null otherwise. It does not own the
// window.
CQIFForm* gQIFForm = nullptr;  // the window an importer script is loading

// Dates are counted in seconds, so adding this to a line's date gives the same time on the
// following day.
constexpr tDate kQIFOneDay = 86400;
constexpr int16_t kQIFLastStatementImportField = 25;
constexpr int16_t kQIFImportFormatField = 36;
constexpr size_t kQIFAccountCodeLength = 13;
// Import cuts the importer's title to this many characters for the bank account, and BankChosen
// finds the importer again by that prefix. Of two titles that share their first nine characters,
// the one higher in the menu is selected.
constexpr size_t kQIFImportFormatLength = 9;
constexpr short kQIFOrdinaryAccountType = 10794;
constexpr tFilterID kQIFReceiptFilter = 8;
constexpr tFilterID kQIFPaymentFilter = 9;
constexpr tPrivilege kQIFAutoOpenPeriodPrivilege = 36;
constexpr int16_t kQIFNoMorePeriodsAlert = 102;
// The text OFXHEADER:100 is 13 characters long, so it is still found with up to six bytes in front
// of it.
constexpr size_t kQIFOFXHeadBytes = 19;
constexpr int16_t kQIFSampleStatementId = 128;
constexpr OSType kQIFSampleStatementType = MakeFourCC("QIFs");

constexpr char kQIFImportersFolder[] = "Bank Statement Importers";
constexpr char kQIFScriptExtension[] = ".qsscript";

// The statement files a drop or a handed file may be: text, QIF, OFX, QFX, QBO, XML, CSV.
enum class QIFStatementKind : uint8_t { kOther, kQIF, kOFX };

// The file's own type wins unless it is missing or generic. A TEXT file whose extension is known
// takes the type of the extension; with an unknown extension, which gives 0, it stays TEXT.
OSType QIFKindOfFile(CFileSpec& spec) {
  OSType type = spec.GetFileType();
  const OSType byExtension = spec.GetFileTypeFromExtension();
  if ((type == 0 || type == MakeFourCC("TEXT") || type == MakeFourCC("????")) && byExtension != 0) type = byExtension;
  return type;
}

// These kinds have their first bytes looked at in Load before reading. A kind left out here is
// read as QIF.
bool QIFIsOFXKind(OSType type) {
  return type == MakeFourCC("OFX ") || type == MakeFourCC("QFX ") || type == MakeFourCC("QBO ") ||
         type == MakeFourCC("XML ");
}

bool QIFIsDroppableKind(OSType type) {
  return QIFIsOFXKind(type) || type == MakeFourCC("TEXT") || type == MakeFourCC("QIF ") || type == MakeFourCC("qtif") ||
         type == MakeFourCC("CSV ");
}

// The account and department parts of an "account-department" code.
std::string QIFAccountPart(const std::string& code) { return code.substr(0, code.find('-')); }
// The code is split at its first dash: 200-10 gives 200 and 10, and 200-10-5 gives 200 and 10-5.
// Without a dash the account part is the whole code and the department part is empty.
std::string QIFDepartmentPart(const std::string& code) {
  const size_t dash = code.find('-');
  return dash == std::string::npos ? std::string() : code.substr(dash + 1);
}

// Months from the first date's month to the second's.
int QIFMonthsBetween(tDate from, tDate to) {
  // Days are not looked at: 31 January to 1 February is 1 month. December to the February after
  // gives 12 * 1 + (2 - 12) = 2, and an earlier second date gives a negative count.
  return 12 * (YearOf(to) - YearOf(from)) + (MonthOf(to) - MonthOf(from));
}

// The scripts of the importer folder under the plug-ins folder, by name without extension.
void QIFListImporterScripts(const std::string& pluginsFolder, std::vector<std::string>& titles) {
  // Titles are added to those already in the list, so the caller can gather several folders in
  // turn. A missing folder adds nothing and is no error.
  if (pluginsFolder.empty()) return;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(pluginsFolder) / kQIFImportersFolder;
  if (!std::filesystem::is_directory(folder, error)) return;
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;  // folders are passed over
    const std::filesystem::path& path = entry.path();
    // The comparison is case-sensitive, so a script with its extension in capitals is not listed.
    if (path.extension() != kQIFScriptExtension) continue;
    found.push_back(path.stem().string());
  }
  // A directory is walked in no defined order; sorting keeps the menu entries in the same places
  // from one window to the next.
  std::sort(found.begin(), found.end());
  // A title already gathered from an earlier folder is not listed twice. ScriptPath searches the
  // folders in the same order, so the one entry runs the script of the earlier folder.
  for (const std::string& title : found)
    if (std::find(titles.begin(), titles.end(), title) == titles.end()) titles.push_back(title);
}

std::string QIFFolderPath(CFileSpec& folder) { return folder.Good() ? folder.GetNativePathString() : std::string(); }

std::string QIFCustomPlugins() { return QIFFolderPath(gUserPlugInsFolderSpec); }
std::string QIFStandardPlugins() { return QIFFolderPath(gStandardPlugInsFolderSpec); }

// Null when the item is missing or is another kind of pane, so callers test the result before
// using it.
CXEditText* QIFEditField(CForm& form, int16_t item) { return dynamic_cast<CXEditText*>(form.GetPane(item)); }

// Clears the loading window even when a script throws.
struct QIFLoadingScope {
  // Scopes do not nest: the end of an inner one would leave Loading() null for the rest of the
  // outer script.
  explicit QIFLoadingScope(CQIFForm* form) { gQIFForm = form; }
  ~QIFLoadingScope() { gQIFForm = nullptr; }
  QIFLoadingScope(const QIFLoadingScope&) = delete;
  QIFLoadingScope& operator=(const QIFLoadingScope&) = delete;
};

CList* QIFNewLineList() {
  auto* list = new CList;
  list->IList();
  return list;
}

// The reader's log of a statement that did not read, in the import progress window stopped.
void ShowReaderLog(const std::vector<tImportLogLine>& log) {
  if (gNoGUI) return;  // the log file has it
  auto* window = new CImportProgress;
  window->noBackButton = 1;
  if (!window->IForm(CImportProgress::kForm, nullptr, gApplication)) return;
  window->SetState(CImportProgress::kStopped);
  for (const tImportLogLine& line : log) window->LogText(line.text);
  // The user may close the window while this waits, so it is tested before Close, and again
  // afterwards because Close may or may not have disposed of it.
  GetModalFormItemHit(window);
  if (!CImportProgress::Alive(window)) return;
  window->Close(false);
  if (CImportProgress::Alive(window)) window->Dispose();
}

}  // namespace

// Null unless a script is running, so callers have to be ready for no window.
CQIFForm* CQIFForm::Loading() { return gQIFForm; }

// ---- set-up ----

void CQIFForm::Setup(CObject* data) {
  // The order matters: the grid and the menus have to exist before the stored settings are put
  // into them, and a file handed over is loaded last, because Load reads the accounts, dates and
  // importer set here.
  auto* frame = new CEdList;
  if (!frame->IEdList(this, CQIFList::kColumnList, kGrid, false, 0)) {
    frame->Dispose();
    cancelled = 1;
    return;
  }
  // Colour parts have 16 bits, and multiplying by 257 stretches an 8-bit value over that range:
  // 255 * 257 = 65535.
  frame->SetHeaderColour(RGBColor{224 * 257, 224 * 257, 255 * 257});
  if (grid) grid->maxLines = kMaximumLines + 1;
  if (auto* popup = dynamic_cast<CPopup*>(GetPane(kBank))) {
    bankList = MakeBankMenuList(popup, AllCurrencies_Proc);
    // Read before BankChosen runs further down, since that overwrites the stored bank with the one
    // selected. When no menu text equals the stored bank, the popup keeps its own selection.
    const std::string last = ReadQIFFormText(tQIFFormSettingId::kLastBank);
    for (int32_t n = 1; bankList && n <= bankList->Count(); ++n)
      if (SameIgnoringCase(bankList->Text(n), last)) SelectMenuItem(kBank, int16_t(n));
  }

  if (CPane* place = GetPane(kToolbarPlace); place && window) {
    auto* bar = new CToolbar;
    bar->owner = this;
    bar->IToolbar(window, this, int16_t(place->width), int16_t(place->height), place->hLocation, place->vLocation);
    bar->LoadToolbar(kToolbarLayout, false, false);
    bar->excludedFromSpace = 1;
    toolbar = bar;
  }

  const std::string receipts = ReadQIFFormText(tQIFFormSettingId::kReceiptAccount);
  const std::string payments = ReadQIFFormText(tQIFFormSettingId::kPaymentAccount);
  SetFieldString(kReceiptAccount, receipts);
  SetFieldString(kPaymentAccount, payments);
  if (!receipts.empty() && !payments.empty()) {
    Str255 code, name;
    StdToP(receipts, code);
    FullAccountName(code, name);
    SetTextString(kReceiptName, name);
    StdToP(payments, code);
    FullAccountName(code, name);
    SetTextString(kPaymentName, name);
  }
  SetCheck(kSwap, ReadQIFFormSwitch(tQIFFormSettingId::kSwapPayeeMemo));
  SetCheck(kMatch, ReadQIFFormSwitch(tQIFFormSettingId::kMatchExisting));
  if (grid) grid->SetReconcileColumn(IsSet(kMatch));
  // Import stays off until ScreenAndShow has put lines in the grid and found their periods open.
  DisableItem(kImport);
  SetDate(kTo, int32_t(CurrentDate()));
  for (int16_t item : {kReceiptAccount, kPaymentAccount})
    if (CXEditText* field = QIFEditField(*this, item)) field->SetLengthLimit(int32_t(kQIFAccountCodeLength));
  if (CPane* pane = GetPane(kNoClicks)) pane->SetWantsClicks(false);

  // The importers have to be in the menu before BankChosen, which may select one of them for the
  // bank account. That choice then replaces the last importer used, which FillImporters selected.
  FillImporters();
  BankChosen();
  HideItem(kHidden);

  auto* file = dynamic_cast<CFileSpec*>(data);
  if (file && !receipts.empty()) Load(file);
}

void CQIFForm::FillImporters() {
  auto* popup = dynamic_cast<CPopup*>(GetPane(kImporter));
  if (!popup) return;
  std::vector<std::string> titles;
  // Scripts are offered only when a script host can run them.
  if (gStatementImporterHooks.runScript) {
    QIFListImporterScripts(QIFCustomPlugins(), titles);
    QIFListImporterScripts(QIFStandardPlugins(), titles);
  }
  for (const std::string& title : titles) {
    Str255 p;
    StdToP(title, p);
    const int16_t at = int16_t(popup->PCountMItems() + 1);
    popup->PAppendMenu("x");  // a placeholder the title replaces as it stands
    popup->PSetItem(at, p);
  }
  popup->SyncNative();
  // Without scripts the popup is hidden and the Load button moves into its place. Load tests
  // whether the popup is visible, so a hidden one cannot lead to a script run.
  if (popup->PCountMItems() < kFirstScriptEntry) {
    HideItem(kImporter);
    if (CPane* load = GetPane(kLoad)) load->Place(load->hLocation - kLoadShift, load->vLocation, true);
    return;
  }
  // Scripts alone are searched, and the whole title has to be equal, unlike the prefix that
  // BankChosen compares.
  const std::string last = ReadQIFFormText(tQIFFormSettingId::kLastImporter);
  for (int16_t n = kFirstScriptEntry; n <= popup->PCountMItems(); ++n) {
    Str255 title;
    popup->PGetItem(n, title);
    if (!last.empty() && PToStd(title) == last) SelectMenuItem(kImporter, n);
  }
}

// Lists the scripts and leaves out the menu's entries before kFirstScriptEntry; the list is empty
// when there is no popup or no script.
std::vector<std::string> CQIFForm::ImporterTitles() {
  std::vector<std::string> titles;
  auto* popup = dynamic_cast<CPopup*>(GetPane(kImporter));
  if (!popup) return titles;
  for (int16_t n = kFirstScriptEntry; n <= popup->PCountMItems(); ++n) {
    Str255 title;
    popup->PGetItem(n, title);
    titles.push_back(PToStd(title));
  }
  return titles;
}

void CQIFForm::Before(CObject* data) {
  CForm::Before(data);
  // The cursor starts in the first default account still empty, receipts before payments, since
  // Load is disabled until both are filled.
  if (GetFieldString(kReceiptAccount).empty() || GetFieldString(kPaymentAccount).empty())
    GoToField(GetFieldString(kReceiptAccount).empty() ? kReceiptAccount : kPaymentAccount);
}

// The grid pointer used throughout the window is set here, so until this has run for kGrid the
// other methods find it null.
CPane* CQIFForm::MakeListPane(int16_t item, int16_t flags) {
  if (item != kGrid) return CForm::MakeListPane(item, flags);
  grid = new CQIFList;
  grid->SetOwner(this);
  return grid;
}

// ---- the bank account and the settings ----

std::string CQIFForm::BankAccount() {
  // Menu entries and the bank list both count from 1, so the selected entry is the index as it
  // stands. With nothing selected the answer is an empty text.
  const int16_t n = SelectedMenuItem(kBank);
  return bankList && n >= 1 && n <= bankList->Count() ? bankList->Text(n) : std::string();
}

std::string CQIFForm::DefaultReceiptAccount() { return GetFieldString(kReceiptAccount); }
std::string CQIFForm::DefaultPaymentAccount() { return GetFieldString(kPaymentAccount); }

void CQIFForm::GridItemHit(int16_t item) { ItemHit(item); }

// Sets the From date and the importer from the chosen account's record. It runs at set-up as well
// as on a new choice, so it must not count on a statement being loaded.
void CQIFForm::BankChosen() {
  const std::string bank = BankAccount();
  WriteQIFFormText(tQIFFormSettingId::kLastBank, bank);
  tDate from = 0;
  Str255 code, format = {0};
  StdToP(bank, code);
  Records().ReadAccount(code, [&](CAccount& account) {
    from = tDate(account.GetStamp(kQIFLastStatementImportField));
    account.GetText(kQIFImportFormatField, format);
  });
  // The date is still 0 when the account has never had a statement date stored or was not read;
  // the range then starts at the end date of the first open period.
  if (from == 0) from = gPeriods.REndDate(gPeriods.FirstOpen(true));
  SetDate(kFrom, int32_t(from));
  const std::string importer = PToStd(format);
  if (importer.empty()) return;
  auto* popup = dynamic_cast<CPopup*>(GetPane(kImporter));
  if (!popup) return;
  for (int16_t n = 1; n <= popup->PCountMItems(); ++n) {
    Str255 title;
    popup->PGetItem(n, title);
    // The entry just before the scripts is passed over whatever its text. The first entry that
    // begins with the stored format is taken, so the menu order decides between similar titles.
    if (n != kFirstScriptEntry - 1 && StartsIgnoringCase(PToStd(title), importer)) {
      SelectMenuItem(kImporter, n);
      break;
    }
  }
}

std::string CQIFForm::ImporterTitle() { return SelectedMenuItemStr(kImporter); }

// Load calls this before reading anything, so the choices are kept even when the statement then
// fails to read.
void CQIFForm::StoreSettings() {
  WriteQIFFormText(tQIFFormSettingId::kReceiptAccount, GetFieldString(kReceiptAccount));
  WriteQIFFormText(tQIFFormSettingId::kPaymentAccount, GetFieldString(kPaymentAccount));
  WriteQIFFormText(tQIFFormSettingId::kLastBank, BankAccount());
  WriteQIFFormSwitch(tQIFFormSettingId::kSwapPayeeMemo, IsSet(kSwap));
  WriteQIFFormSwitch(tQIFFormSettingId::kMatchExisting, IsSet(kMatch));
  WriteQIFFormText(tQIFFormSettingId::kLastImporter, ImporterTitle());
  StoreQIFFormSettings();
}

// ---- fields ----

void CQIFForm::ValidityCheck() {
  // Both defaults are needed for a load, so this governs the Load button alone. Import is enabled
  // and disabled by ScreenAndShow and Activate.
  valid = !GetFieldString(kReceiptAccount).empty() && !GetFieldString(kPaymentAccount).empty();
  SetItemEnable(kLoad, valid != 0);
}

// Each of the two fields is checked with its own account filter, and the name beside it and the
// Load button follow the result.
bool CQIFForm::CheckAccountField(int16_t item) {
  CXEditText* field = QIFEditField(*this, item);
  const int16_t nameItem = item == kReceiptAccount ? kReceiptName : kPaymentName;
  Str255 name = {0};
  bool good = false;
  if (field)
    good = CheckTypeAccount(field, kQIFOrdinaryAccountType, name, 0,
                            item == kReceiptAccount ? kQIFReceiptFilter : kQIFPaymentFilter, nullptr, nullptr);
  // A refused code clears the name, so that the name of the previous account does not stay beside
  // it.
  if (!good) name[0] = 0;
  SetTextString(nameItem, name);
  ValidityCheck();
  return good;
}

bool CQIFForm::ExitTextField(int16_t item) {
  if (item != kReceiptAccount && item != kPaymentAccount) return CForm::ExitTextField(item);
  CXEditText* field = QIFEditField(*this, item);
  const bool changed = field && field->IsChanged();
  // A field left empty by Tab is tested all the same.
  if (!changed && !(gTabbed && GetFieldString(item).empty())) return true;
  return CheckAccountField(item);
}

bool CQIFForm::TabbedOutOfLastField(int16_t focusClass) {
  // With lines loaded, Tab goes on from the last field into the grid; an empty grid has no cell to
  // go to, so the form's own order applies.
  if (!grid || grid->rows == 0) return CForm::TabbedOutOfLastField(focusClass);
  grid->GoToNextCell();
  return true;
}

bool CQIFForm::ShiftTabbedOutOfFirstField(int16_t focusClass) {
  if (!grid || grid->rows == 0) return CForm::ShiftTabbedOutOfFirstField(focusClass);
  grid->GoToPrevCell();
  return true;
}

void CQIFForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kBank:
      BankChosen();
      break;
    case kLoad:
      Load();
      break;
    case kMatch:
      // Stored at once, not at the next load, because the grid's reconcile column changes with it
      // straight away.
      WriteQIFFormSwitch(tQIFFormSettingId::kMatchExisting, IsSet(kMatch));
      StoreQIFFormSettings();
      if (grid) {
        grid->SetReconcileColumn(IsSet(kMatch));
        grid->Refresh();
      }
      break;
    case kSwap:
      SwapPayeeAndMemo();
      break;
    case kReceiptAccount:
    case kPaymentAccount:
      if (CXEditText* field = QIFEditField(*this, item)) AutoFillAcctOrAccDept(field, 0);
      break;
    case kImport:
      Import();
      break;
    default:
      break;
  }
}

// Exchanges the texts of the lines already in the grid each time the switch is hit. Lines loaded
// later get theirs through the reader's swapPayeeAndMemo option, so both follow the same switch.
void CQIFForm::SwapPayeeAndMemo() {
  CList* lines = grid ? grid->List() : nullptr;
  for (int32_t n = 1; lines && n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    if (!line) continue;
    Str255 payee;
    // The payee is set aside first because the next copy overwrites it. Each copy is given the
    // size of the field it writes to.
    CopyPStringLL(line->payee, payee, sizeof payee);
    CopyPStringLL(line->memo, line->payee, sizeof line->payee);
    CopyPStringLL(payee, line->memo, sizeof line->memo);
  }
  if (grid) grid->Refresh();
  WriteQIFFormSwitch(tQIFFormSettingId::kSwapPayeeMemo, IsSet(kSwap));
  StoreQIFFormSettings();
}

void CQIFForm::DoCommand(int32_t command) {
  switch (command) {
    // Goes through HitCancel, so the command asks before discarding just as the Cancel button
    // does.
    case 4:
      HitCancel();
      return;
    case CQIFList::kApplyRuleCommand:
      if (grid) ApplyHotSplit(*grid, BankAccount());
      return;
    case CQIFList::kNewRuleCommand:
      NewRule();
      return;
    default:
      CForm::DoCommand(command);
  }
}

void CQIFForm::NewRule() {
  const int32_t row = grid ? grid->CurrentRow() : -1;
  CList* list = grid ? grid->List() : nullptr;
  if (row < 0 || !list) return;
  // The lines are gathered in list order so that the grid's row, counted from 0, indexes them
  // directly: row 0 is list item 1.
  std::vector<CStatementLine*> lines;
  for (int32_t n = 1; n <= list->GetNumItems(); ++n)
    if (auto* line = dynamic_cast<CStatementLine*>(list->NthItem(n))) lines.push_back(line);
  // The text selected in a text cell left of the amounts is what the rule matches.
  std::string selected;
  if (CAdHocText* editor = grid->CurrentEditor(); editor && grid->ActiveCell().h < CQIFList::kDepositColumn)
    selected = editor->SelectedText();
  NewRuleFromLine(lines, size_t(row), selected);
}

// ---- loading ----

bool CQIFForm::AskDiscard() {
  // Asks whenever the grid has rows, whether or not anything was changed. Closing is milder and
  // asks only when HasUnsavedWork finds something.
  if (!grid || grid->rows == 0) return true;
  return _SimpleAlert("Discard unsaved entries?",
                      "There are unsaved entries in the list. Discard them and load a new QIF file?", 2, nullptr,
                      "Discard", "Cancel", nullptr, 0) == 1;
}

// Chooses one source, reads it into loadingLines and passes the lines to ScreenAndShow. The grid
// keeps its list until then, so backing out of an alert or a file choice loses nothing.
void CQIFForm::Load(CFileSpec* pending) {
  // A commit works on the grid's own list, which a load would replace under it.
  if (StatementCommitRunning()) return;
  DetectDisposal(this);
  if (!AskDiscard() || Disposed(this)) return;
  StoreSettings();
  const std::string importer = ImporterTitle();
  // Set on every load, so that a load with another importer turns it off again.
  gFuzzyInvoiceMatching = StartsIgnoringCase(importer, "Bank Feed");
  const bool bothDefaults = !GetFieldString(kReceiptAccount).empty() && !GetFieldString(kPaymentAccount).empty();
  const bool scriptChosen = SelectedMenuItem(kImporter) >= kFirstScriptEntry && GetPane(kImporter) &&
                            GetPane(kImporter)->visible;

  std::string scriptFile;
  bool runScript = false;
  CTextFile* file = nullptr;
  bool sample = false;
  std::string samplePath;
  // A file handed over goes before a selected script, and a selected script before asking the user
  // for a file. A file handed over without both default accounts ends up in the last branch as
  // well.
  if (!pending && scriptChosen) {
    runScript = true;
  } else if (pending && bothDefaults) {
    file = new CTextFile;
    file->IDataFile();
    file->Specify(pending);
    const OSErr error = file->Open(fsRdPerm);
    if (error != noErr) {
      file->Dispose();
      CError::CheckOSError(error);
      return;
    }
  } else {
    Str255 documentName = {0};
    gDocLocation.GetName(documentName);
    if (IsDemoFile() && StartsIgnoringCase(PToStd(documentName), "Dova") &&
        NoYesAlert("Would you like to load some sample statement data?", "")) {
      if (CXDataFile* copy = CopyResourceToTempFile(kQIFSampleStatementType, kQIFSampleStatementId)) {
        CFileSpec* spec = copy->GetFileSpec();
        // The path is remembered because the temporary copy has to be removed after reading, when
        // the file object is gone.
        samplePath = spec->GetNativePathString();
        copy->Close();
        file = new CTextFile;
        file->IDataFile();
        file->Specify(spec);
        spec->Dispose();
        copy->Dispose();
        if (file->Open(fsRdPerm) != noErr) {
          file->Dispose();
          file = nullptr;
        }
        sample = file != nullptr;
      }
    }
    // Reached when the sample was declined, does not apply or could not be opened, so a failed
    // sample still leaves the user a file to choose.
    if (!file) file = OpenQIFFile();
    // The window may have gone while the user was choosing; the opened file then has no other
    // owner and is disposed of here.
    if (Disposed(this)) {
      if (file) file->Dispose();
      return;
    }
    if (!file) return;
  }

  if (file) {
    CFileSpec* spec = file->GetFileSpec();
    // The sample is QIF by definition, so the type of its temporary copy is not asked.
    const OSType kind = sample ? MakeFourCC("QIF ") : QIFKindOfFile(*spec);
    const std::string path = spec->GetNativePathString();
    spec->Dispose();
    // Whatever is not an OFX kind goes to the QIF reader, plain text and CSV included.
    bool qif = !QIFIsOFXKind(kind);
    if (!qif) {
      char head[kQIFOFXHeadBytes + 1] = {0};
      uint32_t length = 0;
      file->GetLength(&length);
      const uint32_t wanted = std::min<uint32_t>(length, kQIFOFXHeadBytes);
      if (wanted > 0 && file->ReadSome(head, wanted) != noErr) head[0] = 0;
      // Looking at the head moved the mark; without going back the reader would miss the first
      // bytes, 19 of them in a longer file.
      file->SetMark(0, fsFromStart);
      const std::string start(head, wanted);
      if (start.rfind("<?xml", 0) == 0) {
        // An OFX 2 file goes to its importer script when one is listed.
        auto* popup = dynamic_cast<CPopup*>(GetPane(kImporter));
        Str255 pattern;
        StdToP("OFX-X@", pattern);
        const int16_t entry = popup && popup->visible ? popup->FindItem(pattern) : 0;
        if (entry >= kFirstScriptEntry) {
          SelectMenuItem(kImporter, entry);
          // The script is given the path, not the open file, so the file is closed first. Clearing
          // the pointer then skips the built-in reader below.
          file->Close();
          file->Dispose();
          file = nullptr;
          scriptFile = path;
          runScript = true;
        }
      } else if (start.find("OFXHEADER:100") == std::string::npos) {
        // This only warns: the file is still read, and a real failure shows up in the reader's
        // log. An empty file comes here too.
        AsynchronousAlert("Not an OFX file",
                          "The file does not seem to conform to OFX-SGML or OFX-XML format. Importing will likely fail");
      }
    }
    if (file) {
      const bool read = ReadStatementFile(file, qif, sample);
      file->Close();
      file->Dispose();
      if (!samplePath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(samplePath, ignored);
      }
      // Reading can show its log in a modal window, during which this window may have been closed.
      if (Disposed(this)) return;
      SetTextCString(kStatus, "");
      latestLineDate = 0;
      // Only the half-read list is thrown away. With latestLineDate at 0, a later Import of the
      // lines still in the grid takes the To date as the next statement's start.
      if (!read) {
        if (loadingLines) loadingLines->DisposeAll();
        loadingLines = nullptr;
        if (grid) grid->GoToNextCell();
        statementLoaded = true;
        return;
      }
    }
  }
  if (runScript) {
    if (loadingLines) loadingLines->DisposeAll();
    // AddLoadingLine appends to this list while the script runs, so it has to be new, without
    // lines left over from an earlier load.
    loadingLines = QIFNewLineList();
    LoadUsingExternalScript(scriptFile);
    if (Disposed(this)) return;
    latestLineDate = 0;
  }
  ScreenAndShow();
  if (Disposed(this)) return;
  if (grid) grid->GoToNextCell();
  statementLoaded = true;
}

// Passes the fields' settings to the reader and leaves the lines in loadingLines, even when the
// answer is false; the caller then disposes of them.
bool CQIFForm::ReadStatementFile(CTextFile* file, bool qif, bool sample) {
  tStatementReadOptions options;
  options.settings.bankAccount = BankAccount();
  options.settings.receiptAccount = GetFieldString(kReceiptAccount);
  options.settings.paymentAccount = GetFieldString(kPaymentAccount);
  options.settings.swapPayeeAndMemo = IsSet(kSwap);
  options.settings.matchExisting = IsSet(kMatch);
  options.dateFrom = tDate(GetDate(kFrom));
  options.dateTo = tDate(GetDate(kTo));
  options.sampleDateForm = sample ? 1 : 0;
  if (loadingLines) loadingLines->DisposeAll();
  loadingLines = QIFNewLineList();
  tStatementReadResult result = RunStatementReader(NewStatementReader(qif), file, options, loadingLines);
  if (!result.ok) {
    for (const tImportLogLine& line : result.log) ConsoleOutput("[ERROR] statement: %s", line.text.c_str());
    ShowReaderLog(result.log);
  }
  return result.ok;
}

void CQIFForm::ScreenAndShow() {
  CList* lines = loadingLines ? loadingLines : QIFNewLineList();
  // From here the list belongs to this method and then to the grid. Left set, the pointer would
  // make Dispose or the next load dispose of the lines the grid is showing.
  loadingLines = nullptr;
  const tDate from = tDate(GetDate(kFrom));
  const tDate to = tDate(GetDate(kTo));
  const tDate periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
  const tPeriod firstOpen = gPeriods.FirstOpen(false);
  const tPeriod beforeOpen = firstOpen ? gPeriods.Offset(firstOpen, -1) : 0;
  // The last day before the first open period: with April the first open month, 31 March counts as
  // closed and 1 April does not. It is 0, and no line counts as closed, when there is no open
  // period or none before it.
  const tDate closedEnd = beforeOpen ? gPeriods.REndDate(beforeOpen) : 0;
  int32_t ignored = 0, closed = 0;
  tDate latestFuture = 0;
  latestLineDate = 0;
  // Runs backwards because removing an item moves the later ones down. Going forwards, removing
  // item 2 would make item 3 the new item 2, and it would be skipped.
  for (int32_t n = lines->GetNumItems(); n >= 1; --n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    if (!line) continue;
    // Both ends belong to the range: lines dated exactly From or To stay.
    if (line->date < from || line->date > to) {
      lines->Remove(line);
      line->Dispose();
      ++ignored;
      continue;
    }
    latestLineDate = std::max(latestLineDate, line->date);
    if (line->date > periodEnd) latestFuture = std::max(latestFuture, line->date);
    if (closedEnd && line->date <= closedEnd) ++closed;
  }
  bool dropped = false;
  // Lines are cut from the end of the list, so the first ones of the statement are kept whatever
  // their dates.
  while (lines->GetNumItems() > kMaximumLines) {
    CObject* last = lines->LastItem();
    lines->Remove(last);
    if (last) last->Dispose();
    dropped = true;
  }
  if (dropped)
    AsynchronousAlert("Statement is too large", "Maximum statement size is 10000 lines; some transactions were dropped");
  if (grid) grid->SetList(lines);
  if (ignored) {
    char text[96];
    std::snprintf(text, sizeof text, "Ignored %d transactions outside of requested date range", int(ignored));
    SetTextCString(kStatus, text);
  }
  // True means that lines still lie beyond the current period. Import then stays disabled until a
  // new load or until Activate finds the periods open.
  periodsWanted = false;
  if (latestFuture) {
    DetectDisposal(this);
    periodsWanted = !OpenSomeMorePeriods(latestFuture);
    if (Disposed(this)) return;
  }
  // Closed periods only bring a warning and do not keep Import disabled, unlike periods not yet
  // opened.
  if (closed)
    AsynchronousAlert("Warning: Transactions dated in periods that are closed or locked",
                      "Transactions dated prior to currently open periods will be entered into the oldest open period");
  SetItemEnable(kImport, !periodsWanted);
}

// Answers whether the current period now reaches the latest date. The user's consent, the
// privilege and single user mode are obtained in that order before any period is opened.
bool CQIFForm::OpenSomeMorePeriods(tDate latest) {
  const tDate end = gPeriods.REndDate(gPeriods.CurrentPeriod());
  // A current period ending 30 June and a latest line of 15 August give 2 months. The least is 1,
  // for a period that ends within the month of the latest line, where the difference would be 0.
  const int months = std::max(1, QIFMonthsBetween(end, latest));
  if (months >= 13) {
    AsynchronousAlert("The import contains transactions that fall in periods that are not yet open",
                      "The transactions appear to be at least 12 periods in the future. Please open periods first if "
                      "you wish to import these transactions");
    return false;
  }
  if (_SimpleAlert("Open new periods to allow these transactions to be imported?",
                   "The import contains transactions that fall in periods that are not yet open.", 2, nullptr,
                   "Open Periods", "Don't Open", nullptr, 0) != 1)
    return false;
  if (!Allowed(kQIFAutoOpenPeriodPrivilege, true)) return false;
  // From here on each way out has to pass DoneSingleUserOperation, so the loop below uses break
  // and not return.
  if (!TryEnterSingleUserMode(false, true)) {
    AsynchronousAlert("The import contains transactions that fall in periods that are not yet open, but you need "
                      "single user mode to open more periods",
                      "Opening a new period requires exclusive access to the database. There are currently other "
                      "users logged on.");
    return false;
  }
  // Stops as soon as the date is covered, and after the counted number of periods at the latest,
  // so short periods cannot keep it opening more.
  for (int opened = 0; opened < months && gPeriods.REndDate(gPeriods.CurrentPeriod()) < latest; ++opened) {
    if (!CanOpenNewPeriod()) {
      StdAlert(3, kQIFNoMorePeriodsAlert);
      break;
    }
    // The user asked for the periods once: each opens with its proposed end date.
    if (!OpenPeriod(kOpenQuietly)) break;
  }
  DoneSingleUserOperation(true);
  // The date reached decides, not how the loop ended: periods opened before a failure stay open,
  // but the answer is false if they do not reach far enough.
  return gPeriods.REndDate(gPeriods.CurrentPeriod()) >= latest;
}

// The user's plug-ins folder is searched before the standard one, so a script placed there takes
// the place of a standard script of the same name.
std::string CQIFForm::ScriptPath(const std::string& title) {
  const std::string name = title + kQIFScriptExtension;
  for (const std::string& plugins : {QIFCustomPlugins(), QIFStandardPlugins()}) {
    if (plugins.empty()) continue;
    const std::filesystem::path path = std::filesystem::path(plugins) / kQIFImportersFolder / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path.string();
  }
  return {};
}

// Problems are written to the console and not answered: the result is true in every case. The
// pending file is empty when the script was chosen without a file.
bool CQIFForm::LoadUsingExternalScript(const std::string& pendingFile) {
  const std::string title = ImporterTitle();
  const std::string path = ScriptPath(title);
  if (path.empty() || !gStatementImporterHooks.runScript) {
    ConsoleOutput("[ERROR] no importer script \"%s\" could be run", title.c_str());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  // Must be in place before the script starts, since Loading() is how code called by the script
  // finds this window.
  QIFLoadingScope loading(this);
  DetectDisposal(this);
  try {
    gStatementImporterHooks.runScript(title, text, pendingFile);
  } catch (const std::exception& failure) {
    ConsoleOutput("[ERROR] importer script \"%s\": %s", title.c_str(), failure.what());
  }
  return true;
}

// Takes the line over for the load in progress. It is not in the grid yet and still goes through
// the date and size limits of ScreenAndShow.
void CQIFForm::AddLoadingLine(CStatementLine* line) {
  if (!loadingLines) loadingLines = QIFNewLineList();
  loadingLines->Append(line);
}

// Puts the line straight into the grid, past the screening. The line is taken over in either case,
// which is why it is disposed of when there is no grid.
void CQIFForm::AddGridLine(CStatementLine* line) {
  if (!grid) {
    line->Dispose();
    return;
  }
  if (!grid->List()) grid->SetList(QIFNewLineList());
  grid->AppendLine(line);
}

// ---- Import ----

std::string StatementImportSummary(const CList* lines) {
  int32_t written = 0, matched = 0, reconciled = 0, skipped = 0;
  for (int32_t n = 1; lines && n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    // Only the first line of a split group counts, so a statement line divided into three parts is
    // one transaction.
    if (!line || !line->IsFirst()) continue;
    // A skipped line that will mark an existing bank line as reconciled. It counts as matched even
    // without the matched mark.
    const bool marks = line->skip && line->reconcile && line->HasExistingBankLine();
    if (!line->skip)
      ++written;
    else if (line->matched || marks)
      ++matched, reconciled += marks;
    else
      ++skipped;
  }
  auto counted = [](int32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
  };
  std::string text = counted(written, "transaction", "transactions") + " written, unposted.";
  // With three lines written and two matched, one of which gets reconciled, the text reads: 3
  // transactions written, unposted. 2 lines matched existing transactions; 1 of them now marked
  // reconciled.
  if (matched > 0) {
    text += " " + counted(matched, "line", "lines") + (matched == 1 ? " matched an existing transaction"
                                                                    : " matched existing transactions");
    if (reconciled == matched)
      text += ", now marked reconciled.";
    else if (reconciled > 0)
      text += "; " + std::to_string(reconciled) + " of them now marked reconciled.";
    else
      text += " already reconciled.";
  }
  if (skipped > 0) text += " " + counted(skipped, "line", "lines") + " skipped.";
  return text;
}

// Answers 0 when written or when there is no list, a grid row counted from 1 when a line needs
// attention, and kCommitBusy when it stopped before committing.
int16_t CQIFForm::Import() {
  if (!grid || StatementCommitRunning()) return kCommitBusy;
  if (CAdHocText* editor = grid->CurrentEditor()) {
    DetectDisposal(this);
    // The text still in the cell editor has to reach its line before the lines are locked and
    // written. A cell that refuses to be left stops the import.
    if (!editor->ExitField() || Disposed(this)) return kCommitBusy;
  }
  CList* lines = grid->List();
  if (!lines) return 0;
  // The window itself holds the locks. Those taken before a refusal, or before an unconfirmed
  // account question, are released here so that the invoices do not stay blocked.
  if (!GetControlAccountsAndPreLockInvoices(lines, *this)) {
    ReleaseReceiptingTransactionLocks();
    return kCommitBusy;
  }
  StatementCommitSettings settings;
  settings.bankAccount = BankAccount();
  settings.defaultReceiptAccount = GetFieldString(kReceiptAccount);
  settings.defaultPaymentAccount = GetFieldString(kPaymentAccount);
  Str255 text;
  // Read after the locking step, because that is where the user is asked for the write-off and
  // discount accounts.
  ReadTransText(tTransSettingId::kDIWriteOff, text);
  settings.writeOffAccount = PToStd(text);
  ReadTransText(tTransSettingId::kDIDiscountWriteOff, text);
  settings.discountAccount = PToStd(text);
  const tDate today = CurrentDate();
  // With the latest line on 10 March and today 15 March, the next statement starts on 11 March. A
  // latest line of today or later, or none, gives the To date, and an empty To date gives today.
  settings.nextStatementStart =
      latestLineDate && latestLineDate < today ? latestLineDate + kQIFOneDay : tDate(GetDate(kTo));
  if (settings.nextStatementStart == 0) settings.nextStatementStart = today;
  settings.importFormat = ImporterTitle().substr(0, kQIFImportFormatLength);
  // The lines are gone once written: what they were to do is counted first.
  const std::string summary = StatementImportSummary(lines);
  DetectDisposal(this);
  const int16_t result = CommitTransactions(lines, settings);
  // Once the window is gone none of its members may be touched, so this comes before the locks are
  // released and the grid is used.
  if (Disposed(this)) return result;
  ReleaseReceiptingTransactionLocks();
  if (result == 0) {
    // The new transactions, their lines and what they paid show in the open lists.
    NotifyFilesChanged({kTransactionFile, kDetailFile, kPaymentsFile, kNameFile, kAccountFile});
    LogToFile(("statement import: " + summary).c_str());
    AsynchronousAlert(kStatementImportedTitle, summary.c_str());
    // The lines are written and gone: the window closes without asking.
    statementLoaded = false;
    grid->SetList(QIFNewLineList());
    Close(false);
  } else if (result > 0) {
    // The result counts rows from 1 and the grid from 0: a result of 3 selects row 2. The account
    // cell is preferred, and the name cell is used when the account cannot be edited.
    const int32_t row = result - 1;
    const LongPoint accountCell{row, CQIFList::kAccountColumn};
    grid->GoToCell(grid->IsEditable(accountCell) ? accountCell : LongPoint{row, CQIFList::kNameColumn});
    grid->Refresh();
    grid->ScrollToSelection();
  }
  return result;
}

// ---- closing ----

bool CQIFForm::HasUnsavedWork() {
  CList* lines = grid ? grid->List() : nullptr;
  const std::string receipts = GetFieldString(kReceiptAccount);
  const std::string payments = GetFieldString(kPaymentAccount);
  for (int32_t n = 1; lines && n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    if (!line) continue;
    // Tested first, so an allocation counts as unsaved work even on a line that was filled in
    // automatically.
    if (line->allocation) return true;
    const std::string account = PToStd(line->account);
    if (!line->autoAllocated && (!SameIgnoringCase(account, receipts) || !SameIgnoringCase(account, payments))) return true;
  }
  return false;
}

bool CQIFForm::ConfirmDiscardStatement() {
  if (!grid || grid->rows == 0 || !HasUnsavedWork()) return true;
  return _SimpleAlert("Are you sure you want to discard this statement?", "", 2, nullptr, "Discard", "Don't Discard",
                      nullptr, 0) == 1;
}

void CQIFForm::HitDefault() {
  lastHitItem = kImport;
  // Import does not test periodsWanted itself, so the button's state has to be respected here, or
  // the default key would import lines beyond the open periods.
  if (CPane* button = GetPane(kImport); button && button->enabled) Import();
}

void CQIFForm::HitCancel() {
  if (!ConfirmDiscardStatement()) return;
  // Cleared once the user has agreed, so that a Close following the cancel does not ask a second
  // time.
  statementLoaded = false;
  CForm::HitCancel();
}

bool CQIFForm::Close(bool quitting) {
  if (statementLoaded) {
    if (!ConfirmDiscardStatement()) return false;
  } else {
    // ValidityCheck clears valid while a default account is empty; with no statement to lose, that
    // is set aside for closing.
    valid = 1;
  }
  statementLoaded = false;
  return CForm::Close(quitting);
}

void CQIFForm::Dispose() {
  // Cleared first, so that a script still running gets null from Loading() and not a window being
  // taken down.
  if (gQIFForm == this) gQIFForm = nullptr;
  DropLockSelection();
  if (bankList) bankList->DisposeAll();
  bankList = nullptr;
  // Lines are still here only when the window goes in the middle of a load; afterwards the grid
  // has them.
  if (loadingLines) loadingLines->DisposeAll();
  loadingLines = nullptr;
  CForm::Dispose();
}

// ---- the rest of the window ----

void CQIFForm::Activate() {
  CForm::Activate();
  // Nothing is done unless an earlier load left lines beyond the current period. The user may have
  // opened periods elsewhere meanwhile, so coming back to the window is the time to look again.
  if (!statementLoaded || !grid || grid->rows == 0 || !periodsWanted) return;
  const tDate end = gPeriods.REndDate(gPeriods.CurrentPeriod());
  CList* lines = grid->List();
  for (int32_t n = 1; lines && n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    // One line still beyond the current period is enough to keep Import disabled.
    if (line && line->date > end) return;
  }
  periodsWanted = false;
  EnableItem(kImport);
}

// Answers 1 whether or not the drop was taken. The kind is checked before Load, so an unsuitable
// file brings up no question about discarding lines.
int16_t CQIFForm::ReceiveDrag(void* pasteboard) {
  std::string path;
  if (!DroppedLocalFile(static_cast<platform::Pasteboard*>(pasteboard), path)) return 1;
  CFileSpec spec;
  spec.Specify(path.c_str());
  if (!QIFIsDroppableKind(QIFKindOfFile(spec))) return 1;
  // Without both defaults the file is not taken: Load asks for one instead.
  Load(&spec);
  return 1;
}

// Tells whether the unsaved statement uses a code: table 0 compares the account part, 3 the
// department part and 10 the line's name. A line on 200-10 therefore uses 200 in table 0 and 10 in
// table 3.
bool CQIFForm::CodeUsedInRecord(int16_t table, ConstStringPtr code) {
  CList* lines = grid ? grid->List() : nullptr;
  if (!lines) return false;
  const std::string wanted = PToStd(code);
  // The statement's bank account is in use even when no line names it, but only once the grid has
  // a list.
  if (table == 0 && SameIgnoringCase(BankAccount(), wanted)) return true;
  if (table != 0 && table != 3 && table != 10) return false;
  for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CStatementLine*>(lines->NthItem(n));
    if (!line) continue;
    const std::string account = PToStd(line->account);
    if (table == 0 && SameIgnoringCase(QIFAccountPart(account), wanted)) return true;
    if (table == 3 && !QIFDepartmentPart(account).empty() && SameIgnoringCase(QIFDepartmentPart(account), wanted)) return true;
    if (table == 10 && SameIgnoringCase(PToStd(line->name), wanted)) return true;
  }
  return false;
}
