// CQIFForm, the bank statement import window (form 14242): the user chooses a bank account
// and a date range, loads a statement (a QIF, OFX, QFX or QBO file, one an importer script
// reads, or the sample statement), edits its lines in the statement grid, lets the rules
// allocate them, and imports them as receipts and payments of the account. The window owns
// the grid's lines and the invoice locks its commit takes; the commit itself is
// CommitTransactions (commit.h).
//
// Importer scripts are run by the script host, which fills gStatementImporterHooks; the
// lines a script adds come through AddStatementTransaction.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "banking/statement/qiflist.h"
#include "foundation/core/dates.h"
#include "framework/forms/form.h"
#include "framework/forms/rform.h"
#include "platform/mactypes.h"
#include "receivables/allocation/distributedlock.h"

class CFileSpec;
class CList;
class CStatementLine;
class CStringList;
class CTextFile;

// What the script host does for the window: loads the importer script (its title, its
// text) with the file it opens first given in advance (empty: it asks), runs its Load
// handler and then its Unload handler; whether it loaded. Unset: no importer is offered.
// What an Import did, shown when it is done: the transactions written, the lines that
// matched existing transactions (marked reconciled) and the lines skipped.
inline constexpr const char* kStatementImportedTitle = "Bank statement imported";
std::string StatementImportSummary(const CList* lines);

struct StatementImporterHooks {
  std::function<bool(const std::string& title, const std::string& text, const std::string& preloadFile)> runScript;
};
extern StatementImporterHooks gStatementImporterHooks;

class CQIFForm : public CForm, public QIFGridOwner, public MDistributedLock, public MCodeUsedInWindow {
 public:
  static constexpr int16_t kForm = 14242;
  static constexpr int16_t kToolbarLayout = 2005;
  static constexpr int32_t kCommand = 6411;
  static constexpr int32_t kEditRulesCommand = 12577;
  enum : int16_t {
    kGrid = 1, kBank = 2, kFrom = 3, kLoad = 5, kToolbarPlace = 6, kMatch = 7, kSwap = 8, kTo = 10,
    kReceiptAccount = 11, kReceiptName = 12, kPaymentAccount = 14, kPaymentName = 15, kImport = 16,
    kStatus = 19, kNoClicks = 21, kImporter = 22, kHidden = 23,
  };
  // The importer pop-up's fixed entries: the file readers and a separator.
  static constexpr int16_t kFileReadersEntry = 1;
  static constexpr int16_t kFirstScriptEntry = 3;
  static constexpr int32_t kMaximumLines = 10000;
  // How far Load moves into the place of a hidden importer pop-up.
  static constexpr int16_t kLoadShift = 80;

  // The window that is loading through an importer script now; null otherwise.
  static CQIFForm* Loading();

  // Takes an optional CFileSpec to load at once.
  void Setup(CObject* file) override;
  void Before(CObject* data) override;
  void ValidityCheck() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  bool TabbedOutOfLastField(int16_t focusClass) override;
  bool ShiftTabbedOutOfFirstField(int16_t focusClass) override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;
  // A dropped statement file loads as if Load were pressed; always "not handled".
  int16_t ReceiveDrag(void* pasteboard) override;
  void Activate() override;
  // Import is the default button: Return and its click import, never a plain close.
  void HitDefault() override;
  void HitCancel() override;
  bool Close(bool quitting) override;
  void Dispose() override;

  // Whether the code is the bank account or in use on a line (table 0 accounts, 3
  // departments, 10 names), letter case aside.
  bool CodeUsedInRecord(int16_t table, ConstStringPtr code) override;

  // QIFGridOwner
  std::string DefaultReceiptAccount() override;
  std::string DefaultPaymentAccount() override;
  std::string BankAccount() override;
  void GridItemHit(int16_t item) override;

  // Load (item 5), with the file handed over (null: the sample, a script or a chosen file).
  void Load(CFileSpec* pending = nullptr);
  // Asks to open periods up to the latest date; whether the current period now reaches it.
  bool OpenSomeMorePeriods(tDate latest);
  // Runs the chosen importer script over the file (empty: the script asks); always true.
  bool LoadUsingExternalScript(const std::string& pendingFile);
  // Import (item 16): the commit's result (0 written, the window then gone).
  int16_t Import();

  // AddStatementTransaction's two roads: into the list being loaded by a script, or onto
  // the open grid.
  void AddLoadingLine(CStatementLine* line);
  void AddGridLine(CStatementLine* line);

  CQIFList* Grid() const { return grid; }
  CList* LoadingLines() const { return loadingLines; }
  bool StatementLoaded() const { return statementLoaded; }
  tDate LatestLineDate() const { return latestLineDate; }
  // The titles of the importer pop-up's script entries, in order.
  std::vector<std::string> ImporterTitles();
  // Whether any line counts as unsaved work (a question before it is discarded).
  bool HasUnsavedWork();

 private:
  void BankChosen();
  void StoreSettings();
  void FillImporters();
  // The statement file's reader run; false when it failed (nothing shown).
  bool ReadStatementFile(CTextFile* file, bool qif, bool sample);
  // The lines read, screened by the date range and the maximum, shown, and the periods
  // they need asked for.
  void ScreenAndShow();
  void SwapPayeeAndMemo();
  // New Rule... (3078): the rule window over a rule made from the current line.
  void NewRule();
  bool AskDiscard();
  // "Are you sure you want to discard this statement?" when a line holds work.
  bool ConfirmDiscardStatement();
  // The account field's name item and filter.
  bool CheckAccountField(int16_t item);
  std::string ImporterTitle();
  std::string ScriptPath(const std::string& title);

  CStringList* bankList = nullptr;  // owned
  CQIFList* grid = nullptr;
  CList* loadingLines = nullptr;  // the list a script fills; the grid's once shown
  tDate latestLineDate = 0;
  bool statementLoaded = false;
  bool periodsWanted = false;
};

// Adds one statement line to the import window: the loading window when an importer script
// runs, else the last statement import window opened; false when there is none, or while a
// commit runs (its lines are being written).
bool AddStatementTransaction(ConstStringPtr reference, ConstStringPtr payee, ConstStringPtr memo, tDate date,
                             double amount);

// The window's command, the roads that hand it a statement file and the transaction list's
// bank reconciliation line.
void InstallStatementImportWindow();
// A new statement import window, loading the file at once when one is given; null when it
// could not be opened.
CQIFForm* OpenStatementImport(const CFileSpec* file);
