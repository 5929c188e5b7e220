// The mini receipt window (form 31010): one amount of one name spread over the name's open
// invoices in the invoice grid, with a Distribute button and running totals. For a bank
// statement line it hands the allocation back as a batch entry; for an earlier
// overpayment it makes the allocation itself when accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/dates.h"
#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CEntryPane;
class MBatchSumProvider;
class CTempChqInfo;
class CTrnForm;
class CXList;

// What the window is opened on.
struct MiniReceiptBlock {
  tDate date = 0;
  double amount = 0;
  Str15 reference = {0};
  Str15 nameCode = {0};
  // The name's open invoices (copies of their records carrying the pay amount in PayAmount
  // and the marks in Flags: 4 write off the rest, 32768 take the discount), and one
  // allocation row per invoice in the same order (tInvoiceRow). Both are the caller's.
  CXList* invoices = nullptr;
  Handle rows = nullptr;
  int32_t paymentSlot = -1;  // the overpayment being allocated; -1 for a statement line
  bool statementMode = false;
  uint16_t kind = 0;  // "CR" a receipt, "CP" a payment
};

// The simple receipt confirmation that asks for the write-off (flag 1) and discount (flag
// 2) accounts and keeps them as the document's; whether it was accepted. The window that
// builds it fills this; until then an overpayment's allocation offers no write-off or
// discount marks.
extern std::function<bool(int16_t flags)> gReceiveConfSimple;

// While a statement line is allocated in the window, what the statement's other lines pay
// against each invoice (the statement grid sets it for the run); null otherwise.
extern MBatchSumProvider* gBatchPassingHack;

// What accepting the allocations means.
enum class MiniAcceptance {
  kAccept,         // exactly allocated, or a statement receipt short but allowed
  kNoAmount,       // a zero or negative amount: a beep
  kOverAllocated,  // alert 51; the window stays
  kPaymentShort,   // a statement payment not fully allocated: refused
  kForeignShort,   // a name in a foreign currency not fully allocated: refused
  kAskPartial,     // "Continue with partial allocation?"
};
MiniAcceptance CheckMiniAllocation(double amount, double allocated, uint16_t kind, bool foreignName);

class CReceiveMini : public CForm {
 public:
  static constexpr int16_t kForm = 31010;
  static constexpr int16_t kColumnList = 215;
  enum : int16_t {
    kOK = 1, kCancel = 2, kNameLabel = 3, kNameCode = 4, kNameButton = 5, kName = 6, kGrid = 8, kAmount = 9,
    kDate = 11, kReferenceLabel = 12, kReference = 13, kDistribute = 14, kMethod = 15, kAutoDistribute = 16,
    kWrittenOffLabel = 17, kWrittenOff = 18, kEntered = 19,
  };
  static constexpr int32_t kDistributeCommand = 3052;

  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  bool ShiftTabbedOutOfFirstField(int16_t focusClass) override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;

  // Copies each invoice's pay amount and marks into its row and checks the total against
  // the amount; false, with the user told why, when the window must stay.
  bool AcceptCheque();
  // The footer totals and the written-off total.
  void SumColumns();
  void Distribute();

  // The invoices the grid shows (the caller's), and the grid.
  CXList* Invoices() const;
  CEntryPane* Grid() const;

  // The totals the footer shows.
  double grossTotal = 0, outstandingTotal = 0, payTotal = 0, writtenOffTotal = 0;

 private:
  void EnableOK();
  // The names window on the name; a beep when it cannot be opened on exactly one.
  void OpenName();
  double PayOf(int32_t n) const;

  MiniReceiptBlock* block = nullptr;
  CTempChqInfo* entry = nullptr;  // owned; its allocations are filled on acceptance
  class CEdList* grid = nullptr;
  CPane* gridPane = nullptr;
};

// Runs the window modally over the block; whether it was accepted (for an overpayment:
// the allocation was made).
bool RunMiniReceipt(MiniReceiptBlock& block);

// Holds the transaction for receipting while the entry window allocates from it; false
// when another holder has it.
bool LockForReceipting(CTrnForm* form, int32_t sequence);

// A statement line allocated in the window: the name's open invoices, those of the
// previous entry for the same name taking over its amounts and marks. A new batch entry
// (the caller's), or null when the user cancelled; the previous one is disposed of when
// asked, accepted or not.
CTempChqInfo* DoReceiveMiniForQIF(CTempChqInfo* previous, ConstStringPtr nameCode, double amount, tDate date,
                                  ConstStringPtr reference, bool disposePrevious, uint16_t kind);
