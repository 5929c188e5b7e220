// A program exporting 10^3 supplier payments to a payment file is killed while the file is
// written, once it is in place and before the marking, and at record stores of the marking.
// Afterwards the chosen name holds its earlier file or the whole new one, never a part of
// it, and the reopened document has every payment marked or none.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "banking/banktransfer_fixture.h"
#include "support/processes.h"

namespace qs_test {
namespace {

constexpr int kCrashPayments = 1000;
constexpr char kEarlierFile[] = "an earlier file of that name\r\n";

class BankTransferCrashTest : public BankTransferTest {
 protected:
  // The payments X0 … in one operation, posted together.
  void MakePayments() {
    std::vector<uint32_t> made;
    {
      StSessionTransaction operation(25);
      for (int n = 0; n < kCrashPayments; ++n) {
        const double gross = 1 + (n * 37) % 5000 / 100.0;
        const uint32_t sequence = AddTransaction("X" + std::to_string(n), "CP", period, "C" + std::to_string(n % 3),
                                                 "1000", gross, {{"1000-", period, 0, gross}, {"6000-", period, gross, 0}});
        made.push_back(sequence);
      }
      for (uint32_t sequence : made)
        ChangeTransaction(sequence, [&](CTransaction* t) {
          Str255 text;
          StdToP("payee", text);
          t->WToFor(text);
          t->WTransDate(today);
        });
    }
    CSelection* all = SelectedTransactions(made);
    ASSERT_TRUE(PostTransactions(all, 0, -1));
    all->Dispose();
  }
};

struct CrashMarks {
  int batch = 0, lines = 0;
};

CrashMarks SeeMarks() {
  CrashMarks seen;
  std::map<uint32_t, bool> payments;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 text;
    if (PToStd(t.ROurRef(text)).rfind("X", 0) != 0) return;
    payments[s.SequenceNumber()] = true;
    if (PToStd(t.RAnalysis(text)) == "CRASH") ++seen.batch;
  });
  Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
    Str255 key;
    d.RConcatKey(key);
    if (PToStd(key) != "1000-" || !payments.count(uint32_t(d.GetLong(CDetail::kParentSeq)))) return;
    d.RDescription(key);
    if (!PToStd(key).empty()) ++seen.lines;
  });
  return seen;
}

// The tables the marking writes; opening writes log records of its own.
std::string MarkedDigest() { return TablesDigest({kTransactionFile, kDetailFile}); }

TEST_F(BankTransferCrashTest, AfterAKillTheFileIsWholeOrAsItWasAndThePaymentsAllMarkedOrNone) {
  MakePayments();
  const std::string before = MarkedDigest();
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine);
  const std::string out = folder.MakeFolder("out") + "/PAYMENTS.TXT";

  for (const std::string& format : {std::string("custom"), std::string("ANZ Direct")}) {
    // The whole new file, from a run that is not killed.
    std::string whole;
    int complete = 0, untouched = 0, asItWas = 0, written = 0;
    for (const std::string& point : {std::string("none"), std::string("writing"), std::string("written:1"),
                                     std::string("store:1"), std::string("store:2"), std::string("store:700"),
                                     std::string("store:1999"), std::string("none")}) {
      const std::string what = format + " " + point;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
        if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
      std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove_all(folder.Path("out"));
      folder.MakeFile("out/PAYMENTS.TXT", kEarlierFile);
      const int status = RunToEnd({QS_PAYMENTFILECRASH_HELPER, path, out, format, point});
      if (point == "none")
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": the child did not finish";
      else
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not end at " << what;
      const std::string file = Slurp(out);
      if (point == "none" && whole.empty()) whole = file;
      ASSERT_FALSE(whole.empty());
      ASSERT_NE(whole, kEarlierFile);
      if (file == kEarlierFile) {
        ++asItWas;
      } else {
        EXPECT_EQ(file, whole) << what << ": a part of the file";
        ++written;
      }
      // Nothing else shows in the folder (a write killed half way may leave its invisible
      // temporary sibling).
      int items = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Path("out")))
        if (entry.path().filename().string()[0] != '.') ++items;
      EXPECT_EQ(items, 1) << what;

      ASSERT_EQ(::OpenDocumentFile(path), noErr) << what;
      const CrashMarks seen = SeeMarks();
      if (MarkedDigest() == before) {
        ++untouched;
        EXPECT_EQ(seen.batch, 0) << what;
      } else {
        ++complete;
        EXPECT_EQ(seen.batch, kCrashPayments) << what;
        EXPECT_EQ(seen.lines, kCrashPayments) << what;
        EXPECT_NE(file, kEarlierFile) << what << ": marked without a file";
      }
      EXPECT_EQ(Joined(BookFaults()), "") << what;
      ASSERT_EQ(CloseOpenDocument(), noErr) << what;
    }
    EXPECT_GT(complete, 0) << format;
    EXPECT_GT(untouched, 0) << format;
    EXPECT_GT(written, 0) << format;
    EXPECT_GT(asItWas + untouched, 0) << format;
  }
}

}  // namespace
}  // namespace qs_test
