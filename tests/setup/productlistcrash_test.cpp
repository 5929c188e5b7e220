// A program storing a stocktake count at a location, or reordering 200 products from 10
// suppliers, is killed as records are about to be stored. Reopening restores the journal:
// the count is whole or absent, the reorder wrote every order or none, no purchase order
// number is issued twice, and the document's structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "database/structure_check.h"
#include "lists/checks/checks_fixture.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "support/processes.h"
#include "support/pstr.h"

namespace productlistcrash_test {

using qs_test::P;

// A document with products spread evenly over its suppliers is saved, closed and copied. Each run
// puts the copy back and starts a helper program on it in another process, telling it at which
// store to be killed. The test process then opens whatever file was left, which is when recovery
// happens, checks it and closes it again. The kill points move further along until the helper
// finishes unharmed.
constexpr int kSuppliers = 10, kProducts = 200;

class StockCrash : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    for (int s = 0; s < kSuppliers; ++s) AddName(("RS" + std::to_string(s)).c_str(), CName::kOrdinary, 0, 2);
    // Codes run from RO1000 to RO1199, and n % 10 gives each supplier 20 products. With a level of
    // 10 and no stock entered, each of them needs ordering.
    for (int n = 0; n < kProducts; ++n)
      qs_test::AddRecord<CProduct>(kProductFile, [&](CProduct& p) {
        p.WCode(P("RO" + std::to_string(1000 + n)).data());
        p.WSupplier(P("RS" + std::to_string(n % kSuppliers)).data());
        p.SetFlags(-1, 2 | CProduct::kStocked);
        p.SetDouble(CProduct::kReorderLevel, 10);
      });
    document = folder.Path("Dova.quillstack");
    // Saved and closed before copying, so the copy is complete and the helper does not share the
    // file with this process.
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    pristine = folder.Path("pristine.qsd");
    std::filesystem::copy_file(document, pristine, std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    if (gIFS) CloseOpenDocument();
    ChecksFixture::TearDown();
  }
  // Returns the raw wait status, not an exit code; 0 still means a normal exit with code 0. The
  // kill point goes last, after the helper's own words.
  int Run(const std::vector<std::string>& words, const std::string& point) {
    // A session file left by the previous run belongs to the document that run changed, so it is
    // removed before the pristine copy takes that document's place.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, document, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> argv = {QS_STOCKCRASH_HELPER, document};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back(point);
    return qs_test::RunToEnd(argv);
  }
  // Calls whole on the reopened document after each run and returns how many runs were killed, so
  // a caller can tell that the kills really took place.
  int KillAlong(const std::vector<std::string>& words, const std::function<void(const std::string&)>& whole) {
    int killed = 0;
    for (int n : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597}) {
      const std::string point = "store:" + std::to_string(n);
      const int status = Run(words, point);
      const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      // A crash by another signal or an exit with an error is a failure, not a kill.
      EXPECT_TRUE(wasKilled || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << point << " " << status;
      EXPECT_EQ(::OpenDocumentFile(document), noErr) << point;
      whole(point);
      EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << point;
      EXPECT_EQ(CloseOpenDocument(), noErr) << point;
      // The helper finished before reaching store n, so larger points would only repeat the same
      // complete run.
      if (!wasKilled) break;
      ++killed;
    }
    return killed;
  }
  std::string document, pristine;
};

TEST_F(StockCrash, AKilledCountAtALocationIsWholeOrAbsent) {
  const std::vector<int16_t> tables = {kProductFile, kInventoryFile};
  ASSERT_EQ(::OpenDocumentFile(document), noErr);
  const std::string before = qs_test::TablesDigest(tables);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // An uninterrupted run supplies the other permitted state. Digests of the two must differ, or
  // the check after each kill could not tell whole from absent.
  ASSERT_EQ(Run({"stocktake", "RO1000", "Shed"}, "none"), 0);
  ASSERT_EQ(::OpenDocumentFile(document), noErr);
  const std::string after = qs_test::TablesDigest(tables);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_NE(after, before);
  const int killed = KillAlong({"stocktake", "RO1000", "Shed"}, [&](const std::string& point) {
    const std::string found = qs_test::TablesDigest(tables);
    EXPECT_TRUE(found == before || found == after) << point;
  });
  EXPECT_GE(killed, 1);
}

TEST_F(StockCrash, AKilledReorderWritesEveryOrderOrNoneAndNoNumberTwice) {
  const int killed = KillAlong({"reorder", "RO", "-"}, [&](const std::string& point) {
    std::set<std::string> refs;
    std::set<std::string> suppliers;
    int orders = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 text;
      t.GetText(kTransNameCode, text);
      if (t.RShortType() != kPO || PToStd(text).rfind("RS", 0) != 0) return;
      ++orders;
      suppliers.insert(PToStd(text));
      t.GetText(kTransOurRef, text);
      // insert reports false in second when the number is already in the set, which is how a
      // repeated one is caught.
      EXPECT_TRUE(refs.insert(PToStd(text)).second) << point << ": " << PToStd(text) << " twice";
    });
    // Ten orders alone could include two to one supplier; ten distinct suppliers as well means one
    // order each.
    EXPECT_TRUE(orders == 0 || (orders == kSuppliers && int(suppliers.size()) == kSuppliers))
        << point << ": " << orders << " orders";
    Str255 next = {};
    NumberService::Int_GetNextReferenceNumber(kPO, next, nullptr);
    // The counter must have been recovered along with the orders: if it fell behind them, the next
    // order would repeat a number.
    EXPECT_EQ(refs.count(PToStd(next)), 0u) << point << ": the next number was issued";
  });
  EXPECT_GE(killed, 3);
}

}  // namespace productlistcrash_test
