// The payment import's run: the two passes over the file with their groups of lines, the
// checks of each receipt or payment, its writing, and the window the user watches and
// decides in. The check pass is always taken back; the import pass is kept whole or not at
// all.
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/shell/changenotify.h"
#include "banking/import/textscanner.h"
#include "banking/payimport/paymentimport.h"
#include "banking/statement/commit.h"
#include "banking/textimport/importprogress.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/importchore.h"
#include "framework/forms/form.h"
#include "framework/forms/progress.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/periods.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/batch/batchrecord.h"
#include "schema/schema.h"

namespace {

constexpr tDBTransaction kPassTransaction = 6;
constexpr int16_t kTooManyErrorsAlert = 4;
constexpr int16_t kCheckingProgress = 8, kImportingProgress = 9;  // of list 136

std::string PassText(ConstStringPtr p) { return PToStd(p); }

using PassP = tPText;

// Zero counts as positive: an amount of 0 disagrees in sign with a credit note's -50 but agrees
// with an invoice that is already paid in full.
int SignOf(double value) { return value < 0 ? -1 : 1; }

}  // namespace

// ---- the checks and the writing of one group ----

CTransaction* CImportPayment::ReadInvoice(int32_t sequence) {
  // One holder is made at the first call and reused, so the pointer handed out belongs to it and
  // the caller must not dispose of it.
  if (!invoice_) invoice_ = std::make_unique<Held<CTransaction>>(kTransactionFile);
  return invoice_->Find(sequence) ? &**invoice_ : nullptr;
}

// Works in two modes. In the check pass it goes through the header, the balance and the invoices,
// and logs as much as it can about the group; in the import pass it only confirms the invoices and
// hands over to Write. The type, period and currency are set on the transaction before the two
// part, because Write and the records need them in both.
int32_t CImportPayment::Validate() {
  const int32_t before = errorCount;
  Str255 typeText;
  trans->RType(typeText);
  const std::string type = PassText(typeText);
  const uint16_t code = type == "CP" ? kCP : type == "CR" ? kCR : 0;
  if (code == 0) {
    SetAlertParams(type);
    LogError(lineNumber, type.empty() || type == "??" ? kMsgNoType : kMsgBadType);
    return 1;
  }
  const bool receipt = code == kCR;
  trans->WType(PassP(receipt ? "CRD" : "CPC"));
  trans->WPeriod(int16_t(gPeriods.FindPeriod(trans->RTransDate(), true)));
  Str255 contra;
  trans->RContra(contra);
  // An account's kind and currency stay while a pass runs: the last one read is kept.
  if (!inPass_ || !bankSeen_ || bankSeen_->code != PassText(contra)) {
    // An account that does not exist is kept too, with exists false, so a file that repeats a
    // wrong code looks it up once but still gets its messages for each group.
    BankSeen seen;
    seen.code = PassText(contra);
    seen.exists = Records().ReadAccount(contra, [&](CAccount& account) {
      seen.isBank = account.RSystem() == TwoLetterCode("BK");
      Str255 p = {0};
      account.RCurrency(p);
      // A currency that IsForeignBatchCurrency turns down is kept as an empty string. The name's
      // and the invoice's currencies are reduced the same way below, so the three compare as plain
      // strings and empty means not foreign.
      seen.currency = IsForeignBatchCurrency(p) ? PassText(p) : "";
    });
    bankSeen_ = std::move(seen);
  }
  const bool bankExists = bankSeen_->exists;
  const bool isBank = bankSeen_->isBank;
  const std::string bankCurrency = bankSeen_->currency;
  trans->WCurrency(PassP(bankCurrency));
  Str255 nameCode;
  trans->GetText(kTransNameCode, nameCode);

  // After a clean check the import pass only writes: its invoices are held locked since the
  // check, and the modal window keeps the user from changing the rest meanwhile. An invoice
  // that is no longer found refuses the whole pass.
  if (pass == 1) {
    // matched_ runs parallel to allocations, and Write pairs the two by index, so one entry is
    // added for each allocation in order.
    matched_.clear();
    for (size_t n = 0; n < allocations.size(); ++n) {
      const CTempPayInfo& a = allocations[n];
      matched_.push_back(MatchAgain(code, nameCode, a.reference, n));
      // The lock is only confirmed here, never taken: an invoice that was not locked by the check
      // has not been checked either, so it ends the group at once.
      if (matched_.back() == 0 || !HoldsReceiptingLock(matched_.back())) {
        SetAlertParams(a.reference, PassText(nameCode));
        LogError(lineNumber, kMsgNoInvoice);
        return 1;
      }
    }
    return Write(bankCurrency);
  }

  // Header checks.
  SetAlertParams(PassText(contra));
  if (!bankExists) LogError(lineNumber, kMsgContraMissing);
  if (!isBank) LogError(lineNumber, kMsgContraNotBank);
  if (nameCode[0] == 0) {
    LogError(lineNumber, kMsgNameCodeMissing);
  } else {
    SetAlertParams(PassText(nameCode));
    bool rightType = false, sundry = false;
    std::string nameCurrency;
    const bool named = Records().ReadName(nameCode, [&](CName& name) {
      // The direction picks the side of the name: a receipt needs a customer with a balance, a
      // payment a supplier with one.
      rightType = (receipt ? name.RCustType() : name.RSuppType()) == CName::kHasBalance;
      sundry = name.RSundryMaster();
      Str255 p = {0};
      name.RCurrency(p);
      nameCurrency = IsForeignBatchCurrency(p) ? PassText(p) : "";
    });
    if (!named) {
      LogError(lineNumber, kMsgNoName);
    } else {
      if (!rightType) LogError(lineNumber, kMsgWrongNameType);
      if (sundry) LogError(lineNumber, kMsgSundry);
      if (nameCurrency != bankCurrency) LogError(lineNumber, kMsgCurrency);
    }
  }
  const tDate date = trans->RTransDate();
  // The missing date is tested first, so that it gives one message and not a second about the
  // period of date 0.
  if (date == 0)
    LogError(lineNumber, kMsgBadDate);
  else if (!gPeriods.PeriodIsOpen(gPeriods.FindPeriod(date, true)))
    LogError(lineNumber, kMsgPeriodNotOpen);
  const double gross = trans->RGross();
  if (gross < 0) LogError(lineNumber, kMsgNegative);

  // Balance. A receipt may pay less than it brings (the rest is an overpayment), never
  // more: its invoices would be paid with money never received.
  double total = 0;
  for (const CTempPayInfo& a : allocations) total += a.amount;
  const double difference = total - gross;
  // For a receipt of 100 in the home currency, allocations of 80 pass with 20 over, and
  // allocations of 120 are refused. A payment must agree either way, and so must a receipt in a
  // foreign currency, which cannot carry an overpayment. Differences below kZero are rounding of
  // the sum.
  if (std::fabs(difference) >= kZero) {
    if (!receipt)
      LogError(lineNumber, kMsgDetailsDontMatch);
    else if (!bankCurrency.empty())
      LogError(lineNumber, kMsgForeignOverpayment);
    else if (difference > 0)
      LogError(lineNumber, kMsgDetailsDontMatch);
  }

  // Each allocation's invoice: found, locked for receipting, and fit to be paid.
  matched_.clear();
  // Every allocation is searched for and locked even when the header already failed, so that one
  // check reports all missing or locked invoices. The sequence, or 0, is stored before any
  // continue to keep matched_ in step with allocations.
  for (const CTempPayInfo& a : allocations) {
    const int32_t sequence = FindMatchingInvoice(code, nameCode, PassP(a.reference));
    matched_.push_back(sequence);
    if (sequence == 0) {
      SetAlertParams(a.reference, PassText(nameCode));
      LogError(lineNumber, kMsgNoInvoice);
      continue;
    }
    if (!TryLockTransactionForReceipting(sequence)) {
      LogError(lineNumber, kMsgNotLocked);
      continue;
    }
    // Once the group has an error it cannot be imported, so the invoice is no longer read and only
    // the search and the lock go on for the allocations that follow.
    if (errorCount != before) continue;
    CTransaction* invoice = ReadInvoice(sequence);
    if (!invoice) {
      SetAlertParams(a.reference, PassText(nameCode));
      LogError(lineNumber, kMsgNoInvoice);
      continue;
    }
    Str255 p = {0};
    invoice->RCurrency(p);
    const std::string invoiceCurrency = IsForeignBatchCurrency(p) ? PassText(p) : "";
    Str255 ourRef;
    invoice->ROurRef(ourRef);
    // Negative for a credit note, which is why the signs are compared below as well as the sizes.
    const double outstanding = invoice->RGross() - invoice->RAmtPaid();
    if (invoiceCurrency != bankCurrency) {
      LogError(lineNumber, kMsgCurrency);
    } else if (!invoice->IsPosted()) {
      SetAlertParams(PassText(ourRef), PassText(nameCode));
      LogError(lineNumber, kMsgNotPosted);
    } else if (!receipt && a.amount - kZero > outstanding) {
      LogError(lineNumber, kMsgOverpayCreditor);
    } else if (SignOf(a.amount) != SignOf(outstanding)) {
      LogError(lineNumber, kMsgDetailsDontMatch);
    }
  }
  // Kept under the group's line number. Groups are met in file order, so checked_ is sorted by
  // line, which the cursor in MatchAgain relies on.
  if (inPass_ && pass == 0) {
    std::vector<CheckedMatch> found;
    for (size_t n = 0; n < allocations.size() && n < matched_.size(); ++n)
      found.push_back({code, PassText(nameCode), allocations[n].reference, matched_[n]});
    checked_.emplace_back(lineNumber, std::move(found));
  }
  return errorCount - before;
}

int32_t CImportPayment::MatchAgain(uint16_t type, ConstStringPtr nameCode, const std::string& reference,
                                   size_t index) {
  if (inPass_) {
    while (checkedCursor_ < checked_.size() && checked_[checkedCursor_].first < lineNumber) ++checkedCursor_;
    if (checkedCursor_ < checked_.size() && checked_[checkedCursor_].first == lineNumber) {
      const std::vector<CheckedMatch>& found = checked_[checkedCursor_].second;
      if (index < found.size() && found[index].type == type && found[index].reference == reference &&
          found[index].name == PassText(nameCode))
        return found[index].sequence;
    }
  }
  return FindMatchingInvoice(type, nameCode, PassP(reference));
}

// Collects the allocations in a temporary entry, writes the transaction's own record, then lets
// the receipt builder make the payment details from both. Relies on Validate having just filled
// matched_ for these allocations. Returns 1 when the builder refuses, with the reason in failure_.
int32_t CImportPayment::Write(const std::string& bankCurrency) {
  const uint16_t code = TypeCode();
  const bool receipt = code == kCR;
  Str255 nameCode, contra;
  trans->GetText(kTransNameCode, nameCode);
  trans->RContra(contra);
  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  const double gross = trans->RGross();
  // The invoices the checks just found and locked.
  for (size_t n = 0; n < allocations.size() && n < matched_.size(); ++n) {
    const CTempPayInfo& a = allocations[n];
    const int32_t sequence = matched_[n];
    CTransaction* invoice = sequence ? ReadInvoice(sequence) : nullptr;
    if (!invoice) continue;
    const double outstanding = invoice->RGross() - invoice->RAmtPaid();
    double amount = a.amount;
    // With 100 outstanding, an allocation of 120 becomes 100 while the gross stays 120, so the
    // other 20 is not put against the invoice. An allocation of exactly 100 is left as read.
    if (std::fabs(amount - kZero) > std::fabs(outstanding)) amount = outstanding;
    entry->AddAllocation(sequence, amount);
  }
  entry->overpaymentSlot = -1;
  entry->WGross(gross);
  CopyPStringLL(nameCode, entry->nameCode, sizeof entry->nameCode);
  entry->date = trans->RTransDate();
  entry->receiptMethodItem =
      EnumerationToMenuItem(kTransactionFile, kTransPaymentMethod, trans->RPaymentMethod());
  StdToP(bankCurrency, entry->currency);
  trans->ROurRef(entry->reference);
  // A description to be worked out is taken from the entry's list, so it has to wait until all
  // allocations are added and still come before the record is written.
  const CMapEntry* description = hasMap ? map.FindFieldEntry(kTransactionFile, kTransDescription) : nullptr;
  if (description && description->kind == kMapWorkItOut) {
    Str255 list;
    entry->Fetch(CTempChqInfo::kOurRefList, list);
    trans->WDescription(list);
  }
  trans->WGross(gross);
  trans->Write();
  // Read after the write, when the selection stands on the new record; the builder ties the
  // payment details to this number.
  const int32_t sequence = int32_t(selection_->SequenceNumber());

  tRecConfPB conf;
  CopyPStringLL(contra, conf.bankAccount, sizeof conf.bankAccount);
  conf.period = trans->RPeriod();
  conf.date = trans->RTransDate();
  Str255 analysis;
  trans->RAnalysis(analysis);
  CopyPStringLL(analysis, conf.analysis, sizeof conf.analysis);
  conf.receiptCount = uint16_t(ClampedWholeAmount(gross));
  StdToP(bankCurrency, conf.currency);
  std::string why;
  // The multi-currency builder is used only when the feature is on and the bank account itself is
  // foreign. Either builder reports a refusal through its result and why.
  const bool made = MultiCurrencyEnabled() && !bankCurrency.empty()
                        ? CreateInvoicePaymentDetailsMultiCurrency(sequence, *entry, conf, receipt, &why)
                        : CreateInvoicePaymentDetails(sequence, *entry, conf, receipt, &why);
  // Disposed of before the result is looked at, so that a refusal releases it as well.
  entry->Dispose();
  if (!made) {
    failure_ = why.empty() ? "The receipt could not be recorded." : why;
    LogError(PassP("Line " + std::to_string(lineNumber) + ": " + failure_));
    return 1;
  }
  written.push_back(uint32_t(sequence));
  if (block) {
    ++block->created;
    block->lastSequence = sequence;
  }
  // Runs while the journal's transaction is still open, so nothing counted here is final until
  // Import commits.
  if (afterWrite) afterWrite(int32_t(written.size()));
  return 0;
}

// ---- the passes ----

bool CImportPayment::ReadLine(PassEnd& end) {
  scanner->ReadNextRecord();
  ++lineNumber;
  if (CheckErr(scanner->Status(), lineNumber)) {
    end = PassEnd::kScanner;
    return false;
  }
  if (progress) {
    progress->UpdateProgress(int32_t(std::min<uint32_t>(scanner->Position(), INT32_MAX)));
    // A window that went away during the update is forgotten, and the pass carries on without one.
    if (!CImportProgress::Alive(progress)) progress = nullptr;
    if (progress && progress->Stopped()) {
      LogTime(kImportInterrupted);
      end = PassEnd::kStopped;
      return false;
    }
  } else if (block) {
    // The sum is made in 64 bits and then capped, so that a large file cannot wrap it round to a
    // negative count.
    ProgressUpdateCount(int32_t(std::min<uint64_t>(uint64_t(pass) * scanner->FileLength() + scanner->Position(),
                                                   INT32_MAX)));
  }
  return true;
}

// Stores one line's columns into the transaction and its allocations. The result is the largest
// number of sub-fields found in a Payments column, by which RunGroups moves the offset for the
// group's next line.
int16_t CImportPayment::ApplyColumns(int16_t offset, std::string* groupValue) {
  int16_t most = 0;
  for (size_t n = 0; n < map.entries.size() && n < size_t(INT16_MAX); ++n) {
    const CMapEntry& entry = map.entries[n];
    if (entry.kind != kMapColumn) continue;
    // A column's number is its entry's position in the map, so entries of other kinds use up a
    // number too: the third entry reads column 3 whatever the first two are.
    const int16_t column = int16_t(n + 1);
    if (entry.file == kPaymentsFile) {
      const int16_t count = scanner->CountSubFields(column);
      // With an offset of 9990, a column of 9 sub-fields still fits and one of 12 is refused
      // whole, so no allocation gets a sub-index above kMostSubFields.
      if (int32_t(count) + offset > kMostSubFields) {
        LogError(lineNumber, kMsgTooManyDetails);
        continue;
      }
      if (entry.group >= 1 && entry.group <= 1 && (entry.field == 4 || entry.field == 8)) {
        for (int16_t i = 1; i <= count; ++i) {
          Str255 text;
          scanner->GetSubField(column, i, text, false);
          Preprocess(text, kPaymentsFile, entry.field);
          // The i-th parts of the two columns get the same record and sub-index, which is what
          // pairs them as one allocation. If the group's first line held three, the next line's
          // first part is number 4.
          StashDetail(entry.field, entry.group, int16_t(offset + i), PassText(text));
        }
        fieldBits |= uint64_t(1) << entry.field;
      }
      most = std::max(most, count);
    } else if (entry.file == kTransactionFile && TransFieldUsable(entry.field)) {
      const bool breaks = entry.field == kTransDescription || entry.field == kTransToFrom;
      const std::string text = ColumnText(column, kTransactionFile, entry.field, breaks);
      StoreTransField(entry.field, PassP(text));
    }
  }
  if (groupValue && groupingIndex_ > 0) {
    Str255 value;
    scanner->GetField(groupingIndex_, value, false);
    *groupValue = PassText(value);
  }
  return most;
}

CImportPayment::PassEnd CImportPayment::RunPass(int16_t passNumber) {
  // What the pass keeps of what it read is forgotten when it ends, however it ends.
  struct Leave {
    CImportPayment* self;
    ~Leave() {
      self->inPass_ = false;
      self->bankSeen_.reset();
      self->nameCurrency_.reset();
    }
  } leave{this};
  inPass_ = true;
  bankSeen_.reset();
  nameCurrency_.reset();
  checkedCursor_ = 0;
  // The import pass must find what the check pass recorded, so only a new check empties the list;
  // the cursor goes back to the start for both.
  if (passNumber == 0) checked_.clear();
  return RunGroups(passNumber);
}

// Builds each group in a fixed order: columns line by line, then constants, calculated fields,
// fields to be worked out, and fields calculated after those, each stage working on what the
// earlier ones stored. Only a group built without an error reaches Validate. The check pass goes
// on after a bad group, the import pass does not.
CImportPayment::PassEnd CImportPayment::RunGroups(int16_t passNumber) {
  pass = passNumber;
  scanner->Reset();
  lineNumber = 0;
  passErrors_ = 0;
  const int32_t length = int32_t(std::min<uint32_t>(scanner->FileLength(), INT32_MAX));
  if (progress) progress->Reset(length);
  if (block && passNumber == 0 && !gNoGUI && !CurrentProgress()) ProgressOpen(kImportingProgress, length, false);
  LogTime(passNumber == 0 ? kImportStartCheck : kImportStart);
  PassEnd end = PassEnd::kEnd;
  bool readAhead = false;
  // The line that ended the last group may also be the file's last one; testing readAhead first
  // keeps it from being lost at the end of the file.
  while (readAhead || !scanner->EndOfFile()) {
    const int32_t before = errorCount;
    fieldsSet.reset();
    fieldBits = 0;
    trans->New();
    allocations.clear();
    if (!readAhead && !ReadLine(end)) return end;
    readAhead = false;
    std::string groupValue;
    int16_t offset = 0;
    int16_t most = ApplyColumns(offset, &groupValue);
    int32_t groupLine = lineNumber;
    if (groupingIndex_ > 0) {
      while (!scanner->EndOfFile()) {
        // Added in 32 bits and capped, so the 16-bit offset cannot overflow. Once it stands at the
        // cap, ApplyColumns refuses any further sub-field.
        offset = int16_t(std::min<int32_t>(int32_t(offset) + most, kMostSubFields));
        if (!ReadLine(end)) return end;
        Str255 next, value;
        scanner->GetField(groupingIndex_, next, false);
        StdToP(groupValue, value);
        // Only neighbouring lines are compared: a grouping value that comes back after a different
        // one starts a new transaction.
        if (MatchPStrings(next, value) != 0) {
          readAhead = true;
          break;
        }
        most = ApplyColumns(offset, nullptr);
        groupLine = lineNumber;
      }
    }
    // The group's messages name its own last line, not one read ahead.
    const int32_t readTo = lineNumber;
    lineNumber = groupLine;
    for (const CMapEntry& entry : map.entries) {
      if (entry.kind != kMapConstant) continue;
      Str255 text;
      StdToP(entry.hasText ? entry.text : std::string(), text);
      Preprocess(text, entry.file, entry.field);
      if (entry.file == kPaymentsFile) {
        // A constant fills in the allocations the columns made and creates none of its own.
        for (CTempPayInfo& a : allocations)
          if (a.record == entry.group) StashDetail(entry.field, a.record, a.sub, PassText(text));
        if (entry.field >= 0 && entry.field < 64) fieldBits |= uint64_t(1) << entry.field;
      } else if (entry.file == kTransactionFile) {
        StoreTransField(entry.field, text);
      }
    }
    // A failed calculation is counted here, which keeps the group from Validate.
    for (const CMapEntry& entry : map.entries)
      if (entry.kind == kMapCalculated && !StashCalculated(entry)) ++errorCount;
    for (const CMapEntry& entry : map.entries) {
      if (entry.kind != kMapWorkItOut || entry.group > 1) continue;
      depth = 0;
      StashSmart(entry.file, entry.field, entry.group);
      if (depth != 0) LogError(lineNumber, kMsgTooComplex);
    }
    for (const CMapEntry& entry : map.entries)
      if (entry.kind == kMapCalculatedAfter) StashCalculated(entry);
    // Sub-fields left blank in both columns would otherwise be refused for having no invoice. An
    // amount without a reference stays and is reported.
    std::erase_if(allocations, [](const CTempPayInfo& a) { return a.reference.empty() && a.amount == 0; });
    // The result is not needed: the lines below compare errorCount with its value before the
    // group, which also takes in errors made while building it.
    if (errorCount == before) Validate();
    allocations.clear();
    lineNumber = readTo;
    passErrors_ += errorCount - before;
    // One failure takes back the whole import, so there is no use in writing further groups.
    if (pass == 1 && errorCount != before) return PassEnd::kFailed;
    // Tested after whole groups, so the total can pass the limit by the rest of the last group's
    // errors.
    if (passErrors_ >= kErrorLimit) {
      LogTime(kImportInterrupted);
      return PassEnd::kTooMany;
    }
  }
  if (progress) progress->UpdateProgress(length);
  LogTime(passNumber == 0 ? kImportFinishCheck : kImportFinish);
  return end;
}

// ---- the window ----

int16_t CImportPayment::Wait() {
  // No window, a window that went away while waiting and a hit of 0 all count as Close, so callers
  // need to handle only real buttons.
  if (!progress) return CImportProgress::kCloseItem;
  const int16_t hit = GetModalFormItemHit(progress);
  if (!CImportProgress::Alive(progress)) {
    progress = nullptr;
    return CImportProgress::kCloseItem;
  }
  return hit == 0 ? CImportProgress::kCloseItem : hit;
}

void CImportPayment::EndWindow() {
  if (!progress) return;
  CImportProgress* window = progress;
  // The member is cleared before Close, so nothing that runs during the closing can reach the
  // window through it. Close may already have destroyed it, hence the test before Dispose.
  progress = nullptr;
  hasProgress = 0;
  window->Close(false);
  if (CImportProgress::Alive(window)) window->Dispose();
}

// Runs the check, takes it back, asks the user or the control block whether to go on, then
// imports. Once the window is open, every return goes through finish, which drops the recorded
// matches, closes the window and lets go of the control block.
bool CImportPayment::Import(tImportControlBlock* theBlock) {
  block = theBlock;
  written.clear();
  failure_.clear();
  errorCount = 0;
  if (block) {
    block->tooManyErrors = 0;
    block->created = block->updated = 0;
  } else if (!gNoGUI) {
    auto* window = new CImportProgress;
    if (!window->IForm(kProgressForm, this, gApplication)) return false;
    progress = window;
    hasProgress = 1;
    progress->ChMessage(kCheckingProgress);
  }
  // Taken before either pass has written anything, so it marks where the import's new records
  // begin.
  const uint32_t firstNew = selection_->NextSequenceNumber();
  bool result = true;
  auto finish = [&](bool outcome) {
    checked_.clear();
    checked_.shrink_to_fit();
    if (block && CurrentProgress()) ProgressClose();
    EndWindow();
    block = nullptr;
    return outcome;
  };
  // The window's answer after a run: Close keeps the outcome, the back button asks again.
  auto decide = [&](int16_t state, bool closeResult) {
    if (!progress) return finish(closeResult);
    progress->SetState(state);
    const int16_t hit = Wait();
    return finish(hit == CImportProgress::kBackItem ? false : closeResult);
  };

  // The check pass: everything it draws (numbers, series) is put back.
  PassEnd checked = PassEnd::kEnd;
  {
    StAbortableTransaction check(kPassTransaction);
    try {
      checked = RunPass(0);
    } catch (const std::exception& failure) {
      LogError(PassP(std::string("The import could not be checked: ") + failure.what()));
      checked = PassEnd::kFailed;
    }
    // Taken back after a clean check as well, and before the window waits for an answer, so no
    // transaction stays open while the user decides.
    check.Abort();
  }
  if (checked == PassEnd::kTooMany) {
    if (block) {
      block->tooManyErrors = 1;
      return finish(false);
    }
    if (progress) StdAlert(2, kTooManyErrorsAlert);
    return decide(CImportProgress::kStopped, true);
  }
  if (checked == PassEnd::kStopped) return decide(CImportProgress::kStopped, true);
  // Both tests are needed: a scanner failure or an exception ends the pass early and must stop the
  // import whatever the error count says.
  if (errorCount > 0 || checked != PassEnd::kEnd) {
    if (block) return finish(false);
    return decide(CImportProgress::kStopped, true);
  }
  if (block) {
    if (!block->importAfterCheck) return finish(true);
  } else if (progress) {
    progress->SetState(CImportProgress::kCheckPassed);
    const int16_t hit = Wait();
    if (hit != CImportProgress::kImportItem) return finish(hit != CImportProgress::kBackItem);
    progress->SetState(CImportProgress::kImporting);
  }

  // The import pass: one transaction of the journal, kept only when every group was written.
  PassEnd imported = PassEnd::kEnd;
  {
    StAbortableTransaction operation(kPassTransaction);
    try {
      StRunAccountSystems systems;
      imported = RunPass(1);
    } catch (const std::exception& failure) {
      LogError(PassP("Line " + std::to_string(lineNumber) + ": " + failure.what()));
      imported = PassEnd::kFailed;
    } catch (...) {
      LogError(PassP("Line " + std::to_string(lineNumber) + ": The import could not be written."));
      imported = PassEnd::kFailed;
    }
    // A pass that reached its end is not enough: errorCount has run since the start of Import, and
    // a single counted error prevents the commit.
    if (imported == PassEnd::kEnd && errorCount == 0) {
      operation.Commit();
    } else {
      if (!operation.Abort()) ConsoleOutput("[ERROR] payment import: a change could not be put back");
      // These sequence numbers belong to records that were taken back; emptying the list also
      // keeps the notification below from running.
      written.clear();
      result = false;
    }
  }
  if (!written.empty()) {
    NotifyFilesChanged({kTransactionFile, kPaymentsFile, -1});
    if (block) {
      block->lastSequence = int32_t(firstNew);
    } else if (gImportHooks.selectNew) {
      gImportHooks.selectNew(kTransactionFile, firstNew);
    }
  }
  if (block) return finish(result);
  if (!result) return decide(CImportProgress::kStopped, true);
  return decide(CImportProgress::kDone, true);
}
