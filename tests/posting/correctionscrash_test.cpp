// A program writing off five invoices, making a foreign contra, cancelling a receipt with
// its discount credit note or a banking journal, making a refund or correcting an imported
// invoice is killed at the records it stores, inside the posting of what it made and
// between a cancellation's steps. Reopening restores the journal: the tables are the
// pristine book's, or the command is there whole; the books are sound and the structure
// clean.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "model/transactions/payments.h"
#include "posting/correctionscrash_book.h"
#include "posting/correctionscrash_commands.h"
#include "posting/receipt_fixture.h"
#include "posting/rollback_steps.h"
#include "structure_check.h"
#include "support/processes.h"

namespace qs_test {
namespace {

const std::vector<int16_t> kCrashTables = {kTransactionFile, kDetailFile, kPaymentsFile, kLedgerFile, kNameFile};

// What the command leaves when it finished: every invoice of it complete and settled by
// Payments records, and what it wrote posted.
bool Finished(const std::string& command, const std::vector<uint32_t>& invoices) {
  bool whole = true;
  for (uint32_t invoice : invoices) {
    bool complete = false;
    ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
      complete = t.IsComplete() || (command == "contra" && t.RAmtPaid() != 0);
    });
    whole = whole && complete && PaymentsByInvoice(int32_t(invoice)).size() == 1;
  }
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 ref;
    const std::string reference = PText(t.ROurRef(ref));
    if (reference == "Contra" || (reference.size() == 3 && reference[0] == 'W' && reference[2] == '-'))
      whole = whole && t.IsPosted();
  });
  return whole;
}

class CorrectionsCrashTest : public ReceiptFixture {
 protected:
  // Saves the book as the document every run starts from; the digest of its tables.
  std::string SavePristine() {
    EXPECT_EQ(SaveOpenDocument(), noErr);
    EXPECT_EQ(CloseOpenDocument(), noErr);
    std::filesystem::copy_file(DocumentPath(), Pristine());
    EXPECT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
    const std::string digest = TablesDigest(kCrashTables);
    EXPECT_EQ(CloseOpenDocument(), noErr);
    return digest;
  }
  std::string Pristine() const { return folder.Path("pristine.qsd"); }

  // Runs the command in a child over the pristine document, killed at the point ("none":
  // to its end, made), and opens what the restore gives.
  // journalBytes, when given, gets the length of the journal the child left.
  void KillAt(const std::string& command, const std::string& point, std::uintmax_t* journalBytes = nullptr) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(Pristine(), DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    const int status = RunToEnd({QS_CORRECTIONSCRASH_HELPER, DocumentPath(), point, command});
    if (point == "none")
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the command was refused";
    else
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the helper did not end there";
    if (journalBytes != nullptr) {
      *journalBytes = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
        if (entry.path().extension() == ".sess") *journalBytes = std::max(*journalBytes, entry.file_size());
    }
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  }
};

TEST_F(CorrectionsCrashTest, AfterAKillTheCommandIsThereWholeOrNotAtAll) {
  OpenPeriods(1);
  std::vector<uint32_t> writtenOff;
  for (int n = 1; n <= 5; ++n)
    writtenOff.push_back(AddPostedInvoice({"W" + std::to_string(n), "ACME", "1100", 100.0 + n, 0}));
  const uint32_t credit = AddPostedInvoice({"EC1", "EURO", "1150", -40, 0, false, "EUR", 2.5});
  const uint32_t invoice = AddPostedInvoice({"EI1", "EURO", "1150", 100, 0, false, "EUR", 2.0});
  ASSERT_EQ(Joined(BookFaults()), "");
  const std::string pristineDigest = SavePristine();

  struct Run {
    std::string command;
    std::vector<uint32_t> invoices;
    std::vector<std::string> points;
  };
  const Run runs[] = {
      {"writeoff", writtenOff, {"store:1", "store:4", "store:9", "store:17", "store:30", "ledger:1", "ledger:4",
                                "mark:3", "flush:1", "end:1", "none"}},
      {"contra", {credit, invoice}, {"store:1", "store:2", "store:3", "store:5", "ledger:1", "mark:1", "flush:1",
                                     "end:1", "none"}},
  };
  for (const Run& run : runs) {
    int finished = 0, untouched = 0;
    for (const std::string& point : run.points) {
      SCOPED_TRACE(run.command + " " + point);
      ASSERT_NO_FATAL_FAILURE(KillAt(run.command, point));
      const bool same = TablesDigest(kCrashTables) == pristineDigest;
      const bool whole = Finished(run.command, run.invoices);
      EXPECT_TRUE(same || whole) << "a part of the command stands";
      same ? ++untouched : ++finished;
      if (point == "none") EXPECT_TRUE(whole);
      EXPECT_EQ(Joined(BookFaults()), "");
      EXPECT_EQ(Joined(PaidAmountFaults()), "");
      EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
      ASSERT_EQ(CloseOpenDocument(), noErr);
    }
    EXPECT_GT(untouched, 0) << run.command;
  }
}

// A write-off long enough that the journal hands part of it to its file before the
// operation ends: killed then, the restore skips the unfinished operation whole.
TEST_F(CorrectionsCrashTest, AKilledLongWriteOffWhosePartReachedTheJournalIsTakenBackWhole) {
  OpenPeriods(1);
  std::vector<uint32_t> invoices;
  for (int n = 1; n <= kLongWriteOff; ++n)
    invoices.push_back(AddPostedInvoice({"L" + std::to_string(n), "ACME", "1100", 10.0 + n, 0}));
  const std::string pristineDigest = SavePristine();
  // The journal holds 64 KB before it writes to its file: well past that, and long before
  // the posting of the notes.
  for (const std::string& point : {std::string("store:1500"), std::string("ledger:1"), std::string("none")}) {
    SCOPED_TRACE(point);
    std::uintmax_t journalBytes = 0;
    ASSERT_NO_FATAL_FAILURE(KillAt("writeoff-long", point, &journalBytes));
    if (point == "store:1500") EXPECT_GT(journalBytes, 65536u) << "nothing of the operation reached the journal";
    if (point != "none") {
      EXPECT_EQ(TablesDigest(kCrashTables), pristineDigest) << "a part of the write-off stands";
    } else {
      EXPECT_TRUE(Finished("writeoff", invoices));
    }
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(Joined(PaidAmountFaults()), "");
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

uint32_t SequenceOf(const std::string& reference) { return uint32_t(TransactionByReference(reference)); }

bool Cancelled(const std::string& reference) {
  int32_t flags = 0;
  ReadRecord<CTransaction>(kTransactionFile, SequenceOf(reference), [&](CTransaction& t) { flags = t.RFlags(); });
  return (flags & fTrans_Cancelled) != 0;
}

// What each command leaves when it finished.
bool CorrectionFinished(const std::string& command) {
  if (command == "cancel-receipt") return Cancelled("R1") && Cancelled("A-");
  if (command == "cancel-banking") {
    int32_t banked = -1;
    ReadRecord<CTransaction>(kTransactionFile, SequenceOf("RB"), [&](CTransaction& t) { banked = t.GetLong(kTransBankJNSeq); });
    return Cancelled("BJ1") && banked == 0;
  }
  if (command == "refund") {
    bool posted = false;
    ReadRecord<CTransaction>(kTransactionFile, SequenceOf("CQ77"), [&](CTransaction& t) { posted = t.IsPosted(); });
    return posted;
  }
  return Cancelled("F") && SequenceOf("IMP") != 0;
}

TEST_F(CorrectionsCrashTest, AfterAKillACorrectionIsThereWholeOrNotAtAll) {
  DiscountReceiptBook();
  BankingJournalBook();
  RefundCreditsBook();
  ImportCorrectionBook();
  ImportedTransaction();
  ASSERT_EQ(Joined(BookFaults()), "");
  ASSERT_EQ(Joined(PaymentFaults()), "");
  const std::string pristineDigest = SavePristine();

  struct Run {
    std::string command;
    std::vector<std::string> points;
  };
  const Run runs[] = {
      {"cancel-receipt", {"store:1", "store:3", "store:8", "store:14", "store:20", "ledger:1", "flush:1", "end:2",
                          "reversal:1", "relinked:1", "marked:1", "linked:1", "reversal:2", "marked:2", "none"}},
      {"cancel-banking", {"store:1", "store:2", "store:4", "ledger:1", "mark:1", "end:1", "reversal:1", "relinked:1",
                          "marked:1", "none"}},
      {"refund", {"store:1", "store:2", "store:4", "ledger:1", "mark:1", "flush:1", "end:1", "none"}},
      {"import", {"store:1", "store:2", "store:5", "ledger:1", "end:1", "reversal:1", "relinked:1", "marked:1", "none"}},
  };
  for (const Run& run : runs) {
    int untouched = 0;
    for (const std::string& point : run.points) {
      SCOPED_TRACE(run.command + " " + point);
      ASSERT_NO_FATAL_FAILURE(KillAt(run.command, point));
      const bool same = TablesDigest(kCrashTables) == pristineDigest;
      const bool whole = CorrectionFinished(run.command);
      EXPECT_TRUE(same || whole) << "a part of the command stands";
      if (same) ++untouched;
      if (point == "none") EXPECT_TRUE(whole);
      EXPECT_EQ(Joined(BookFaults()), "");
      // A cancelled invoice's pair has signs opposite to its AmtPaid, as stored data has
      // them: the Payments oracle, not the paid amounts, judges these books.
      EXPECT_EQ(Joined(PaymentFaults()), "");
      EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
      ASSERT_EQ(CloseOpenDocument(), noErr);
    }
    EXPECT_GT(untouched, 0) << run.command;
  }
}

// A finished correction is one operation of the session journal: rolling back to the
// operation before it gives the book as it was.
TEST_F(CorrectionsCrashTest, RollbackToTheOperationBeforeACorrectionGivesTheBookBack) {
  DiscountReceiptBook();
  BankingJournalBook();
  RefundCreditsBook();
  ImportCorrectionBook();
  ImportedTransaction();
  HeadlessJournalWindows::Instance().Reset();
  const std::pair<const char*, std::function<bool()>> commands[] = {
      {"cancel-receipt", [] { return CancelToday(int32_t(SequenceOf("R1"))).cancelled; }},
      {"cancel-banking", [] { return CancelToday(int32_t(SequenceOf("BJ1"))).cancelled; }},
      {"refund", [] { return RefundRCR(nullptr) != 0; }},
      {"import", [] { return !CorrectImportedF().has_value(); }},
  };
  for (const auto& [command, run] : commands) {
    SCOPED_TRACE(command);
    SaveAndReopen();  // a session whose first operation is the opening
    const std::string before = TablesDigest(kCrashTables);
    ASSERT_TRUE(run());
    ASSERT_TRUE(CorrectionFinished(command));
    ASSERT_NO_FATAL_FAILURE(RollBackLastOperation());
    EXPECT_TRUE(TablesDigest(kCrashTables) == before) << "the rollback left a part of the correction";
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(Joined(PaymentFaults()), "");
  }
  HeadlessJournalWindows::Instance().Reset();
}

}  // namespace
}  // namespace qs_test
