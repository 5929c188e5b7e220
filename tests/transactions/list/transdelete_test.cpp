// Deleting transactions in a real document: refused without the privilege; posted ones
// kept; each goes with its lines, recurrence messages, note and attachment; a deletion that
// fails after a transaction's messages went keeps both, and the walk stops there with its
// alert; the attachment of a transaction kept stays; Stop ends the walk; a list of
// attachments to remove that a crash left is finished at the next start-up, for the
// transactions that are gone only.
#include "transactions/list/transdelete.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/shell/appcommands.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/files/xdatafile.h"
#include "platform/files.h"
#include "platform/alert.h"
#include "structure_check.h"
#include "framework/forms/form.h"
#include "transactions/list/transdelete_fixture.h"

namespace qs_test {
namespace {

class TransDeleteTest : public TransDeleteFixture {
 protected:
  void SetUp() override {
    TransDeleteFixture::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    gAppCommandHooks.allowed = nullptr;
    gRecordStoreFault = nullptr;
    gDeleteTransactionsPoint = nullptr;
    TransDeleteFixture::TearDown();
  }
  static bool AlertShown(const std::string& title, const std::string& text) {
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    return std::any_of(shown.begin(), shown.end(), [&](const platform::AlertSpec& alert) {
      return alert.messageText == title && (text.empty() || alert.informativeText == text);
    });
  }
  static bool Delete(const std::vector<uint32_t>& sequences) {
    CSelection* highlighted = SelectTransactions(sequences);
    const bool ran = DeleteTransactions(highlighted, 1);
    highlighted->Dispose();
    return ran;
  }
};

TEST_F(TransDeleteTest, WithoutThePrivilegeNothingIsDeleted) {
  const MadeTransaction made = Make("R1", "CR", true, true);
  gAppCommandHooks.allowed = [](int16_t privilege, bool) { return privilege != 108; };
  EXPECT_FALSE(Delete({made.sequence}));
  EXPECT_TRUE(AlertShown("Privileged operation", "You do not have privileges for deleting transactions/orders."));
  EXPECT_TRUE(Whole(Held(made.sequence), made));
}

TEST_F(TransDeleteTest, EachGoesWithItsLinesMessagesNoteAndAttachmentAndPostedOnesStay) {
  const MadeTransaction plain = Make("R1", "CR", false, false);
  const MadeTransaction recurring = Make("P1", "CP", true, true);
  const MadeTransaction posted = Make("I1", "DI", true, true);
  Update(posted.sequence, [](CTransaction* trans) { Str255 status; StdToP("P", status); trans->WStatus(status); });
  const MadeTransaction other = Make("J1", "JN", true, true);  // not highlighted
  EXPECT_TRUE(Delete({plain.sequence, recurring.sequence, posted.sequence}));
  EXPECT_TRUE(Gone(Held(plain.sequence)));
  EXPECT_TRUE(Gone(Held(recurring.sequence)));
  EXPECT_TRUE(Whole(Held(posted.sequence), posted));
  EXPECT_TRUE(Whole(Held(other.sequence), other));
  // Kept through a save and a reopening.
  SaveAndReopen();
  EXPECT_TRUE(Gone(Held(recurring.sequence)));
  EXPECT_TRUE(Whole(Held(posted.sequence), posted));
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

TEST_F(TransDeleteTest, StoppedInTheProgressWindowTheRestStays) {
  std::vector<MadeTransaction> made;
  for (const char* ref : {"R1", "R2", "R3", "R4"}) made.push_back(Make(ref, "CR", true, true));
  static int16_t message;
  static bool stoppable;
  static int steps;
  message = 0, stoppable = false, steps = 0;
  const ProgressHooks saved = gProgressHooks;
  gProgressHooks.open = [](int16_t m, int32_t) { message = m; };
  gProgressHooks.setStoppable = [](bool on) { stoppable = on; };
  gProgressHooks.update = [] { ++steps; };
  gProgressHooks.stopped = [] { return steps >= 2; };
  EXPECT_TRUE(Delete({made[0].sequence, made[1].sequence, made[2].sequence, made[3].sequence}));
  gProgressHooks = saved;
  EXPECT_EQ(message, 50);
  EXPECT_TRUE(stoppable);
  int gone = 0;
  for (const MadeTransaction& t : made) {
    const HeldParts held = Held(t.sequence);
    EXPECT_TRUE(Gone(held) || Whole(held, t)) << t.sequence;
    gone += Gone(held) ? 1 : 0;
  }
  EXPECT_EQ(gone, 2);
}

TEST_F(TransDeleteTest, ALeftoverListRemovesOnlyTheFilesOfTransactionsGone) {
  const MadeTransaction kept = Make("R1", "CR", false, true);
  const MadeTransaction gone = Make("R2", "CR", false, true);
  CSelection* doomed = SelectTransactions({gone.sequence});
  ASSERT_TRUE(doomed->TryDeleteSelection());
  doomed->Dispose();
  ASSERT_TRUE(Held(gone.sequence).file);
  // A list as a crash leaves it, with lines that name no transaction.
  const std::string list = pictures + "/.attachments-to-remove-test";
  const int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  const std::string text = "abc\n-5\n99999999999\n" + std::to_string(kept.sequence) + "\n\n" +
                           std::to_string(gone.sequence) + "\n../1";
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  SaveAndReopen();  // the start-up finishes the list
  EXPECT_TRUE(Whole(Held(kept.sequence), kept));
  EXPECT_TRUE(Gone(Held(gone.sequence)));
  EXPECT_NE(access(list.c_str(), F_OK), 0);
}

TEST_F(TransDeleteTest, DeclinedNothingGoes) {
  const MadeTransaction made = Make("R1", "CR", true, true);
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  EXPECT_FALSE(Delete({made.sequence}));
  EXPECT_TRUE(Whole(Held(made.sequence), made));
}

// The helper scripts are asked once the user has agreed, with the table's name and the
// records; a refusal keeps them all.
TEST_F(TransDeleteTest, TheScriptsAreAskedAfterTheConfirmationAndMayRefuse) {
  const MadeTransaction made = Make("R1", "CR", true, true);
  static std::string askedTable;
  static int32_t askedCount;
  static bool answer;
  for (bool allowed : {false, true}) {
    askedTable.clear();
    askedCount = -1;
    answer = allowed;
    gFormScriptHooks.allowDeleteRecords = [](const std::string& table, CSelection* records) {
      askedTable = table;
      askedCount = records->RecordsInSelection();
      return answer;
    };
    EXPECT_EQ(Delete({made.sequence}), allowed);
    EXPECT_EQ(askedTable, "Transaction");
    EXPECT_EQ(askedCount, 1);
    EXPECT_EQ(Gone(Held(made.sequence)), allowed);
  }
  // Declined at the confirmation: the scripts are not asked.
  const MadeTransaction other = Make("R2", "CR", true, true);
  askedTable.clear();
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Cancel
  EXPECT_FALSE(Delete({other.sequence}));
  EXPECT_EQ(askedTable, "");
  gFormScriptHooks.allowDeleteRecords = nullptr;
}

TEST_F(TransDeleteTest, AFailureAfterATransactionsMessagesKeepsBothAndStopsTheWalk) {
  const MadeTransaction first = Make("R1", "CR", true, true);
  const MadeTransaction failing = Make("R2", "CR", true, true);
  const MadeTransaction last = Make("R3", "CR", true, true);
  static uint32_t failingSequence;
  static bool messagesGone;
  failingSequence = failing.sequence;
  messagesGone = false;
  // The second transaction's messages go; then its record refuses to go.
  gDeleteTransactionsPoint = [](const char* where) {
    if (std::string(where) == "messages" && Count(kMessageFile, CMessage::kRef, int32_t(failingSequence)) == 0)
      messagesGone = true;
  };
  gRecordStoreFault = [](int16_t table, tPRec) -> OSErr {
    return table == kTransactionFile && messagesGone ? OSErr(ioErr) : OSErr(noErr);
  };
  EXPECT_TRUE(Delete({first.sequence, failing.sequence, last.sequence}));
  gRecordStoreFault = nullptr;
  EXPECT_TRUE(messagesGone);
  EXPECT_TRUE(AlertShown("Deletion interrupted",
                         "A transaction was in use by another user and could not be deleted at this time. Please "
                         "try again later."));
  EXPECT_TRUE(Gone(Held(first.sequence)));
  EXPECT_TRUE(Whole(Held(failing.sequence), failing));
  EXPECT_TRUE(Whole(Held(last.sequence), last));
  SaveAndReopen();
  EXPECT_TRUE(Gone(Held(first.sequence)));
  EXPECT_TRUE(Whole(Held(failing.sequence), failing));
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

}  // namespace
}  // namespace qs_test
