// The start-up of an opened document through the real open road, with the services of later
// subsystems recorded through the start-up hooks; and the texts and choices it makes.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "app/document/document.h"
#include "app/document/startup.h"
#include "app/app_fixture.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/business/names.h"
#include "model/transactions/transaction.h"
#include "model/ledgers/periods.h"
#include "parser/intrinsics/querycontext.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "support/pstr.h"

namespace startup_test {
namespace {

using qs_test::AppFixture;

// Runs the open, start-up and save code on real document files, with the calls out to other
// subsystems replaced by functions in gStartupHooks that only record. Calls land in gCalls in the
// order made and messages in gPosted, so a test acts and then compares the two lists, often with
// the document's globals as well. The StartUp fixture empties the lists and installs the recorders
// before a test, then closes the document and restores the default hooks after it. StartUpRecords
// adds a close and reopen, because reminders and repairs are worked out from records already in
// the document when it opens. The StartUpTexts tests call the text and choice functions directly
// and need no document.
struct Posted {
  std::string text;
  int16_t kind;
};

// The recording hooks capture nothing, so what they write and what they answer lives at namespace
// scope. It outlasts a test, which is why SetUp resets all four variables.
std::vector<std::string> gCalls;
std::vector<Posted> gPosted;
// What the createRecurringTrans hook answers. A positive value is the number created; a negative
// one packs two counts as -(created * 1024 + not created).
int32_t gRecurringOutcome = 0;
// The userLoggedIn hook's answer: false makes the opening end with kLoginAbortedErr.
bool gScriptsAgree = true;

class StartUp : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    gCalls.clear();
    gPosted.clear();
    gRecurringOutcome = 0;
    gScriptsAgree = true;
    gStartupHooks.recalcMessages = [](tDate, bool) { gCalls.push_back("recalc"); };
    // Messages go to gPosted alone, so the call order checked through gCalls says nothing about
    // when a message was posted.
    gStartupHooks.makeImmediateMessage = [](const std::string& text, bool, int16_t kind) {
      gPosted.push_back({text, kind});
    };
    gStartupHooks.createRecurringTrans = [] {
      gCalls.push_back("recurring");
      return gRecurringOutcome;
    };
    gStartupHooks.appVersionCheck = [] { gCalls.push_back("version"); };
    gStartupHooks.log = [](const char* event) { gCalls.push_back(std::string("log ") + event); };
    gStartupHooks.buildReportsMenu = [] { gCalls.push_back("reports"); };
    gStartupHooks.loadScripts = [] { gCalls.push_back("scripts"); };
    gStartupHooks.userLoggedIn = [] {
      gCalls.push_back("loggedin");
      return gScriptsAgree;
    };
    gStartupHooks.openNavigator = [] { gCalls.push_back("navigator"); };
    // Answers one message due, which is what lets the messages window open; a test that wants none
    // due replaces this hook.
    gStartupHooks.messagesDueToday = [](tDate) {
      gCalls.push_back("messages");
      return int32_t(1);
    };
    gStartupHooks.showMessagesWindow = [] { gCalls.push_back("messageswindow"); };
  }

  // The document is closed while the recording hooks are still in place, then the hooks go back to
  // their defaults, and the base fixture goes last. The null check covers tests that closed the
  // document themselves or opened none.
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    gStartupHooks = StartupHooks();
    AppFixture::TearDown();
  }

  // A closed document whose current period ended on 31 March 2021, offering new periods.
  void MakeOldDocument() {
    // OpenDocument is used here rather than OpenDocumentFile because it runs no start-up: the
    // recorders are still empty when the caller does its own opening. Byte (4, 70) is the setting
    // that offers new periods, and it has to be saved by the close for that later opening to find
    // it.
    ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
    OpenDocument(DocumentPath());
    gGlobals.SetByte(4, 70, 1);
    CloseDocument(true);
    ClearGlobals();
  }

  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string rather than an error.
  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(StartUp, OpeningADocumentRunsBothStartUpsInOrder) {
  gRecurringOutcome = 2;
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  // The first three calls belong to a writable document; the other six are made for a read-only
  // one too. Creating a document goes through the same start-ups as opening one.
  const std::vector<std::string> expected = {"recalc",  "recurring", "version",   "reports",       "scripts",
                                             "loggedin", "navigator", "messages", "messageswindow"};
  EXPECT_EQ(gCalls, expected);
  ASSERT_EQ(gPosted.size(), 1u);
  EXPECT_EQ(gPosted[0].text, "two recurring transactions were created.");
  EXPECT_EQ(gPosted[0].kind, kStartupNotice);
  // Long (1, 8) tells how far the opening has come: it holds kMarkerOpening during the start-up
  // and kMarkerOpen once the client start-up has run.
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
  // Formulas read the document only once its start-up is done, and no longer once it closes.
  EXPECT_TRUE(HasDocumentContext());
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_FALSE(HasDocumentContext());
}

TEST_F(StartUp, ACurrentPeriodLongPastIsReportedNotOffered) {
  // A period that ended in March 2021 is far beyond the 45 days within which a new one is offered,
  // so the outcome is a posted notice and not a question.
  MakeOldDocument();
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_EQ(gPosted.size(), 1u);
  EXPECT_EQ(gPosted[0].kind, kStartupNotice);
  EXPECT_EQ(gPosted[0].text,
            "The \"Current Open Period\" is behind the current date by more than a month. Use the Open/Close "
            "Period command if you need to open a new period.");
}

TEST_F(StartUp, AScriptRefusingTheLoginEndsTheOpeningLeavingNothingOpen) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // Read after the close, so it is the document at rest; anything the refused opening wrote to the
  // file would show as a difference.
  const std::string before = FileBytes(DocumentPath());
  gScriptsAgree = false;
  gCalls.clear();
  EXPECT_EQ(OpenDocumentFile(DocumentPath()), kLoginAbortedErr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_TRUE(WorkingCopyPath().empty());
  EXPECT_FALSE(DocumentIsOpenHere());
  EXPECT_FALSE(HasDocumentContext());
  EXPECT_EQ(FileBytes(DocumentPath()), before);
  // The refusal stops the client start-up at once: neither the navigator nor the messages follow
  // the login.
  EXPECT_EQ(gCalls.back(), "loggedin");
  // Agreeing, it opens.
  gScriptsAgree = true;
  EXPECT_EQ(OpenDocumentFile(DocumentPath()), noErr);
}

TEST_F(StartUp, AReadOnlyDocumentGetsNoMessagesNorRecurringTransactions) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  MakeOldDocument();
  std::filesystem::permissions(DocumentPath(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // Not zero, so that a text would be posted if the recurring transactions were run. The old
  // period would post its notice as well, so the empty gPosted below covers both.
  gRecurringOutcome = 3;
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  ASSERT_TRUE(DocumentIsReadOnly());
  const std::vector<std::string> expected = {"reports", "scripts", "loggedin", "navigator", "messages",
                                             "messageswindow"};
  EXPECT_EQ(gCalls, expected);
  EXPECT_TRUE(gPosted.empty());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
}

TEST(StartUpTexts, RecurringOutcomes) {
  // The negative outcomes unpack by 1024: -2049 is 2 * 1024 + 1, two created and one not. The
  // wording "it falls" or "they fall" follows the count not created, so -(1024 + 2) reads "one ...
  // was created and two were not" with "they fall".
  struct Case {
    int32_t outcome;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "one recurring transaction was created."},
      {3, "three recurring transactions were created."},
      {-(2 * 1024 + 1),
       "two recurring transactions were created and one was not because the period it falls in is not yet open"},
      {-(1 * 1024 + 2),
       "one recurring transaction was created and two were not because the period they fall in is not yet open"},
      {-3, "three recurring transactions were not created because the period they fall in is not yet open"},
      {-1, "one recurring transaction was not created because the period it falls in is not yet open"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecurringMessageText(c.outcome), c.text) << c.outcome;
  // The most negative outcome is read without overflow.
  EXPECT_FALSE(RecurringMessageText(INT32_MIN).empty());
}

TEST(StartUpTexts, DiscountsLookFiveDaysAheadOnThursdayAndFriday) {
  struct Case {
    int16_t day;  // of December 2026, the 14th a Monday
    int16_t days;
  } cases[] = {{14, 3}, {16, 3}, {17, 5}, {18, 5}, {19, 3}, {20, 3}};
  // From Thursday the 17th three days reach only Sunday the 20th, while five reach Tuesday the
  // 22nd. Saturday and Sunday go back to three.
  for (const Case& c : cases) EXPECT_EQ(ExpiryDays(MakeDate(c.day, 12, 2026)), c.days) << c.day;
}

TEST(StartUpTexts, MemoCallsAreCutShortPastSixtyCharacters) {
  // Two names with their separator take 44 characters and three take 67, so the third passes the
  // sixty and the remaining 8 of 11 are only counted. With four names the third passes it too, but
  // a single name is left, and that one is written out instead of counted.
  std::vector<std::string> eleven(11, "Bartholomew Fairweath");  // 21 characters
  EXPECT_EQ(MemoCallText(eleven),
            "Call Bartholomew Fairweath, Bartholomew Fairweath, Bartholomew Fairweath and 8 others");
  EXPECT_EQ(MemoCallText({}), "");
  EXPECT_EQ(MemoCallText({"Ann", "Bo"}), "Call Ann, Bo");
  // The last name is always named, however long the text.
  std::vector<std::string> four(4, "Bartholomew Fairweath");
  EXPECT_EQ(MemoCallText(four),
            "Call Bartholomew Fairweath, Bartholomew Fairweath, Bartholomew Fairweath, Bartholomew Fairweath");
}

TEST(StartUpTexts, TheNewPeriodIsOfferedOnlyWithinFortyFiveDays) {
  const tDate today = MakeDate(14, 12, 2026);
  const tDate day = 86400;
  // The limit is strict: 44 days back still asks, 45 is already behind. Within it, no right to
  // change gives kBehind and no room for another period gives kCannotOpen. With the offer switched
  // off, or on the last day itself, nothing is said.
  struct Case {
    tDate lastDay;
    bool offer, mayChange, canOpen;
    PeriodOffer expected;
  } cases[] = {
      {today - 10 * day, true, true, true, PeriodOffer::kAsk},
      {today - 10 * day, true, true, false, PeriodOffer::kCannotOpen},
      {today - 10 * day, true, false, true, PeriodOffer::kBehind},
      {today - 60 * day, true, true, true, PeriodOffer::kBehind},
      {today - 45 * day, true, true, true, PeriodOffer::kBehind},
      {today - 44 * day, true, true, true, PeriodOffer::kAsk},
      {today - 10 * day, false, true, true, PeriodOffer::kNone},
      {today, true, true, true, PeriodOffer::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NewPeriodOffer(c.lastDay, today, c.offer, c.mayChange, c.canOpen), c.expected) << (today - c.lastDay) / day;
}

}  // namespace

namespace {

TEST_F(StartUp, MessagesOfTheDayWaitForAModalForm) {
  // Static so that the hook can read it without a capture, and the test can switch it between
  // calls.
  static bool modal = false;
  gStartupHooks.modalFormUp = [] { return modal; };
  modal = true;
  // The due messages are still counted while the form is up; only the window is held back.
  DoMessagesOfTheDay(false);
  EXPECT_EQ(gCalls, std::vector<std::string>({"messages"}));
  modal = false;
  gCalls.clear();
  DoMessagesOfTheDay(true);
  EXPECT_EQ(gCalls, std::vector<std::string>({"messages", "messageswindow"}));
  gCalls.clear();
  gStartupHooks.messagesDueToday = [](tDate) {
    gCalls.push_back("messages");
    return int32_t(0);
  };
  // With no form up but nothing due, the window stays closed as well.
  DoMessagesOfTheDay(false);
  EXPECT_EQ(gCalls, std::vector<std::string>({"messages"}));
}

}  // namespace

namespace {

// The same without file permissions, which do not bind the superuser: the start-ups of a
// document opened for reading only.
TEST_F(StartUp, ForAReadOnlyDocumentOnlyTheClientStartUpRuns) {
  MakeOldDocument();
  OpenDocument(DocumentPath());
  // Set by hand, since OpenDocument bypasses the open road, to show which start-up moves the
  // marker: LocalFileStartup leaves it alone for a read-only document and ClientStartup sets
  // kMarkerOpen.
  gGlobals.SetLong(1, 8, kMarkerOpening);
  gRecurringOutcome = 3;
  LocalStartup how;
  how.readOnly = true;
  EXPECT_EQ(LocalFileStartup(how), noErr);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_TRUE(gPosted.empty());
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpening);
  EXPECT_TRUE(ClientStartup(true));
  EXPECT_EQ(gGlobals.Long(1, 8), kMarkerOpen);
  EXPECT_EQ(gCalls.front(), "reports");
}

}  // namespace

namespace {

using qs_test::P;
// Dates count seconds, so moving by days means adding multiples of this.
constexpr tDate kDay = 86400;

// Writes a new record of the open document's table, filled by fill; its sequence number.
template <class Record, class Fill>
uint32_t AddRecord(int16_t table, Fill fill) {
  // Record must be the class MakeNativeRecord makes for the table, or a base of it, because the
  // cast is unchecked. The record is tied to the selection before New, and the sequence number is
  // taken after Write and before either is disposed of.
  CSelection* selection = CSelection::New(table, "");
  CRecord* made = MakeNativeRecord(table);
  made->IRecord(selection);
  made->New();
  fill(*static_cast<Record*>(made));
  made->Write();
  uint32_t sequence = selection->SequenceNumber();
  made->Dispose();
  selection->Dispose();
  return sequence;
}

uint32_t AddName(const std::string& code, const std::string& name) {
  return AddRecord<CName>(kNameFile, [&](CName& record) {
    record.WCode(P(code));
    record.WName(P(name));
  });
}

// Field 4 links the memo to its name by the sequence number AddName returned; field 7 is the
// recall date, with 0 for no recall.
void AddMemo(uint32_t nameSequence, tDate recall) {
  AddRecord<CRecord>(kMemoFile, [&](CRecord& record) {
    record.SetLong(4, int32_t(nameSequence));
    record.SetDate(7, recall);
  });
}

// What is owed is gross less paid. A rate of 0 means none, and a prompt of 0 means no discount
// date.
struct Invoice {
  const char* type;
  const char* status;
  tDate due;
  double gross, paid, rate;
  tDate prompt;
};

void AddInvoice(const Invoice& i) {
  AddRecord<CTransaction>(kTransactionFile, [&](CTransaction& record) {
    record.SetText(kTransType, P(i.type));
    record.SetText(kTransStatus, P(i.status));
    record.SetDate(kTransDueDate, i.due);
    record.SetMoney(kTransGross, i.gross);
    record.SetMoney(kTransAmtPaid, i.paid);
    record.SetDouble(kTransExchangeRate, i.rate);
    record.SetDate(kTransPromptPaymentDate, i.prompt);
  });
}

// The accounts with this code: their types and system types as "CA/AR".
std::vector<std::string> AccountsCoded(const std::string& code) {
  // Accounts sharing the code each add an entry, so comparing with a one-element list also proves
  // there is no duplicate.
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = static_cast<CAccount*>(MakeNativeRecord(kAccountFile));
  account->IRecord(selection);
  std::vector<std::string> found;
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    // The loop moves only the selection; Read then loads the record it stands on into the account
    // tied to it.
    account->Read();
    Str255 text;
    account->RCode(text);
    if (PToStd(text) != code) continue;
    Str255 type, system;
    Type2Str(account->RType(), type);
    Type2Str(account->RSystem(), system);
    found.push_back(PToStd(type) + "/" + PToStd(system));
  }
  account->Dispose();
  selection->Dispose();
  return found;
}

// Gives one "receivables/payables" entry per name, so a name the start-up passed over would show
// as a differing entry.
std::vector<std::string> NameAccounts() {
  CSelection* selection = CSelection::New(kNameFile, "");
  CRecord* name = MakeNativeRecord(kNameFile);
  name->IRecord(selection);
  std::vector<std::string> found;
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    name->Read();
    Str255 receivables, payables;
    name->GetText(CName::kRecAccount, receivables);
    name->GetText(CName::kPayAccount, payables);
    found.push_back(PToStd(receivables) + "/" + PToStd(payables));
  }
  name->Dispose();
  selection->Dispose();
  return found;
}

class StartUpRecords : public StartUp {
 protected:
  // Reopens the closed document through the open road with the messages of this opening
  // only.
  void Reopen() {
    // Needs an open document. The lists are emptied between the close and the opening, so they
    // hold nothing from before it.
    ASSERT_EQ(CloseOpenDocument(), noErr);
    gPosted.clear();
    gCalls.clear();
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  }
};

TEST_F(StartUpRecords, TheRemindersOfMemosOverdueInvoicesAndExpiringDiscountsComeFromTheRecords) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  const tDate today = CurrentDate();
  // The span depends on the weekday the test runs on, so both the invoices and the expected text
  // are built from it.
  const int16_t days = ExpiryDays(today);
  // Switches on the invoice and discount reminders; the memo reminder does not depend on it.
  gGlobals.SetByte(4, 3, 1);
  // Eleven memos due, the first three names passing 60 characters; one recalled tomorrow
  // and one never are not due.
  for (int n = 0; n < 11; ++n) {
    // The eleventh name, marked "!", has the oldest recall date, so it would appear in the text if
    // memos were taken oldest first.
    uint32_t name = AddName("N" + std::to_string(n), "Bartholomew Fairweath" + std::string(n < 10 ? "" : "!"));
    AddMemo(name, n == 0 ? today : today - n * kDay);
  }
  AddMemo(AddName("LATER", "Later Person"), today + kDay);
  AddMemo(AddName("NEVER", "Never Person"), 0);
  const Invoice invoices[] = {
      // Posted debtor invoices due: 100 less 40 paid (rate 0 is none), 50 at rate 2.
      {"DII", "P", today - kDay, 100, 40, 0, 0},
      {"DII", "P", today, 50, 0, 2, 0},
      {"DII", "P", today + kDay, 999, 0, 1, 0},  // not yet due
      {"DII", "U", today - kDay, 999, 0, 1, 0},  // not posted
      {"DIC", "P", today - kDay, 999, 0, 1, 0},  // not an invoice
      // A creditor invoice due, not converted; discounts ending today and on the last day
      // looked at, but not the day after, nor yesterday, nor without a date.
      {"CII", "P", today - kDay, 30, 0, 2, 0},
      {"CII", "P", today + 90 * kDay, 1, 0, 1, today},
      {"CII", "P", today + 90 * kDay, 1, 0, 1, today + days * kDay},
      {"CII", "P", today + 90 * kDay, 1, 0, 1, today + (days + 1) * kDay},
      {"CII", "P", today + 90 * kDay, 1, 0, 1, today - kDay},
      {"CII", "U", today + 90 * kDay, 1, 0, 1, today},
  };
  for (const Invoice& invoice : invoices) AddInvoice(invoice);
  Reopen();

  const std::string symbol = PToStd(NumberFormatter().CurrencySymbol());
  ASSERT_EQ(gPosted.size(), 4u);
  EXPECT_EQ(gPosted[0].kind, kMemoMessage);
  EXPECT_EQ(gPosted[0].text,
            "Call Bartholomew Fairweath, Bartholomew Fairweath, Bartholomew Fairweath and 8 others");
  EXPECT_EQ(gPosted[1].kind, kOverdueSalesMessage);
  // 100 less 40 is 60, and 50 divided by its rate of 2 is 25, together 85. The rows of 999 would
  // be plain in the total if one were wrongly counted.
  EXPECT_EQ(gPosted[1].text, "There are 2 overdue debtor invoices to the value of " + symbol + "85.00.");
  EXPECT_EQ(gPosted[2].kind, kOverduePurchasesMessage);
  EXPECT_EQ(gPosted[2].text, "There are 1 overdue creditor invoices to the value of " + symbol + "30.00.");
  EXPECT_EQ(gPosted[3].kind, kExpiringDiscountMessage);
  // Both ends of the span count: the discount ending today and the one ending on the last day.
  // Those invoices fall due 90 days on, which keeps them out of the overdue count above.
  EXPECT_EQ(gPosted[3].text, "There are 2 creditor invoices with discounts due to expire in the next " +
                                 std::to_string(days) + " days.");

  // Without the document's setting only the memos are called back.
  gGlobals.SetByte(4, 3, 0);
  Reopen();
  ASSERT_EQ(gPosted.size(), 1u);
  EXPECT_EQ(gPosted[0].kind, kMemoMessage);
}

TEST_F(StartUpRecords, ADocumentKeptWithoutReceivablesAndPayablesGetsItsControlAccountsOnce) {
  static std::vector<std::string> ledgers;
  // The list is static for the hook's sake, so it is emptied in case the test runs more than once
  // in a process.
  ledgers.clear();
  gStartupHooks.updateLedgers = [](ConstStringPtr code) { ledgers.push_back(PToStd(code)); };
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  // Takes the usual receivables code beforehand, so the start-up has to move its last letter on,
  // from ACCREC to ACCRED. ACCPAY is free and is used as it is.
  AddRecord<CAccount>(kAccountFile, [](CAccount& account) { account.WCode(P("ACCREC")); });
  AddName("ANN", "Ann");
  AddName("BO", "Bo");
  // Marks the document as kept without receivables and payables; the start-up turns this into 4
  // once the accounts are made.
  gGlobals.SetShort(2, 62, 2);
  Reopen();
  EXPECT_EQ(AccountsCoded("ACCRED"), std::vector<std::string>{"CA/AR"});
  EXPECT_EQ(AccountsCoded("ACCPAY"), std::vector<std::string>{"CL/AP"});
  EXPECT_EQ(AccountsCoded("ACCREC").size(), 1u);  // the one there before, left alone
  EXPECT_EQ(NameAccounts(), std::vector<std::string>({"ACCRED/ACCPAY", "ACCRED/ACCPAY"}));
  EXPECT_EQ(ledgers, std::vector<std::string>({"ACCRED", "ACCPAY"}));
  EXPECT_EQ(gGlobals.Short(2, 62), 4);
  // Saved as a standard document: the next opening makes none.
  Reopen();
  // ACCREE and ACCPAZ are the codes a second run would have reached, the earlier ones now being
  // taken.
  EXPECT_EQ(AccountsCoded("ACCREE").size(), 0u);
  EXPECT_EQ(AccountsCoded("ACCPAZ").size(), 0u);
  EXPECT_EQ(ledgers.size(), 2u);
}

TEST_F(StartUpRecords, EachSaveStampsTheDocumentAnewAndRestartsTheSaveTimes) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  EXPECT_NE(gLastSaveTime, 0);
  EXPECT_EQ(gFirstChangeTime, 0u);
  // Arbitrary values a save has to replace: the first change time returns to 0 and the last save
  // time moves past 1.
  gFirstChangeTime = 5;
  gLastSaveTime = 1;
  const int32_t first = gGlobals.Long(1, 28);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  const int32_t second = gGlobals.Long(1, 28);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  EXPECT_NE(second, first);
  EXPECT_NE(gGlobals.Long(1, 28), second);
  EXPECT_NE(gGlobals.Long(1, 28), 0);
  EXPECT_EQ(gFirstChangeTime, 0u);
  EXPECT_GT(gLastSaveTime, 1);
  // A stamp never repeats the one before nor is 0.
  for (uint32_t previous : {0u, 1u, 0xFFFFFFFFu}) {
    uint32_t stamp = NextSaveStamp(previous);
    EXPECT_NE(stamp, previous);
    EXPECT_NE(stamp, 0u);
  }
}

}  // namespace

namespace {

TEST_F(StartUpRecords, ACurrentPeriodEndedDaysAgoOffersTheNextOrSaysNoMoreCanOpen) {
  const tDate lastDay = CurrentDate() - 10 * kDay;
  for (int answer : {1, 0, -1}) {  // Don't Open, Open; -1: the most periods are open
    const bool open = answer == 0, full = answer < 0;
    // Each round needs a fresh file at the same path. The error code keeps the first removal, when
    // there may be no file, from throwing.
    std::error_code ignored;
    std::filesystem::remove(DocumentPath(), ignored);
    CFileSpec spec;
    spec.Specify(DocumentPath().c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, lastDay, lastDay), noErr);
    OpenDocument(DocumentPath());
    gGlobals.SetByte(4, 70, 1);
    // As many as the count holds: past the most that may be open.
    if (full) gPeriods.Data()->OpenCount = std::numeric_limits<decltype(gPeriods.Data()->OpenCount)>::max();
    CloseDocument(true);
    ClearGlobals();
    platform::HeadlessAlerts::Instance().Reset();
    // An answer is queued only when a question is expected; with the periods full the alert merely
    // informs.
    if (!full) platform::HeadlessAlerts::Instance().QueueAnswer(answer);
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    ASSERT_EQ(shown.size(), 1u) << answer;
    if (full)
      EXPECT_NE(shown[0].messageText.find("You should open a new period."), std::string::npos) << shown[0].messageText;
    else
      EXPECT_EQ(shown[0].messageText,
                "Today's date is after the last day in the current open period. Do you want to open a new period now?");
    // A new period moves the current period's end past lastDay, which must happen only when the
    // answer was to open one.
    EXPECT_EQ(gPeriods.REndDate(gPeriods.CurrentPeriod()) > lastDay, open);
    EXPECT_TRUE(gPosted.empty());
    ASSERT_EQ(CloseOpenDocument(), noErr);
    platform::HeadlessAlerts::Instance().Reset();
  }
}

}  // namespace

}  // namespace startup_test
