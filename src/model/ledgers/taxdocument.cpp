// The tax table's document side over selections. The TaxRate, Account and Detail tables
// have no index on their tax codes, so those questions walk the table; the tables the
// tax table reads in full are small, and the walks of Detail stop at the first use.
#include "model/ledgers/taxdocument.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "schema/schema.h"
#include "model/ledgers/taxrate.h"

namespace {

constexpr tDBTransaction kTransTax = 27;
constexpr uint16_t kTypeCL = TwoLetterCode("CL");
constexpr uint16_t kSystemGR = TwoLetterCode("GR");
// Passed to FieldOffset by TaxCodeInUse to find the tax code within a Detail image.
constexpr int16_t kDetailTaxCode = 9;

// A selection of every record of a table in the order of one of its fields' index (the
// record order without one), ended with the scope.
class TableWalk {
 public:
  // The image buffer takes its size from the selection, so one record of the table fits. With an
  // orderField the walk follows that field's key upwards.
  explicit TableWalk(int16_t table, int16_t orderField = -1)
      : selection(CSelection::New(table, "")), image(size_t(selection->BufferSize())) {
    selection->AllRecords();
    if (orderField >= 0) selection->SortByKey(selection->KeyNumber(orderField), kAscending);
  }
  ~TableWalk() { selection->Dispose(); }
  TableWalk(const TableWalk&) = delete;
  TableWalk& operator=(const TableWalk&) = delete;

  // Calls visit with each record's image until it answers false.
  template <class Visit>
  void Each(Visit visit) {
    // One buffer serves all records, so a visitor must copy what it wants to keep past its own
    // call. When visit answers false the selection stays on that record, and
    // MakeTaxReceivedAccount relies on this to write the account it found.
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      selection->LoadRecord(image.data());
      if (!visit(image.data())) return;
    }
  }

  // Must stay declared before image: members are initialised in declaration order, and image asks
  // this selection for its size.
  CSelection* const selection;
  std::vector<unsigned char> image;
};

// A record object of a table detached from any selection, for its accessors over an image.
template <class Record>
struct Detached {
  // The object comes from new and ends through Dispose. It has no selection, so changes made
  // through its accessors reach the document only when its image is handed to a selection's
  // WriteRecord.
  Detached() : record(*new Record) { record.IRecord(nullptr); }
  ~Detached() { record.Dispose(); }
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;
  void Load(const unsigned char* image) {
    // Overwrites the whole record object. The source must hold at least ImageSize() bytes of a
    // record of the same table.
    std::memcpy(record.ImageBuffer(), image, size_t(record.ImageSize()));
  }
  Record& record;
};

// A two-letter field counts as unset both as zero and as two spaces.
bool Blank(uint16_t twoLetters) {
  return twoLetters == 0 || twoLetters == TwoLetterCode("  ");
}

// "code-" followed by anything: a department ledger of the account.
bool IsDepartmentLedgerOf(ConstStringPtr concat, ConstStringPtr code) {
  // The length test comes first, so the index after the code is within concat. For code "2100",
  // "2100-A" has '-' at position 5 and goes on; "2100" is too short and "21001-A" has '1' there.
  if (concat[0] <= code[0] || concat[code[0] + 1] != '-') return false;
  unsigned char head[256];
  head[0] = code[0];
  // The part before the dash is rebuilt as a P-string so that MatchPStrings compares it by the
  // same rule as whole codes.
  std::memcpy(head + 1, concat + 1, code[0]);
  return MatchPStrings(head, code) == 0;
}

bool FieldEquals(const unsigned char* image, CSelection* selection, int16_t field,
                 ConstStringPtr code) {
  // FieldOffset counts 16 bytes more than the image does: a field at offset 40 starts at byte 24
  // of the image. ReadStoredRates makes the same correction.
  return MatchPStrings(image + selection->FieldOffset(field) - 16, code) == 0;
}

}  // namespace

// Gives each record's image with its sequence number, the key by which RewriteTaxRecords finds the
// record again. Without a document the list is empty.
std::vector<TaxDocument::StoredRate> SelectionTaxDocument::ReadStoredRates() {
  std::vector<StoredRate> records;
  if (gIFS == nullptr) return records;
  TableWalk walk(kTaxRateFile);
  walk.Each([&](const unsigned char* image) {
    // The image is copied because the walk loads the next record into the same buffer.
    records.push_back({walk.selection->SequenceNumber(),
                       std::vector<unsigned char>(image, image + walk.image.size())});
    return true;
  });
  int32_t codeAt = walk.selection->FieldOffset(kTaxRateTaxCode) - 16;
  // The sort is stable, so records with the same code keep the order in which the walk met them.
  std::stable_sort(records.begin(), records.end(), [codeAt](const auto& a, const auto& b) {
    return MatchPStrings(a.image.data() + codeAt, b.image.data() + codeAt) < 0;
  });
  return records;
}

std::vector<std::vector<unsigned char>> SelectionTaxDocument::ReadTaxRecords() {
  std::vector<std::vector<unsigned char>> records;
  for (auto& stored : ReadStoredRates()) records.push_back(std::move(stored.image));
  return records;
}

// Matches rates to records by sequence number in three steps: overwrite the named records, delete
// the rest, create what is left. With records 5, 6 and 7 stored and rates 5, 7 and 0 given, 5 and
// 7 are overwritten, 6 is deleted, and the last rate gets a new record whose number is stored
// through its sequence pointer.
void SelectionTaxDocument::RewriteTaxRecords(const std::vector<RateToStore>& rates) {
  // A document open read-only (damaged, or opened so) keeps the rates as stored; the table in
  // memory has the converted ones.
  if (gIFS == nullptr || gIFS->IsReadOnly()) return;
  StSessionTransaction operation(kTransTax);
  std::map<uint32_t, const unsigned char*> named;
  // Sequence 0 marks a rate without a record, so it is kept out of the map and reaches the
  // creating loop.
  for (const RateToStore& rate : rates)
    if (*rate.sequence != 0) named.emplace(*rate.sequence, rate.image);
  std::set<uint32_t> rewritten;
  CSelection* selection = CSelection::New(kTaxRateFile, "");
  selection->AllRecords();
  std::vector<int32_t> gone;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    const uint32_t sequence = selection->SequenceNumber();
    auto found = named.find(sequence);
    // A record goes if no rate names it, or if an earlier record with its sequence number has
    // already taken the rate. Deletion waits until the walk is over, so the selection is not
    // changed while being stepped through.
    if (found == named.end() || rewritten.count(sequence)) {
      gone.push_back(selection->RecordNumber());
      continue;
    }
    if (selection->WriteRecord(found->second) != noErr) {
      // The selection is a plain pointer, so it must be disposed of by hand before the throw.
      selection->Dispose();
      throw RecordNotWritten();
    }
    rewritten.insert(sequence);
  }
  if (!gone.empty()) {
    CSelection* doomed = CSelection::New(kTaxRateFile, "");
    // Starts from an empty selection, so DeleteSelection takes just the records collected in gone.
    doomed->ClearSelection();
    for (int32_t recordNumber : gone) doomed->AddToSelection(recordNumber);
    doomed->DeleteSelection();
    doomed->Dispose();
  }
  for (const RateToStore& rate : rates) {
    // A rate with a sequence number that matched no record is not skipped: it is created like a
    // new one and its number replaced.
    if (*rate.sequence != 0 && rewritten.count(*rate.sequence)) continue;
    if (selection->CreateAndWrite(rate.image) != noErr) {
      selection->Dispose();
      throw RecordNotWritten();
    }
    *rate.sequence = selection->SequenceNumber();
  }
  selection->Dispose();
}

// Matches nothing by sequence number and reports no new ones, unlike RewriteTaxRecords. An empty
// list leaves the table without records.
void SelectionTaxDocument::ReplaceTaxRecords(const std::vector<const unsigned char*>& images) {
  if (gIFS == nullptr) return;
  StSessionTransaction operation(kTransTax);
  CSelection* selection = CSelection::New(kTaxRateFile, "");
  selection->AllRecords();
  selection->DeleteSelection();
  for (const unsigned char* image : images) selection->CreateAndWrite(image);
  selection->Dispose();
}

// The codes come in the order of the account code index; the list is empty without a document.
std::vector<std::string> SelectionTaxDocument::SystemAccounts(uint16_t system) {
  std::vector<std::string> codes;
  if (gIFS == nullptr) return codes;
  TableWalk walk(kAccountFile, CAccount::kCode);
  Detached<CAccount> account;
  walk.Each([&](const unsigned char* image) {
    account.Load(image);
    if (account.record.RSystem() == system) {
      Str255 code;
      account.record.RCode(code);
      codes.push_back(PToStd(code));
    }
    return true;
  });
  return codes;
}

// Answers false, with nothing written, for an empty code, no document, an unknown account, one
// that already has a system, or a departmentalised one.
bool SelectionTaxDocument::MakeTaxReceivedAccount(ConstStringPtr code) {
  if (code[0] == 0 || gIFS == nullptr) return false;
  TableWalk accounts(kAccountFile, CAccount::kCode);
  Detached<CAccount> account;
  bool found = false;
  accounts.Each([&](const unsigned char* image) {
    found = FieldEquals(image, accounts.selection, CAccount::kCode, code);
    if (found) account.Load(image);
    // Stopping at the match keeps the selection on this account for the WriteRecord below.
    return !found;
  });
  // found is tested first because the record object is loaded only on a match.
  if (!found || !Blank(account.record.RSystem()) || account.record.IsDepartmentalised())
    return false;

  // Opened only after the checks, so a refusal starts no transaction. It lasts to the end of the
  // method and so covers both the account and its ledgers.
  StSessionTransaction operation(kTransTax);
  account.record.WType(kTypeCL);
  account.record.WSystem(kSystemGR);
  Str15 star;
  CopyCtoPstr("*", star, 15);
  account.record.WGstType(star);
  accounts.selection->WriteRecord(account.record.ImageBuffer());

  TableWalk ledgers(kLedgerFile, CLedger::kConcat);
  Detached<CLedger> ledger;
  // Gives each ledger named by the code and a dash the same type and system as the account,
  // writing it while the walk stands on it.
  ledgers.Each([&](const unsigned char* image) {
    ledger.Load(image);
    Str255 concat;
    ledger.record.RConcat(concat);
    if (IsDepartmentLedgerOf(concat, code)) {
      ledger.record.WType(kTypeCL);
      ledger.record.WSystem(kSystemGR);
      ledgers.selection->WriteRecord(ledger.record.ImageBuffer());
    }
    return true;
  });
  return true;
}

// An empty code would match a record whose tax code is empty, so the caller must rule it out
// first, as CTaxRate::IsDeletable does.
bool SelectionTaxDocument::TaxCodeInUse(ConstStringPtr code) {
  bool used = false;
  if (gIFS == nullptr) return used;
  auto carries = [&](TableWalk& walk, int16_t field) {
    walk.Each([&](const unsigned char* image) {
      used = FieldEquals(image, walk.selection, field, code);
      return !used;
    });
  };
  {
    // The inner block disposes of the Detail selection before the Account walk begins.
    TableWalk details(kDetailFile);
    carries(details, kDetailTaxCode);
  }
  if (!used) {
    TableWalk accounts(kAccountFile);
    carries(accounts, CAccount::kTaxCode);
  }
  return used;
}
