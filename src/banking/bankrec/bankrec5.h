// The bank reconciliation window (form 5592): one bank account against one statement page.
// The account's candidate detail lines are listed (item 16); the user ticks those on the
// statement, and the ticked lines show again in tick order with a running balance (item
// 14). The window keeps the totals and the difference from the statement's closing
// balance; work is saved for later as negative tick positions in each line's Statement
// mark, and finalising marks the ticked lines with the BankRecs SequenceNumber of the
// statement, all or nothing. A finalised statement opens again read-only for review.
//
// The ticked set is the authority on whether a line is ticked; the ticked selection and the
// statement items follow it. The lists and the summaries read the state below.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

class CDetail;
class CRecord;
class CSelection;
class CSet;
class CTransaction;
class CXRecList;
struct tReconPB;

class CBankRec5 : public CForm {
 public:
  static constexpr int16_t kForm = 5592;
  static constexpr int16_t kReconColumnSet = 979, kStatementColumnSet = 1979;
  // List pane classes of the window factory: the reconciliation list and the statement list.
  static constexpr int16_t kReconPaneClass = 32, kStatementPaneClass = 33;
  static constexpr int16_t kToolbar = 96;
  enum : int16_t {
    kOpening = 7, kTickedSum = 8, kCalculatedClosing = 9, kClosing = 10, kDifference = 11, kTitle = 12,
    kPageText = 13, kStatementList = 14, kSplitter = 15, kReconList = 16, kFinalise = 18, kPrintSummary = 20,
    kSaveForLater = 21, kStartOver = 22, kTickMode = 23, kEditMode = 24, kEditModeToo = 25, kTickModeToo = 26,
  };
  enum : int32_t {
    kPageSetupCommand = 8, kCancelCommand = 2015, kNewCommand = 3008, kModifyCommand = 3009,
    kDuplicateCommand = 3011, kSumCommand = 3023, kReloadCommand = 90100,
  };
  // "Zero" and "equal" for the balances.
  static constexpr double kTolerance = 0.0001;

  // The window open now (the selection procedures and the list sort keys read it); null
  // when none is.
  static CBankRec5* Current();

  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  bool ConfirmClose(bool quitting) override;
  // Takes the tReconPB; the include-unposted choice is set before (IncludeUnposted).
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void InsertToolbar() override;
  void ItemHit(int16_t item) override;
  void HitCancel() override;
  void AcceptForm() override;

  // Adds the bank account's detail lines to a Detail selection with the search mode given
  // (kSearchNew, kSearchNarrow, ...): a plain code takes every department but the
  // currency-delta ledger "~~DEL", a code with a department that department alone.
  void MatchAccount(int16_t mode, CSelection* details) const;
  // Whether the line is ticked; a record number beyond the ticked set's extent is logged
  // "[ERROR] bad slot" and counts as unticked.
  bool IsTicked(uint32_t recordNumber) const;
  // Sets the line in or out of the ticked selection and the ticked set only.
  void SetLineReconciled(uint32_t recordNumber, unsigned char tick);
  // What a tick or untick from either list does: SetLineReconciled, the statement items
  // (a copy of the line appended, or its item removed), the change counter, the statement
  // list redrawn at its end and the totals. False when the line is not a candidate or a
  // tick of a held line was refused (CheckNotOnHold).
  bool TickLine(uint32_t recordNumber, bool tick);
  // Asks to take a held transaction off hold before its line is ticked; false when the
  // user refused or the hold could not be changed (with its alert).
  bool CheckNotOnHold(uint32_t recordNumber);
  // Highlights and scrolls to the bank line of the transaction in that slot.
  void SelectDetailByTransactionSlot(int32_t slot);
  // The printed summary and its silent twin (the summary's own file).
  void Summary();
  void SilentSummary();

  // Record commands of edit mode.
  void AddRecord();
  void ModifyRecord();
  void DuplicateRec();
  void CancelTrans();
  void SumSelected();

  // Item 21: stores the ticks as negative positions and closes. False (window kept) when
  // the write failed.
  bool SaveForLater();
  // Item 22 after its question: every tick dropped, the document untouched.
  void StartOver();
  // Tick mode (true) or edit mode.
  void SetTickMode(bool ticking);
  // The candidates again (the ticked set kept, its extent following the Detail table).
  void Reload();
  // Moves the boundary between the two lists down by dv pixels (up when negative); false,
  // nothing moved, when either list would be 100 pixels tall or less.
  bool MoveSplitter(int32_t dv);

  // ---- state read by the lists and the summaries ----
  tReconPB* Block() const { return block; }
  bool Reviewing() const;
  bool Ticking() const { return ticking; }
  bool IncludeUnposted() const { return includeUnposted; }
  void SetIncludeUnposted(bool on) { includeUnposted = on; }
  CSelection* Candidates() const { return candidates; }
  CDetail* CandidateRecord() const { return candidateRecord; }
  CSelection* TickedSelection() const { return tickedSelection; }
  CSet* TickedSet() const { return tickedSet; }
  // Copies of the ticked lines (CDetail, each carrying its record number) in tick order.
  CList* StatementItems() const { return statementItems; }
  double TickedSum() const { return tickedSum; }
  CSelection* UnpostedTransactions() const { return unposted; }
  CSelection* LookupSelection() const { return lookupSelection; }
  CTransaction* LookupRecord() const { return lookupRecord; }
  // Loads the line's transaction into the lookup record; false (logged "No trans @ Seq %d")
  // when the transaction is missing.
  bool LoadTransactionOf(const CDetail& line);
  CXRecList* ReconList() const { return reconList; }
  CXRecList* StatementList() const { return statementList; }

  bool summaryPrinted = false;
  int32_t changeCounter = 0;
  int32_t counterAtSummary = 0;
  double ledgerDifference = 0;
  // The statement date's period while a summary runs.
  int16_t summaryPeriod = 0;
  // Why the last Finalise or Save for later did not finish (empty when it did).
  std::string refusal;

 private:
  void SelectCandidates(CSelection* into);
  void FillTicks(bool review);
  void ShowTotals();
  void RecomputeTickedSum();
  bool LockUnposted();
  bool StoreForLater();
  // Step 8 of finalising: the marks, then posting. False when finalising stops there.
  bool MarkAndPostUnposted(bool& posted);
  void ReloadFromMarks();
  bool Finalise();
  void SyncTickedExtent();
  int32_t HighlightedRecord();
  // Loads the transaction of the line with that record number into the lookup record.
  bool LoadLineTransaction(int32_t recordNumber);

  tReconPB* block = nullptr;  // the caller's
  bool includeUnposted = false;
  bool ticking = true;
  bool cancelling = false;
  bool savedOnCancel = false;
  bool finaliseDeclined = false;  // the last finalising stopped at a question
  CSelection* candidates = nullptr;
  CDetail* candidateRecord = nullptr;  // owned by the reconciliation list once it exists
  CSelection* tickedSelection = nullptr;
  CSet* tickedSet = nullptr;
  CList* statementItems = nullptr;
  double tickedSum = 0;
  CSelection* unposted = nullptr;
  CSelection* lookupSelection = nullptr;
  CTransaction* lookupRecord = nullptr;
  CXRecList* reconList = nullptr;
  CXRecList* statementList = nullptr;
  int32_t lastFlipped = -1;
  unsigned char savedPaymentBank[16] = {0}, savedReceiptBank[16] = {0};
};

// The selection procedures: each loads the line's transaction into the window's lookup
// record and answers whether the line belongs. A missing transaction is logged and the line
// left out.
// Not an order or quote, dated on or before the statement date, and posted unless unposted
// ones are included.
bool Select_By_Trans(CRecord* line);
// Dated on or before the statement date (a review).
bool Select_Old_By_Trans(CRecord* line);
// The transaction is not posted.
bool Unposted_Trans(CRecord* line);
// Not unposted, dated after the statement date, in its period or an earlier one.
bool Select_Extras_By_Trans(CRecord* line);

// The one-amount dialog that changes the statement opening balance (form 7002).
class CBankRecChangeO : public CForm {
 public:
  static constexpr int16_t kForm = 7002;
  static constexpr int16_t kAmount = 1;
  // Takes a CBankRecAmount.
  void Setup(CObject* data) override;
  void After() override;

 private:
  double* amount = nullptr;
};

// The amount CBankRecChangeO edits in place.
struct CBankRecAmount : public CObject {
  double* amount = nullptr;
};
