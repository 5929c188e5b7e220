// The batch receipts window (form 30472): a day's cheques typed one after another, each
// allocated over its customer's open invoices in the grid, accepted into the batch list,
// and the whole batch confirmed and recorded at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/core/dates.h"
#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CCListPane;
class CEdList;
class CEntryPane;
class CList;
class MBatchSumProvider;
class CSelection;
class CTempChqInfo;
class CXList;

class CReceive : public CForm {
 public:
  static constexpr int16_t kForm = 30472;
  static constexpr int32_t kCommand = 2010;
  static constexpr int16_t kBatchColumnSet = 971;
  enum : int16_t {
    kCodeLabel = 1, kCode = 2, kCodeMode = 3, kName = 4, kAmount = 5, kAmountLabel = 6, kGrid = 7, kBatch = 8,
    kAccept = 9, kFinish = 10, kCancel = 11, kPrint = 12, kDistribute = 13, kAutoDistribute = 14,
    kInvoiceMode = 15, kWrittenOffLabel = 16, kWrittenOff = 17, kBatchTotal = 18, kDate = 19, kReference = 20,
    kDateLabel = 21, kReferenceLabel = 22, kBatchTotalLabel = 23, kNameButton = 24, kMethodLabel = 25,
    kEarlierNote = 26, kEarlierMark = 27, kBankText = 28, kReceiptMethod = 29, kDistributionMethod = 30,
    kBankLabel = 31, kDetails = 32, kBackdrop = 33,
  };
  static constexpr int32_t kDistributeCommand = 3052;
  static constexpr int32_t kFooterPayCommand = 8247056;

  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void HitCancel() override;
  bool TabbedOutOfLastField(int16_t focusClass) override;
  bool ShiftTabbedOutOfFirstField(int16_t focusClass) override;
  CPane* MakeListPane(int16_t item, int16_t flags) override;
  CPane* ScriptGetListHandle(const std::string& name) override;

  // The radio of the code field's mode, also as the window sets it itself.
  void SetRadio(int16_t item);
  // Accepts the current receipt into the batch (item 9); whether it was accepted.
  bool AcceptReceipt();
  // Records the batch (item 10); whether the window may close.
  bool RecordBatch();
  void SumColumns();
  void Distribute();
  // The payment summary through the print hooks (command 9).
  void PrintPaymentSummary();

  CList* Batch() const { return batch; }
  CXList* InvoiceRows() const { return invoiceRows; }
  CEntryPane* Grid() const;
  CTempChqInfo* Current() const { return current; }
  int16_t GridColumnList() const { return gridColumns; }
  bool AllocatesEarlier() const { return overpaymentEntry; }
  CCListPane* BatchPane() const { return batchPane; }
  void ForgetOpening() { opening = nullptr; names = nullptr; }

  double grossTotal = 0, outstandingTotal = 0, payTotal = 0, writtenOffTotal = 0;

 private:
  void Reset();
  void InsertNextName();
  // Leaving the code field; false keeps the focus there.
  bool LeaveCode();
  bool StartReceipt(bool editing);
  bool TakeOverpayment(int32_t slot, bool chosen);
  void ShowBankText(bool showEntry);
  void SelectBatchRow();
  void RestoreEdited();
  void MakeGrid(int16_t columnList);
  void EnableAccept();
  int32_t SelectedBatchRow() const;
  bool NameExists(const std::string& code) const;
  void ReturnNumbers();
  void WriteBackSavedNumbers();

  CEdList* grid = nullptr;
  CPane* gridPane = nullptr;
  int16_t gridColumns = 0;
  CCListPane* batchPane = nullptr;
  CList* batch = nullptr;          // owned: CTempChqInfo entries
  CXList* invoiceRows = nullptr;   // the grid's
  CTempChqInfo* working = nullptr;  // owned
  CTempChqInfo* current = nullptr;  // working, or a batch entry being edited
  CTempChqInfo* editCopy = nullptr;  // owned: the edited entry as it was
  CSelection* names = nullptr;      // the caller's
  bool overpaymentEntry = false;
  bool hasSavedReference = false;
  std::string savedReference;
  tDate lastDate = 0;
  CSelection* overpaymentsUsed = nullptr;  // owned
  std::string savedRT, savedCR;
  bool recorded = false;
  CObject* opening = nullptr;  // what the window was opened with
  std::unique_ptr<MBatchSumProvider> batchSum;  // the grid's view of the other entries
};
