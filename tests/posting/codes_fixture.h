// What the chart code-change tests share: the integrity tests' chart on a real document,
// a change run as its callers run it (the master record written first, the change inside
// the caller's abortable transaction, both taken back when it answers false), and the
// oracles every change must leave clean: the book's faults, the ledger and transaction
// checks, a rebuild that changes no ledger, and no reference to a code that does not exist.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/core/exceptions.h"
#include "integrity_fixture.h"
#include "model/document/docglobals.h"
#include "model/business/jobs.h"
#include "model/ledgers/offledger.h"
#include "model/business/product.h"
#include "posting/checks/ledgercheck.h"
#include "posting/checks/transactioncheck.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/repost.h"

namespace qs_test {

class CodesFixture : public IntegrityFixture {
 protected:
  void TearDown() override {
    gRecordStoreFault = nullptr;
    UpdateLedger_Messages(1);
    IntegrityFixture::TearDown();
  }

  // Every table a change may touch, as stored.
  static std::string Everything() {
    return TablesDigest({kAccountFile, kLedgerFile, kGeneralFile, kDepartmentFile, kLinkFile, kTransactionFile,
                         kDetailFile, kLogFile, kTaxRateFile, kNameFile, kProductFile, kJobFile, kBankRecsFile,
                         kAutoSplitFile, kOffLedgerFile}) +
           GlobalsText();
  }
  static std::string GlobalsText() {
    if (gDocGlobals == nullptr) return {};
    const tDocGlobals& g = *gDocGlobals;
    return PToStd(g.paymentsBankAccount) + "|" + PToStd(g.receiptsBankAccount) + "|" + PToStd(g.debtorWriteOffAccount) +
           "|" + PToStd(g.creditorWriteOffAccount) + "|" + PToStd(g.pstAccount) + "|" +
           PToStd(g.settings.defaultWIPAccount) + "|" + PToStd(g.linkedAccount);
  }

  // One change inside a caller's database transaction, as the importers run it.
  static bool Run(uint8_t kind, const std::string& from, const std::string& to, std::string* why = nullptr) {
    StAbortableTransaction caller(8);
    const bool done = UpdateLedgers(kind, P(from), P(to), why);
    done ? caller.Commit() : (void)caller.Abort();
    return done;
  }
  // The account window saving a new code: the account rewritten, then kind 2; a refusal
  // takes back the account too.
  static bool Recode(const std::string& from, const std::string& to, std::string* why = nullptr) {
    StAbortableTransaction caller(8);
    try {
      Change<CAccount>(kAccountFile, CAccount::kCode, from, [&](CAccount& a) { a.WCode(P(to)); });
    } catch (const DieException& refused) {  // the account itself not written: the caller takes back
      if (why) *why = refused.what();
      caller.Abort();
      return false;
    }
    const bool done = UpdateLedgers(chgAccountCode, P(from), P(to), why);
    done ? caller.Commit() : (void)caller.Abort();
    return done;
  }
  // A new account written, then kind 0.
  static bool NewAccount(const std::string& code, const std::string& group, uint16_t type = TwoLetterCode("SA"),
                         std::string* why = nullptr) {
    StAbortableTransaction caller(8);
    AddRecord<CAccount>(kAccountFile, [&](CAccount& a) {
      a.WCode(P(code));
      a.WType(type);
      a.WSet(P(group));
      a.WPandL(P("3000"));
    });
    const bool done = UpdateLedgers(chgNewAccount, P(""), P(code), why);
    done ? caller.Commit() : (void)caller.Abort();
    return done;
  }
  // A department group of the departments.
  static void AddGroup(const std::string& group, const std::vector<std::string>& departments) {
    for (const std::string& d : departments) {
      if (!Has<CDepartment>(kDepartmentFile, CDepartment::kCode, d))
        AddRecord<CDepartment>(kDepartmentFile, [&](CDepartment& dept) {
          dept.SetText(CDepartment::kCode, P(d));
          dept.WClass(P("CL" + d));
        });
      AddRecord<CDeptSetLink>(kLinkFile, [&](CDeptSetLink& link) {
        link.WDept(P(d));
        link.WSet(P(group));
      });
    }
  }
  template <class Record>
  static bool Has(int16_t table, int16_t field, const std::string& text) {
    bool found = false;
    Walk<Record>(table, [&](Record& r, CSelection&) {
      Str255 value;
      r.GetText(field, value);
      found = found || PToStd(value) == text;
    });
    return found;
  }
  // The Concats of the ledgers, sorted.
  static std::vector<std::string> Ledgers(const std::string& account = "") {
    std::vector<std::string> keys;
    Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
      Str255 key, code;
      l.RConcat(key);
      l.RCode(code);
      if (account.empty() || PToStd(code) == account) keys.push_back(PToStd(key));
    });
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // A text field of the record with the SequenceNumber; empty when there is none.
  static std::string TextOf(int16_t table, uint32_t sequence, int16_t field) {
    std::string text;
    CSelection* selection = CSelection::New(table, "");
    selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    CRecord* record = MakeNativeRecord(table);
    record->IRecord(selection);
    if (selection->RecordsInSelection() == 1) {
      selection->FirstRecord();
      record->Read();
      Str255 value;
      record->GetText(field, value);
      text = PToStd(value);
    }
    record->Dispose();
    selection->Dispose();
    return text;
  }
  // Writes a new record of the table through its native record class.
  static uint32_t AddNative(int16_t table, const std::function<void(CRecord&)>& fill) {
    return AddMadeRecord<CRecord>(table, MakeNativeRecord(table), fill);
  }

  // What the checks and the oracles find wrong; empty when nothing is.
  static std::string Sound() {
    std::string faults = Joined(BookFaults());
    RecordingFeedback ledgers, transactions;
    if (!DoLedgerIntegrity(&ledgers)) faults += " ledger check: " + ledgers.All();
    if (!DoTransactionIntegrity(&transactions)) faults += " transaction check: " + transactions.All();
    const LedgerSnapshot before = SnapshotLedgers();
    {
      StSessionTransaction operation(46);
      if (!RepostAll(nullptr)) faults += " RepostAll stopped";
    }
    const std::string moved = CompareSnapshots(before, SnapshotLedgers());
    if (!moved.empty()) faults += " RepostAll changed:" + moved;
    faults += DanglingReferences();
    return faults;
  }

  // References to accounts and ledgers that do not exist, worked out from the stored records.
  static std::string DanglingReferences() {
    std::set<std::string> accounts, ledgers;
    auto upper = [](std::string s) {
      for (char& c : s) c = char(std::toupper(uint8_t(c)));
      return s;
    };
    auto accountOf = [&](const std::string& code) { return upper(code.substr(0, code.find('-'))); };
    Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
      Str255 code;
      a.RCode(code);
      accounts.insert(upper(PToStd(code)));
    });
    std::string faults;
    std::set<std::string> withLedger;
    Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
      Str255 key;
      l.RConcat(key);
      ledgers.insert(upper(PToStd(key)));
      withLedger.insert(accountOf(PToStd(key)));
      if (!accounts.count(accountOf(PToStd(key)))) faults += " ledger " + PToStd(key) + " of no account;";
    });
    for (const std::string& a : accounts)
      if (!withLedger.count(a)) faults += " account " + a + " without ledger;";
    auto account = [&](const std::string& what, const std::string& code) {
      if (!code.empty() && !accounts.count(accountOf(code))) faults += " " + what + " names " + code + ";";
    };
    Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      Str255 key;
      d.RConcatKey(key);
      if (!ledgers.count(upper(PToStd(key)))) faults += " line on missing ledger " + PToStd(key) + ";";
    });
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 contra;
      t.RContra(contra);
      account("contra", PToStd(contra));
    });
    Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
      Str255 code;
      a.RPandL(code);
      account("PandL", PToStd(code));
    });
    // A name's or a rule's split account posts to one ledger: its department's, or without
    // a department the account's ledger without one.
    auto ledger = [&](const std::string& what, const std::string& code) {
      if (code.empty()) return;
      if (!ledgers.count(upper(code.find('-') == std::string::npos ? code + "-" : code)))
        faults += " " + what + " names missing ledger " + code + ";";
    };
    Walk<CName>(kNameFile, [&](CName& n, CSelection&) {
      for (int16_t f : {CName::kRecAccount, CName::kPayAccount}) {
        Str255 code;
        n.GetText(f, code);
        account("name", PToStd(code));
      }
      for (int16_t f : {CName::kSplitAcct1, CName::kSplitAcct2}) {
        Str255 code;
        n.GetText(f, code);
        ledger("name split", PToStd(code));
      }
    });
    Walk<CProduct>(kProductFile, [&](CProduct& p, CSelection&) {
      for (int16_t f : {CProduct::kSalesAcct, CProduct::kCOGAcct, CProduct::kStockAcct}) {
        Str255 code;
        p.GetText(f, code);
        account("product", PToStd(code));
      }
    });
    Walk<CJob>(kJobFile, [&](CJob& j, CSelection&) {
      Str255 code;
      j.GetText(CJob::kWIPAccount, code);
      account("job", PToStd(code));
    });
    Walk<CSplit>(kAutoSplitFile, [&](CSplit& s, CSelection&) {
      for (int n = 1; n <= CSplit::kAccountCount; ++n) {
        Str255 code;
        s.RSplitAcct(n, code);
        ledger("rule", PToStd(code));
      }
    });
    Walk<COffLedger>(kOffLedgerFile, [&](COffLedger& c, CSelection&) {
      Str255 code;
      c.RLinkedU(code);
      account("currency", PToStd(code));
      c.RLinkedR(code);
      account("currency", PToStd(code));
      for (int16_t f : {COffLedger::kPreferredBankCR, COffLedger::kPreferredBankCP}) {
        c.GetText(f, code);
        account("currency bank", PToStd(code));
      }
    });
    if (gDocGlobals) {
      const tDocGlobals& g = *gDocGlobals;
      for (const unsigned char* code : {g.paymentsBankAccount, g.receiptsBankAccount, g.debtorWriteOffAccount,
                                        g.creditorWriteOffAccount, g.pstAccount, g.settings.defaultWIPAccount})
        account("globals", PToStd(code));
    }
    return faults;
  }
};

}  // namespace qs_test
