// Step 3 of the supplier payment run: the cheques of the run listed one a row (dragged to
// renumber them), printed on a cheque form or as remittances and a summary, the printing
// confirmed, then created as payments and posted in one database transaction. Cancelling
// hands the numbers not yet spent back to the bank's series. Transaction entry uses the
// same window, view-only, to print one existing payment as a cheque.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/forms/form.h"
#include "lists/clistpane.h"
#include "platform/mactypes.h"
#include "receivables/payrun/remittance.h"

class CSelection;
class CTempChqInfo;
class CTrnForm;
struct tChequeRunPB;

// The cheque list: no highlight, no menu commands, rows reordered by dragging.
class CChequePane : public CCListPane {
 public:
  static constexpr int16_t kColumnSet = 980;
  void UpdateMenus() override;
  void DoCommand(int32_t command) override;
};

// After a cheque moved from position `from` to `to` (from 1): the cheques between take the
// numbers in order again, padded to the width the run numbered with, so the numbers stay
// ascending down the list and the moved cheque takes its new place's number.
void Swap_Chqs_Proc(void* run, int32_t from, int32_t to);

// Why a run's payments were not created: the cheque refused and the reason.
struct ChequeRunRefusal {
  int32_t position = 0;  // from 1
  std::string reference, nameCode, reason;
};

// Creates a payment (type CPC) per cheque of the run, allocates it to the invoices it
// pays and posts it, all in one abortable transaction of the session journal: a payment
// refused takes the whole run back (reference series included) and answers false with the
// refusal. The created payments are added to `created` when given; `progress`, when given,
// is told after each cheque.
bool CreateChequeRunPayments(tChequeRunPB& run, ChequeRunRefusal* refusal, CSelection* created = nullptr,
                             void (*progress)() = nullptr);

// Hands the run's cheque numbers back and empties its list: the numbers of cheques not
// confirmed printed go back to the bank's series, which continues at the first of them;
// when every cheque was confirmed printed (`spent` of them from the front) the series
// continues after the last printed one. One operation of the journal.
void HandBackChequeNumbers(tChequeRunPB& run, int32_t spent);

// What the print confirmation asks and answers.
struct tChqPrtConfirmPB {
  unsigned char first[12] = {0};  // P-strings, at most 11
  unsigned char last[12] = {0};   // the number printed correctly up to, for answer 3
  int16_t answer = 0;             // 1 all printed, 2 not printed correctly, 3 up to `last`
};

class CChqPrtConfirm : public CForm {
 public:
  static constexpr int16_t kForm = 11154;
  enum : int16_t { kOK = 1, kPrompt = 2, kAllPrinted = 3, kUpTo = 4, kNotPrinted = 5, kPrintedUpTo = 6 };
  explicit CChqPrtConfirm(tChqPrtConfirmPB* block) : block_(block) {}
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  bool ExitTextField(int16_t item) override;
  void ValidityCheck() override;

 private:
  // The typed number kept between the first less 1 and the last, with a beep when moved.
  void ClampTyped();
  tChqPrtConfirmPB* block_;
};

// Runs the confirmation; the block's answer is set when accepted.
bool RunChqPrtConfirm(tChqPrtConfirmPB& block);

class CChqPreview : public CForm {
 public:
  static constexpr int16_t kForm = 3301;
  static constexpr int16_t kViewOnlyForm = 4035;
  enum : int16_t {
    kPageSetup = 9, kPrint = 10, kCreate = 11, kCheques = 12, kBankText = 13, kTotal = 14, kPrompt = 15,
    kWhat = 19, kLayout = 20, kBack = 23, kCancel = 24, kKeepChoice = 29,
  };
  // Pop-up 19: the built-in outputs before the form documents.
  enum : int16_t { kRemittanceEntry = 1, kSummaryEntry = 2, kFirstFormEntry = 3 };
  // Where the remembered entry is kept in the user's settings.
  static constexpr OSType kChoiceType = MakeFourCC("popu");
  static constexpr int16_t kChoiceNumber = 200;

  explicit CChqPreview(tChequeRunPB* run) : run_(run) {}
  void Dispose() override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void HitDefault() override;
  void HitCancel() override;
  // Prints the pop-up's entry; whether anything was printed.
  bool PrintForm(int16_t entry, bool flag);

  CChequePane* Pane() const { return pane_; }
  bool Printed() const { return printed_; }
  int32_t Spent() const { return spent_; }
  // The refusal shown when the run's payments were not created; empty otherwise.
  const std::string& Refusal() const { return refusal_; }

 private:
  // Asks before the payments are created; whether to go ahead.
  bool ConfirmCreate();
  // The print confirmation after cheques were printed on a cheque form.
  void ConfirmPrinting();
  // Whether the list may still change order and the window go back or cancel.
  void Freeze();
  void ShowTotal();
  // The print options set the pop-up's entry prints with: 0 forms, 1 remittance, 2 summary.
  static int OptionsSetFor(int16_t entry);
  // Makes the entry's options the ones in use, keeping the others' changes.
  void UseOptionsFor(int16_t entry);
  // Stores the three sets, and the pop-up's entry when the window is to remember it.
  void KeepPrintChoices();

  tChequeRunPB* run_;
  CChequePane* pane_ = nullptr;
  bool printed_ = false;
  bool frozen_ = false;
  int32_t spent_ = 0;  // cheques from the front confirmed printed
  PayRunOutput output_;  // its options are the set in use
  ListPrintOptions optionSets_[3];
  int optionsInUse_ = 1;
  std::string refusal_;
};

// The entry window's print of a saved supplier payment: the preview, view-only, over one
// cheque made from the payment.
void PrintPaymentAsCheque(CTrnForm* form, uint32_t payment);
// The print layer's cheque form printer; with it the entry window prints payments as
// cheques through the preview. Null removes both.
void InstallChequeFormPrinter(
    std::function<ChequeFormPrinted(const std::string&, const tChequeRunPB&, const PayRunOutput&)> printer);
