// The payment history's rows. Every set is searched afresh from the document: the window
// re-builds on each tab, pop-up and box change. The Payments records of the set and the
// transactions at their other ends are found by walks of the indexes (by invoice, by cash
// transaction, by sequence number), and of each record only the fields the rows use are read.
#include "receivables/history/historyrows.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/periods.h"
#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "posting/checks/tablescan.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kTransSequenceField = 1;

// A selection owned by the scope.
class OwnedTransactions {
 public:
  OwnedTransactions() : sel(CSelection::New(kTransactionFile, "history")) {}
  ~OwnedTransactions() { sel->Dispose(); }
  OwnedTransactions(const OwnedTransactions&) = delete;
  OwnedTransactions& operator=(const OwnedTransactions&) = delete;
  CSelection* operator->() const { return sel; }
  CSelection* get() const { return sel; }

 private:
  CSelection* sel;
};

void SearchText(CSelection* sel, int16_t mode, int16_t field, const std::string& text) {
  Str255 pattern;
  StdToP(text, pattern);
  sel->Search(mode, field, kRelEqual, pattern);
}

// The name code as a search pattern: a head office takes in its branches.
std::string NamePattern(const std::string& code) {
  return !code.empty() && code.back() == '.' ? code + "@" : code;
}

bool IsCashType(const std::string& type) { return type.size() >= 2 && (type.compare(0, 2, "CP") == 0 || type.compare(0, 2, "CR") == 0); }
bool IsInvoiceType(const std::string& type) {
  return type.size() >= 2 && (type.compare(0, 2, "DI") == 0 || type.compare(0, 2, "CI") == 0);
}

// The posted payments of the set's kind: types "CP" to "CR@", status "P@".
void KeepPostedPayments(CSelection* sel) {
  Str255 low, high;
  StdToP("CP", low);
  StdToP("CRZZ", high);
  sel->Search(kSearchNarrow, kTransType, kRelGreaterEqual, low);
  sel->Search(kSearchNarrow, kTransType, kRelLessEqual, high);
  SearchText(sel, kSearchNarrow, kTransStatus, "P@");
}

struct tFound {
  int32_t record = -1;
  std::string type;
  bool found = false;
};

// The transaction of a sequence number: its record number and type.
tFound FindBySequence(int32_t sequence) {
  tFound found;
  if (sequence <= 0) return found;
  OwnedTransactions one;
  one->Search(kSearchNew, kTransSequenceField, kRelEqual, sequence);
  if (one->RecordsInSelection() != 1) return found;
  one->FirstRecord();
  found.record = one->RecordNumber();
  Str255 type;
  one->FetchField(kTransType, type, sizeof type);
  found.type = PToStd(type);
  found.found = true;
  return found;
}

struct tMember {
  int32_t record;
  uint32_t sequence;
  std::string type;
};

// The selection's members in record-number order with their sequence numbers and types:
// from the packed records' Type fields alone where the table allows, else each read whole.
std::vector<tMember> TypesOfMembers(CSelection* sel) {
  std::vector<tMember> members;
  auto* files = dynamic_cast<CFilesystemSelection*>(sel);
  if (files != nullptr) {
    const bool read = posting::ScanTableFields(files->TableFile(), {kTransType}, files->Set(),
                                               [&](CLFile& file, const unsigned char* fields, uint32_t record) {
                                                 Str255 type;
                                                 file.BFetch(fields, kTransType, type, sizeof type);
                                                 members.push_back({int32_t(record), file.VisitedSequenceNumber(),
                                                                    PToStd(type)});
                                               });
    if (read && int32_t(members.size()) == sel->RecordsInSelection()) return members;
    members.clear();
  }
  for (sel->FirstRecord(); !sel->EndSelection(); sel->NextRecord()) {
    Str255 type;
    sel->FetchField(kTransType, type, sizeof type);
    members.push_back({sel->RecordNumber(), sel->SequenceNumber(), PToStd(type)});
  }
  std::sort(members.begin(), members.end(), [](const tMember& a, const tMember& b) { return a.record < b.record; });
  return members;
}

// The members of the selection sorted by TransDate, newest first.
std::vector<tMember> NewestFirst(CSelection* sel) {
  const std::vector<tMember> byRecord = TypesOfMembers(sel);
  const int16_t fields[1] = {kTransTransDate};
  const tDirection directions[1] = {kDescending};
  sel->VSortByField(1, fields, directions);
  std::vector<tMember> members;
  members.reserve(byRecord.size());
  for (sel->FirstRecord(); !sel->EndSelection(); sel->NextRecord()) {
    const int32_t record = sel->RecordNumber();
    const auto at = std::lower_bound(byRecord.begin(), byRecord.end(), record,
                                     [](const tMember& m, int32_t r) { return m.record < r; });
    if (at != byRecord.end() && at->record == record) members.push_back(*at);
  }
  return members;
}

std::vector<int32_t> SortedOnce(std::vector<int32_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// The items (value << 32 | record number, in that order) of the index of a four-byte field
// whose values are among the values (sorted, each once). Values lying close together are
// taken by one walk of the index's leaves, the items between passed over, rather than a
// search each. False when the field has no such index or a page of it is damaged.
bool KeyItemsAmong(CSelection* sel, int16_t field, const std::vector<int32_t>& values, std::vector<uint64_t>* items) {
  constexpr int64_t kNear = 32;
  auto* files = dynamic_cast<CFilesystemSelection*>(sel);
  items->clear();
  if (files == nullptr) return false;
  for (size_t i = 0; i < values.size();) {
    size_t j = i + 1;
    while (j < values.size() && int64_t(values[j]) - values[j - 1] <= kNear) ++j;
    if (!files->IntegerKeyItems(field, values[i], values[j - 1], items)) return false;
    i = j;
  }
  items->erase(std::remove_if(items->begin(), items->end(),
                              [&](uint64_t item) {
                                return !std::binary_search(values.begin(), values.end(), int32_t(uint32_t(item >> 32)));
                              }),
               items->end());
  std::sort(items->begin(), items->end());
  return true;
}

// The Payments records of a tab's heads, by the head's sequence number, and the
// transactions at their other ends (record number, and type when asked), by theirs. A
// sequence number held twice (a damaged table) is found as neither, as a search for it
// would answer.
struct tTabLinks {
  std::unordered_map<int32_t, std::vector<tPaymentLink>> of;
  std::unordered_map<int32_t, tFound> named;
};

// The links through the indexes, only the Payments records' link fields read, and of the
// other ends nothing but their types when those are wanted; false when an index cannot be
// walked so.
bool LinksThroughIndexes(const std::vector<int32_t>& heads, bool invoices, bool wantTypes, tTabLinks* out) {
  std::vector<uint64_t> items;
  CSelection* payments = CSelection::New(kPaymentsFile, "history links");
  const bool walked = KeyItemsAmong(payments, invoices ? CPayment::kInvoiceID : CPayment::kCashTrans, heads, &items);
  payments->Dispose();
  if (!walked) return false;
  std::vector<int32_t> records, others;
  for (uint64_t item : items) records.push_back(int32_t(uint32_t(item)));
  for (const tPaymentLink& link : PaymentsAt(records)) {
    out->of[invoices ? link.invoice : link.cash].push_back(link);
    const int32_t other = invoices ? link.cash : link.invoice;
    if (other > 0) others.push_back(other);
  }
  OwnedTransactions named;
  if (!KeyItemsAmong(named.get(), kTransSequenceField, SortedOnce(std::move(others)), &items)) return false;
  for (size_t k = 0; k < items.size();) {
    size_t end = k + 1;
    while (end < items.size() && items[end] >> 32 == items[k] >> 32) ++end;
    tFound one;
    if (end - k == 1) {
      one.record = int32_t(uint32_t(items[k]));
      one.found = true;
      if (wantTypes) named->AddToSelection(one.record);
    }
    out->named.emplace(int32_t(uint32_t(items[k] >> 32)), one);
    k = end;
  }
  if (wantTypes) {
    std::unordered_map<int32_t, std::string> typeAt;
    for (tMember& member : TypesOfMembers(named.get())) typeAt.emplace(member.record, std::move(member.type));
    for (auto& [sequence, one] : out->named)
      if (one.found) one.type = typeAt[one.record];
  }
  return true;
}

// The same by joins from the whole set, each joined record read whole: for a document whose
// indexes cannot be walked so.
void LinksThroughJoins(CSelection* set, bool invoices, tTabLinks* out) {
  CSelection* payments = CSelection::New(kPaymentsFile, "history links");
  payments->JoinFrom(set, true, kTransSequenceField, invoices ? CPayment::kInvoiceID : CPayment::kCashTrans);
  for (const tPaymentLink& link : PaymentsIn(payments)) out->of[invoices ? link.invoice : link.cash].push_back(link);
  OwnedTransactions joined;
  joined->JoinFrom(payments, true, invoices ? CPayment::kCashTrans : CPayment::kInvoiceID, kTransSequenceField);
  payments->Dispose();
  for (joined->FirstRecord(); !joined->EndSelection(); joined->NextRecord()) {
    tFound one;
    one.record = joined->RecordNumber();
    Str255 type;
    joined->FetchField(kTransType, type, sizeof type);
    one.type = PToStd(type);
    one.found = true;
    auto [at, added] = out->named.emplace(int32_t(joined->SequenceNumber()), one);
    if (!added) at->second = tFound{};
  }
}

// The set the tab is built from, for the query.
void SelectTabSet(const tHistoryQuery& query, CSelection* sel) {
  const bool byName = query.lookup != kHistoryLookupInvoice && query.lookup != kHistoryLookupPayment;
  if (byName) {
    const std::string pattern = NamePattern(query.code);
    if (query.tab == tHistoryTab::kAll) {
      SearchText(sel, kSearchNew, kTransNameCode, pattern);
      Str255 none = {0};
      sel->Search(kSearchNarrow, kTransStatus, kRelNotEqual, none);
    } else if (query.tab == tHistoryTab::kPayments) {
      SearchText(sel, kSearchNew, kTransNameCode, pattern);
      KeepPostedPayments(sel);
    } else {
      const char* side = query.lookup == kHistoryLookupCreditor ? "CI" : "DI";
      SearchText(sel, kSearchNew, kTransType, std::string(side) + "I");
      if (!query.unpaidOnly) SearchText(sel, kSearchExtend, kTransType, std::string(side) + "C");
      SearchText(sel, kSearchNarrow, kTransNameCode, pattern);
      SearchText(sel, kSearchNarrow, kTransStatus, "P");
    }
    return;
  }
  // By reference: the invoice or the payment, and what it ties to on the other tab.
  SearchText(sel, kSearchNew, kTransOurRef, query.code);
  SearchText(sel, kSearchNarrow, kTransStatus, "P");
  std::vector<uint32_t> own;
  for (sel->FirstRecord(); !sel->EndSelection(); sel->NextRecord()) {
    Str255 type;
    sel->FetchField(kTransType, type, sizeof type);
    const std::string t = PToStd(type);
    const bool keep = query.lookup == kHistoryLookupInvoice ? IsInvoiceType(t) : t >= "CPC" && t <= "CRD" && t != "CR";
    if (keep) own.push_back(sel->SequenceNumber());
  }
  sel->ClearSelection();
  auto add = [&](int32_t sequence) {
    const tFound found = FindBySequence(sequence);
    if (found.found && !sel->Test(found.record)) sel->AddToSelection(found.record);
  };
  for (uint32_t sequence : own) add(int32_t(sequence));
  const bool other = (query.lookup == kHistoryLookupInvoice && query.tab == tHistoryTab::kPayments) ||
                     (query.lookup == kHistoryLookupPayment && query.tab == tHistoryTab::kInvoices);
  if (!other) return;
  for (uint32_t sequence : own) {
    const auto links = query.lookup == kHistoryLookupInvoice ? PaymentsByInvoice(int32_t(sequence))
                                                            : PaymentsByCash(int32_t(sequence));
    for (const tPaymentLink& link : links) add(query.lookup == kHistoryLookupInvoice ? link.cash : link.invoice);
  }
}

}  // namespace

std::vector<tHistoryRow> BuildHistoryRows(const tHistoryQuery& query) {
  std::vector<tHistoryRow> rows;
  if (query.code.empty()) return rows;
  OwnedTransactions set;
  SelectTabSet(query, set.get());
  const std::vector<tMember> members = NewestFirst(set.get());
  if (query.tab == tHistoryTab::kAll) {
    for (const tMember& member : members) rows.push_back({member.record, false, {}, false, false});
    return rows;
  }
  const bool invoices = query.tab == tHistoryTab::kInvoices;
  // A reference lookup's set may hold both kinds: only the tab's own head a group.
  auto isHead = [invoices](const tMember& member) {
    return invoices ? IsInvoiceType(member.type) : IsCashType(member.type);
  };
  std::vector<int32_t> heads;
  for (const tMember& member : members)
    if (isHead(member)) heads.push_back(int32_t(member.sequence));
  // The links and their other ends of 10^4 invoices are found together, not a search each.
  tTabLinks found;
  if (!LinksThroughIndexes(SortedOnce(std::move(heads)), invoices, !invoices && query.unpaidOnly, &found)) {
    found = tTabLinks{};
    LinksThroughJoins(set.get(), invoices, &found);
  }
  const auto& linksOf = found.of;
  auto namedBy = [&](int32_t sequence) {
    const auto at = sequence > 0 ? found.named.find(sequence) : found.named.end();
    return at == found.named.end() ? tFound{} : at->second;
  };
  const std::vector<tPaymentLink> none;
  for (const tMember& member : members) {
    if (!isHead(member)) continue;
    const size_t headAt = rows.size();
    rows.push_back({member.record, false, {}, false, true});
    const auto own = linksOf.find(int32_t(member.sequence));
    const std::vector<tPaymentLink>& links = own == linksOf.end() ? none : own->second;
    size_t kept = 0;
    for (const tPaymentLink& link : links) {
      tHistoryRow row;
      row.hasLink = true;
      row.link = link;
      if (invoices) {
        if (link.cash < 0) {  // settled without cash: contra or write-off
          rows.push_back(row);
          continue;
        }
        const tFound payment = namedBy(link.cash);
        row.record = payment.record;
        row.missing = !payment.found;
        rows.push_back(row);
        continue;
      }
      if (link.invoice < 1) {  // an overpayment held for the name
        rows.push_back(row);
        ++kept;
        continue;
      }
      const tFound invoice = namedBy(link.invoice);
      if (query.unpaidOnly && invoice.found && !invoice.type.empty() && invoice.type.back() == 'C') continue;
      row.record = invoice.record;
      row.missing = !invoice.found;
      rows.push_back(row);
      ++kept;
    }
    // Unpaid only: a payment whose every allocation went is not listed.
    if (!invoices && query.unpaidOnly && !links.empty() && kept == 0) rows.resize(headAt);
  }
  return rows;
}

bool ResolveHistoryLookup(tHistoryQuery& query, std::string* shownName) {
  if (query.code.empty()) return false;
  const bool byName = query.lookup != kHistoryLookupInvoice && query.lookup != kHistoryLookupPayment;
  if (byName) {
    CSelection* names = CSelection::New(kNameFile, "history name");
    SearchText(names, kSearchNew, CName::kCode, query.code);
    bool found = names->RecordsInSelection() > 0;
    if (found) {
      auto* name = new CName;
      name->IRecord(names);
      names->FirstRecord();
      name->Read();
      const bool debtor = name->RCustType() >= 1, creditor = name->RSuppType() >= 1;
      if (debtor && !creditor) {
        query.lookup = kHistoryLookupDebtor;
      } else if (creditor && !debtor) {
        query.lookup = kHistoryLookupCreditor;
      } else {
        OwnedTransactions invoices;
        SearchText(invoices.get(), kSearchNew, kTransNameCode, query.code);
        SearchText(invoices.get(), kSearchNarrow, kTransType, "DI@");
        SearchText(invoices.get(), kSearchNarrow, kTransStatus, "P");
        query.lookup = invoices->RecordsInSelection() > 0 ? kHistoryLookupDebtor : kHistoryLookupCreditor;
      }
      if (shownName) {
        Str255 text;
        name->RName(text);
        *shownName = PToStd(text);
      }
      name->Dispose();
    }
    names->Dispose();
    if (found) return true;
  }
  // A reference: its type chooses invoice or payment.
  OwnedTransactions found;
  SearchText(found.get(), kSearchNew, kTransOurRef, query.code);
  SearchText(found.get(), kSearchNarrow, kTransStatus, "P");
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    Str255 text;
    found->FetchField(kTransType, text, sizeof text);
    const std::string type = PToStd(text);
    if (!IsInvoiceType(type) && !IsCashType(type)) continue;
    query.lookup = IsInvoiceType(type) ? kHistoryLookupInvoice : kHistoryLookupPayment;
    query.tab = IsInvoiceType(type) ? tHistoryTab::kInvoices : tHistoryTab::kPayments;
    if (shownName) {
      found->FetchField(kTransNameCode, text, sizeof text);
      const std::string code = PToStd(text);
      std::string name;
      CSelection* names = CSelection::New(kNameFile, "history name");
      SearchText(names, kSearchNew, CName::kCode, code);
      if (names->RecordsInSelection() > 0) {
        names->FirstRecord();
        names->FetchField(CName::kName, text, sizeof text);
        name = PToStd(text);
      }
      names->Dispose();
      *shownName = code + ": " + name;
    }
    return true;
  }
  return false;
}

std::string HistoryCellText(const tHistoryRow& row, int16_t field, CTransaction* transaction) {
  Str255 text;
  text[0] = 0;
  if (row.record >= 0 && transaction) {
    Str255 currency, type;
    transaction->RCurrency(currency);
    transaction->RType(type);
    const std::string typeText = PToStd(type);
    switch (field) {
      case kTransType:
        return typeText.substr(0, 3);
      case kTransGross:
        return FormatCurrency(row.hasLink ? row.link.amount : transaction->RGross(), currency, 1);
      case kHistoryOutstandingField:
        if (IsCashType(typeText)) return {};
        return FormatCurrency(transaction->RGross() - transaction->RAmtPaid(), currency, 1);
      case kTransTransDate:
        NumberFormatter().FmtDtoP(0, transaction->RTransDate(), text);
        return PToStd(text);
      case kTransPeriod:
        gPeriods.ShortName(transaction->RPeriod(), text);
        return PToStd(text);
      case kTransPrinted:
        return transaction->RPrinted() != 0 ? "P" : "";
      default:
        transaction->TryFetch(field, text);
        return PToStd(text);
    }
  }
  // An allocation with no transaction to show.
  const bool contra = row.hasLink && row.link.cash < 0;
  Str255 none = {0};
  switch (field) {
    case kTransTransDate:
      if (!row.hasLink) return {};
      NumberFormatter().FmtDtoP(0, row.link.date, text);
      return PToStd(text);
    case kTransType:
      return contra ? "~" : row.missing ? "??" : "++";
    case kTransDescription:
    case kTransToFrom:
      return contra ? "Contra/Writeoff" : row.missing ? "Missing!" : "Overpayment";
    case kTransGross:
      return row.hasLink ? FormatCurrency(row.link.amount, none, 1) : std::string();
    default:
      return {};
  }
}

tHistoryBalances HistoryBalances(const std::string& code) {
  tHistoryBalances sums;
  if (code.empty()) return sums;
  CSelection* names = CSelection::New(kNameFile, "history balances");
  SearchText(names, kSearchNew, CName::kCode, NamePattern(code));
  auto* name = new CName;
  name->IRecord(names);
  for (names->FirstRecord(); !names->EndSelection(); names->NextRecord()) {
    names->LoadRecord(name->ImageBuffer());
    sums.d90 += name->RDBal90();
    sums.d60 += name->RDBal60();
    sums.d30 += name->RDBal30();
    sums.current += name->RDCurrent();
    sums.creditor += name->RCCurrent();
  }
  sums.total = sums.d90 + sums.d60 + sums.d30 + sums.current;
  name->Dispose();
  names->Dispose();
  return sums;
}

bool ReadTransactionAt(int32_t record, CTransaction* transaction) {
  if (record < 0 || !transaction || !transaction->Selection()) return false;
  CSelection* sel = transaction->Selection();
  sel->ClearSelection();
  sel->AddToSelection(record);
  if (sel->RecordsInSelection() != 1) return false;
  return transaction->ReadAtIndex(0);
}
