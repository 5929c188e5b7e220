// The effects through the whole road: a real document file, transactions posted by the
// engine, saved and reopened. A sale of a located product for a job, a part receipt against
// it with its Payments record, a purchase for the job, and a head-office receipt whose
// allocations fall short: the customer's buckets, the supplier's balance, the inventory,
// the job's Billed and sheet agree with the lines, and the head-office receipt is refused
// with its message, its branch untouched.
#include <gtest/gtest.h>

#include "addrecord.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/document/docsettings.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/business/product.h"
#include "model/business/servicerecords.h"
#include "model/business/stock.h"
#include "model/records/subfile.h"
#include "posting/posting_fixture.h"
#include "structure_check.h"

namespace qs_test {
namespace {

class EffectsDocumentTest : public PostingFixture {
 protected:
  static constexpr tDBTransaction kWriteSetUp = 25;
  // Line n (from 1) of the transaction given its product, quantity, location and job.
  static void SetLine(uint32_t sequence, int32_t n, const std::string& product, double qty,
                      const std::string& location, const std::string& job) {
    StSessionTransaction operation(kWriteSetUp);
    CSelection* selection = CSelection::New(kDetailFile, "");
    auto* lines = new CSubFile;
    lines->ISubFile(selection, kDetailFile);
    lines->ReadSubRecords(sequence);
    auto* line = static_cast<CDetail*>(lines->NthRecord(n));
    Str255 p;
    ToP(product, p), line->WStockCode(p);
    line->WStockQty(qty);
    ToP(location, p), line->WLocation(p);
    ToP(job, p), line->WJobCode(p);
    line->SetFlags(fDetail_no_stock_effect, 0);
    lines->WriteSubRecords(sequence);
    lines->DisposeAll();
    selection->Dispose();
  }
  static void ToP(const std::string& text, StringPtr p) { StdToP(text, p); }

  static double NameField(const std::string& code, int16_t field) {
    double value = NAN;
    Str255 p;
    ToP(code, p);
    Records().ReadName(p, [&](CName& name) { value = name.GetMoney(field); });
    return value;
  }
};

TEST_F(EffectsDocumentTest, StockJobsAndNamesPostThroughTheEngineAndSurviveReopening) {
  Book book;
  const uint16_t BK = TwoLetterCode("BK"), AR = TwoLetterCode("AR"), AP = TwoLetterCode("AP");
  AddAccount("1000", TwoLetterCode("CA"), BK, "", &book);
  AddAccount("1100", TwoLetterCode("CA"), AR, "", &book);
  AddAccount("2100", TwoLetterCode("CL"), AP, "", &book);
  AddAccount("3000", TwoLetterCode("EQ"), TwoLetterCode("PL"), "", &book);
  AddAccount("4000", TwoLetterCode("SA"), 0, "3000", &book);
  AddAccount("5000", TwoLetterCode("CS"), 0, "3000", &book);
  AddName("CUST", 2, 0);
  AddName("SUPP", 0, 2);
  AddName("HQ.", 2, 0);
  AddName("HQ.NORTH", 2, 0);
  gDocGlobals->stockLocationTracking = true;
  DocSettings().extendedJobCosting = true;
  const uint32_t shelf = AddRecord<CProduct>(kProductFile, [](CProduct& p) {
    p.WCode(reinterpret_cast<ConstStringPtr>("\5SHELF"));
    p.SetFlags(CProduct::kStocked, CProduct::kStocked);
  });
  AddRecord<CJob>(kJobFile, [](CJob& job) { job.WCode(reinterpret_cast<ConstStringPtr>("\2J1")); });

  const tPeriod now = gPeriods.CurrentPeriod();
  // Transactions with stock lines get their receivables or payables line from the system
  // lines posting rebuilds.
  const uint32_t sale = AddTransaction("INV1", "DI", now, "CUST", "1100", 100,
                                       {{"4000-", now, 0, 100}});
  SetLine(sale, 1, "SHELF", 2, "A", "J1");
  const uint32_t receipt = AddTransaction("RC1", "CRD", now, "CUST", "1000", 60,
                                          {{"1100-", now, 0, 60}, {"1000-", now, 60, 0}});
  AddRecord<CPayment>(kPaymentsFile, [&](CPayment& pay) {
    pay.WInvoice(int32_t(sale));
    pay.WCash(int32_t(receipt));
    pay.WGross(60);
  });
  const uint32_t purchase = AddTransaction("PUR1", "CI", now, "SUPP", "2100", 40,
                                           {{"5000-", now, 40, 0}});
  SetLine(purchase, 1, "SHELF", 5, "A", "J1");
  const uint32_t branchInvoice = AddTransaction("INV2", "DI", now, "HQ.NORTH", "1100", 90,
                                                {{"4000-", now, 0, 90}, {"1100-", now, 90, 0}});
  const uint32_t short_ = AddTransaction("RC2", "CRD", now, "HQ.", "1000", 90,
                                         {{"1100-", now, 0, 90}, {"1000-", now, 90, 0}});
  AddRecord<CPayment>(kPaymentsFile, [&](CPayment& pay) {
    pay.WInvoice(int32_t(branchInvoice));
    pay.WCash(int32_t(short_));
    pay.WGross(50);
  });

  CSelection* selection = SelectTransactions({sale, receipt, purchase, branchInvoice, short_});
  EXPECT_FALSE(PostTransactions(selection, 0, -1));
  selection->Dispose();
  EXPECT_EQ(StatusOf(short_), "U");
  bool told = false;
  for (const PostingReport& report : LastPostingMessages())
    told = told || (report.kind == 2 && report.text.find("RC2") != std::string::npos);
  EXPECT_TRUE(told);

  auto check = [&] {
    for (uint32_t posted : {sale, receipt, purchase, branchInvoice}) EXPECT_EQ(StatusOf(posted), "P");
    EXPECT_NEAR(NameField("CUST", CName::kDCurrent), 40, 0.001);
    EXPECT_NEAR(NameField("SUPP", CName::kCCurrent), 40, 0.001);
    EXPECT_NEAR(NameField("HQ.NORTH", CName::kDBalance), 90, 0.001) << "the refused receipt took nothing";
    const auto held = ProductDocument().InventoryOf(shelf);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].location, "A");
    EXPECT_EQ(held[0].qty, 3);
    double billed = NAN;
    Records().UpdateJob(reinterpret_cast<ConstStringPtr>("\2J1"), [&](CJob& job) {
      billed = job.RBilled();
      return false;
    });
    EXPECT_NEAR(billed, 100, 0.001);
    CSelection* sheet = CSelection::New(kJobSheetFile, "");
    sheet->AllRecords();
    EXPECT_EQ(sheet->RecordsInSelection(), 2);
    sheet->Dispose();
  };
  check();
  SaveAndReopen();
  if (HasFatalFailure()) return;
  check();
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

}  // namespace
}  // namespace qs_test
