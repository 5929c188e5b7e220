// The data model's questions answered over the open document's selections. A record
// found by code comes through its code's index: the index gives the record number, and
// a selection of that one record reads and writes it. Walks over a table follow the
// index of the field they are ordered by; the records of a parent, a period or a
// payment link come from a search through their field's index.
#include "model/document/documentservices.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/country.h"
#include "foundation/files/imagefiles.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/business/servicerecords.h"
#include "schema/schema.h"
#include "model/ledgers/taxdocument.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"

namespace {

// Answers the data model's questions by opening a short-lived Bound, which pairs a selection of
// one table with a record object and disposes of both when the scope ends. The selection is filled
// by an index lookup, a search or a walk; its records are then read into results, handed to the
// caller's callback, or changed and written back. With no document open the methods give empty
// answers. Two things outlast a call: the invoice lock, held from LockInvoicesAfter to
// UnlockInvoices, and the tax table. BindDocumentServices puts these answers in force when a
// document opens and withdraws them when it closes.
constexpr uint16_t kSystemBK = TwoLetterCode("BK");
constexpr uint16_t kSystemPL = TwoLetterCode("PL");
// Lookup asked for field 0 gives a record number, the form AddToSelection takes; field 1 is the
// SequenceNumber.
constexpr int16_t kSlotField = 0;
constexpr int16_t kSequenceField = 1;

// A selection of one table with a record object of its class bound to it, both ended
// with the scope.
template <class Record>
class Bound {
 public:
  // The record object is attached to the selection, so the selection's position decides which
  // record Read loads. The members are initialised in the order of their declaration, the
  // selection first.
  explicit Bound(int16_t table)
      : selection(CSelection::New(table, "")), record(*new Record) {
    record.IRecord(selection);
  }
  ~Bound() {
    // The record goes first, so that it is never left attached to a selection already disposed of.
    record.Dispose();
    selection->Dispose();
  }
  // A copy would dispose of the same record and selection a second time.
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

  // Selects the records whose field equals the code (letter case ignored); answers how
  // many. A code held by one record of an indexed field selects it through the index
  // alone. A code holding "@" or "?" would be a pattern to the index, which would find the
  // codes it matches: it is compared with each stored code as it stands.
  int32_t SelectEqual(int16_t field, ConstStringPtr code) {
    selection->ClearSelection();
    // An empty code selects nothing, so records whose field is empty cannot be found through this
    // method.
    if (code[0] == 0) return 0;
    // This branch reads the whole table. The result is still sorted by the field's index where it
    // has one, else it stays in record order.
    if (!selection->IsIndexed(field) || HoldsWildcard(code))
      return SelectWhere(selection->IsIndexed(field) ? field : -1,
                         [&](ConstStringPtr stored) { return MatchPStrings(stored, code) == 0; }, field);
    const int16_t key = selection->KeyNumber(field);
    const int32_t matches = selection->Exists(key, code);
    // A single match needs no walk: the index gives its record number, and FirstRecord stands on
    // it so that the caller may Read at once.
    if (matches == 1) {
      uint32_t slot = 0;
      if (!selection->Lookup(key, code, kSlotField, &slot, sizeof slot)) return 0;
      selection->AddToSelection(int32_t(slot));
      selection->FirstRecord();
      return selection->RecordsInSelection();
    }
    if (matches == 0) return 0;
    // Several records share the code, and one Lookup gives a single record number, so a walk
    // gathers them all, sorted by the field.
    return SelectWhere(field, [&](ConstStringPtr stored) { return MatchPStrings(stored, code) == 0; },
                       field);
  }

  // Every record, in the order of orderField's index (record order for -1), whose text
  // field the test accepts.
  template <class Test>
  int32_t SelectWhere(int16_t orderField, Test test, int16_t field) {
    selection->AllRecords();
    // The walk and its result use the same selection, so the accepted record numbers wait here
    // until the walk is over; adding them earlier would change the set being walked.
    std::vector<int32_t> accepted;
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      Str255 stored = {};
      // A Str255 holds 256 bytes, so no more than that is fetched however large the field is.
      selection->FetchField(field, stored, int16_t(std::min<int>(selection->FieldSize(field), 256)));
      if (test(stored)) accepted.push_back(selection->RecordNumber());
    }
    selection->ClearSelection();
    for (int32_t recordNumber : accepted) selection->AddToSelection(recordNumber);
    // The sort needs the final set of records, and FirstRecord follows it so that the selection
    // stands on the first record of the sorted order.
    if (orderField >= 0) selection->SortByKey(selection->KeyNumber(orderField), kAscending);
    selection->FirstRecord();
    return selection->RecordsInSelection();
  }

  // Selects the record with the sequence number; false when none. Through the sequence
  // number's index where the table has one (Transaction does), else by a walk.
  bool SelectSequence(uint32_t sequence) {
    selection->ClearSelection();
    if (selection->IsIndexed(kSequenceField)) {
      const int16_t key = selection->KeyNumber(kSequenceField);
      uint32_t slot = 0;
      // Exists is asked before Lookup; when either finds nothing the selection stays empty, as it
      // was cleared above.
      if (selection->Exists(key, &sequence) == 0 ||
          !selection->Lookup(key, &sequence, kSlotField, &slot, sizeof slot))
        return false;
      selection->AddToSelection(int32_t(slot));
      selection->FirstRecord();
      return !selection->EndSelection();
    }
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      if (selection->SequenceNumber() != sequence) continue;
      // The record number is taken before ClearSelection, which empties the selection the walk
      // stands in.
      const int32_t recordNumber = selection->RecordNumber();
      selection->ClearSelection();
      selection->AddToSelection(recordNumber);
      selection->FirstRecord();
      return true;
    }
    selection->ClearSelection();
    return false;
  }

  // Every record in the order of the field's index (record order for -1).
  void SelectAll(int16_t orderField = -1) {
    // The position is not set here: callers go on with Each or FirstRecord before they read a
    // record.
    selection->AllRecords();
    if (orderField >= 0) selection->SortByKey(selection->KeyNumber(orderField), kAscending);
  }

  // Reads each selected record into the record object; visit answers false to stop.
  template <class Visit>
  void Each(Visit visit) {
    // The callback must leave this selection alone, because the loop steps through it. A visitor
    // that needs other records uses a Bound of its own, as PostedMovement does for the
    // transactions.
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record.Read();
      if (!visit(record)) return;
    }
  }

  // Each selected record read for a privileged update, changed and written with every
  // field; answers how many.
  template <class Change>
  int32_t UpdateEach(Change change) {
    int32_t n = 0;
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      // No lock attempt is tested here, unlike in UpdateCurrency and UpdateAllOffLedgers, so no
      // record is skipped and the count equals the number of records walked.
      record.ReadForPrivilegedUpdate();
      change(record);
      record.WriteCombined();
      ++n;
    }
    return n;
  }

  CSelection* const selection;
  Record& record;
};

// The test made before a selection is created; while gIFS is null the methods return their empty
// answers instead.
bool DocumentOpen() { return gIFS != nullptr; }

// A text field of the selection's current record, its length kept within the field.
void CurrentText(CSelection* selection, int16_t field, StringPtr text) {
  const int16_t size = int16_t(std::min<int>(selection->FieldSize(field), 256));
  text[0] = 0;
  selection->FetchField(field, text, size);
  // A stored length byte may claim more than the field holds. In an 8-byte field a length of 12 is
  // cut to 7, the bytes left after the length byte.
  if (text[0] >= size) text[0] = uint8_t(size - 1);
}

// "code-" followed by anything: a ledger of the account.
bool IsLedgerOf(ConstStringPtr concat, ConstStringPtr code) {
  // The hyphen must stand right after the code. For account "4000", "4000-" and "4000-SYD" pass,
  // while "40001-" fails because its fifth character is "1".
  if (code[0] == 0 || concat[0] <= code[0] || concat[code[0] + 1] != '-') return false;
  // The account part is copied out as a P-string of its own, so that MatchPStrings can compare it
  // with the code, letter case ignored.
  Str255 head;
  head[0] = code[0];
  std::memcpy(head + 1, concat + 1, code[0]);
  return MatchPStrings(head, code) == 0;
}

// Selects the ledgers of the account in Concat order; answers how many.
int32_t SelectLedgersOf(Bound<CLedger>& ledgers, ConstStringPtr account) {
  // The test looks at the beginning of Concat only, so this walks the whole ledger table and then
  // sorts the matches.
  return ledgers.SelectWhere(
      CLedger::kConcat, [&](ConstStringPtr concat) { return IsLedgerOf(concat, account); },
      CLedger::kConcat);
}

// The ledgers of the account, in Concat order.
template <class Visit>
void ForEachLedgerOf(Bound<CLedger>& ledgers, ConstStringPtr account, Visit visit) {
  SelectLedgersOf(ledgers, account);
  // The wrapper answers true each time, so the visitor sees all ledgers of the account and cannot
  // stop the walk.
  ledgers.Each([&](CLedger& ledger) {
    visit(ledger);
    return true;
  });
}

bool IsCurrencyRecord(COffLedger& record) {
  // The table holds records of other kinds too, so a match by name alone does not make a currency.
  // The kind is compared exactly, letter case included.
  Str255 kind;
  record.RKind(kind);
  return PToStd(kind) == "CUR";
}

}  // namespace

// ---- Ledgers and currencies ------------------------------------------------------------

void SelectionDocument::ForEachPandLSource(
    ConstStringPtr plAccount, const std::function<void(uint16_t, CLedger&)>& visit) {
  if (!DocumentOpen()) return;
  // The account codes are collected in full before the first ledger is visited, so no selection of
  // accounts is open while the visitor runs.
  for (const std::string& code : PandLSourceAccounts(plAccount)) {
    Str255 account;
    StdToP(code, account);
    // The type stays 0 when ReadAccount refuses the code, which it does unless exactly one account
    // has it.
    uint16_t type = 0;
    ReadAccount(account, [&](CAccount& record) { type = record.RType(); });
    Bound<CLedger> ledgers(kLedgerFile);
    ForEachLedgerOf(ledgers, account, [&](CLedger& ledger) { visit(type, ledger); });
  }
}

// A line's Account holds the ledger's Concat as it stands ("4000-" without a department),
// so the Account index finds the ledger's lines directly.
double SelectionDocument::PostedMovement(ConstStringPtr concat, tPeriod p, bool anyStatus) {
  double movement = 0;
  if (!DocumentOpen()) return movement;
  Bound<CTransaction> transactions(kTransactionFile);
  // The transactions have a selection of their own, so looking up each line's parent does not move
  // the walk over the lines.
  Bound<CDetail> details(kDetailFile);
  details.SelectEqual(CDetail::kAccount, concat);
  details.Each([&](CDetail& line) {
    // The period is tested on the line itself, before the costlier search for its transaction.
    if (line.RPeriod() != p) return true;
    // A line whose parent transaction is not found adds nothing.
    if (!transactions.SelectSequence(uint32_t(line.GetLong(CDetail::kParentSeq)))) return true;
    transactions.record.Read();
    // Take a posted line with debit 100, a line of an unposted invoice with credit 30 and a line
    // of a quote with credit 50. Without anyStatus the movement is 100; with it the movement is
    // 100 - 30 = 70, the quote left out both times.
    if (!transactions.record.IsPosted() && (!anyStatus || IsOrderOrQuote(transactions.record.RShortType())))
      return true;
    movement += line.GetMoney(CDetail::kDebit) - line.GetMoney(CDetail::kCredit);
    return true;
  });
  return movement;
}

void SelectionDocument::FirstLedgerOf(ConstStringPtr account, StringPtr concat) {
  concat[0] = 0;
  if (!DocumentOpen()) return;
  Bound<CLedger> ledgers(kLedgerFile);
  // SelectLedgersOf leaves the selection on the first ledger in Concat order, so one Read is
  // enough.
  if (SelectLedgersOf(ledgers, account) == 0) return;
  ledgers.record.Read();
  ledgers.record.RConcat(concat);
}

void SelectionDocument::ForEachCurrency(ConstStringPtr code,
                                        const std::function<void(COffLedger&)>& visit) {
  if (!DocumentOpen()) return;
  Bound<COffLedger> records(kOffLedgerFile);
  records.SelectEqual(COffLedger::kName, code);
  records.Each([&](COffLedger& record) {
    // Records of another kind that share the name are passed over without a word to the visitor.
    if (IsCurrencyRecord(record)) visit(record);
    return true;
  });
}

bool SelectionDocument::UpdateCurrency(ConstStringPtr code,
                                       const std::function<void(COffLedger&)>& change) {
  if (!DocumentOpen()) return false;
  Bound<COffLedger> records(kOffLedgerFile);
  records.SelectEqual(COffLedger::kName, code);
  for (records.selection->FirstRecord(); !records.selection->EndSelection();
       records.selection->NextRecord()) {
    records.record.Read();
    // The kind is checked on a plain read, so a record that is no currency is never locked.
    if (!IsCurrencyRecord(records.record)) continue;
    // A record that cannot be locked also answers false, so a caller cannot tell this from a
    // currency without a record. In both cases the change has not been called.
    if (!records.record.TryReadWithLock()) return false;
    change(records.record);
    // The write comes before the unlock, so that nobody else can change the record between the
    // two. The first currency record found ends the search.
    records.record.Write();
    records.record.Unlock();
    return true;
  }
  return false;
}

void SelectionDocument::AccountCurrency(ConstStringPtr account, StringPtr currency) {
  currency[0] = 0;
  // ReadAccount does not call back for an unknown code, and the currency then keeps the empty text
  // set above.
  ReadAccount(account, [&](CAccount& record) { record.RCurrency(currency); });
}

void SelectionDocument::FirstBankAccountIn(ConstStringPtr currency, StringPtr account) {
  account[0] = 0;
  if (!DocumentOpen()) return;
  Bound<CAccount> accounts(kAccountFile);
  accounts.SelectAll(CAccount::kCode);
  accounts.Each([&](CAccount& record) {
    Str255 theirs;
    record.RCurrency(theirs);
    // An empty currency matches bank accounts whose own currency field is empty, so it finds the
    // first of those.
    if (record.RSystem() != kSystemBK || MatchPStrings(theirs, currency) != 0) return true;
    record.RCode(account);
    // Answering false ends the walk at the first match, which is the lowest code because the
    // accounts are sorted by code.
    return false;
  });
}

bool SelectionDocument::CurrencyInUse(ConstStringPtr currency) {
  if (!DocumentOpen() || currency[0] == 0) return false;
  Bound<CAccount> accounts(kAccountFile);
  // Unlike FirstBankAccountIn, an empty currency has been answered with false above, so accounts
  // with an empty currency field do not count as using one.
  return accounts.SelectEqual(CAccount::kCurrency, currency) > 0;
}

// ---- Names, jobs and accounts ----------------------------------------------------------

bool SelectionDocument::NameCodeExists(ConstStringPtr code) {
  if (!DocumentOpen()) return false;
  Bound<CName> names(kNameFile);
  return names.SelectEqual(CName::kCode, code) > 0;
}

namespace {

// "prefix@": the codes that begin with the prefix, as the code index finds them.
void PrefixPattern(ConstStringPtr prefix, StringPtr pattern) {
  CopyPStringLL(prefix, pattern, 255);
  ConcatCtoPString(pattern, "@");
}

}  // namespace

bool SelectionDocument::FirstNameCodeWithPrefix(ConstStringPtr prefix, StringPtr code) {
  code[0] = 0;
  if (!DocumentOpen()) return false;
  Bound<CName> names(kNameFile);
  Str255 pattern;
  PrefixPattern(prefix, pattern);
  CSelection* selection = names.selection;
  // The index finds the first code that fits the pattern and copies it out, without a selection
  // being built.
  if (!selection->LookupFirst(selection->KeyNumber(CName::kCode), pattern, CName::kCode, code,
                              selection->FieldSize(CName::kCode)))
    return false;
  // The length is kept within the field, as CurrentText does for codes read from a selection.
  if (code[0] >= selection->FieldSize(CName::kCode))
    code[0] = uint8_t(selection->FieldSize(CName::kCode) - 1);
  return true;
}

// The codes with the prefix come through the code index and are walked from the greatest
// down to the first not above the limit.
bool SelectionDocument::GreatestNameCodeWithPrefix(ConstStringPtr prefix, ConstStringPtr limit,
                                                   StringPtr code) {
  code[0] = 0;
  if (!DocumentOpen()) return false;
  Bound<CName> names(kNameFile);
  Str255 pattern;
  PrefixPattern(prefix, pattern);
  CSelection& selection = *names.selection;
  selection.Search(kSearchNew, CName::kCode, kRelEqual, pattern);
  // With the codes in descending order, the first one that passes the limit is the greatest. For
  // "SMITH09", "SMITH02" and "SMITH01" with the limit "SMITH05", the first is skipped and
  // "SMITH02" is the answer.
  selection.SortByKey(selection.KeyNumber(CName::kCode), kDescending);
  for (selection.FirstRecord(); !selection.EndSelection(); selection.NextRecord()) {
    Str255 stored;
    CurrentText(&selection, CName::kCode, stored);
    // A code equal to the limit is accepted; only greater ones are skipped.
    if (MatchPStrings(stored, limit) > 0) continue;
    CopyPString(stored, code);
    return true;
  }
  return false;
}

int32_t SelectionDocument::ReadNamesWithPrefix(ConstStringPtr prefix,
                                               const std::function<void(CName&)>& read) {
  // An empty prefix would give the pattern "@", which fits any code, so it is answered with 0
  // names instead.
  if (!DocumentOpen() || prefix[0] == 0) return 0;
  Bound<CName> names(kNameFile);
  Str255 pattern;
  PrefixPattern(prefix, pattern);
  names.selection->Search(kSearchNew, CName::kCode, kRelEqual, pattern);
  int32_t count = 0;
  for (names.selection->FirstRecord(); !names.selection->EndSelection(); names.selection->NextRecord()) {
    names.record.Read();
    read(names.record);
    ++count;
  }
  return count;
}

bool SelectionDocument::ReadName(ConstStringPtr code, const std::function<void(CName&)>& read) {
  if (!DocumentOpen()) return false;
  Bound<CName> names(kNameFile);
  // Where several names share the code, the first is read, unlike ReadAccount, which insists on
  // exactly one.
  if (names.SelectEqual(CName::kCode, code) == 0) return false;
  names.record.Read();
  read(names.record);
  return true;
}

bool SelectionDocument::UpdateName(ConstStringPtr code,
                                   const std::function<void(CName&)>& change) {
  if (!DocumentOpen()) return false;
  Bound<CName> names(kNameFile);
  if (names.SelectEqual(CName::kCode, code) == 0) return false;
  names.selection->FirstRecord();
  // Only the record the selection stands on is changed, even if more names match the code;
  // UpdateEach would change them all.
  names.record.ReadForPrivilegedUpdate();
  change(names.record);
  names.record.WriteCombined();
  return true;
}

int32_t SelectionDocument::UpdateDebtors(const std::function<void(CName&)>& change) {
  if (!DocumentOpen()) return 0;
  Bound<CName> names(kNameFile);
  // The customer-type index finds the debtors: no other name is read, and each is read once.
  names.selection->Search(kSearchNew, CName::kCustomerType, kRelEqual, int(CName::kHasBalance));
  int32_t n = 0;
  for (names.selection->FirstRecord(); !names.selection->EndSelection();
       names.selection->NextRecord()) {
    names.record.Read();
    // The type is tested again on the record just read, and a name that no longer has it is
    // neither changed nor counted.
    if (names.record.RCustType() != CName::kHasBalance) continue;
    // The record is already in memory, so the update begins on it as it stands instead of reading
    // it again as UpdateName does.
    names.record.BeginPrivilegedUpdate();
    change(names.record);
    names.record.WriteCombined();
    ++n;
  }
  return n;
}

bool SelectionDocument::TransactionNamesCode(ConstStringPtr code) {
  if (!DocumentOpen()) return false;
  Bound<CTransaction> transactions(kTransactionFile);
  return transactions.SelectEqual(kTransNameCode, code) > 0;
}

bool SelectionDocument::JobCodeExists(ConstStringPtr code) {
  if (!DocumentOpen()) return false;
  Bound<CJob> jobs(kJobFile);
  return jobs.SelectEqual(CJob::kCode, code) > 0;
}

bool SelectionDocument::ReadAccount(ConstStringPtr code,
                                    const std::function<void(CAccount&)>& read) {
  if (!DocumentOpen()) return false;
  Bound<CAccount> accounts(kAccountFile);
  // A code held by two accounts is refused like an unknown one, since there would be no telling
  // which account is meant.
  if (accounts.SelectEqual(CAccount::kCode, code) != 1) return false;
  accounts.record.Read();
  read(accounts.record);
  return true;
}

bool SelectionDocument::UpdateAccount(ConstStringPtr code,
                                      const std::function<void(CAccount&)>& change) {
  if (!DocumentOpen()) return false;
  Bound<CAccount> accounts(kAccountFile);
  if (accounts.SelectEqual(CAccount::kCode, code) != 1) return false;
  // The selection holds exactly one record at this point, so UpdateEach calls the change once.
  accounts.UpdateEach(change);
  return true;
}

std::vector<std::string> SelectionDocument::ProfitAndLossAccounts() {
  std::vector<std::string> codes;
  if (!DocumentOpen()) return codes;
  Bound<CAccount> accounts(kAccountFile);
  accounts.SelectAll(CAccount::kCode);
  accounts.Each([&](CAccount& record) {
    // The accounts are walked by code, so the codes come out sorted.
    if (record.RSystem() == kSystemPL) {
      Str255 code;
      record.RCode(code);
      codes.push_back(PToStd(code));
    }
    return true;
  });
  return codes;
}

std::vector<std::string> SelectionDocument::PandLSourceAccounts(ConstStringPtr plAccount) {
  std::vector<std::string> codes;
  if (!DocumentOpen()) return codes;
  Bound<CAccount> accounts(kAccountFile);
  accounts.SelectAll(CAccount::kCode);
  accounts.Each([&](CAccount& record) {
    Str255 pandl, code;
    record.RPandL(pandl);
    // Both conditions count: an account that names plAccount but is not of a profit-and-loss type
    // is left out.
    if (IsProfitAndLossType(record.RType()) && MatchPStrings(pandl, plAccount) == 0) {
      record.RCode(code);
      codes.push_back(PToStd(code));
    }
    return true;
  });
  return codes;
}

void SelectionDocument::ReadLedgersOf(ConstStringPtr account,
                                      const std::function<void(CLedger&)>& read) {
  if (!DocumentOpen()) return;
  Bound<CLedger> ledgers(kLedgerFile);
  ForEachLedgerOf(ledgers, account, read);
}

int32_t SelectionDocument::UpdateLedgersOf(ConstStringPtr account,
                                           const std::function<void(CLedger&)>& change) {
  if (!DocumentOpen()) return 0;
  Bound<CLedger> ledgers(kLedgerFile);
  // An account without ledgers answers 0 and writes nothing.
  if (SelectLedgersOf(ledgers, account) == 0) return 0;
  return ledgers.UpdateEach(change);
}

int32_t SelectionDocument::UpdateAllLedgers(const std::function<void(CLedger&)>& change) {
  if (!DocumentOpen()) return 0;
  Bound<CLedger> ledgers(kLedgerFile);
  // Sorting by Concat fixes the order in which the change sees the ledgers.
  ledgers.SelectAll(CLedger::kConcat);
  return ledgers.UpdateEach(change);
}

int32_t SelectionDocument::UpdateAllOffLedgers(const std::function<void(COffLedger&)>& change) {
  if (!DocumentOpen()) return 0;
  Bound<COffLedger> records(kOffLedgerFile);
  records.SelectAll();
  int32_t n = 0;
  for (records.selection->FirstRecord(); !records.selection->EndSelection();
       records.selection->NextRecord()) {
    // A record that cannot be locked is left as it is and not counted, so the result can be
    // smaller than the number of records in the table.
    if (!records.record.TryReadWithLock()) continue;
    change(records.record);
    records.record.Write();
    records.record.Unlock();
    ++n;
  }
  return n;
}

int32_t SelectionDocument::CountLedgersAndOffLedgers() {
  if (!DocumentOpen()) return 0;
  Bound<CLedger> ledgers(kLedgerFile);
  Bound<COffLedger> records(kOffLedgerFile);
  ledgers.SelectAll();
  records.SelectAll();
  // This counts all records of both tables, including off-ledger records that UpdateAllOffLedgers
  // might skip for want of a lock.
  return ledgers.selection->RecordsInSelection() + records.selection->RecordsInSelection();
}

bool SelectionDocument::LockInvoicesAfter(tDate date, std::vector<tAgeingInvoice>& invoices) {
  invoices.clear();
  if (!DocumentOpen()) return true;
  // A lock left from an earlier call is released first; lockedInvoices has room for one selection,
  // and overwriting it would lose the means to unlock the old one.
  UnlockInvoices();
  CSelection* table = CSelection::New(kTransactionFile, "");
  // On a refused lock the answer is false, the list is empty and the selection made for the lock
  // is disposed of here, as no one else holds it.
  if (!table->TryLock()) {
    table->Dispose();
    return false;
  }
  // After a true answer with a document open, the lock stays in force beyond this method, until
  // UnlockInvoices. It therefore has a selection of its own and not a Bound, which would end with
  // the scope.
  lockedInvoices = table;
  Bound<CTransaction> transactions(kTransactionFile);
  transactions.SelectAll(kTransNameCode);
  transactions.Each([&](CTransaction& record) {
    Str255 type, name;
    record.RType(type);
    // The date itself is excluded: an invoice dated on it is skipped, one dated a day later is
    // taken. Transactions of other types and unposted invoices are skipped as well.
    if (PToStd(type) != "DII" || !record.IsPosted() || record.RTransDate() <= date) return true;
    tAgeingInvoice invoice;
    // The sequence number is kept because SetInvoiceAging finds the invoice by it later.
    invoice.sequence = transactions.selection->SequenceNumber();
    record.GetText(kTransNameCode, name);
    invoice.nameCode = PToStd(name);
    invoice.aging = record.RAging();
    // A paid invoice moves to the new cycle too; it adds nothing to its name's total.
    invoice.outstanding = record.RGross() - record.RAmtPaid();
    invoices.push_back(std::move(invoice));
    return true;
  });
  return true;
}

void SelectionDocument::SetInvoiceAging(uint32_t sequence, int16_t cycle) {
  if (!DocumentOpen()) return;
  Bound<CTransaction> transactions(kTransactionFile);
  // A sequence number that no longer has a transaction is ignored.
  if (!transactions.SelectSequence(sequence)) return;
  transactions.UpdateEach([cycle](CTransaction& record) { record.SetShort(kTransAging, cycle); });
}

void SelectionDocument::UnlockInvoices() {
  // With no lock held this does nothing, so it may be called at any time and more than once.
  if (lockedInvoices == nullptr) return;
  lockedInvoices->Unlock();
  lockedInvoices->Dispose();
  // The cleared pointer is what marks the lock as released for the next call.
  lockedInvoices = nullptr;
}

// ---- Contacts, jobs and transactions ---------------------------------------------------

namespace {

constexpr int16_t kAccountNotBankFlag = 1;  // a BK account that reconciles as no bank
constexpr int16_t kPaymentInvoiceID = CPayment::kInvoiceID;
constexpr int16_t kPaymentCashTrans = CPayment::kCashTrans;

// The stored name's sequence number: that of the record its selection holds when it was
// read from one, else that of the name stored with its code; 0 when there is none.
uint32_t StoredNameSequence(const CName& name) {
  CSelection* own = name.Selection();
  // The own selection is trusted only for a name that is not new and while the selection stands on
  // a record; before the first or past the last there is no number to read.
  if (own != nullptr && !name.IsNew() && !own->EndSelection() && !own->BeforeSelection())
    return own->SequenceNumber();
  Str255 code;
  name.RCode(code);
  Bound<CName> names(kNameFile);
  // A code that several names share gives 0, as it does not say which one is meant.
  if (names.SelectEqual(CName::kCode, code) != 1) return 0;
  return names.selection->SequenceNumber();
}

// Whether the detail line's account is a bank account that reconciles: System BK without
// account flag 1. The answers are kept per account code for the walk.
class BankAccounts {
 public:
  bool IsBank(ConstStringPtr lineAccount) {
    std::string code = PToStd(lineAccount);
    // For "1100-SYD" the part before the hyphen is "1100"; a text without a hyphen is used whole,
    // since substr then takes all of it.
    code = code.substr(0, code.find('-'));  // a department code adds nothing here
    auto known = answers.find(code);
    if (known != answers.end()) return known->second;
    Str255 account;
    StdToP(code, account);
    // An account that is not found counts as no bank, and that answer is kept too, so the code is
    // looked up once for the life of this object.
    bool bank = false;
    if (accounts.SelectEqual(CAccount::kCode, account) == 1) {
      accounts.record.Read();
      bank = accounts.record.RSystem() == kSystemBK &&
             !accounts.record.TestFlags(kAccountNotBankFlag);
    }
    answers.emplace(code, bank);
    return bank;
  }

 private:
  Bound<CAccount> accounts{kAccountFile};
  std::map<std::string, bool> answers;
};

// The transaction's detail lines in line order, through the lines' parent index.
std::vector<tPurgeCandidate::BankLine> LinesOf(Bound<CDetail>& details, uint32_t sequence,
                                               BankAccounts& banks) {
  std::vector<tPurgeCandidate::BankLine> lines;
  CSelection& selection = *details.selection;
  // A new search replaces what the shared selection held for the previous transaction, so one
  // Bound serves a whole walk over transactions.
  selection.Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(sequence));
  if (selection.Empty()) return lines;
  selection.SortByField(1, int(CDetail::kSort), int(kAscending));
  for (selection.FirstRecord(); !selection.EndSelection(); selection.NextRecord()) {
    Str255 dept, account;
    CurrentText(&selection, CDetail::kDept, dept);
    CurrentText(&selection, CDetail::kAccount, account);
    tPurgeCandidate::BankLine line;
    line.dept = PToStd(dept);
    // The caller's BankAccounts is passed in so that its answers carry over from one transaction
    // to the next.
    line.bankAccount = banks.IsBank(account);
    selection.FetchField(CDetail::kStatement, &line.statement, sizeof line.statement);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

// The name's contacts through the Contacts parent index, in Order; the role test reads
// only those few records.
std::vector<tContactPerson> SelectionDocument::ContactsOf(const CName& name, int32_t mask) {
  std::vector<tContactPerson> contacts;
  // Roles are 16 bits wide, so only the low half of the mask counts: 0x10000 asks for no role and
  // gives no contacts.
  if (!DocumentOpen() || uint16_t(mask) == 0) return contacts;
  const uint32_t parent = StoredNameSequence(name);
  // A name that is not stored has no sequence number, and so no contacts could point to it.
  if (parent == 0) return contacts;
  Bound<CPerson> people(kContactsFile);
  CSelection& selection = *people.selection;
  selection.Search(kSearchNew, CPerson::kParentSeq, kRelEqual, int32_t(parent));
  if (selection.Empty()) return contacts;
  selection.SortByField(1, int(CPerson::kOrder), int(kAscending));
  people.Each([&](CPerson& person) {
    // One shared bit is enough. With mask 0x0006, a person with role 0x0004 is taken and one with
    // 0x0001 is not. The casts keep bit 15 from spreading through sign extension.
    if ((uint16_t(person.GetShort(CPerson::kRole)) & uint16_t(mask)) == 0) return true;
    tContactPerson contact = {};
    // The beginning of the record image is copied byte for byte, so tContactPerson must keep the
    // layout of that image. The smaller size limits the copy, and what it does not reach stays
    // zero.
    std::memcpy(&contact, person.ImageBuffer(),
                std::min<size_t>(sizeof contact, size_t(person.ImageSize())));
    contacts.push_back(contact);
    return true;
  });
  return contacts;
}

bool SelectionDocument::JobHasPendingEntries(ConstStringPtr code) {
  if (!DocumentOpen() || code[0] == 0) return false;
  Bound<CJobEntry> entries(kJobSheetFile);
  CSelection& selection = *entries.selection;
  selection.Search(kSearchNew, CJobEntry::kJob, kRelEqual, code);
  if (selection.Empty()) return false;
  // The second search narrows the result of the first, so only entries of this job with pending
  // status remain.
  selection.Search(kSearchNarrow, CJobEntry::kStatus, kRelEqual, int(kEntryPending));
  return !selection.Empty();
}

bool SelectionDocument::UpdateJob(ConstStringPtr code, const std::function<bool(CJob&)>& change) {
  if (!DocumentOpen()) return false;
  Bound<CJob> jobs(kJobFile);
  if (jobs.SelectEqual(CJob::kCode, code) != 1) return false;
  // False means that there is not exactly one such job, or that its record could not be locked.
  if (!jobs.record.TryReadWithLock()) return false;
  // The callback's answer decides whether the job is written. The lock is released in either case,
  // and the result is true even when the callback declined to change anything.
  if (change(jobs.record)) jobs.record.Write();
  jobs.record.Unlock();
  return true;
}

// The Job table has no index on SequenceNumber: a field sort reads each job once.
bool SelectionDocument::NewestJobCode(StringPtr code) {
  code[0] = 0;
  if (!DocumentOpen()) return false;
  Bound<CJob> jobs(kJobFile);
  jobs.SelectAll();
  if (jobs.selection->Empty()) return false;
  // The highest sequence number comes first in descending order, so the first record is the job
  // added last.
  jobs.selection->SortByField(1, int(kSequenceField), int(kDescending));
  jobs.selection->FirstRecord();
  jobs.record.Read();
  jobs.record.RCode(code);
  return true;
}

std::vector<tReferenceUse> SelectionDocument::TransactionsFrom(uint32_t from) {
  std::vector<tReferenceUse> uses;
  if (!DocumentOpen()) return uses;
  Bound<CTransaction> transactions(kTransactionFile);
  CSelection& selection = *transactions.selection;
  selection.Search(kSearchNew, kSequenceField, kRelGreaterEqual, int32_t(from));
  // The newest transactions come first, so a caller looking for the latest use of a reference
  // meets it at the front.
  selection.SortByKey(selection.KeyNumber(kSequenceField), kDescending);
  transactions.Each([&](CTransaction& record) {
    Str255 text;
    tReferenceUse use;
    // The same buffer serves three fields; each text is copied into the result before the next
    // call overwrites it.
    use.ourRef = PToStd(record.ROurRef(text));
    use.type = PToStd(record.RType(text));
    use.paymentMethod = record.RPaymentMethod();
    use.bank = PToStd(record.RContra(text));
    uses.push_back(std::move(use));
    return true;
  });
  return uses;
}

std::vector<tPurgeCandidate> SelectionDocument::TransactionsUpTo(tPeriod p) {
  std::vector<tPurgeCandidate> candidates;
  if (!DocumentOpen()) return candidates;
  Bound<CTransaction> transactions(kTransactionFile);
  Bound<CDetail> details(kDetailFile);
  // This lives as long as the walk, so an account used by many transactions is read once.
  BankAccounts banks;
  CSelection& selection = *transactions.selection;
  selection.Search(kSearchNew, kTransPeriod, kRelLessEqual, int(p));
  transactions.Each([&](CTransaction& record) {
    // Recurring transactions are never candidates, which is why the recurring field is set to 0
    // below without being read.
    if (record.RRecurring()) return true;
    Str255 type;
    tPurgeCandidate t;
    // The sequence number comes from the selection, which Each keeps on the record it has just
    // read.
    t.sequence = selection.SequenceNumber();
    t.type = PToStd(record.RType(type));
    t.flags = record.RFlags();
    t.period = record.RPeriod();
    t.recurring = 0;
    t.taxCycle = record.RGSTCycle();
    // The lines are gathered through the separate details selection, so the walk over the
    // transactions keeps its place.
    t.lines = LinesOf(details, t.sequence, banks);
    candidates.push_back(std::move(t));
    return true;
  });
  return candidates;
}

std::vector<uint32_t> SelectionDocument::NegativePaymentCashTransactions() {
  std::vector<uint32_t> cash;
  if (!DocumentOpen()) return cash;
  Bound<CPayment> payments(kPaymentsFile);
  CSelection& selection = *payments.selection;
  selection.Search(kSearchNew, kPaymentInvoiceID, kRelLess, int32_t(0));
  for (selection.FirstRecord(); !selection.EndSelection(); selection.NextRecord()) {
    uint32_t sequence = 0;
    selection.FetchField(kPaymentCashTrans, &sequence, sizeof sequence);
    cash.push_back(sequence);
  }
  // unique removes only neighbouring equals, so the sort must come first: 52, 17, 52 becomes 17,
  // 52, 52 and then 17, 52.
  std::sort(cash.begin(), cash.end());
  cash.erase(std::unique(cash.begin(), cash.end()), cash.end());
  return cash;
}

// The payments and the transaction with its lines go as one change of the journal; the
// image, which lives outside the document, once the transaction is gone.
void SelectionDocument::DeleteTransaction(uint32_t sequence) {
  if (!DocumentOpen()) return;
  Bound<CTransaction> transactions(kTransactionFile);
  if (!transactions.SelectSequence(sequence)) return;
  int32_t flags = 0;
  // The flags are read before the deletion, because afterwards there is no record left to tell
  // whether an image exists.
  transactions.selection->FetchField(kTransFlags, &flags, sizeof flags);
  const bool hasImage = (flags & fTrans_HasScan) != 0;

  const int32_t session = BeginSessionTransaction(kTransDeleteRecord);
  Bound<CPayment> payments(kPaymentsFile);
  CSelection& paid = *payments.selection;
  // The set is built in three steps: links to this transaction as invoice, then those with it as
  // receipt or payment, less those whose InvoiceID is below 0. For sequence 120, the links 120/95
  // and 88/120 (InvoiceID/CashTrans) are deleted, while -7/120 stays.
  paid.Search(kSearchNew, kPaymentInvoiceID, kRelEqual, int32_t(sequence));
  paid.Search(kSearchExtend, kPaymentCashTrans, kRelEqual, int32_t(sequence));
  paid.Search(kSearchRemove, kPaymentInvoiceID, kRelLess, int32_t(0));
  paid.DeleteSelection();
  transactions.selection->FirstRecord();
  transactions.selection->DeleteRecord();
  EndSessionTransaction(session);

  // The file cannot be part of the session transaction, so it is removed after that has ended.
  if (hasImage) RemoveTransactionImageFileForSeq(int32_t(sequence));
}

// Within the caller's session transaction, so the names go with the change that made them.
void SelectionDocument::WriteYearNames() {
  gPeriods.WriteYearNames();
}

// ---- Products and system lines ---------------------------------------------------------

namespace {

// The values run on from 4 to 10 and are the table's field numbers, so a name put in between would
// shift all that follow.
enum : int16_t {
  kInventoryProductSeq = 4,
  kInventoryLocation,
  kInventoryIdentifier,
  kInventoryExpiry,
  kInventoryQty,
  kInventoryStartQty,
  kInventoryNewQty,
};

// The Inventory table has no record class of its own.
class InventoryRecord : public CGenericRecord {
 public:
  // Bound creates its record with no arguments, so this constructor supplies the table number that
  // the generic record needs.
  InventoryRecord() : CGenericRecord(kInventoryFile) {}
};

void LoadInventory(CSelection* selection, const unsigned char* image, tInventoryEntry& entry) {
  Str255 text;
  // The sequence number is the selection's and not one of the fields below, so the selection must
  // stand on the record whose image is passed.
  entry.sequence = selection->SequenceNumber();
  selection->BFetch(image, kInventoryProductSeq, &entry.productSeq, sizeof entry.productSeq);
  // The text buffer is used again for the next field, so each value is copied into the entry at
  // once.
  entry.location = PToStd(selection->Fetch(image, kInventoryLocation, text));
  entry.identifier = PToStd(selection->Fetch(image, kInventoryIdentifier, text));
  selection->BFetch(image, kInventoryExpiry, &entry.expiry, sizeof entry.expiry);
  selection->BFetch(image, kInventoryQty, &entry.qty, sizeof entry.qty);
  selection->BFetch(image, kInventoryStartQty, &entry.stockTakeStartQty, sizeof(double));
  selection->BFetch(image, kInventoryNewQty, &entry.stockTakeNewQty, sizeof(double));
}

// The reverse of LoadInventory for fields 4 to 10; both must name the same fields with the same
// sizes. The entry's sequence is not stored, since it identifies the record and is not one of
// these fields.
void StoreInventory(CSelection* selection, unsigned char* image, const tInventoryEntry& entry) {
  Str255 text;
  selection->BStash(image, kInventoryProductSeq, &entry.productSeq, sizeof entry.productSeq);
  StdToP(entry.location, text);
  selection->Stash(image, kInventoryLocation, text);
  StdToP(entry.identifier, text);
  selection->Stash(image, kInventoryIdentifier, text);
  selection->BStash(image, kInventoryExpiry, &entry.expiry, sizeof entry.expiry);
  selection->BStash(image, kInventoryQty, &entry.qty, sizeof entry.qty);
  selection->BStash(image, kInventoryStartQty, &entry.stockTakeStartQty, sizeof(double));
  selection->BStash(image, kInventoryNewQty, &entry.stockTakeNewQty, sizeof(double));
}

}  // namespace

// The product's records follow the ProductSeq index from the start of the table.
std::vector<tInventoryEntry> SelectionDocument::InventoryOf(uint32_t productSeq) {
  std::vector<tInventoryEntry> entries;
  if (!DocumentOpen()) return entries;
  Bound<InventoryRecord> inventory(kInventoryFile);
  CSelection* selection = inventory.selection;
  // The index tells at once when a product has no stock records, which saves the walk.
  if (selection->Exists(selection->KeyNumber(kInventoryProductSeq), &productSeq) == 0) return entries;
  std::vector<unsigned char> image(size_t(selection->BufferSize()));
  inventory.SelectAll(kInventoryProductSeq);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    selection->LoadRecord(image.data());
    tInventoryEntry entry;
    LoadInventory(selection, image.data(), entry);
    // The records are sorted by product, so the first greater number ends the walk. For product 12
    // among 10, 12, 12, 15, the first is passed over, two are taken and 15 stops the loop.
    if (entry.productSeq > productSeq) break;
    if (entry.productSeq == productSeq) entries.push_back(std::move(entry));
  }
  return entries;
}

void SelectionDocument::WriteInventory(const tInventoryEntry& entry) {
  if (!DocumentOpen()) return;
  Bound<InventoryRecord> inventory(kInventoryFile);
  CSelection* selection = inventory.selection;
  std::vector<unsigned char> image(size_t(selection->BufferSize()));
  // An entry whose sequence number is no longer in the table falls through and is added as a new
  // record.
  if (entry.sequence != 0 && inventory.SelectSequence(entry.sequence)) {
    // The stored image is loaded under the lock and only the entry's fields are replaced in it, so
    // the rest of the record is kept. If the lock is refused, nothing is written.
    if (!selection->LoadRecordWithLock(image.data())) return;
    StoreInventory(selection, image.data(), entry);
    selection->WriteRecord(image.data());
    selection->UnlockCurrentRecord();
    return;
  }
  // A new image starts from zeros, so that bytes StoreInventory does not set hold no leftovers.
  selection->ZeroBuffer(image.data());
  StoreInventory(selection, image.data(), entry);
  selection->CreateAndWrite(image.data());
}

void SelectionDocument::DeleteInventory(uint32_t sequence) {
  // A sequence of 0 marks an entry not yet stored, so there is nothing to delete.
  if (!DocumentOpen() || sequence == 0) return;
  Bound<InventoryRecord> inventory(kInventoryFile);
  if (!inventory.SelectSequence(sequence)) return;
  inventory.selection->FirstRecord();
  inventory.selection->DeleteRecord();
}

bool SelectionDocument::IsSupplier(ConstStringPtr nameCode) {
  bool supplier = false;
  // The callback does not run for an unknown code, which leaves the answer false.
  ReadName(nameCode, [&](CName& name) { supplier = name.GetShort(CName::kSupplierType) >= 1; });
  return supplier;
}

bool SelectionDocument::FindProduct(ConstStringPtr code, CProduct& product) {
  if (!DocumentOpen()) return false;
  Bound<CProduct> products(kProductFile);
  if (products.SelectEqual(CProduct::kCode, code) == 0) return false;
  products.record.Read();
  // The whole image of the caller's record is overwritten, including changes not yet written. Both
  // objects are CProduct, so the layouts agree.
  std::memcpy(product.ImageBuffer(), products.record.ImageBuffer(), size_t(product.ImageSize()));
  return true;
}

uint16_t SelectionDocument::AccountSystem(ConstStringPtr account) {
  // 0 is also the answer for an account that cannot be read.
  uint16_t system = 0;
  ReadAccount(account, [&](CAccount& record) { system = record.RSystem(); });
  return system;
}

// ---- Binding ---------------------------------------------------------------------------

namespace {

// The open document's tax table, read from its TaxRate records; none while no document is
// open.
void BindTaxTable(bool open) {
  // The table is remembered between calls, so that the next opening or closing can dispose of the
  // one made here.
  static CTaxTab* table = nullptr;
  if (table != nullptr) {
    // gTaxTab is cleared only while it still points to this table; one that other code has put in
    // its place is left alone. This comes before DisposeAll, so that the global does not point to
    // a disposed table.
    if (gTaxTab == table) gTaxTab = nullptr;
    table->DisposeAll();
    table = nullptr;
  }
  if (!open) return;
  table = new CTaxTab;
  table->IList();
  // Refused only for value-added codes in a U.S. document: they stay as read, unconverted.
  if (!table->ReadTaxRates()) ConsoleOutput("[ERROR] value-added tax codes in a U.S. document");
  // The table is published only after the rates are read, and also when ReadTaxRates has refused.
  gTaxTab = table;
}

}  // namespace

void BindDocumentServices(CFileSys* document, tPerData* periods) {
  // These objects are static because the setters below are given their addresses, which must stay
  // valid after this function returns.
  static SelectionDocument answers;
  static SelectionTaxDocument taxes;
  // The document pointer is only tested for null; the answers themselves look at gIFS, so that
  // must be set as well before they find anything.
  const bool open = document != nullptr;
  // On closing, the invoice lock goes first, before the answers are withdrawn from their callers.
  if (!open) answers.UnlockInvoices();
  // One object answers four sets of questions, and the tax questions have their own. All five are
  // bound or unbound together, so no service is left pointing at a closed document.
  SetDocumentQueries(open ? &answers : nullptr);
  SetRecordQueries(open ? &answers : nullptr);
  SetProductQueries(open ? &answers : nullptr);
  SetSystemLineQueries(open ? &answers : nullptr);
  SetTaxDocument(open ? &taxes : nullptr);
  // A caller may leave the periods out, and the block in the document's globals is then used. For
  // that, gDocGlobals must be set before this call.
  if (periods == nullptr && gDocGlobals != nullptr) periods = &gDocGlobals->periods;
  gPeriods.IPeriods(open ? periods : nullptr);
  gDocCountrySettings = open && gDocGlobals ? &gDocGlobals->countrySettings : nullptr;
  // The year names are read only after IPeriods has bound the periods block.
  if (open) gPeriods.ReadYearNames();
  // The tax table is read last, when the queries, the periods and the country settings are in
  // place.
  BindTaxTable(open);
}
