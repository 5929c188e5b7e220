// Writing off invoices: the survey of the selection, the credit notes and their Payments
// pairs, their posting and completion, in one abortable database transaction.
#include "posting/corrections/writeoff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/correctiontexts.h"
#include "posting/engine/posting.h"
#include "posting/corrections/settlement.h"
#include "posting/corrections/writeoffform.h"
#include "schema/schema.h"

bool gWriteOffEachAfresh = false;

namespace {

constexpr double kWriteOffZero = 0.0001;
constexpr int16_t kWriteOffSeqField = 1;

// Posting's own refusal text, or the command's when it gave none.
std::string NotPostedText() {
  return PostingRefusalText(CorrectionText(tCorrectionText::kWriteOffNotPosted) + " could not be posted.");
}

// One write-off run: the invoices written off one after another through the same record
// objects, and what each reads of the names, accounts and tax codes asked once a run (the
// run's postings change none of them). Each credit note is posted as it is made, stored
// once, complete and posted.
class WriteOffRun {
 public:
  WriteOffRun(tWriteOffConfPB& block, CFreshPosting& posting)
      : block(block),
        posting(posting),
        invoiceLineSelection(CSelection::New(kDetailFile, "")),
        invoiceLines(new CSubFile),
        noteSelection(CSelection::New(kTransactionFile, "")),
        note(new CTransaction),
        noteLineSelection(CSelection::New(kDetailFile, "")),
        noteLines(new CSubFile) {
    invoiceLines->ISubFile(invoiceLineSelection, kDetailFile);
    note->IRecord(noteSelection);
    noteLines->ISubFile(noteLineSelection, kDetailFile);
  }
  ~WriteOffRun() {
    if (lineFields != nullptr) lineFields->Dispose();
    noteLines->DisposeAll();
    noteLineSelection->Dispose();
    note->Dispose();
    noteSelection->Dispose();
    invoiceLines->DisposeAll();
    invoiceLineSelection->Dispose();
  }
  WriteOffRun(const WriteOffRun&) = delete;
  WriteOffRun& operator=(const WriteOffRun&) = delete;

  // Reads what the tax share needs of these invoices' lines, before any is written off.
  void PrepareTaxLines(std::vector<uint32_t> invoices);
  void NewNote(bool debtor, tDate today);
  // Writes off the invoice read and locked; the credit note's sequence number.
  uint32_t WriteOffOne(CTransaction& invoice, uint32_t invoiceSeq);

 private:
  struct NameFacts {
    Str255 control = {0};
    Str255 name = {0};
  };
  struct TaxFacts {
    bool known = false;
    Str255 taxCode = {0};
  };
  double TaxShare(uint32_t invoice, double ratio);
  const NameFacts& Name(ConstStringPtr code, bool debtor);
  const TaxFacts& WriteOffTax(bool debtor);

  tWriteOffConfPB& block;
  CFreshPosting& posting;
  CSelection* invoiceLineSelection;
  CSubFile* invoiceLines;
  CSelection* noteSelection;
  CTransaction* note;
  CSelection* noteLineSelection;
  CSubFile* noteLines;
  CPaymentLinkWriter pairs;
  std::vector<uint64_t> lineItems;  // an invoice's lines as its parent index holds them
  std::vector<int32_t> lineNumbers;
  // What the tax share reads of the invoices' lines, decoded from their stored images in
  // one visit of the detail table for the run, by invoice and in line order.
  struct TaxLine {
    uint32_t invoice;
    int16_t sort;
    uint32_t record;
    uint16_t system;
    double debit, credit;
  };
  std::vector<uint32_t> prepared;  // the invoices whose lines taxLines holds, ascending
  std::vector<TaxLine> taxLines;
  CDetail* lineFields = nullptr;  // the visit's buffer, read through the line's accessors
  std::vector<unsigned char> noteTemplates[2];  // a new note's image by side: creditors', debtors'
  // The invoices' and the notes' lines ask for the same few accounts.
  StRunAccountSystems systems;
  std::map<std::string, NameFacts> names[2];  // creditors', debtors'
  TaxFacts taxes[2];
};

const WriteOffRun::NameFacts& WriteOffRun::Name(ConstStringPtr code, bool debtor) {
  auto [at, added] = names[debtor].try_emplace(PToStd(code));
  if (added) {
    NameFacts& facts = at->second;
    Records().ReadName(code, [&](CName& n) {
      if (debtor)
        n.RAccRec(facts.control);
      else
        n.RAccPay(facts.control);
      n.Fetch(CName::kName, facts.name);
    });
  }
  return at->second;
}

const WriteOffRun::TaxFacts& WriteOffRun::WriteOffTax(bool debtor) {
  TaxFacts& facts = taxes[debtor];
  if (!facts.known) {
    Str255 accountPart;
    ExtractAccount(debtor ? block.debtorWriteOffAccount : block.creditorWriteOffAccount, accountPart);
    LookupAccountTaxRate(accountPart, facts.taxCode);
    facts.known = true;
  }
  return facts;
}

// The invoices' lines found from the parent index's leaves (record numbers only, nothing
// read) and their Sort, Account, Debit and Credit decoded in one visit of the table, each
// line counted for the invoice the index lists it under: reading each invoice's lines whole
// into record objects, or a visit for each invoice, cost several times more. An invoice left
// out (its index walk failed, or the table cannot be visited so) has its lines read when it
// is written off.
void WriteOffRun::PrepareTaxLines(std::vector<uint32_t> invoices) {
  auto* files = dynamic_cast<CFilesystemSelection*>(invoiceLineSelection);
  if (files == nullptr || invoices.empty() || gWriteOffEachAfresh) return;
  invoices.erase(std::remove_if(invoices.begin(), invoices.end(),
                                [](uint32_t n) { return n == 0 || n > uint32_t(INT32_MAX); }),
                 invoices.end());
  if (invoices.empty()) return;
  std::sort(invoices.begin(), invoices.end());
  invoices.erase(std::unique(invoices.begin(), invoices.end()), invoices.end());
  CLFile* table = files->TableFile();
  std::unique_ptr<CSet, void (*)(CSet*)> held(new CSet, [](CSet* set) { set->Dispose(); });
  CSet* records = held.get();
  records->ISet(int32_t(table->FileExtent()));
  // Each line's record number << 32 | its invoice, sorted, for the visit.
  std::vector<uint64_t> owners;
  auto take = [&](uint64_t item) {
    const auto record = int32_t(uint32_t(item));
    if (record >= records->Extent()) records->ChangeExtent(record + 1);
    records->Select(record);
    owners.push_back(uint64_t(uint32_t(record)) << 32 | (item >> 32));
  };
  // Invoices close together in sequence number have their lines found in one walk of the
  // index over their range, the other transactions' lines in it passed over: a walk for
  // each invoice descends from the root each time.
  const uint32_t low = invoices.front(), high = invoices.back();
  lineItems.clear();
  if (uint64_t(high - low) < 4 * uint64_t(invoices.size()) &&
      files->IntegerKeyItems(CSubFile::kParentField, int32_t(low), int32_t(high), &lineItems)) {
    for (uint64_t item : lineItems)
      if (std::binary_search(invoices.begin(), invoices.end(), uint32_t(item >> 32))) take(item);
    prepared = invoices;
  } else {
    for (uint32_t invoice : invoices) {
      lineItems.clear();
      if (!files->IntegerKeyItems(CSubFile::kParentField, int32_t(invoice), int32_t(invoice), &lineItems)) continue;
      for (uint64_t item : lineItems) take(item);
      prepared.push_back(invoice);
    }
  }
  std::sort(owners.begin(), owners.end());
  lineFields = new CDetail;
  lineFields->IRecord(invoiceLineSelection);
  static constexpr int16_t kTaxFields[] = {CDetail::kSort, CDetail::kAccount, CDetail::kDebit, CDetail::kCredit};
  // The accounts' systems are asked after the visit, which must leave the tables alone.
  std::vector<std::string> accounts;
  struct Visit {
    WriteOffRun* run;
    std::vector<std::string>* accounts;
    const std::vector<uint64_t>* owners;
  } visit{this, &accounts, &owners};
  auto each = [](uint32_t recordNumber, OSErr error, void* reference) {
    auto& v = *static_cast<Visit*>(reference);
    if (error != noErr) return true;  // an unreadable line adds nothing, as one read whole
    CDetail& line = *v.run->lineFields;
    Str255 account;
    line.RAccount(account);
    const uint64_t first = uint64_t(recordNumber) << 32;
    for (auto at = std::lower_bound(v.owners->begin(), v.owners->end(), first);
         at != v.owners->end() && (*at >> 32) == recordNumber; ++at) {
      v.accounts->push_back(PToStd(account));
      v.run->taxLines.push_back(
          TaxLine{uint32_t(*at), line.GetShort(CDetail::kSort), recordNumber, 0, line.RDebit(), line.RCredit()});
    }
    return true;
  };
  const bool read = records->PopCount() == 0 ||
                    table->ReadFieldsOfAll(kTaxFields, int(std::size(kTaxFields)), records, lineFields->ImageBuffer(),
                                           each, &visit);
  if (!read) {
    prepared.clear();
    taxLines.clear();
    return;
  }
  for (size_t i = 0; i < taxLines.size(); ++i) {
    Str255 account;
    StdToP(accounts[i], account);
    taxLines[i].system = systems.AccountSystem(account);
  }
  std::sort(taxLines.begin(), taxLines.end(), [](const TaxLine& a, const TaxLine& b) {
    if (a.invoice != b.invoice) return a.invoice < b.invoice;
    return a.sort != b.sort ? a.sort < b.sort : a.record < b.record;
  });
}

// The tax share of the outstanding amount: each tax line's amount times the ratio, to the
// cent, over the invoice's lines in line order.
double WriteOffRun::TaxShare(uint32_t invoice, double ratio) {
  const uint16_t GP = TwoLetterCode("GP"), GR = TwoLetterCode("GR");
  auto share = [&](uint16_t system, double debit, double credit) {
    if (system == GP) return DollarRound(debit * ratio);
    if (system == GR) return DollarRound(credit * ratio);
    return 0.0;
  };
  double tax = 0;
  if (std::binary_search(prepared.begin(), prepared.end(), invoice)) {
    auto at = std::lower_bound(taxLines.begin(), taxLines.end(), invoice,
                               [](const TaxLine& line, uint32_t n) { return line.invoice < n; });
    for (; at != taxLines.end() && at->invoice == invoice; ++at) tax += share(at->system, at->debit, at->credit);
    return tax;
  }
  // The lines' record numbers straight from the parent index's leaves, rather than a search
  // making a set of the table's extent for two or three lines.
  auto* files = dynamic_cast<CFilesystemSelection*>(invoiceLineSelection);
  lineItems.clear();
  if (files != nullptr &&
      files->IntegerKeyItems(CSubFile::kParentField, int32_t(invoice), int32_t(invoice), &lineItems)) {
    lineNumbers.clear();
    for (uint64_t item : lineItems) lineNumbers.push_back(int32_t(uint32_t(item)));
    invoiceLines->ReadListedSubRecords(invoice, lineNumbers.data(), lineNumbers.size());
  } else {
    invoiceLines->ReadSubRecords(invoice);
  }
  for (int32_t n = 1;; ++n) {
    auto* line = static_cast<CDetail*>(invoiceLines->NthRecord(n));
    if (line == nullptr) break;
    Str255 account;
    line->RAccount(account);
    tax += share(systems.AccountSystem(account), line->RDebit(), line->RCredit());
  }
  return tax;
}

// A new note of the side in the note record, with what every note of the run shares: made
// once a side and copied, its image as New and those fields leave it (a new transaction
// record cleared and filled with its defaults cost more than all the note's own fields).
void WriteOffRun::NewNote(bool debtor, tDate today) {
  std::vector<unsigned char>& made = noteTemplates[debtor];
  if (made.empty() || gWriteOffEachAfresh) {
    note->New();
    Str255 type;
    CopyCtoPstr(debtor ? "DII" : "CII", type, 255);
    note->WType(type);
    note->WTransDate(block.date);
    note->WPeriod(int16_t(block.period));
    note->WDescription(block.description);
    note->WAnalysis(block.analysis);
    note->WFlags(note->RFlags() | fTrans_IsWriteoffCreditNote);
    made.assign(note->ImageBuffer(), note->ImageBuffer() + note->ImageSize());
  } else {
    std::memcpy(note->ImageBuffer(), made.data(), made.size());
    note->NewKeepingImage();
  }
  // New dates a note by the day it is made.
  note->WEnterDate(today);
  note->WDueDate(today);
}

uint32_t WriteOffRun::WriteOffOne(CTransaction& invoice, uint32_t invoiceSeq) {
  const double gross = invoice.RGross();
  const double outstanding = gross - invoice.RAmtPaid();
  const int16_t cycle = invoice.RGSTCycle();
  invoice.WAmtPaid(gross);
  invoice.WFlags(invoice.RFlags() | fTrans_WrittenOff);
  invoice.WAmtWrittenOff(outstanding);
  invoice.SetComplete();
  invoice.Write();

  const uint16_t type = invoice.RShortType();
  const bool debtor = type == kDI;
  Str255 nameCode;
  invoice.RDebtorCreditor(nameCode);
  const NameFacts& facts = Name(nameCode, debtor);
  const double ratio = std::fabs(gross) >= kWriteOffZero ? outstanding / gross : 1;
  double tax = TaxShare(invoiceSeq, ratio);

  StringPtr account = debtor ? block.debtorWriteOffAccount : block.creditorWriteOffAccount;
  Str255 taxCode;
  CopyPString(WriteOffTax(debtor).taxCode, taxCode);
  if (taxCode[0] == 1 && taxCode[1] == '*') tax = 0;

  Str255 text, currency;
  invoice.RCurrency(currency);
  const tDate today = CurrentDate();
  NewNote(debtor, today);
  note->WContra(facts.control);
  invoice.ROurRef(text);
  if (text[0] < 255) text[++text[0]] = '-';
  note->WOurRef(text);
  note->WTheirRef(invoice.RTheirRef(text));
  note->WGross(-outstanding);
  note->WDebtorCreditor(nameCode);
  note->WToFor(facts.name);
  note->WGSTAmount(tax);
  note->WCurrency(currency);
  note->WExchangeRate(invoice.RExchangeRate());

  noteLines->DisposeItems();
  const double lineTax = currency[0] == 0 ? tax : FromBaseCurrency(tax, currency);
  const double net = outstanding - lineTax;
  // A line's account always carries the "-"; later invoices of the run use it so too.
  if (Position(account, '-', 1) <= 0 && account[0] < kAccountDeptBytes - 1) account[++account[0]] = '-';
  AddSimpleLine(*noteLines, account, debtor ? 0 : -net, debtor ? -net : 0, -lineTax, -outstanding, taxCode, type,
                int16_t(block.period));
  TransAddSystemLines(*note, *noteLines, nullptr, 0);
  const uint32_t noteSeq = posting.Post(*note, *noteLines);
  if (noteSeq == 0) throw SettlementRefusal{NotPostedText()};

  pairs.AddPair(tPaymentLink{0, int32_t(invoiceSeq), 0, today, cycle, outstanding},
                tPaymentLink{0, int32_t(noteSeq), 0, today, cycle, -outstanding});
  return noteSeq;
}

// The credit notes of the run: the only transactions it adds, so they hold the sequence
// numbers from the first to the last (one range search, where a search per note grows with
// the square of the run).
CSelection* SelectWriteOffNotes(const std::vector<uint32_t>& notes) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  if (notes.empty())
    selection->ClearSelection();
  else
    selection->Search(kSearchNew, kWriteOffSeqField, kRelRange, int32_t(notes.front()), int32_t(notes.back()));
  if (selection->RecordsInSelection() != int32_t(notes.size()))
    throw SettlementRefusal{CorrectionText(tCorrectionText::kWriteOffNotesLost)};
  return selection;
}

// invoices: the sequence numbers of those the survey found outstanding, whose lines the run
// reads in one visit.
void WriteOffAll(CSelection* selection, tWriteOffConfPB& block, const std::vector<uint32_t>& invoices) {
  std::vector<uint32_t> notes;
  // Each note is settled as it is posted: stored complete in its one write.
  StPostingSettlesInvoices settled;
  CFreshPosting posting(selection->RecordsInSelection());
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  try {
    WriteOffRun run(block, posting);
    run.PrepareTaxLines(invoices);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      // Read once, locked: an invoice passed over is let go again.
      trans->ReadWithLock();
      const uint16_t type = trans->RShortType();
      if (trans->ReadError() != 0 || (type != kDI && type != kCI) ||
          std::fabs(trans->RGross() - trans->RAmtPaid()) < kWriteOffZero) {
        trans->Unlock();
        continue;
      }
      notes.push_back(run.WriteOffOne(*trans, selection->SequenceNumber()));
    }
  } catch (...) {
    trans->Dispose();
    throw;
  }
  trans->Dispose();

  CSelection* written = SelectWriteOffNotes(notes);
  const bool finished = posting.Finish(written);
  written->Dispose();
  if (!finished) throw SettlementRefusal{NotPostedText()};
}

// What the check before the dialog finds of the selection's invoices.
struct WriteOffSurvey {
  bool debtors = false, creditors = false, complete = false, unposted = false;
  std::vector<uint32_t> outstanding;  // the invoices to write off, by sequence number
  void Add(const CTransaction& trans, uint32_t sequence) {
    const uint16_t type = trans.RShortType();
    if (type != kDI && type != kCI) return;
    if (!trans.IsPosted()) {
      unposted = true;
      return;
    }
    if (std::fabs(trans.RGross() - trans.RAmtPaid()) < kWriteOffZero) {
      complete = true;
      return;
    }
    (type == kDI ? debtors : creditors) = true;
    outstanding.push_back(sequence);
  }
};

// The survey from the four fields it asks, decoded in one walk of the table's records (a
// whole transaction read for each invoice cost several times more). False when the table
// cannot be walked so: the survey is then read record by record.
bool SurveyFields(CSelection* selection, WriteOffSurvey* survey) {
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  if (files == nullptr || files->Set() == nullptr) return false;
  struct Walk {
    CTransaction* record;
    WriteOffSurvey* survey;
    CLFile* table;
  } walk{new CTransaction, survey, files->TableFile()};
  walk.record->IRecord(selection);
  static constexpr int16_t kSurveyFields[] = {kTransType, kTransGross, kTransStatus, kTransAmtPaid};
  auto each = [](uint32_t, OSErr error, void* reference) {
    auto* w = static_cast<Walk*>(reference);
    if (error == noErr) w->survey->Add(*w->record, w->table->VisitedSequenceNumber());
    return !w->survey->unposted;
  };
  const bool read = files->TableFile()->ReadFieldsOfAll(kSurveyFields, int(std::size(kSurveyFields)), files->Set(),
                                                        walk.record->ImageBuffer(), each, &walk);
  walk.record->Dispose();
  return read;
}

// The accepted accounts become the next run's defaults.
void StoreWriteOffAccounts(const tWriteOffConfPB& block) {
  if (gDocGlobals == nullptr) return;
  std::memcpy(gDocGlobals->debtorWriteOffAccount, block.debtorWriteOffAccount, kAccountDeptBytes);
  std::memcpy(gDocGlobals->creditorWriteOffAccount, block.creditorWriteOffAccount, kAccountDeptBytes);
  gGlobals.ModelToSections();
  CSession::WriteGlobals(kDocGlobalsArea);
}

}  // namespace

tWriteOffConfPB DefaultWriteOffBlock() {
  tWriteOffConfPB block;
  block.date = gPeriods.ClampedCurrentDate();
  block.period = gPeriods.FindPeriod(block.date, true);
  GetIndStringFromResource(block.description, 142, 6);
  if (gDocGlobals) {
    CopyPStringLL(gDocGlobals->debtorWriteOffAccount, block.debtorWriteOffAccount, kAccountDeptBytes);
    CopyPStringLL(gDocGlobals->creditorWriteOffAccount, block.creditorWriteOffAccount, kAccountDeptBytes);
  }
  return block;
}

bool WriteOffInvoices(CSelection* selection, const tWriteOffConfPB* given) {
  if (!Allowed(kAdjustmentsPrivilege) || selection == nullptr) return false;
  if (!selection->TryLock()) {
    LockFailedAlert(CorrectionText(tCorrectionText::kRecordsLocked).c_str(),
                    CorrectionText(tCorrectionText::kWriteOffLocked).c_str());
    return false;
  }
  struct Unlocker {
    CSelection* s;
    ~Unlocker() { s->Unlock(); }
  } unlocker{selection};

  // Only invoices take part: a quote or journal beside them is passed over, not refused.
  WriteOffSurvey survey;
  if (!SurveyFields(selection, &survey)) {
    survey = WriteOffSurvey();
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    for (selection->FirstRecord(); !selection->EndSelection() && !survey.unposted; selection->NextRecord()) {
      trans->Read();
      if (trans->ReadError() == 0) survey.Add(*trans, selection->SequenceNumber());
    }
    trans->Dispose();
  }
  if (survey.unposted) {
    StdAlert(2, 114);
    return false;
  }
  const bool debtors = survey.debtors, creditors = survey.creditors;
  if (!debtors && !creditors) {
    StdAlert(2, 107);
    return false;
  }
  if (survey.complete) {
    StdAlert(2, 108);
    return false;
  }

  tWriteOffConfPB block = given ? *given : DefaultWriteOffBlock();
  block.hasDebtorInvoices = debtors;
  block.hasCreditorInvoices = creditors;
  if (given == nullptr && !AskWriteOff(block)) return false;

  return RunSettlement(16, CorrectionText(tCorrectionText::kWriteOffTitle).c_str(), [&] {
    StoreWriteOffAccounts(block);
    WriteOffAll(selection, block, survey.outstanding);
  });
}
