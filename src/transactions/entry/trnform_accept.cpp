// Accepting and cancelling the entry window: OK, Next and Previous through the save, the
// free-text fields' validation lists and, once before a save, the checks that need the
// database; Cancel, which asks before a long new transaction goes and gives its reserved
// number back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "app/windows/about.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/form.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/views/picture.h"
#include "lists/stringlist.h"
#include "lists/validation/validation.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "schema/schema.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

constexpr int16_t kAcceptReadOnlyAlert = 214;
constexpr int16_t kAcceptBadDateAlert = 92;
constexpr int16_t kAcceptJobCodeAlert = 127;
constexpr int16_t kAcceptNotAllItemsAlert = 123;
constexpr int16_t kAcceptSameBankAlert = 187;
constexpr int16_t kAcceptControlInCashAlert = 68;
constexpr int16_t kAcceptControlInJournalAlert = 60;
constexpr int16_t kAcceptNoStockLinesAlert = 155;
constexpr int16_t kAcceptNotDebtorAlert = 156;
// Brings the hidden field being edited into view.
constexpr int32_t kAcceptShowHiddenField = 316877;
// The hold checkbox's own hit, run from elsewhere.
constexpr int16_t kAcceptHoldHit = 888;
// A new transaction this small closes on Cancel without a question.
constexpr int32_t kAcceptFewLines = 5;
// HitCancel compares this with the description counted in characters, and the next limit with the
// detail lines' text summed in bytes. Both limits are inclusive, so a description of exactly 50
// characters still counts as short.
constexpr size_t kAcceptShortDescription = 50;
constexpr size_t kAcceptShortDetails = 150;
constexpr size_t kAcceptDetailRead = 1000;
// Account Flags: a job code is required; a receipts-for-banking holding account.
constexpr int16_t kAcceptNeedsJob = 0x04;
constexpr int16_t kAcceptHoldingAccount = 0x02;
// A line that takes the first line's job code when it has none.
constexpr uint16_t kAcceptTakesFirstJob = 16;
constexpr int16_t kAcceptJobField = 20;
constexpr uint16_t kAcceptAR = TwoLetterCode("AR");
constexpr int32_t kAcceptScanFlag = 0x100000;
// A credit limit at or below this counts as no limit at all, so a debtor whose limit is 0 is never
// reported as over it, however large the balance.
constexpr double kAcceptCreditFloor = 0.001;
constexpr tDBTransaction kAcceptDeleteMessages = 34;

bool AcceptIsControl(uint16_t system) { return system == kAcceptAR || system == kAP; }

// What a line's account tells the checks.
struct AcceptAccount {
  // Becomes true only when the record was read. For an unknown account the flags stay 0 and the
  // currency stays empty, so the flag and currency tests let it pass; the code is filled in either
  // way.
  bool found = false;
  int16_t flags = 0;
  uint16_t system = 0;
  std::string code;
  std::string currency;
};

// Reduces the code to its account part before the lookup and copies the facts inside the callback,
// so callers hold plain values and never the record itself.
AcceptAccount AcceptReadAccount(ConstStringPtr code) {
  AcceptAccount facts;
  Str255 account;
  ExtractAccount(code, account);
  facts.code = PToStd(account);
  Records().ReadAccount(account, [&](CAccount& record) {
    facts.found = true;
    facts.flags = record.GetShort(CAccount::kFlags);
    facts.system = record.RSystem();
    Str255 currency;
    record.RCurrency(currency);
    facts.currency = PToStd(currency);
  });
  return facts;
}

AcceptAccount AcceptLineAccount(const CDetail& line) {
  Str255 code;
  line.RAccount(code);
  return AcceptReadAccount(code);
}

std::string AcceptBaseCurrency() {
  Str255 base;
  BaseCurrency(base);
  return PToStd(base);
}

// A currency other than the document's own; an empty one is the base.
bool AcceptIsForeign(const std::string& currency) {
  // With a base of AUD, an empty currency and AUD both give false and USD gives true. The
  // comparison is with the base, not with the transaction's own currency.
  return !currency.empty() && currency != AcceptBaseCurrency();
}

// The records of the table whose text field equals the value ("@" a wildcard).
CSelection* AcceptSearch(int16_t table, int16_t field, const std::string& value) {
  // The caller owns the selection returned and must dispose of it. Null means it could not be
  // created, and the callers then skip their check or treat the name as not found.
  CSelection* found = CSelection::New(table, "accept");
  if (!found) return nullptr;
  Str255 text;
  StdToP(value, text);
  found->Search(kSearchNew, field, kRelEqual, text);
  return found;
}

// Searches within what the selection already holds, so it must follow a search that filled it. The
// order matters for cost: the rarest value goes first and the broad ones narrow it.
void AcceptNarrow(CSelection* found, int16_t field, const std::string& value) {
  Str255 text;
  StdToP(value, text);
  found->Search(kSearchNarrow, field, kRelEqual, text);
}

// The one name of the code, read by the callback; false when none or several have it.
bool AcceptReadUniqueName(const std::string& code, const std::function<void(CName&)>& read) {
  // An empty code is turned away before the search, so a blank name field never counts as a match.
  if (code.empty()) return false;
  CSelection* found = AcceptSearch(kNameFile, CName::kCode, code);
  if (!found) return false;
  // Exactly one record must match. Because "@" is a wildcard in the search, a code containing it
  // can find several names and is then treated as not found.
  bool unique = found->RecordsInSelection() == 1;
  if (unique) {
    auto* name = new CName;
    // The name works on the selection's current record, hence the order: attach, move to the first
    // record, read. It is disposed of as soon as the callback returns, so callers must copy what
    // they need and keep no pointer to it.
    name->IRecord(found);
    found->FirstRecord();
    name->Read();
    read(*name);
    name->Dispose();
  }
  found->Dispose();
  return unique;
}

void AcceptTip(const std::string& text) {
  // Without the hook no tip appears, but the caller still refuses the save.
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(text, 0);
}

std::string AcceptFormatted(double value) {
  Str255 text;
  NumberFormatter().FmtFtoP(1, value, text);
  return PToStd(text);
}

}  // namespace

namespace {

// A payment or receipt of invoices whose bank is in another currency than the name's
// account clears through that account's currency: the name, its account and the
// transaction must then be in one currency, or the clearing would be booked wrongly.
bool AcceptPaymentCurrenciesAgree(CTrnForm& form) {
  if (!MultiCurrencyEnabled()) return true;
  auto* trans = dynamic_cast<CTransaction*>(form.record);
  if (!trans) return false;
  std::string nameCurrency, control;
  // The code is cut to 127 bytes, the same cut the name check in FinalValidityCheck uses, so both
  // look up the same name.
  bool found = AcceptReadUniqueName(form.GetFieldString(kName).substr(0, 127), [&](CName& name) {
    Str255 text;
    name.RCurrency(text);
    nameCurrency = PToStd(text);
    // A receipt clears through the name's receivables account; the other type that reaches this
    // check, a payment, clears through its payables account.
    if (form.transType == kCR)
      name.RAccRec(text);
    else
      name.RAccPay(text);
    control = PToStd(text);
  });
  if (!found) return true;  // the name check has told the user already
  Str255 controlCode;
  StdToP(control, controlCode);
  const std::string controlCurrency = AcceptReadAccount(controlCode).currency;
  const std::string bankCurrency = AcceptReadAccount(form.bankCode).currency;
  Str255 own;
  trans->RCurrency(own);
  const std::string recorded = PToStd(own);
  // Empty means base on either side: with a base of AUD, an empty currency and AUD are the same,
  // while an empty currency and USD are not.
  auto same = [](const std::string& a, const std::string& b) {
    return (a.empty() ? AcceptBaseCurrency() : a) == (b.empty() ? AcceptBaseCurrency() : b);
  };
  // A bank in the control account's currency needs no clearing between currencies, so the name and
  // the transaction are not compared.
  if (same(bankCurrency, controlCurrency)) return true;
  auto refuse = [](const std::string& a, const std::string& b) {
    SetAlertParams(a.empty() ? AcceptBaseCurrency() : a, b.empty() ? AcceptBaseCurrency() : b);
    SimpleAlert("The currencies of this payment do not agree",
                "The name's currency is ^0 but its control account's is ^1. Correct the name or its account, then "
                "enter the payment again.",
                2);
    return false;
  };
  // The name is compared with its control account first, then the transaction with the name;
  // passing both means the three agree. For example, with a base of AUD, a USD bank, a EUR control
  // account, a EUR name and a transaction with no currency pass this line and are refused by the
  // next test, which reports AUD against EUR.
  if (!same(nameCurrency, controlCurrency)) return refuse(nameCurrency, controlCurrency);
  if (!same(recorded, nameCurrency)) {
    SetAlertParams(recorded.empty() ? AcceptBaseCurrency() : recorded,
                   nameCurrency.empty() ? AcceptBaseCurrency() : nameCurrency);
    SimpleAlert("The currencies of this payment do not agree",
                "This transaction is in ^0 but its name is now in ^1. Enter the name again to take its currency.", 2);
    return false;
  }
  return true;
}

}  // namespace

bool CTrnForm::ValidationsOK() {
  static constexpr int16_t kChecked[] = {kAnalysis, kUser1, kUser1 + 1, kUser1 + 2, kSalesperson, kFlag,
                                         kUser4,    kUser4 + 1, kUser4 + 2, kUser4 + 3, kUser4 + 4};
  for (int16_t item : kChecked) {
    auto* field = dynamic_cast<CXEditText*>(GetPane(item));
    // An item missing from this layout, or one that is not an edit field, counts as valid. The
    // array's order decides which failure the user meets first, because the loop stops there.
    if (!field || CheckValidation(field, tDoingWhat(mode))) continue;
    if (gEditText && !gEditText->IsVisible()) DoCommand(kAcceptShowHiddenField);
    return false;
  }
  return true;
}

// Returns true when the save may go on. The checks run in order and the first refusal ends them,
// leaving the window open. Several also edit the transaction: a missing image is dropped, the
// first line's job code is copied down, item codes may be removed and the hold may be set. Edits
// made before a later refusal stay, so a check moved or added here must cope with running again on
// the next attempt.
bool CTrnForm::FinalValidityCheck() {
  CTransaction* trans = Trans();
  if (!trans) return false;
  const bool existing = mode == kExistingMode;
  const int32_t lineCount = details ? details->GetNumItems() : 0;
  // Lines are numbered from 1. The lambda uses the list without testing it, so call it only with a
  // number up to the line count, which is 0 when there is no list.
  auto line = [&](int32_t n) { return dynamic_cast<CDetail*>(details->NthRecord(n)); };

  // Thin content.
  if (!existing && lineCount == 1 && line(1) && line(1)->RGross() == 0) {
    platform::Beep();
    if (SimpleAlert("This transaction has very little information. Are you sure you want to record it as is?", "",
                    3, nullptr, "Record", "Go back") != 1)
      return false;
  }

  // The attachment's file must still be there to be copied in.
  if (attachmentChanged) {
    auto* picture = dynamic_cast<CQTPicture*>(GetPane(kAttachment));
    // Only a picture that came from a file depends on that file. ItemExists reports a status
    // rather than a yes or no, so anything but noErr means the file cannot be found.
    if (picture && picture->imageFromFile &&
        platform::ItemExists(picture->file.GetNativePathString()) != noErr) {
      SimpleAlert("Image missing",
                  "The image file added to this transaction has been moved or deleted. When you add an image, do "
                  "not delete the original file until after you save the transaction.",
                  2);
      // The flag, the picture and the pane go together, otherwise the transaction would still
      // claim a scan it has no image for. The save is stopped as well, so the user sees the
      // transaction without its image before recording it.
      trans->WFlags(trans->RFlags() & ~kAcceptScanFlag);
      picture->ForgetPic();
      ShowAttachment(false);
      picture->Refresh();
      return false;
    }
  }

  // An existing order or invoice is let through without the number, so one recorded before the
  // customer required it can still be edited and saved.
  if (mode != kExistingMode && (transType == kSO || transType == kDI) && orderNumberRequired &&
      GetFieldString(kTheirRef).empty()) {
    AcceptTip("Order number is required by this customer");
    GoToField(kTheirRef);
    return false;
  }

  if (!ValidationsOK()) return false;

  // Duplicate reference.
  const bool checksType = transType == kCI || transType == kCP || transType == kCR || transType == kDI ||
                          transType == kPO || transType == kQU || transType == kSO;
  // A reference typed with a trailing backslash is stored without it.
  std::string reference = GetFieldString(kOurRef);
  // One backslash is removed, as the stored form has none and a search with it would miss the
  // duplicate. A lone backslash becomes empty, which skips the check below.
  if (!reference.empty() && reference.back() == '\\') reference.pop_back();
  if (checksType && !reference.empty() &&
      TransOption(TransSettingForType(tTransSettingId::kDuplicateRefCheckCI, transType))) {
    const char letters[] = {char(transType >> 8), char(transType & 0xFF), '@', 0};
    // The name or the reference picks out a handful of records, the type a large share of
    // the table: the type only narrows what they found.
    CSelection* found = transType == kCI ? AcceptSearch(kTransactionFile, kTransNameCode, GetFieldString(kName))
                                         : AcceptSearch(kTransactionFile, kTransOurRef, reference);
    if (found) {
      // For this type a duplicate also needs the same name, since two suppliers may well use the
      // same number.
      if (transType == kCI) AcceptNarrow(found, kTransTheirRef, reference);
      AcceptNarrow(found, kTransType, letters);
      const int32_t count = found->RecordsInSelection();
      bool own = false;
      // Editing a saved transaction finds the transaction itself, which is no duplicate; equal
      // sequence numbers show that. The selection must stand on a record for the comparison to
      // mean anything. In duplicate mode a match always counts, and with two or more matches the
      // question is asked even if one of them is this record.
      if (count == 1 && mode != kDuplicateMode && selection && !selection->BeforeSelection() &&
          !selection->EndSelection()) {
        found->FirstRecord();
        own = found->SequenceNumber() == selection->SequenceNumber();
      }
      found->Dispose();
      if (count > 0 && !own) {
        SetAlertParams(reference);
        const std::string use = "Use \"" + reference + "\"";
        if (SimpleAlert("There is already a transaction of this type with the same reference number. What do you "
                        "want to do?",
                        "Ref num is \"^0\"", 3, nullptr, use.c_str(), "Go back and enter a new one") != 1) {
          GoToField(kOurRef);
          return false;
        }
      }
    }
  }

  if (GetDate(trnitem::kDate) == 0) {
    StdAlert(2, kAcceptBadDateAlert);
    GoToField(trnitem::kDate);
    return false;
  }

  // Lines whose account wants a job code.
  if (transType != kJN && transType != kQU) {
    // Runs from the last line to the first, so with several lines at fault the user is taken to
    // the lowest one in the list. Journals and quotes are exempt.
    for (int32_t n = lineCount; n >= 1; --n) {
      CDetail* detail = line(n);
      if (!detail) continue;
      Str255 job;
      detail->RJobCode(job);
      if (job[0]) continue;
      const AcceptAccount account = AcceptLineAccount(*detail);
      if (!(account.flags & kAcceptNeedsJob)) continue;
      if (detail->TestFlags(kAcceptTakesFirstJob) && line(1)) {
        line(1)->RJobCode(job);
        detail->WJobCode(job);
        continue;
      }
      SetAlertParams(account.code);
      StdAlert(2, kAcceptJobCodeAlert);
      if (grid) grid->GoToCell(LongPoint{n - 1, grid->FieldToColumn(kAcceptJobField)});
      return false;
    }
  }

  if (!CheckSerialsOnAllLines()) return false;

  if (MultiCurrencyEnabled()) {
    Str255 own;
    trans->RCurrency(own);
    const bool foreignTransaction = AcceptIsForeign(PToStd(own));
    for (int32_t n = lineCount; n >= 1; --n) {
      CDetail* detail = line(n);
      if (!detail) continue;
      const AcceptAccount account = AcceptLineAccount(*detail);
      // The foreign account test applies only while the switch is 0; the bank test that follows it
      // applies regardless.
      if (AcceptIsForeign(account.currency) && gTheSwitch == 0) {
        SimpleAlert("Only base currency accounts are allowed", "", 2);
        return false;
      }
      if (foreignTransaction && account.system == kBK) {
        SimpleAlert("Manual bank transfers between currencies not allowed",
                    "Use Funds Transfer command to transfer between bank accounts", 2);
        return false;
      }
    }
  }

  // Item codes against the layout.
  bool anyItem = false;
  for (int32_t n = 1; n <= lineCount; ++n) {
    Str255 code;
    // The comma keeps both steps under the if, so the code is looked at only after it has been
    // read from a line that exists.
    if (CDetail* detail = line(n)) detail->RStockCode(code), anyItem = anyItem || code[0] != 0;
  }
  const int16_t kind = transType == kJN ? int16_t(trans->RJournalType()) : 0;
  // A local choice: the answer below can make this save follow the item rules without changing the
  // window's layout.
  bool byItem = itemLayout;
  bool stripItems = false;
  if (!itemLayout && anyItem) {
    if (transType == kJN && kind == 0) {
      stripItems = true;
    } else if (transType == kJN) {
      return false;
    } else {
      // Item (1) keeps the codes and then requires them on the lines checked below; Account (2)
      // removes them; Cancel (3) stops the save with nothing changed by this step.
      const int16_t answer = SimpleAlert(
          "What kind of transaction do you want this to be?",
          "This service (account) transaction has item codes in one or more detail lines. Click Account to remove "
          "item codes or click Item to keep item codes (all lines must have item codes).",
          3, nullptr, "Item", "Account", "Cancel");
      if (answer == 3) return false;
      if (answer == 1)
        byItem = true;
      else
        stripItems = true;
    }
  }
  if (byItem) {
    for (int32_t n = 1; n <= lineCount; ++n) {
      CDetail* detail = line(n);
      if (!detail) continue;
      Str255 account, code;
      detail->RAccDept(account);
      detail->RStockCode(code);
      // Only a line with an account but no item code is refused. A line with neither passes.
      if (account[0] && !code[0]) {
        StdAlert(2, kAcceptNotAllItemsAlert);
        return false;
      }
    }
  }
  if (stripItems) {
    // A Pascal string starts with its length, so a single zero byte is the empty string. The
    // line's account and net, tax and gross amounts are not written here; only the item details
    // are cleared.
    const unsigned char empty[1] = {0};
    for (int32_t n = 1; n <= lineCount; ++n) {
      CDetail* detail = line(n);
      if (!detail) continue;
      detail->SetFlags(fDetail_is_time_prod | fDetail_is_freight_prod, 0);
      detail->WStockCode(empty);
      detail->WStockUnit(empty);
      detail->WStockPrice(0);
      detail->WCostPrice(0);
    }
    anyItem = false;
  }

  // By type.
  switch (transType) {
    case kCP:
    case kCR: {
      Str255 income, expense;
      ReadTransText(tTransSettingId::kQifIncomeDefault, income);
      ReadTransText(tTransSettingId::kQifExpenseDefault, expense);
      const int16_t bankItem = SelectedMenuItem(kBank);
      // Menu items count from 1. With no valid choice the bank code already held is kept, and the
      // checks below use that.
      if (bankList && bankItem >= 1 && bankItem <= bankList->Count()) {
        Str255 bank;
        bankList->GetString(bankItem, bank);
        CopyPStringLL(bank, bankCode, sizeof bankCode);
      }
      const AcceptAccount bank = AcceptReadAccount(bankCode);
      int32_t imported = 0;
      for (int32_t n = lineCount; n >= 1; --n) {
        CDetail* detail = line(n);
        if (!detail) continue;
        Str255 concat;
        detail->RAccDept(concat);
        const std::string lineAccount = PToStd(concat);
        // Counts the lines still on the default accounts for imported transactions. When none is
        // left, the "?" flag is cleared after the loop, so moving the last such line to another
        // account is what removes the mark.
        if ((income[0] && lineAccount == PToStd(income)) || (expense[0] && lineAccount == PToStd(expense)))
          ++imported;
        const AcceptAccount account = AcceptLineAccount(*detail);
        // A line may not post to the bank the transaction is drawn on. The test for an empty code
        // keeps a blank line from matching a blank bank.
        if (!account.code.empty() && account.code == PToStd(bankCode)) {
          StdAlert(2, kAcceptSameBankAlert);
          return false;
        }
        if (account.system == kBK && (bank.flags & kAcceptHoldingAccount)) {
          SimpleAlert("You can't receipt funds into a Receipts-for-Banking holding account that come from another "
                      "bank account",
                      "Use the Funds Transfer command to transfer funds between bank accounts", 2);
          return false;
        }
        if (AcceptIsControl(account.system)) {
          StdAlert(2, kAcceptControlInCashAlert);
          return false;
        }
      }
      if (imported == 0 && GetFieldString(kFlag) == "?") SetFieldString(kFlag, "");
      if (payingInvoices && GetFieldString(kName).empty()) {
        platform::Beep();
        return false;
      }
      if (payingInvoices && !AcceptPaymentCurrenciesAgree(*this)) return false;
      break;
    }
    case kJN:
      if (kind == 0) {
        if (gTheSwitch != 0) break;
        for (int32_t n = lineCount; n >= 1; --n) {
          CDetail* detail = line(n);
          if (detail && AcceptIsControl(AcceptLineAccount(*detail).system)) {
            StdAlert(2, kAcceptControlInJournalAlert);
            return false;
          }
        }
      } else if (kind == 7 || (kind >= 1 && kind <= 6 && kind != 3)) {
        // Kind 7 carries values without quantities, so both quantities are zeroed on its lines
        // before the save.
        if (kind == 7)
          for (int32_t n = 1; n <= lineCount; ++n)
            if (CDetail* detail = line(n)) {
              detail->WPostingQty(0);
              detail->WStockQty(0);
            }
        // Kinds 1, 2, 4, 5, 6 and 7 need at least one line with an item code; kind 3 is let
        // through without one.
        if (!anyItem) {
          StdAlert(2, kAcceptNoStockLinesAlert);
          return false;
        }
      }
      break;
    case kCI:
    case kDI:
    case kPO:
    case kQU:
    case kSO: {
      const std::string code = GetFieldString(kName).substr(0, 127);
      int16_t customerType = 0, supplierType = 0;
      if (!AcceptReadUniqueName(code, [&](CName& name) {
            customerType = name.RCustType();
            supplierType = name.RSuppType();
          })) {
        platform::Beep();
        return false;
      }
      // A type below 2 means the name is no debtor, or no creditor. Only these two transaction
      // types are held to it; orders and quotes need just a name that exists once.
      if ((transType == kDI && customerType < 2) || (transType == kCI && supplierType < 2)) {
        SetAlertParams(code, transType == kDI ? "debtor" : "creditor");
        StdAlert(2, kAcceptNotDebtorAlert);
        return false;
      }
      break;
    }
    default: break;
  }

  // Credit control.
  if ((transType == kDI || transType == kSO) && !IsSet(kHold)) {
    const std::string code = GetFieldString(kName).substr(0, 127);
    double balance = 0, limit = 0;
    AcceptReadUniqueName(code, [&](CName& name) {
      balance = name.RDTotalBal();
      limit = name.RCreditLimit();
    });
    // A new transaction is not yet in the debtor's balance, so its gross is added: a balance of
    // 900 and a gross of 200 give 1100, which is over a limit of 1000. An existing one is judged
    // on the balance as it stands.
    if (!existing) balance += GetFloat(kGross);
    int32_t overdue = 0;
    if (!existing && TransOption(tTransSettingId::kCreditControl)) {
      // The debtor's own transactions first, then those of them that are posted invoices.
      if (CSelection* found = AcceptSearch(kTransactionFile, kTransNameCode, code)) {
        AcceptNarrow(found, kTransType, "DII");
        AcceptNarrow(found, kTransStatus, "P@");
        const int64_t days = ReadTransSetting(tTransSettingId::kOverdueDays);
        // Dates are compared in seconds, so 30 days take off 2,592,000. The sum is done in 64
        // bits, and a setting so large that the result is not positive skips the narrowing and
        // leaves the count at 0.
        const int64_t before = int64_t(CurrentDateTime()) - days * 86400;
        if (before > 0) {
          found->Search(kSearchNarrow, kTransDueDate, kRelLess, int32_t(before));
          int48 zero{};
          Num2Fi48(0, zero);
          // Only invoices with a gross above zero count as overdue, so negative ones are left out.
          found->Search(kSearchNarrow, kTransGross, kRelGreater, &zero);
          overdue = found->RecordsInSelection();
        }
        found->Dispose();
      }
    }
    const bool overLimit = limit > kAcceptCreditFloor && balance > limit;
    std::string text;
    if (overdue > 0)
      text = overLimit ? "This debtor has ^0 overdue invoice(s) and will exceed its credit limit. Credit limit is ^1, "
                         "balance will be ^2."
                       : "This debtor has ^0 overdue invoice(s).";
    else if (overLimit)
      text = "This invoice will put the debtor over its credit limit. Credit limit is ^1, balance will be ^2.";
    if (!text.empty()) {
      // The three values keep fixed places whichever text was chosen, so the text about the limit
      // alone simply does not use ^0.
      SetAlertParams(std::to_string(overdue), AcceptFormatted(limit), AcceptFormatted(balance));
      const int16_t answer =
          SimpleAlert("Put invoice on hold?", text.c_str(), 3, nullptr, "Hold", "Don't Hold", "Cancel");
      if (answer == 3) return false;
      // Hold ticks the box and then runs its hit, since setting the check alone would not run the
      // form's handling of it. Don't Hold carries on with the save unheld.
      if (answer == 1) {
        SetCheck(kHold, true);
        ItemHit(kAcceptHoldHit);
      }
    }
  }
  return true;
}

void CTrnForm::AcceptForm() {
  // This only tells the user; the code below still runs.
  if (readOnly && changed) StdAlert(2, kAcceptReadOnlyAlert);
  if ((changed || actionPending) && valid) {
    if (gEditText) {
      auto* field = dynamic_cast<MFormField*>(gEditText);
      // The field being edited must belong to this window and agree to let go. Otherwise the form
      // is marked invalid and the save is not attempted, so a half-typed value is never recorded.
      if (!gEditText->WorksUnder(this) || (field && !field->ExitField())) valid = 0;
    }
    // New notes are written once the record has its number, as Next and Previous do.
    if (valid && !SaveAccepted(true)) return;
  } else {
    // With nothing to save, the field is still left but its answer is ignored; the scripts can yet
    // keep the window open by refusing.
    if (gEditText && gEditText->WorksUnder(this))
      if (auto* field = dynamic_cast<MFormField*>(gEditText)) (void)field->ExitField();
    if (!readOnly && !ScriptsAccept()) valid = 0;
  }
  // After a successful accept the form counts as unchanged, and after a refusal as changed. A
  // failed save returned earlier and leaves the flag as it was.
  changed = !valid;
}

void CTrnForm::NextRecord() {
  // A pending action alone does not set the changed flag, so it is turned into a change before the
  // base class moves on; a read-only window is never marked.
  if (actionPending && !readOnly) changed = 1;
  CRForm::NextRecord();
}

void CTrnForm::PreviousRecord() {
  if (actionPending && !readOnly) changed = 1;
  CRForm::PreviousRecord();
}

void CTrnForm::HitCancel() {
  if (record && record->IsNew()) {
    const int32_t lineCount = details ? details->GetNumItems() : 0;
    size_t detailChars = 0;
    for (int32_t n = 1; n <= lineCount; ++n)
      if (auto* line = dynamic_cast<CDetail*>(details->NthRecord(n))) {
        Str255 text;
        line->RDescription(text);
        detailChars += std::min<size_t>(text[0], kAcceptDetailRead);
      }
    // All three limits must hold. Four lines with a 20-character description and 100 bytes of
    // detail close at once, while five lines bring the question even if they are blank.
    const bool small = lineCount < kAcceptFewLines &&
                       UTF8CharacterCount(GetFieldString(kDescription)) <= kAcceptShortDescription &&
                       detailChars <= kAcceptShortDetails;
    if (!small && SimpleAlert("Are you sure you want to discard this transaction?", "", 3, nullptr, "Discard",
                              "Don't Discard") != 1)
      return;
  }
  CRForm::HitCancel();
}

void CTrnForm::CancelForm() {
  CTransaction* trans = Trans();
  // Runs only when the recurring setting was altered in this window and is now on: the messages
  // that refer to the transaction are deleted, so none is left for a recurrence that was
  // cancelled.
  if (trans && trans->Modified(kTransRecurring) && trans->RRecurring()) {
    int32_t sequence = recurringSeq;
    if (!sequence && selection && mode == kExistingMode) sequence = int32_t(selection->SequenceNumber());
    // Without a sequence number there is nothing to match on, and the message table is left alone.
    if (sequence != 0) {
      StSessionTransaction deletion(kAcceptDeleteMessages);
      CSelection* messages = CSelection::New(kMessageFile, "cancelrecurrence");
      // The selection starts with the whole table and must be narrowed to this reference before
      // the delete.
      messages->AllRecords();
      messages->Search(kSearchNarrow, CMessage::kRef, kRelEqual, sequence);
      (void)messages->TryDeleteSelection();
      messages->Dispose();
    }
  }
  // These two cases keep a number that belongs to a saved transaction, so there is none to give
  // back.
  if (mode == kExistingMode || (mode == kDuplicateMode && keepReference)) {
    CRForm::CancelForm();
    return;
  }
  std::string shown = GetFieldString(transType == kCI ? kTheirRef : kOurRef).substr(0, 31);
  // The second character of a journal's reference may differ from the reserved one and still count
  // as the same number. With J00012 reserved and JX0012 shown, the X is replaced by 0 and the two
  // match. Index 2 is the second character because index 0 holds the length.
  if (transType == kJN && shown.size() >= 2 && reservedRef[0] >= 2) shown[1] = char(reservedRef[2]);
  // Only a number the user left alone is given back. If another was typed, the reservation is just
  // forgotten by setting its length to 0.
  if (!shown.empty() && shown == PToStd(reservedRef))
    GiveBackReference();
  else
    reservedRef[0] = 0;
  CRForm::CancelForm();
}
