// A posted book with departments for the department, group, security-level and name-code
// changes, on a real document: departments A (EAST), B (WEST) and C (EAST), group G of A
// and B, accounts 4200 and 4300 in G, sales on their departments and on plain 4000, a
// product, a job and a currency pointing at 4200-B, and the oracles every change must
// leave clean.
#pragma once

#include <string>
#include <vector>

#include "codes_fixture.h"
#include "model/ledgers/accounts.h"
#include "model/business/jobs.h"
#include "model/ledgers/offledger.h"
#include "model/business/product.h"
#include "posting/checks/ledgercheck.h"
#include "posting/checks/transactioncheck.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/repost.h"

namespace qs_test {

class DepartmentsFixture : public CodesFixture {
 protected:
  void SetUp() override {
    CodesFixture::SetUp();
    AddDepartment("A", "EAST");
    AddDepartment("B", "WEST");
    AddDepartment("C", "EAST");
    Link("A", "G");
    Link("B", "G");
    DepartmentalAccount("4200", TwoLetterCode("SA"), "G", {"A", "B"});
    DepartmentalAccount("4300", TwoLetterCode("IN"), "G", {"A", "B"});
    product = AddRecord<CProduct>(kProductFile, [](CProduct& p) {
      p.SetText(CProduct::kCode, P("WIDGET"));
      p.WSalesAcct(P("4200-B"));
      p.WCOGSAcct(P("5000"));
      p.WStockAcct(P("4300-A"));
      p.SetFlags(64 | 32, 64 | 32);
    });
    job = AddRecord<CJob>(kJobFile, [](CJob& j) {
      j.SetText(CJob::kCode, P("J1"));
      j.WWIPAccount(P("4200-B"));
    });
    currency = AddRecord<COffLedger>(kOffLedgerFile, [](COffLedger& c) {
      c.SetText(COffLedger::kKind, P("CUR"));
      c.SetText(COffLedger::kName, P("USD"));
      c.WLinkedR(P("4200-B"));
      c.WLinkedU(P("4300-A"));
      for (int16_t slot = 0; slot < 92; ++slot) c.SetSlotValue(slot, 0.8);  // the rate of 1200's dollars
    });
    const tPeriod earlier = gPeriods.Offset(current, -3);
    std::vector<uint32_t> all = {Sale("D0", 100, earlier), Sale("D1", 250.5), Purchase("C0", 80, earlier)};
    for (auto [account, dept, amount, period] : std::vector<std::tuple<std::string, std::string, double, tPeriod>>{
             {"4200", "A", 40, earlier}, {"4200", "B", 60.25, current}, {"4300", "A", 7, current},
             {"4300", "B", 11, earlier}, {"4200", "B", 5, gPeriods.Offset(current, -1)}})
      all.push_back(DeptSale("D2", account + "-" + dept, amount, period));
    ASSERT_TRUE(Post(all));
    ExpectSound("the book as made");
  }

  static void AddDepartment(const std::string& code, const std::string& classification) {
    AddRecord<CDepartment>(kDepartmentFile, [&](CDepartment& d) {
      d.SetText(CDepartment::kCode, P(code));
      d.WClass(P(classification));
    });
  }
  static void Link(const std::string& dept, const std::string& group) {
    AddRecord<CDeptSetLink>(kLinkFile, [&](CDeptSetLink& l) {
      l.WDept(P(dept));
      l.WSet(P(group));
    });
  }
  // Deletes the link of the department into the group.
  static void Unlink(const std::string& dept, const std::string& group) {
    StSessionTransaction operation(25);
    CSelection* links = CSelection::New(kLinkFile, "");
    links->Search(kSearchNew, CDeptSetLink::kDept, kRelEqual, static_cast<ConstStringPtr>(P(dept)));
    links->Search(kSearchNarrow, CDeptSetLink::kGroup, kRelEqual, static_cast<ConstStringPtr>(P(group)));
    links->DeleteSelection();
    links->Dispose();
  }
  // An account of the group with a ledger for each of the departments.
  void DepartmentalAccount(const std::string& code, uint16_t type, const std::string& group,
                           const std::vector<std::string>& depts) {
    AddAccount(code, type, 0, IsProfitAndLossType(type) ? "3000" : "", &book);
    SetGroup(code, group);
    for (size_t i = 1; i < depts.size(); ++i) AddLedger(code, depts[i], type, 0);
    for (size_t i = 0; i < depts.size(); ++i)
      ChangeLedger(i == 0 ? code + "-" : code + "-" + depts[i], [&](CLedger& l) {
        l.WDept(P(depts[i]));
        l.WClass(P(depts[i] == "B" ? "WEST" : "EAST"));
      });
  }
  static void SetGroup(const std::string& code, const std::string& group) {
    Change<CAccount>(kAccountFile, CAccount::kCode, code, [&](CAccount& a) { a.WSet(P(group)); });
  }
  uint32_t DeptSale(const std::string& name, const std::string& concat, double amount, tPeriod period) {
    return AddTransaction("DS" + std::to_string(++made), "DI", period, name, "1100", amount,
                          {{"1100-", period, amount, 0}, {concat, period, 0, amount}});
  }

  static bool Update(uint8_t kind, const std::string& from, const std::string& to, std::string* why = nullptr) {
    StSessionTransaction caller(25);
    return UpdateLedgers(kind, P(from), P(to), why);
  }

  // The accounts of the detail lines on the account, sorted.
  static std::vector<std::string> LineAccounts(const std::string& account) {
    std::vector<std::string> found;
    Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
      Str255 key, dept;
      d.RConcatKey(key);
      d.GetText(CDetail::kDept, dept);
      const std::string k = PToStd(key);
      if (k.rfind(account + "-", 0) == 0) found.push_back(k + "/" + PToStd(dept));
    });
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string ProductField(int16_t field) const { return TextOf(kProductFile, product, field); }
  std::string JobWIP() const { return TextOf(kJobFile, job, CJob::kWIPAccount); }
  std::string CurrencyField(int16_t field) const { return TextOf(kOffLedgerFile, currency, field); }

  // Each product, job and currency reference with a department names a ledger that exists
  // (the shared oracles look only for the account).
  static std::string DepartmentReferencesDangling() {
    std::set<std::string> keys;
    std::set<std::string> accounts;
    Walk<CLedger>(kLedgerFile, [&](CLedger& l, CSelection&) {
      Str255 c, code;
      l.RConcat(c);
      l.RCode(code);
      keys.insert(FoldCode(PToStd(c)));
      accounts.insert(FoldCode(PToStd(code)));
    });
    std::string faults;
    auto check = [&](const std::string& what, const std::string& code) {
      if (code.empty()) return;
      const bool known = code.find('-') == std::string::npos ? accounts.count(FoldCode(code)) > 0
                                                             : keys.count(FoldCode(code)) > 0;
      if (!known) faults += " " + what + ":" + code;
    };
    Walk<CProduct>(kProductFile, [&](CProduct& p, CSelection&) {
      for (int16_t f : {CProduct::kSalesAcct, CProduct::kCOGAcct, CProduct::kStockAcct}) {
        Str255 v;
        p.GetText(f, v);
        check("product", PToStd(v));
      }
    });
    Walk<CJob>(kJobFile, [&](CJob& j, CSelection&) {
      Str255 v;
      j.GetText(CJob::kWIPAccount, v);
      check("job", PToStd(v));
    });
    Walk<COffLedger>(kOffLedgerFile, [&](COffLedger& c, CSelection&) {
      for (int16_t f : {COffLedger::kLinkedAccountR, COffLedger::kLinkedAccountU}) {
        Str255 v;
        c.GetText(f, v);
        check("currency", PToStd(v));
      }
    });
    return faults;
  }

  static std::string FoldCode(std::string code) {
    for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
    return code;
  }

  // The posted book is whole (the shared oracles, both checks, a rebuild that moves no
  // ledger, no reference to a code that does not exist) but for the faults the case expects.
  static void ExpectSound(const std::string& after, const std::string& expectedFaults = "") {
    SCOPED_TRACE(after);
    EXPECT_EQ(Sound(), expectedFaults);
    EXPECT_EQ(DepartmentReferencesDangling(), "");
  }

  static double Balance(const std::string& concat) { return LedgerBalance(concat, gPeriods.CurrentPeriod()); }

  uint32_t product = 0, job = 0, currency = 0;
};

}  // namespace qs_test
