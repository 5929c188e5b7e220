// The QIF statement reader and what the OFX reader shares of it: the transaction and its
// detail lines, the rules, the lines made and the match with existing transactions.
#include "banking/import/qifimport.h"

#include <algorithm>
#include <cmath>

#include "banking/import/statementvalues.h"
#include "banking/import/textscanner.h"
#include "banking/statement/statementline.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/progress.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/autosplit.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "lists/grid/parseonecol.h"

namespace {

// StartTransaction's type until TakeAmount sets a real one. The OFX reader compares with the same
// number written out, so both places must change together.
constexpr uint16_t kNoAmountYet = 0x4449;  // "DI"
constexpr int32_t kSequenceField = 1;
// Absorbs rounding in doubles while still telling amounts one cent apart.
constexpr double kSameAmount = 0.0001;
constexpr int16_t kTooManyErrorsAlert = 4;
constexpr int16_t kNestingLimit = 10;
constexpr int32_t kReadBufferBytes = 65536;
// Lines between two progress updates.
constexpr uint32_t kProgressEvery = 64;

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// What the lines already made pay against an invoice.
class LinesBatch : public StatementBatch {
 public:
  // The list is borrowed and read afresh at each question, so lines added later are counted too.
  explicit LinesBatch(const CList* lines) : lines_(lines) {}
  double PaidAgainstInvoice(int32_t invoice) const override {
    double paid = 0;
    if (!lines_) return paid;
    for (int32_t n = 1; n <= lines_->GetNumItems(); ++n) {
      // The unchecked cast requires every item of the list to be a CStatementLine.
      auto* line = static_cast<CStatementLine*>(lines_->NthItem(n));
      if (!line->allocation) continue;
      for (const tChqAllocation& allocation : line->allocation->Allocations())
        if (allocation.invoice == invoice) paid += CTempChqInfo::AmountOf(allocation);
    }
    return paid;
  }

 private:
  const CList* lines_;
};

// The name code of the invoice with the sequence number; empty when there is none.
std::string InvoiceNameCode(int32_t sequence) {
  std::string code;
  CSelection* found = CSelection::New(kTransactionFile, "invoice");
  found->Search(kSearchNew, kSequenceField, kRelEqual, sequence);
  // Anything but exactly one record found leaves the code empty, as does a read error.
  if (found->RecordsInSelection() == 1) {
    auto* trans = new CTransaction;
    trans->IRecord(found);
    found->FirstRecord();
    trans->Read();
    if (trans->ReadError() == 0) {
      Str255 text;
      trans->GetText(kTransNameCode, text);
      code = PToStd(text);
    }
    trans->Dispose();
  }
  found->Dispose();
  return code;
}

}  // namespace

// Buffering is set before the scanner takes the file, and the state is left ready for the first
// transaction.
void CImportQIF::IImport(CTextFile* textFile, CFileList* list) {
  CImport::IImport(textFile, list);
  // Lines are read one at a time: through a buffer, not a read call each.
  textFile->UseBufferedIO(kReadBufferBytes);
  scanner = new CTextScanner;
  scanner->ITextScanner(textFile);
  scanner->SetFormat(1);
  scanner->Reset();
  details.clear();
  detailKeys.clear();
  monthFirst = DocumentMonthFirst();
  StartTransaction(1);
}

void CImportQIF::Dispose() {
  details.clear();
  detailKeys.clear();
  CImport::Dispose();
}

bool CImportQIF::CountsAsError(int16_t message) const {
  // Answers false for these two messages. A refused tax rate is one of them because StashSmart
  // carries on with zero tax.
  if (message == 82 || message == kImportTaxRateRefused) return false;
  return CImport::CountsAsError(message);
}

// Resets the transaction and its details. The two vectors are parallel, detailKeys[n] belonging to
// details[n], so they are always cleared together.
void CImportQIF::StartTransaction(int32_t line) {
  trn = tStatementTrn();
  trn.type = kNoAmountYet;
  trn.firstLine = line;
  details.clear();
  detailKeys.clear();
}

void CImportQIF::OpenProgress() {
  hasProgress = 0;
  // With a control block no progress window opens; hasProgress stays 0 and the later updates and
  // closing are passed over.
  if (block) return;
  if (ProgressOpen(kImportingProgressMessage,
                   int32_t(std::min<uint32_t>(scanner->FileLength(), INT32_MAX)), false)) {
    hasProgress = 1;
    ProgressSetStoppable(true, false);
  }
}

bool CImportQIF::Finish(bool ok) {
  if (hasProgress) ProgressClose();
  LogTime(kImportFinish);
  hasProgress = 0;
  // False for a stopped import and also for one that ran to its end with errors counted.
  return ok && errorCount == 0;
}

// Exactly kImportErrorLimit errors are still accepted; one more ends the import. This closes the
// progress window itself, so callers return false without calling Finish.
bool CImportQIF::TooManyErrors() {
  if (errorCount <= kImportErrorLimit) return false;
  LogTime(kImportInterrupted);
  if (hasProgress) ProgressClose();
  hasProgress = 0;
  if (block)
    block->tooManyErrors = 1;
  else
    StdAlert(2, kTooManyErrorsAlert);
  return true;
}

// Splits a signed amount into direction and size: -12.50 becomes a payment with gross 12.50, and
// zero counts as a payment of 0. On failure the error is logged here and trn is left as it was;
// the caller marks the transaction bad.
bool CImportQIF::TakeAmount(std::string_view value, int32_t line, bool qif) {
  double amount = 0;
  const tAmountRead read = qif ? ReadQIFAmount(value, amount) : ReadOFXAmount(value, amount);
  if (read != kAmountRead) {
    SetAlertParams({}, {}, {}, CutAtUtf8Boundary(StatementText(value, false), 60));
    LogError(line, read == kAmountTooLarge ? kImportAmountTooLarge : kImportAmountUnreadable);
    return false;
  }
  trn.type = amount > 0 ? CStatementLine::kReceipt : CStatementLine::kPayment;
  trn.gross = amount > 0 ? amount : -amount;
  return true;
}

// Reads one field a line and gathers the fields in trn until "^", when a complete transaction goes
// to EndTransaction. Lines outside a Bank, CCard or Cash section are passed over.
bool CImportQIF::Import(tImportControlBlock* control) {
  block = control;
  pass = 1;
  OpenProgress();
  bool inSection = false, sawSection = false, scanError = false, bad = false;
  std::string record;
  StartTransaction(1);
  while (!scanner->EndOfFile()) {
    if (StoppedByUser()) return Finish(false);
    scanner->ReadNextRecord();
    lineNumber = int32_t(scanner->RecordCount());
    if (CheckErr(scanner->Status(), lineNumber)) {
      // Keeps the complaints about an unclosed transaction or a missing section from being added
      // to the read error.
      scanError = true;
      break;
    }
    if (hasProgress && lineNumber % kProgressEvery == 0)
      ProgressUpdateCount(int32_t(scanner->Position()));
    // A QIF line is one field; tabs inside it read as blanks.
    record.assign(scanner->FieldView(1));
    for (int16_t n = 2; n <= scanner->NumFields(); ++n) (record += ' ') += scanner->FieldView(n);
    const std::string_view line = record;
    // Blank lines end here, so line[0] below always exists.
    if (TrimRight(line).empty()) continue;
    if (line[0] == '!') {
      const bool type = StartsIgnoringCase(line, "!Type:");
      if (type || StartsIgnoringCase(line, "!Account")) {
        if (trn.hasFields) LogError(trn.firstLine, kImportNotClosed);
        bad = false;
        StartTransaction(lineNumber + 1);
        // Six is the length of "!Type:", so "!Type:Bank" leaves "Bank".
        const std::string_view name = TrimRight(line.substr(type ? 6 : 0));
        // An "!Account" line switches the section off, so the fields that follow it are not taken
        // for a transaction.
        inSection = type && (SameIgnoringCase(name, "Bank") || SameIgnoringCase(name, "CCard") ||
                             SameIgnoringCase(name, "Cash"));
        sawSection = sawSection || inSection;
        if (TooManyErrors()) return false;
      }
      // "!Option:", "!Clear:" and other instructions pass.
      continue;
    }
    if (!inSection) continue;
    if (TrimRight(line) == "^") {
      // A "^" with no fields before it is ignored, and a bad transaction has already had its error
      // logged.
      if (trn.hasFields && !bad) {
        if (trn.type == kNoAmountYet)
          LogError(trn.firstLine, kImportNoAmount);
        else if (trn.transDate == 0)
          LogError(trn.firstLine, kImportNoDate);
        else
          EndTransaction(false);
      }
      bad = false;
      if (TooManyErrors()) return false;
      StartTransaction(lineNumber + 1);
      continue;
    }
    // Moves firstLine from the line after the last "^" to the first line that holds a field, so
    // errors point at it.
    if (!trn.hasFields) trn.firstLine = lineNumber;
    trn.hasFields = true;
    const std::string_view value = line.substr(1);
    switch (line[0]) {
      case 'D':
        trn.transDate = ReadQIFDate(value, sampleDateForm ? false : monthFirst);
        if (trn.transDate == 0) {
          SetAlertParams({}, {}, {}, CutAtUtf8Boundary(StatementText(value, false), 60));
          LogError(lineNumber, kImportDateUnreadable);
          bad = true;
        }
        break;
      case 'M':
        (settings.swapPayeeAndMemo ? trn.toFrom : trn.description) =
            CutAtUtf8Boundary(StatementText(value, false), 255);
        break;
      case 'P':
        (settings.swapPayeeAndMemo ? trn.description : trn.toFrom) =
            CutAtUtf8Boundary(StatementText(value, false), 255);
        break;
      case 'N':
        // A long number keeps its last bytes here, where the OFX reader cuts at the end: through
        // LastBytes, "123456789012345" becomes "56789012345".
        trn.ourRef = LastBytes(StatementText(TrimRight(value), false), 11);
        break;
      case 'T':
        if (!TakeAmount(value, lineNumber, true)) bad = true;
        break;
      default:
        break;  // categories, cleared status, addresses, splits: not read here
    }
    if (TooManyErrors()) return false;
  }
  if (!scanError) {
    if (trn.hasFields) LogError(trn.firstLine, kImportNotClosed);
    if (!sawSection) LogError(lineNumber > 0 ? 1 : 0, kImportNoBankSection);
  }
  return Finish(true);
}

// Tries the rules, supplies a default detail where they gave none, and has Validate make the
// lines. dropSkipped (OFX) drops a skipped transaction altogether; without it (QIF) the
// transaction still gets a line, marked as skipped. Without it, too, a name code or an invoice set
// by a rule stands in for the default detail.
void CImportQIF::EndTransaction(bool dropSkipped) {
  // Set before the rules run, since ApplyAutoSplit passes contra to them.
  trn.contra = settings.bankAccount;
  bool skipped = false;
  if (details.empty()) skipped = ApplyAutoSplit();
  if (skipped && dropSkipped) return;
  if (details.empty() && (dropSkipped || (trn.nameCode.empty() && trn.matchedInvoice == 0)))
    MakeDefaultDetail(skipped);
  errorCount += Validate();
  details.clear();
  detailKeys.clear();
}

// Puts the whole gross on the default account for the direction. The leading "?" of the flag tells
// Validate that no rule allocated the line.
void CImportQIF::MakeDefaultDetail(bool skipped) {
  const bool receipt = trn.type == CStatementLine::kReceipt;
  StashDetail(kDetailAccount, 1, 1, receipt ? settings.receiptAccount : settings.paymentAccount)
      .gross = trn.gross;
  // Each step reads the result of the one before: the account gives the tax code, the code gives
  // the tax, and the tax gives the debit.
  StashSmart(kDetailFile, kDetailTaxCode, 1);
  StashSmart(kDetailFile, kDetailTax, 1);
  StashSmart(kDetailFile, kDetailDebit, 1);
  trn.flag = skipped ? "?skip" : "?";
}

// True only when the rule says to skip. False covers both no rule and a rule applied, whose effect
// is left in nameCode, matchedInvoice or details. The flags are tested in order, so skip wins over
// a name, a name over an invoice, and an invoice over a split.
bool CImportQIF::ApplyAutoSplit() {
  if (!settings.applyRules) return false;
  const tSplitLine line{trn.type, trn.description, trn.toFrom, trn.ourRef, trn.contra, trn.gross};
  CSplit* rule = nullptr;
  {
    // A rule's formula comes from the document: it may read, never change anything.
    ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
    rule = FindSplit(line);
  }
  if (!rule) return false;
  if (rule->TestFlags(CSplit::kSkip)) return true;
  if (rule->TestFlags(CSplit::kReceiveFromName)) {
    Str255 code;
    rule->RNameCode(code);
    trn.nameCode = PToStd(code);
    return false;
  }
  if (rule->TestFlags(CSplit::kMatchInvoice)) {
    trn.matchedInvoice = rule->matchedInvoice;
    return false;
  }
  const std::vector<tSplitPart> parts = rule->SplitThisAmount(trn.gross);
  for (size_t n = 0; n < parts.size(); ++n) {
    // Line numbers start at 1, and all parts share group 1, which the StashSmart calls below work
    // through.
    StashDetail(kDetailAccount, 1, int16_t(n + 1), parts[n].account).gross = parts[n].amount;
  }
  StashSmart(kDetailFile, kDetailTaxCode, 1);
  StashSmart(kDetailFile, kDetailTax, 1);
  StashSmart(kDetailFile, kDetailDebit, 1);
  return false;
}

// Finds or adds the detail for a group and line and sets one field of it. The reference returned
// holds only until the next call that adds a detail, because the vector may move its items.
tStatementDetail& CImportQIF::StashDetail(int16_t field, int16_t group, int16_t line,
                                          const std::string& text) {
  const uint16_t key = uint16_t(((group & 0xFF) << 8) | (line & 0xFF));
  auto found = std::find(detailKeys.begin(), detailKeys.end(), key);
  size_t index = size_t(found - detailKeys.begin());
  if (found == detailKeys.end()) {
    detailKeys.push_back(key);
    details.emplace_back();
    index = details.size() - 1;
  }
  tStatementDetail& detail = details[index];
  switch (field) {
    case kDetailAccount:
      detail.account = CutAtUtf8Boundary(text, 13);
      break;
    case kDetailTaxCode:
      detail.taxCode = CutAtUtf8Boundary(text, 3);
      break;
    case kDetailDescription:
      detail.description = CutAtUtf8Boundary(text, 1020);
      break;
    case kDetailFlags:
      detail.flag = text;
      break;
    case kDetailGross:
    case kDetailTax:
    case kDetailDebit: {
      double amount = 0;
      // An unreadable amount is stored as 0 and no error is logged here.
      if (ReadOFXAmount(text, amount) != kAmountRead) amount = 0;
      (field == kDetailGross ? detail.gross
       : field == kDetailTax ? detail.tax
                             : detail.debit) = amount;
      break;
    }
    default:
      break;
  }
  return detail;
}

// Works out one field of every detail in the group from fields already there. Another file, or
// nesting ten deep, leaves the details unchanged.
void CImportQIF::StashSmart(int16_t file, int16_t field, int16_t group) {
  if (file != kDetailFile || smartDepth >= kNestingLimit) return;
  ++smartDepth;
  for (size_t n = 0; n < details.size(); ++n) {
    if ((detailKeys[n] >> 8) != group) continue;
    tStatementDetail& detail = details[n];
    if (field == kDetailTaxCode) {
      Str255 code, tax;
      StdToP(detail.account, code);
      // Emptied first, so no tax code results if the lookup writes nothing.
      tax[0] = 0;
      LookupAccountTaxRate(code, tax);
      detail.taxCode = PToStd(tax);
    } else if (field == kDetailTax) {
      // Stays 0 without a tax code or a tax table; the tax then comes out as 0 and the debit as
      // the full gross.
      double rate = 0;
      if (!detail.taxCode.empty() && gTaxTab) {
        Str255 code;
        StdToP(detail.taxCode, code);
        rate = gTaxTab->GetTaxRate(code, trn.transDate);
      }
      // At -1 the division below would be by zero, and under it the net amount would change sign.
      if (rate <= -1) {
        SetAlertParams(detail.taxCode);
        LogError(trn.firstLine, kImportTaxRateRefused);
        detail.tax = 0;
      } else {
        // The gross includes the tax: 115 at a rate of 0.15 is 100 net, so the tax is 15.00,
        // rounded to cents.
        detail.tax = std::round((detail.gross - detail.gross / (1 + rate)) * 100) / 100;
      }
    } else if (field == kDetailDebit) {
      detail.debit = detail.gross - detail.tax;
    }
  }
  --smartDepth;
}

// Inserts after lastLine when other items follow it, so the lines of one transaction stay together
// and in order; a first line, or one with no lastLine, goes to the end.
void CImportQIF::PlaceLine(CStatementLine* line) {
  if (!lineList) return;
  if (line->IsFirst() || !lastLine || lineList->LastItem() == lastLine)
    lineList->Append(line);
  else
    lineList->InsertAfter(line, lastLine);
}

// Answers a sequence number only when exactly one transaction carries the reference and its gross
// agrees. Two with the same reference give 0, even if one of them has the right amount.
uint32_t CImportQIF::MatchByReference() const {
  if (trn.ourRef.empty()) return 0;
  Str255 ref;
  StdToP(trn.ourRef, ref);
  CSelection* found = CSelection::New(kTransactionFile, "match");
  found->Search(kSearchNew, kTransOurRef, kRelEqual, ref);
  // The search may take "@" as a wildcard: the reference must be the same text.
  int32_t matches = 0;
  uint32_t sequence = 0;
  double gross = 0;
  auto* trans = new CTransaction;
  trans->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    trans->Read();
    if (trans->ReadError() != 0) continue;
    Str255 theirs;
    trans->GetText(kTransOurRef, theirs);
    if (PToStd(theirs) != trn.ourRef) continue;
    ++matches;
    // Overwritten by each match, which does no harm because sequence and gross are used only when
    // matches is 1.
    sequence = found->SequenceNumber();
    gross = trans->RGross();
  }
  trans->Dispose();
  found->Dispose();
  return matches == 1 && std::fabs(gross - trn.gross) <= kSameAmount ? sequence : 0;
}

namespace {

// Payees as banks and people write them: letter case and runs of blanks aside.
std::string PayeeKey(std::string_view text) {
  // "  ACME   Store " becomes "acme store": a blank is added only after another character, so
  // leading blanks vanish and runs shrink to one.
  std::string key;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!key.empty() && key.back() != ' ') key.push_back(' ');
    } else {
      key.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  if (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

}  // namespace

std::vector<uint32_t> CImportQIF::MatchByDatePayeeAndAmount() const {
  std::vector<uint32_t> candidates;
  const std::string payee = PayeeKey(trn.toFrom);
  // Without a payee or a date the remaining tests would be too weak, so nothing is proposed.
  if (payee.empty() || trn.transDate == 0) return candidates;
  CSelection* found = CSelection::New(kTransactionFile, "match by date");
  found->Search(kSearchNew, kTransTransDate, kRelEqual, uint32_t(trn.transDate));
  const char* direction = trn.type == CStatementLine::kReceipt ? "CR" : "CP";
  auto* trans = new CTransaction;
  trans->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    trans->Read();
    if (trans->ReadError() != 0 || trans->RTransDate() != trn.transDate) continue;
    Str255 text;
    // Only the start of the type is compared, so longer types beginning with CR or CP also pass.
    if (!PToStd(trans->RType(text)).starts_with(direction)) continue;
    if (!SameIgnoringCase(PToStd(trans->RContra(text)), settings.bankAccount)) continue;
    if (std::fabs(trans->RGross() - trn.gross) > kSameAmount) continue;
    trans->GetText(kTransToFrom, text);
    if (PayeeKey(PToStd(text)) != payee) continue;
    candidates.push_back(found->SequenceNumber());
  }
  trans->Dispose();
  found->Dispose();
  // Puts the lowest sequence number first, so the choice in MatchExisting does not depend on the
  // selection's order.
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

// True only when the transaction has exactly one detail line on the bank account. With several,
// record and mark hold the last one read, so they mean nothing when the answer is false.
bool CImportQIF::BankLineOf(uint32_t sequence, int32_t& record, int32_t& mark) const {
  CSelection* lines = CSelection::New(kDetailFile, "match lines");
  lines->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(sequence));
  // The dash ends the account code, so bank "1000" does not take a line of "10001-".
  const std::string bank = settings.bankAccount + "-";
  int32_t onBank = 0;
  auto* detail = new CDetail;
  detail->IRecord(lines);
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
    detail->Read();
    if (detail->ReadError() != 0) continue;
    Str255 account;
    detail->RConcatKey(account);
    if (!PToStd(account).starts_with(bank)) continue;
    ++onBank;
    record = lines->RecordNumber();
    mark = detail->RReconSeq();
  }
  detail->Dispose();
  lines->Dispose();
  return onBank == 1;
}

// Looks for an existing transaction for the line, first by reference and then by date, payee and
// amount. A reference match without a single bank line falls back to the second way.
bool CImportQIF::MatchExisting(CStatementLine* line) {
  if (settings.bankAccount.empty()) return false;
  int32_t record = 0, mark = 0;
  uint32_t sequence = MatchByReference();
  if (sequence != 0 && !BankLineOf(sequence, record, mark)) sequence = 0;
  if (sequence == 0) {
    // No reference decides it (banks give none for most lines, and an entry typed by hand
    // carries its own number): the same day, direction, amount and payee on this bank,
    // each existing transaction taken by one line of the statement only, an unreconciled
    // one before one already reconciled.
    int32_t reconciledRecord = 0;
    uint32_t reconciled = 0;
    for (const uint32_t candidate : MatchByDatePayeeAndAmount()) {
      if (matched_.contains(candidate)) continue;
      int32_t candidateRecord = 0, candidateMark = 0;
      if (!BankLineOf(candidate, candidateRecord, candidateMark)) continue;
      // The first unreconciled candidate ends the search; the first reconciled one is only
      // remembered in case no other turns up.
      if (candidateMark == 0) {
        sequence = candidate, record = candidateRecord, mark = 0;
        break;
      }
      if (reconciled == 0) reconciled = candidate, reconciledRecord = candidateRecord;
    }
    // Any mark other than 0 serves here: it keeps the line from being set to reconcile a record
    // that already is.
    if (sequence == 0 && reconciled != 0) sequence = reconciled, record = reconciledRecord, mark = 1;
  }
  if (sequence == 0) return false;
  // Remembered so that a later line of the statement with the same day, payee and amount takes
  // another transaction.
  matched_.insert(sequence);
  line->matched = 1;
  line->skip = 1;
  // The line now stands for the whole transaction, not for its first part, because Validate stops
  // making lines after a match.
  line->lineAmount = line->AbsoluteAmount();
  if (mark == 0) {
    line->reconcile = 1;
    line->existingBankLine = record;
  }
  return true;
}

// Makes one statement line for each detail, or a single line when there are none, which then tries
// to allocate to a name or an invoice. It answers 0, so EndTransaction adds nothing to the error
// count.
int32_t CImportQIF::Validate() {
  const size_t count = std::max<size_t>(1, details.size());
  const bool receipt = trn.type == CStatementLine::kReceipt;
  for (size_t n = 0; n < count; ++n) {
    auto* line = new CStatementLine;
    line->IStructure();
    line->type = trn.type;
    line->splitIndex = int16_t(n);
    // Signed and the same on every line of a split, while lineAmount holds the part: a payment of
    // 100 split 60 and 40 has amount -100 on both lines.
    line->amount = receipt ? trn.gross : -trn.gross;
    StoreFieldText(trn.description, line->memo, sizeof line->memo);
    StoreFieldText(trn.toFrom, line->payee, sizeof line->payee);
    StoreFieldText(trn.ourRef, line->reference, sizeof line->reference);
    line->date = trn.transDate;
    if (!details.empty()) {
      line->lineAmount = details[n].gross;
      StoreFieldText(details[n].account, line->account, sizeof line->account);
    } else {
      line->lineAmount = trn.gross;
      // A matched invoice supplies the name code and takes precedence over the one a rule left in
      // trn.
      const std::string name =
          trn.matchedInvoice > 0 ? InvoiceNameCode(trn.matchedInvoice) : trn.nameCode;
      Str255 code, reference;
      StdToP(name, code);
      StdToP(trn.ourRef, reference);
      // Shows the allocation what earlier lines already pay against an invoice; the present line
      // is not in the list yet, so it is not counted.
      LinesBatch batch(lineList);
      CTempChqInfo* entry = DoAutoReceiveForQIF(code, trn.gross, trn.transDate, reference, trn.type,
                                                trn.matchedInvoice, &batch);
      // With no allocation made, the line falls back to the default account for its direction.
      if (entry) {
        StoreFieldText(name, line->name, sizeof line->name);
        line->SetAllocation(entry);
      } else {
        StoreFieldText(receipt ? settings.receiptAccount : settings.paymentAccount, line->account,
                  sizeof line->account);
      }
      trn.matchedInvoice = 0;
    }
    // Both "?" and "?skip" come from MakeDefaultDetail, so either one means that no rule allocated
    // the line.
    line->autoAllocated = !trn.flag.starts_with('?');
    line->skip = SameIgnoringCase(trn.flag, "?skip");
    PlaceLine(line);
    // Matching is tried once, on the first line. A match ends the loop, so the other parts of a
    // split are not made.
    if (n == 0 && settings.matchExisting) {
      if (MatchExisting(line)) {
        // Set before leaving the loop as well, since PlaceLine puts later lines after it.
        lastLine = line;
        break;
      }
      if (!line->skip) line->reconcile = 1;
    }
    lastLine = line;
  }
  return 0;
}
