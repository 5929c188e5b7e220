// The first step of the supplier payment run: the posted, unpaid supplier invoices in a
// list where the user marks what to pay on each (CMarkForPayment, form 12938), one at a
// time in CPayCred (31781) or in full and cleared for the highlighted rows. The amount to
// pay is the invoice's own PayAmount, so marks outlive the run.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "framework/forms/rform.h"
#include "lists/windows/filelist.h"

class CSelection;
struct tChequeRunPB;

// Sets PayAmount of each invoice of the selection: what is due on it (its prompt-payment
// amount while that applies) less what is paid when `full`, else 0. One operation of the
// session journal. Answers how many records were locked and kept their mark.
int32_t PayCreditors(CSelection* invoices, bool full, tDate today);

// The invoices the marking list offers: posted creditor invoices not on hold, of suppliers
// with the payment method (any for 0) and, with several currencies, in the currency. The
// method's relational search is kept until another method is asked for.
class MarkableInvoices {
 public:
  MarkableInvoices() = default;
  ~MarkableInvoices();
  MarkableInvoices(const MarkableInvoices&) = delete;
  MarkableInvoices& operator=(const MarkableInvoices&) = delete;
  void Search(CSelection* sel, int16_t method, ConstStringPtr currency);
  // Drops the kept search.
  void Forget();
  int32_t all = 0, unheld = 0;  // the last search's posted invoices, and those not held

 private:
  CSelection* byMethod = nullptr;  // owned
  int16_t methodBuilt = 0;
};

class CMarkForPayment : public CFileList {
 public:
  static constexpr int16_t kForm = 12938;
  static constexpr int16_t kColumnSet = 1008, kElectronicColumnSet = 1018;
  enum : int16_t {
    kList = 1, kCancel = 2, kNext = 5, kPayInFull = 7, kClear = 8, kEdit = 9, kTotal = 11, kMethod = 13,
    kElectronic = 15, kCurrency = 16,
  };
  // The payment method pop-up's Electronic item.
  static constexpr int16_t kElectronicMethod = 3;
  static constexpr int32_t kSumCommand = 3023, kDetailsReportCommand = 5899;

  // run: the tChequeRunPB of the wizard, not owned.
  bool IForm(int16_t formID, CObject* run, CBureaucrat* supervisor) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  int16_t GetFilterTabSet() override { return 2; }
  int16_t GetFilterTab() override { return 41; }
  void PerformTabSearch(CSelection* sel) override;

  // Pay in full (true) or clear (false) the highlighted invoices; locked ones keep theirs.
  void PayCreditors(bool full);
  // The total of PayAmount over the listed invoices, as item 11 shows it.
  double ListedTotal() const { return total; }

 private:
  // Searches again and shows the total.
  void Refresh();
  void ShowTotal();
  // Opens the one-invoice editor over the highlighted invoices.
  void EditHighlighted();
  // The column set for the chosen method; reloaded only when it changes.
  void FollowMethod();
  // A script tool's command goes to the list first; what the list hands back runs the tool.
  void PassScriptToolCommand(int32_t command);

  tChequeRunPB* run = nullptr;
  MarkableInvoices markable;
  double total = 0;
  bool passingToList = false;
};

// The one-invoice editor: the supplier, references, dates and amounts of the invoice, and
// its pay amount, which must lie between nothing and what is outstanding (credit notes the
// other way round).
class CPayCred : public CRForm {
 public:
  static constexpr int16_t kForm = 31781;
  enum : int16_t {
    kCancel = 1, kOK = 2, kName = 4, kTheirRef = 6, kDescription = 8, kDate = 10, kDueDate = 12, kGross = 14,
    kPaid = 16, kOutstanding = 18, kPayAmount = 19, kPrevious = 22, kNextInvoice = 23,
  };

  bool IForm(int16_t formID, CObject* data, CBureaucrat* supervisor) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
};

// Whether a pay amount may be set on an invoice of that gross and paid amount.
bool PayAmountAllowed(double gross, double paid, double pay);
