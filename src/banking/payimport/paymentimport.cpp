// The payment import's passes, its groups of lines, the worked-out fields and allocations,
// the checks of a receipt or payment and its writing through the receipt builder.
#include "banking/payimport/paymentimport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "banking/import/textscanner.h"
#include "banking/statement/commit.h"
#include "banking/textimport/importprogress.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/files/textfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "framework/core/application.h"
#include "framework/core/importchore.h"
#include "framework/forms/modal.h"
#include "framework/forms/progress.h"
#include "framework/views/window.h"
#include "model/business/names.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/periods.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/formularoot.h"
#include "parser/recordformula.h"
#include "parser/values.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/batch/batchrecord.h"
#include "schema/schema.h"

// Turns delimited text into receipts and payments, each with the invoice allocations it settles.
// IImportWithMap opens the scanner under a map and builds one reusable transaction plus the column
// variables that formulas read. For each record StartRecord clears the shared state, StashField
// and StashCalculated fill the transaction and its allocations, StashSmart works out values that
// were not supplied, and EndRecord drops empty allocations and validates. The bits in fieldsSet
// and fieldBits say what already has a value, so they must be kept in step with each store.
// FindMatchingInvoice resolves a reference to a single invoice or to none.
void (*CImportPayment::afterWrite)(int32_t count) = nullptr;

namespace {

// The formula variables run from _1 to _199; a column beyond that cannot be named in an
// expression.
constexpr int16_t kColumnVariables = 199;
constexpr int16_t kDeepest = 10;
// StashSmart works out allocations for record numbers from 1 up to this one and ignores higher
// ones.
constexpr int16_t kAllocationRecords = 1;
// Field numbers in kPaymentsFile. CTempPayInfo numbers the same two values 0 and 1 in Fetch and
// Stash, so the two numberings must not be mixed.
constexpr int16_t kInvoiceIDField = 4, kAmountField = 8;
constexpr size_t kReferenceBytes = 31;

std::string Text(ConstStringPtr p) { return PToStd(p); }
using P = tPText;

std::string Cut(std::string text, size_t max) {
  CutUTF8(text, max);
  return text;
}

// Halves round away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
double Cents(double value) { return std::round(value * 100) / 100; }

}  // namespace

// ---- one allocation ----

void CTempPayInfo::Fetch(int16_t field, StringPtr text) {
  if (field == 0)
    StdToP(reference, text);
  else if (field == 1)
    NumberFormatter().FtoP(amount, text);
  else
    text[0] = 0;
}

// Text for field 0 is cut to 31 bytes and text for field 1 is parsed and rounded by WGross; other
// field numbers are ignored.
void CTempPayInfo::Stash(int16_t field, ConstStringPtr text) {
  if (field == 0)
    reference = Cut(Text(text), kReferenceBytes);
  else if (field == 1)
    WGross(NumberFormatter().PtoF(text));
}

// An infinite or NaN amount is stored as 0, so it cannot spread into the sums StashSmart makes
// over the allocations.
void CTempPayInfo::WGross(double value) { amount = std::isfinite(value) ? Cents(value) : 0; }

// kPayMethod1 wins when both option bits are set; with neither set, credits are used as needed.
uint8_t AllocationMethodOf(uint16_t options) {
  if (options & kPayMethod1) return kCreditsInFull;
  if (options & kPayMethod2) return kCreditsSkipped;
  return kCreditsAsNeeded;
}

// ---- the importer ----

CImportPayment::CImportPayment() = default;

CImportPayment::~CImportPayment() { Release(); }

// Can be called again on a live importer: the selection, transaction and variables are made once
// and kept, while the method, allocations and field bits are reset. The selection must exist
// before the transaction, which is opened over it.
void CImportPayment::Initialise() {
  method = kCreditsInFull;
  if (!selection_) selection_ = CSelection::New(kTransactionFile, "payment import");
  if (!trans) {
    trans = new CTransaction;
    trans->IRecord(selection_);
  }
  allocations.clear();
  fieldBits = 0;
  if (!names_) {
    names_ = NewRecordNames(trans, nullptr, FormulaRoot());
    const unsigned char empty[1] = {0};
    for (int16_t n = 1; n <= kColumnVariables; ++n) {
      CVariable* column = MakeVariable(P("_" + std::to_string(n)), VTEXT, tVariablePayload(empty));
      // The same pointer goes into the name table and into columns_, so SetColumnValues can update
      // a variable by index without looking up its name.
      names_->Insert(column);
      columns_.push_back(column);
    }
  }
}

void CImportPayment::IImport(CTextFile* textFile, CFileList* list) {
  IImportWithMap(textFile, list, LastImportMap(kPaymentsFile, false));
}

void CImportPayment::IImportWithMap(CTextFile* textFile, CFileList* list, const CMapList& theMap) {
  map = theMap;
  hasMap = true;
  CImport::IImport(textFile, list);
  scanner = new CTextScanner;
  scanner->ITextScanner(textFile);
  // A format outside 1 to 4 falls back to plain tabs. The format has to be set before Reset, which
  // reads past the names line when the format has one.
  scanner->SetFormat(map.format >= kFormatTabs && map.format <= kFormatCommaWithNames ? map.format : kFormatTabs);
  scanner->Reset();
  Initialise();
  // Must follow Initialise, which puts the method back to kCreditsInFull.
  method = AllocationMethodOf(map.options);
  groupingIndex_ = 0;
  // A positive key is taken when it lies within the map's entries, and a larger one leaves 0. A
  // negative key is stored by its size without that check: -3 gives 3.
  if (map.groupingKey > 0 && size_t(map.groupingKey) <= map.entries.size())
    groupingIndex_ = map.groupingKey;
  else if (map.groupingKey < 0)
    groupingIndex_ = int16_t(-map.groupingKey);
}

void CImportPayment::Dispose() {
  Release();
  CImport::Dispose();
}

// Runs from both Dispose and the destructor, so each pointer is nulled once its object is gone and
// a second run finds nothing to dispose. Records go before the selections they were opened over.
void CImportPayment::Release() {
  ReleaseReceiptingTransactionLocks();
  allocations.clear();
  if (trans) trans->Dispose();
  trans = nullptr;
  if (selection_) selection_->Dispose();
  selection_ = nullptr;
  invoice_.reset();
  if (matchRecord_) matchRecord_->Dispose();
  matchRecord_ = nullptr;
  if (matchSelection_) matchSelection_->Dispose();
  matchSelection_ = nullptr;
  checked_.clear();
  if (names_) names_->DisposeAll();
  names_ = nullptr;
  // These pointers refer to the variables held by names_, so they are dropped together with it.
  columns_.clear();
  // The window is ended only if it is still alive; the pointer alone does not prove that.
  if (CImportProgress::Alive(progress)) EndWindow();
  progress = nullptr;
  if (scanner) scanner->Dispose();
  scanner = nullptr;
}

bool CImportPayment::CountsAsError(int16_t message) const {
  // These three messages are logged without counting as errors: the code was shortened or cleaned,
  // or details were too many, and none of them stops the line by itself.
  if (message == kMsgCodeTooLong || message == kMsgCodeCleaned || message == kMsgTooManyDetails) return false;
  return CImport::CountsAsError(message);
}

void CImportPayment::LogError(int32_t line, int16_t message, ConstStringPtr extra) {
  size_t before = Log().size();
  CImport::LogError(line, message, extra);
  // The base may log nothing for a message; comparing sizes keeps the previous entry from being
  // shown a second time in the progress window.
  if (progress && Log().size() > before) progress->LogText(Log().back().text);
}

void CImportPayment::LogError(ConstStringPtr text) {
  CImport::LogError(text);
  if (progress) progress->LogText(Log().back().text);
}

// ---- fields ----

bool CImportPayment::TransFieldUsable(int16_t field) const {
  const tFileSchema& schema = gSchema8.tables[kTransactionFile];
  // The first four field numbers, 0 to 3, are refused along with hidden fields and numbers past
  // the schema, so a map cannot write them.
  return field >= 4 && field < schema.fieldCount && (schema.fields[field].flags & kFieldHidden) == 0;
}

// Decimal fields are read strictly and stashed again in one canonical form. A refused amount
// leaves the field as it was and unmarked, whereas blank text stores 0 and marks the field set.
void CImportPayment::StoreTransField(int16_t field, ConstStringPtr text) {
  if (!TransFieldUsable(field)) return;
  if (gSchema8.tables[kTransactionFile].fields[field].type == kDecimal) {
    double amount = 0;
    if (!ReadAmount(Text(text), amount)) return;
    Str255 canonical;
    NumberFormatter().FmtFtoP(1, amount, canonical);
    trans->Stash(field, canonical);
  } else {
    trans->Stash(field, text);
  }
  MarkSet(field);
}

// Returns true with 0 for blank text. Otherwise the text must read strictly, and a value finer
// than cents is refused unless a formula produced it: 12.346 in a column is an error, but as a
// calculated result it passes. On failure the amount is 0 again and the message is logged with at
// most 60 bytes of the text.
bool CImportPayment::ReadAmount(std::string_view text, double& amount) {
  amount = 0;
  if (text.find_first_not_of(" \t") == std::string_view::npos) return true;
  bool finer = false;
  const tStrictAmount read = ReadAmountStrictly(text, amount, finer);
  if (read == kStrictRead && (!finer || calculating_)) return true;
  amount = 0;
  std::string shown(text);
  CutUTF8(shown, 60);
  // The same text in the allocation and the gross columns is named once.
  if (refusedAmountLine_ == lineNumber && refusedAmount_ == shown && pass == refusedAmountPass_) return false;
  refusedAmountLine_ = lineNumber, refusedAmountPass_ = pass, refusedAmount_ = shown;
  SetAlertParams({}, {}, {}, shown);
  LogError(lineNumber, read == kStrictTooLarge ? kMsgAmountTooLarge
                       : read == kStrictRead   ? kMsgAmountFinerThanCents
                                               : kMsgAmountUnreadable);
  return false;
}

// Brings text into the form its transaction field can hold, in place; other tables and unusable
// fields pass through untouched. A name code is cut to 11 bytes, has "@" and blanks replaced and
// is upper-cased: "ABC DEF@12345" becomes "ABC_DEF_123".
void CImportPayment::Preprocess(StringPtr text, int16_t table, int16_t field) {
  if (table != kTransactionFile || !TransFieldUsable(field)) return;
  const bool quiet = block && !gNoGUI;
  std::string value = Text(text);
  if (field == kTransNameCode) {
    if (value.size() >= 12) {
      value = Cut(value, 11);
      // Limited to pass 0, so that a later pass over the same line does not repeat the message.
      if (pass == 0 && (gNoGUI || !block)) LogError(lineNumber, kMsgCodeTooLong);
    }
    std::string cleaned = value;
    // "@" must not stay in a code: FindMatchingInvoice takes one at the end as a prefix match.
    std::replace(cleaned.begin(), cleaned.end(), '@', '_');
    std::replace(cleaned.begin(), cleaned.end(), ' ', '_');
    if (cleaned != value && !quiet) LogError(lineNumber, kMsgCodeCleaned);
    StdToP(cleaned, text);
    UpperStringUTF8(text);
    return;
  }
  const tFieldSchema& schema = gSchema8.tables[kTransactionFile].fields[field];
  if (field != kTransDescription && field != kTransToFrom) {
    // A schema length of 12 leaves 11 bytes of text. Description and to/from text is exempt and
    // keeps its length here.
    if (schema.type == kString && !(schema.flags & kFieldStringSpace) && value.size() >= schema.length)
      value = Cut(value, size_t(std::max(schema.length - 1, 0)));
    StdToP(value, text);
  }
  if (field == kTransType || field == kTransContra) UpperStringUTF8(text);
}

std::string CImportPayment::ColumnText(int16_t column, int16_t table, int16_t field, bool keepBreaks) {
  Str255 text;
  scanner->GetField(column, text, keepBreaks);
  Preprocess(text, table, field);
  return Text(text);
}

// Searches from the newest allocation back. The pointer is into the vector, so adding an
// allocation makes it invalid; null means there is none yet.
CTempPayInfo* CImportPayment::AllocationFor(int16_t record, int16_t sub) {
  for (auto it = allocations.rbegin(); it != allocations.rend(); ++it)
    if (it->record == record && it->sub == sub) return &*it;
  return nullptr;
}

// Creates the allocation on first use, so reference and amount columns may arrive in either order.
// An unreadable amount leaves the allocation in place with the amount it had.
void CImportPayment::StashDetail(int16_t field, int16_t record, int16_t sub, const std::string& text) {
  CTempPayInfo* allocation = AllocationFor(record, sub);
  if (!allocation) {
    allocations.emplace_back();
    allocations.back().record = record;
    allocations.back().sub = sub;
    allocation = &allocations.back();
  }
  if (field == kAmountField) {
    double amount = 0;
    if (ReadAmount(text, amount)) allocation->WGross(amount);
  }
  else if (field == kInvoiceIDField)
    allocation->Stash(0, P(text));
}

// Tests the first two letters of the type, so longer types beginning with CP or CR count too; 0
// means neither a payment nor a receipt.
uint16_t CImportPayment::TypeCode() const {
  Str255 type;
  trans->RType(type);
  std::string code = Text(type);
  if (code.size() >= 2 && code.substr(0, 2) == "CP") return kCP;
  if (code.size() >= 2 && code.substr(0, 2) == "CR") return kCR;
  return 0;
}

// ---- the record-by-record feed ----

void CImportPayment::StartRecord(int16_t table, int16_t record) {
  if (table == kTransactionFile) {
    fieldsSet.reset();
    fieldBits = 0;
    trans->New();
    allocations.clear();
    currentSub = 0;
  } else if (table == kPaymentsFile) {
    allocations.emplace_back();
    allocations.back().record = record;
    // Detail rows are numbered by currentSub, which EndRecord raises after each one: the first row
    // gets 0, the second 1.
    allocations.back().sub = currentSub;
    fieldBits = 0;
  }
}

void CImportPayment::StashField(int16_t table, int16_t field, int16_t record, const std::string& text) {
  if (table == kPaymentsFile) {
    StashDetail(field, record, currentSub, text);
  } else if (table == kTransactionFile) {
    P value(text);
    Preprocess(value, table, field);
    StoreTransField(field, value);
  }
}

int32_t CImportPayment::EndRecord(int16_t table) {
  if (table == kPaymentsFile) {
    ++currentSub;
    return 0;
  }
  if (table != kTransactionFile) return 0;
  // Rows with neither a reference nor an amount are dropped before validation; a row with just one
  // of them stays.
  std::erase_if(allocations, [](const CTempPayInfo& a) { return a.reference.empty() && a.amount == 0; });
  return Validate();
}

// ---- expressions ----

void CImportPayment::SetColumnValues(int16_t subField) {
  for (int16_t n = 1; n <= kColumnVariables; ++n) {
    std::string value;
    if (n <= scanner->NumFields()) {
      if (subField > 0) {
        value = scanner->GetLongSubField(n, subField);
      } else {
        Str255 text;
        scanner->GetField(n, text, true);
        value = Text(text);
      }
    }
    columns_[size_t(n - 1)]->SetStringValue(value);
  }
}

// Builds and runs the expression over the current line and gives at most 255 bytes of text. A
// build failure or an error value logs kMsgBadExpression, returns false and leaves the text
// unchanged. Without a scanner the column variables keep what they held.
bool CImportPayment::Evaluate(const std::string& expression, int16_t subField, std::string& text) {
  if (scanner) SetColumnValues(subField);
  ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
  FormulaTree tree;
  tValue result;
  bool sound = tree.Build(expression.c_str(), names_);
  if (sound) {
    tree.Evaluate(&result);
    sound = result.kind != VERROR;
    if (sound) {
      tree.Parser().ForceText(&result);
      if (result.kind == VTEXT && result.text) text = Cut(std::string(*result.text), 255);
    }
    // The result is released on the error path as well as after its text has been copied.
    KillOperand(&result);
  }
  if (!sound) LogError(lineNumber, kMsgBadExpression);
  return sound;
}

bool CImportPayment::StashCalculated(const CMapEntry& entry) {
  const std::string expression = entry.hasText ? entry.text : std::string();
  // Lets ReadAmount accept fractions of a cent, which a division or percentage easily yields; an
  // allocation then rounds them in WGross.
  ScopedSetting<bool> calculated(calculating_, true);
  if (entry.file == kTransactionFile) {
    std::string text;
    if (!Evaluate(expression, 0, text)) return false;
    P value(text);
    Preprocess(value, entry.file, entry.field);
    StoreTransField(entry.field, value);
    return true;
  }
  if (entry.file != kPaymentsFile) return true;
  for (size_t n = allocations.size(); n-- > 0;) {
    if (allocations[n].record != entry.group) continue;
    std::string text;
    // The sub-field follows the position in allocations: the third one, index 2, is worked out
    // from sub-field 3 of each column.
    if (!Evaluate(expression, int16_t(n + 1), text)) return false;
    StashDetail(entry.field, allocations[n].record, allocations[n].sub, text);
  }
  return true;
}

// ---- worked-out fields ----

void CImportPayment::StashSmart(int16_t table, int16_t field, int16_t record) {
  if (++depth > kDeepest) return;
  const uint16_t type = TypeCode();
  if (table == kTransactionFile && field >= 4 && field <= 17) {
    Str255 text = {0};
    switch (field) {
      case kTransOurRef:
        if (type == kCR) {
          NumberService::GetNextReferenceNumberAndIncrement(kCR, text, nullptr);
          trans->WOurRef(text);
        } else if (type == kCP) {
          // The bank account is passed to the number service below, so the contra has to be
          // settled first.
          if (!IsSet(kTransContra)) StashSmart(kTransactionFile, kTransContra, 0);
          Str255 bank;
          trans->RContra(bank);
          NumberService::GetNextReferenceNumberAndIncrement(kCP, text, bank);
          trans->WOurRef(text);
        }
        break;
      case kTransTransDate:
      case kTransEnterDate:
        trans->WTransDate(CurrentDate());
        break;
      case kTransGross: {
        if (!IsSet(kTransType)) MarkSet(kTransType);
        double sum = 0;
        for (const CTempPayInfo& a : allocations) sum += a.amount;
        // Rounding the sum removes binary drift: 0.1 + 0.2 is slightly above 0.3 before it and 0.3
        // after.
        trans->WGross(Cents(sum));
        break;
      }
      case kTransContra:
        if (!IsSet(kTransType)) MarkSet(kTransType);
        if (gDocGlobals && (type == kCR || type == kCP)) {
          const unsigned char* bank =
              type == kCR ? gDocGlobals->receiptsBankAccount : gDocGlobals->paymentsBankAccount;
          // The stored length byte is capped at the field's size, so a bad length cannot make the
          // copy read beyond it.
          std::string code(reinterpret_cast<const char*>(bank + 1),
                           std::min<size_t>(bank[0], kBankAccountBytes - 1));
          trans->WContra(P(code));
        }
        break;
      case kTransToFrom: {
        Str255 code;
        trans->GetText(kTransNameCode, code);
        Str255 name = {0};
        Records().ReadName(code, [&](CName& n) { n.RName(name); });
        trans->WToFor(name);
        break;
      }
      default:
        break;
    }
    MarkSet(field);
  } else if (table == kPaymentsFile && record >= 1 && record <= kAllocationRecords) {
    const uint64_t invoiceBit = uint64_t(1) << kInvoiceIDField;
    if (field == kAmountField) {
      // Reference and amount come out of the same calculation. The inner call sets the invoice
      // bit, so asking for the other field later does not append the allocations again.
      if (!(fieldBits & invoiceBit)) StashSmart(kPaymentsFile, kInvoiceIDField, record);
    } else if (field == kInvoiceIDField && !(fieldBits & invoiceBit)) {
      // WorkOutAllocations searches by the name code and shares out the gross, so both are dealt
      // with before it runs.
      if (!IsSet(kTransNameCode)) StashSmart(kTransactionFile, kTransNameCode, 0);
      if (!IsSet(kTransGross)) StashSmart(kTransactionFile, kTransGross, 0);
      WorkOutAllocations(record);
    }
    if (field >= 0 && field < 64) fieldBits |= uint64_t(1) << field;
  }
  --depth;
}

// Shares the gross over the name's open invoices, DII for a receipt and CII for a payment, with
// status P and not on hold. What the invoices cannot absorb stays unallocated.
void CImportPayment::WorkOutAllocations(int16_t record) {
  const uint16_t type = TypeCode();
  if (type != kCR && type != kCP) return;
  Str255 code;
  trans->GetText(kTransNameCode, code);
  CSelection* found = CSelection::New(kTransactionFile, "payment import invoices");
  found->Search(kSearchNew, kTransNameCode, kRelEqual, static_cast<ConstStringPtr>(code));
  found->Search(kSearchNarrow, kTransType, kRelEqual, static_cast<ConstStringPtr>(P(type == kCR ? "DII" : "CII")));
  found->Search(kSearchNarrow, kTransStatus, kRelEqual, static_cast<ConstStringPtr>(P("P")));
  found->Search(kSearchNarrow, kTransHold, kRelEqual, int32_t(0));
  // This order decides who is paid first: the earliest due date, then the lower reference.
  found->SortByField(2, int(kTransDueDate), int(kAscending), int(kTransOurRef), int(kAscending));
  struct Invoice {
    uint32_t sequence;
    double outstanding;
  };
  std::vector<Invoice> invoices;
  auto* invoice = new CTransaction;
  invoice->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    invoice->Read();
    if (invoice->ReadError() != 0) continue;
    invoices.push_back({found->SequenceNumber(), Cents(invoice->RGross() - invoice->RAmtPaid())});
  }
  invoice->Dispose();
  found->Dispose();

  const double gross = trans->RGross();
  int16_t running = 0;
  auto add = [&](const Invoice& i, double a) {
    if (std::fabs(a) >= kZero) {
      CTempPayInfo made;
      made.record = record;
      made.sub = running;
      // "@" and the sequence number is the form FindMatchingInvoice resolves straight to one
      // invoice.
      made.reference = "@" + std::to_string(i.sequence);
      made.WGross(a);
      allocations.push_back(made);
    }
    // Counts skipped invoices too, so sub is the invoice's place in the sorted list and may have
    // gaps.
    ++running;
  };
  // Credits are used just as far as the gross falls short of the positive invoices. With 100, -30
  // and 50, positive is 150 and net 120. A gross of 130 uses 20 of the credit: 100, -20, 50. A
  // gross of 100 is below net, so the whole credit is used and 130 is spread over the invoices:
  // 100, -30, 30.
  if (method == kCreditsAsNeeded) {
    double positive = 0, credits = 0;
    for (const Invoice& i : invoices) (i.outstanding >= 0 ? positive : credits) += std::fabs(i.outstanding);
    const double net = positive - credits;
    double positiveBudget = positive, creditBudget = 0;
    if (gross >= positive) {
      creditBudget = 0;
    } else if (gross >= net) {
      creditBudget = positive - gross;
    } else {
      positiveBudget = gross + credits;
      creditBudget = credits;
    }
    for (const Invoice& i : invoices) {
      double a = 0;
      if (i.outstanding < 0) {
        a = std::max(i.outstanding, -creditBudget);
        creditBudget -= std::fabs(a);
      } else {
        a = std::min(i.outstanding, positiveBudget);
        positiveBudget -= a;
      }
      add(i, a);
    }
    return;
  }
  // Here invoices are taken in order until the gross is used up. With 100, -30 and 50 and a gross
  // of 120, credits in full give 100, -30, 50, because the credit raises the rest from 20 to 50;
  // credits skipped give 100 and 20.
  double rest = gross;
  for (const Invoice& i : invoices) {
    if (std::fabs(rest) < kZero) break;
    double a = i.outstanding;
    if (i.outstanding > 0)
      a = std::min(i.outstanding, rest);
    else if (method == kCreditsSkipped && i.outstanding < -kZero)
      a = 0;
    rest -= a;
    add(i, a);
  }
}

// ---- finding the invoice ----

int32_t CImportPayment::FindMatchingInvoice(uint16_t type, ConstStringPtr nameCode, ConstStringPtr reference) {
  if (type != kCR && type != kCP) return 0;
  // A name's currency stays while a pass runs: the last one read is kept.
  Str255 currency = {0};
  if (inPass_ && nameCurrency_ && nameCurrency_->first == Text(nameCode)) {
    StdToP(nameCurrency_->second, currency);
  } else {
    Records().ReadName(nameCode, [&](CName& name) { name.RCurrency(currency); });
    if (inPass_) nameCurrency_.emplace(Text(nameCode), Text(currency));
  }
  Str255 pattern;
  CopyPStringLL(nameCode, pattern, 255);
  // A code ending in a full stop stands for the codes that begin with it: "ABC." also finds
  // "ABC.1".
  if (pattern[0] > 0 && pattern[pattern[0]] == '.' && pattern[0] < 254) pattern[++pattern[0]] = '@';
  const std::string ref = Text(reference);
  // "@" and 1 to 9 digits name an invoice by its SequenceNumber; "@" and anything else
  // names none.
  int32_t bySequence = -1;
  if (!ref.empty() && ref[0] == '@') {
    const std::string digits = ref.substr(1);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    // Nine digits reach at most 999,999,999, which fits an int32_t, so the conversion cannot
    // overflow.
    bySequence = std::stoi(digits);
  }
  // The reference (or sequence number) names one invoice or few: those are searched by it
  // and each tested here, rather than narrowed through indexes that hold every invoice.
  const std::string wanted = Text(pattern);
  const bool prefix = !wanted.empty() && wanted.back() == '@';
  const std::string stem = prefix ? wanted.substr(0, wanted.size() - 1) : wanted;
  auto nameMatches = [&](ConstStringPtr code) {
    if (!prefix) return MatchPStrings(code, pattern) == 0;
    const std::string text = Text(code);
    if (text.size() < stem.size()) return false;
    return MatchPStrings(P(text.substr(0, stem.size())), P(stem)) == 0;
  };
  const std::string invoiceType = type == kCR ? "DII" : "CII";
  auto search = [&](bool status, int16_t referenceField) -> int32_t {
    // The selection and record are kept between calls and reused for each lookup; Release disposes
    // them.
    if (!matchSelection_) {
      matchSelection_ = CSelection::New(kTransactionFile, "payment import match");
      matchRecord_ = new CTransaction;
      matchRecord_->IRecord(matchSelection_);
    }
    CSelection* found = matchSelection_;
    CTransaction* candidate = matchRecord_;
    if (bySequence >= 0)
      found->Search(kSearchNew, 1, kRelEqual, bySequence);
    else
      found->Search(kSearchNew, referenceField, kRelEqual, reference);
    int32_t answer = 0, matches = 0;
    // A second match ends the loop, since two candidates already make the answer 0.
    for (found->FirstRecord(); !found->EndSelection() && matches < 2; found->NextRecord()) {
      candidate->Read();
      if (candidate->ReadError() != 0) continue;
      Str255 p;
      if (Text(candidate->RType(p)) != invoiceType || candidate->RHold()) continue;
      candidate->GetText(kTransNameCode, p);
      if (!nameMatches(p)) continue;
      if (status && Text(candidate->RStatus(p)) != "P") continue;
      candidate->RCurrency(p);
      if (MatchPStrings(p, currency) != 0) continue;
      ++matches;
      answer = int32_t(found->SequenceNumber());
    }
    return matches == 1 ? answer : 0;
  };
  const bool statusNarrowed = block != nullptr;
  if (type == kCR) return search(statusNarrowed, kTransOurRef);
  int32_t answer = 0;
  if (!hasMap || (map.options & kPayByOurRef)) answer = search(statusNarrowed, kTransOurRef);
  // Tried when our reference gave nothing, which includes an ambiguous result, and without the
  // status test.
  if (answer == 0 && (!hasMap || (map.options & kPayByTheirRef))) answer = search(false, kTransTheirRef);
  return answer;
}
