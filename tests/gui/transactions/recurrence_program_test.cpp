// Recurring invoices and duplicating to names in the real program over a generated book,
// driven as a user drives them. The document holds a sales invoice recurring on the 1st of
// every month whose schedule has come due three times: opening it makes the three copies
// and the messages of the day tell of them.
// A new invoice's Recurring box opens the recurrence window, its Preview the dates it gives,
// and OK keeps the schedule with the saved invoice. Command > Duplicate to Names on a sales
// invoice sends copies to three debtors. After quitting, the document opened again holds
// each of these. Pictures of the windows land in the build folder.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "helpers/trnsavefill.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "posting/recurringbook.h"

namespace qs_program {
namespace recurrence_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Recurring Books$";
// The book's sales invoices: the recurring one, its three copies and a plain one.
constexpr int kBookSalesInvoices = 5;
// The messages of the day: the first row's text, below the toolbar and heading; rows are
// two lines high.
constexpr int kNoticeLeft = 24, kNoticeRight = 380, kNoticeTop = 82, kNoticeHeight = 29;
// The entry window (form 20745): the Recurring box, OK.
constexpr int kRecurringX = 560, kRecurringY = 22;
constexpr int kOKX = 755, kOKY = 536;
// The recurrence window (form 5785, a dialog): Preview and OK at its foot.
constexpr int kPreviewX = 66, kSetupOKX = 462, kSetupButtonsY = 441;
// The transactions list's Command menu; Duplicate to Names is the last item it enables for
// one highlighted sales invoice (Reorder below it stays dim).
constexpr int kCommandMenuX = 248;
// The duplicate window (form 6618, a dialog): its names list's rows under the heading, and
// the Duplicate button.
constexpr int kNamesX = 120, kFirstNameY = 79, kNameRowHeight = 15;
// Duplicate, from the window's right and bottom edges (the list's status line may make the
// window taller than its template).
constexpr int kDuplicateFromRight = 60, kDuplicateFromBottom = 25;

// The three debtors the invoice goes to: first in the list by code.
const std::vector<std::string> kClubMembers = {"AAMEMBER1", "AAMEMBER2", "AAMEMBER3"};

// The 1st of the month, months from today's.
tDate FirstOfMonth(int months) {
  const tDate today = CurrentDate();
  return MakeDate(1, int16_t(MonthOf(today) + months), YearOf(today));
}

// A dialog's point clicked: dialogs have no menu bar above their content.
void ClickDialog(const std::string& dialog, int atX, int atY, const char* modifier = nullptr) {
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(dialog, x, y, width, height));
  RunProgram({"xdotool", "windowfocus", "--sync", dialog});
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + atX), std::to_string(y + atY)});
  if (modifier) RunProgram({"xdotool", "keydown", modifier});
  RunProgram({"xdotool", "click", "1"});
  if (modifier) RunProgram({"xdotool", "keyup", modifier});
}

class RecurrenceProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Recurring Books.quillstack";
    AskNoBackupAtQuit();
    MakeBook();
  }

  // A generated chart with debtors, the club members among them; the invoice recurring on
  // the 1st of every month, entered three months ago and due again two, one and zero
  // months ago; a plain invoice to ACME.
  void MakeBook() {
    MakeDocument(document_, [this] {
      qs_test::BookOptions options;
      options.transactions = 0;
      options.names = 2;
      qs_test::GenerateBook(options);
      qs_test::CollectTaxCodesInto("2200", "2210");
      for (const std::string& code : kClubMembers) qs_test::AddDebtor(code, code + " Club Member", 14);
      qs_test::AddDebtor("ACME", "ACME Club Member", 14);
      recurring_ = qs_test::AddTemplate("DI", "SUB1", "ACME", FirstOfMonth(-3), {{"4000-", 0, 60}}, true,
                                        "Monthly subscription");
      qs_test::AddSchedule(recurring_, qs_test::MonthlyOn(1), FirstOfMonth(-2));
      plain_ = qs_test::AddTemplate("DI", "FEES1", "ACME", CurrentDate(), {{"4000-", 0, 250}}, false, "Club fees");
    });
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    EXPECT_FALSE(WindowOf(*program, kNavigator).empty()) << "no navigator";
    return program;
  }
  uint32_t recurring_ = 0, plain_ = 0;
};

TEST_F(RecurrenceProgram, DueCopiesARecurringScheduleAndDuplicateToNamesAreKept) {
  auto program = StartOnBook();
  const std::string navigator = WindowOf(*program, kNavigator);
  ASSERT_FALSE(navigator.empty());
  // The open made the three copies and says so in the messages of the day: one row, the
  // notice (its words are in the picture).
  const std::string messages = WindowOf(*program, "^Messages for ");
  if (messages.empty()) ScreenshotOf("recurrence-no-messages", 0, 0, 1280, 800);
  ASSERT_FALSE(messages.empty()) << "no messages of the day; the windows shown:\n" << ShownTitles();
  qs_gui::SpinFor(0.5);
  ShotOf(messages, "recurrence-messages-of-the-day");
  EXPECT_GT(Ink(messages, kNoticeLeft, kNoticeTop, kNoticeRight, kNoticeTop + kNoticeHeight), 50)
      << "no notice of the copies made";
  EXPECT_EQ(Ink(messages, kNoticeLeft, kNoticeTop + kNoticeHeight, kNoticeRight, kNoticeTop + 2 * kNoticeHeight), 0)
      << "more than the notice";
  Keys(messages, {"ctrl+w"});
  ASSERT_TRUE(Gone(*program, "^Messages for ")) << "the messages of the day stayed up";

  // A new sales invoice made recurring: the box opens the recurrence window.
  std::string reference;
  const std::string invoice = NewInvoiceTo(*program, kNavigator, kBookSalesInvoices, "ACME", &reference);
  ASSERT_FALSE(invoice.empty());
  ASSERT_FALSE(reference.empty());
  const std::string list = WindowOf(*program, "^Transactions for ");
  ASSERT_FALSE(list.empty());
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  RunProgram({"xdotool", "type", "--delay", "40", "Quarterly levy"});
  ClickContent(invoice, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "4000"});
  Keys(invoice, {"Tab", "Tab"});
  TypeInCell(invoice, "40.00");
  Keys(invoice, {"Tab"});
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  ClickContent(invoice, kRecurringX, kRecurringY);
  const std::string setup = WindowOf(*program, "^\\*?Define Recurring Transaction");
  if (setup.empty()) ScreenshotOf("recurrence-no-window", 0, 0, 1280, 800);
  ASSERT_FALSE(setup.empty()) << "the Recurring box opened no window; the windows shown:\n" << ShownTitles();
  qs_gui::SpinFor(0.5);
  ShotOf(setup, "recurrence-window");
  ClickDialog(setup, kPreviewX, kSetupButtonsY);
  const std::string preview = WindowOf(*program, "^Preview$");
  ASSERT_FALSE(preview.empty()) << "Preview opened no window";
  qs_gui::SpinFor(0.5);
  ShotOf(preview, "recurrence-preview");
  Keys(preview, {"Return"});
  ASSERT_TRUE(Closes(*program, "^Preview$")) << "the preview stayed up";
  ClickDialog(setup, kSetupOKX, kSetupButtonsY);
  ASSERT_TRUE(Closes(*program, "^\\*?Define Recurring Transaction")) << "OK left the recurrence window up";
  qs_gui::SpinFor(0.5);
  ShotOf(invoice, "recurrence-invoice-recurring");
  ClickContent(invoice, kOKX, kOKY);
  ASSERT_TRUE(Gone(*program, kEntryWindow)) << "the invoice was not saved";

  // Command > Duplicate to Names on the first sales invoice, to the three club members.
  ASSERT_TRUE(ShowTab(list, kSalesInvoicesRow, kBookSalesInvoices + 1));
  ClickContent(list, kListX, kFirstRowY);
  qs_gui::SpinFor(0.5);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(list, x, y, width, height));
  RunProgram({"xdotool", "windowfocus", "--sync", list});
  ClickScreen(x + kCommandMenuX, y + 12);
  ASSERT_TRUE(MenuComesUp(*program)) << "the Command menu did not open";
  ScreenshotOf("recurrence-command-menu", x, y, 500, 560);
  RunProgram({"xdotool", "key", "--delay", "100", "Up", "Return"});
  const std::string duplicate = WindowOf(*program, "^Duplicate to Names$");
  if (duplicate.empty()) ScreenshotOf("recurrence-no-duplicate", 0, 0, 1280, 800);
  ASSERT_FALSE(duplicate.empty()) << "the menu opened no duplicate window; the windows shown:\n" << ShownTitles();
  qs_gui::SpinFor(0.5);
  ClickDialog(duplicate, kNamesX, kFirstNameY);
  ClickDialog(duplicate, kNamesX, kFirstNameY + 2 * kNameRowHeight, "shift");
  qs_gui::SpinFor(0.5);
  ShotOf(duplicate, "recurrence-duplicate-to-names");
  int dx = 0, dy = 0, dwidth = 0, dheight = 0;
  ASSERT_TRUE(WindowGeometry(duplicate, dx, dy, dwidth, dheight));
  ClickDialog(duplicate, dwidth - kDuplicateFromRight, dheight - kDuplicateFromBottom);
  const bool closed = Closes(*program, "^Duplicate to Names$");
  if (!closed) ScreenshotOf("recurrence-duplicate-stuck", 0, 0, 1280, 800);
  ASSERT_TRUE(closed) << "Duplicate left the window up";
  qs_gui::SpinFor(1);
  ShotOf(list, "recurrence-copies-listed");
  Quit(program);

  ReadStored(document_, [&] {
    const std::vector<qs_test::StoredTransaction> all = qs_test::RecurringBookTransactions();
    const std::vector<qs_test::StoredMessage> schedules = qs_test::RecurringBookMessages();
    // The three due copies of the subscription, the newest the template of the next.
    std::vector<qs_test::StoredTransaction> copies;
    for (const qs_test::StoredTransaction& t : all)
      if (t.description == "Monthly subscription" && t.sequence != recurring_ && t.name == "ACME") copies.push_back(t);
    ASSERT_EQ(copies.size(), 3u);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(copies[size_t(n)].transDate, FirstOfMonth(n - 2)) << n;
      EXPECT_EQ(copies[size_t(n)].type, "DII");
      EXPECT_EQ(copies[size_t(n)].recurring, n == 2) << n;
    }
    EXPECT_FALSE(qs_test::RecurringBookTransaction(recurring_).recurring);
    const auto subscription = std::find_if(schedules.begin(), schedules.end(), [&](const qs_test::StoredMessage& m) {
      return m.ref == int32_t(copies[2].sequence);
    });
    ASSERT_NE(subscription, schedules.end()) << "the schedule moved to the newest copy";
    EXPECT_EQ(subscription->nextDate, FirstOfMonth(1));

    // The typed invoice, recurring on its own schedule from a month after its date.
    const auto levy = std::find_if(all.begin(), all.end(), [&](const qs_test::StoredTransaction& t) {
      return t.ourRef == reference;
    });
    ASSERT_NE(levy, all.end()) << reference;
    EXPECT_TRUE(levy->recurring);
    EXPECT_EQ(levy->description, "Quarterly levy");
    const auto levySchedule = std::find_if(schedules.begin(), schedules.end(), [&](const qs_test::StoredMessage& m) {
      return m.ref == int32_t(levy->sequence);
    });
    ASSERT_NE(levySchedule, schedules.end()) << "no schedule for the new invoice";
    EXPECT_GT(levySchedule->nextDate, levy->transDate);

    // One copy for each club member, unposted invoices of their own.
    std::set<std::string> members;
    for (const qs_test::StoredTransaction& t : all)
      if (std::find(kClubMembers.begin(), kClubMembers.end(), t.name) != kClubMembers.end()) {
        members.insert(t.name);
        EXPECT_EQ(t.type, "DII");
        EXPECT_EQ(t.status, "U");
        EXPECT_GE(t.lines.size(), 2u) << t.name;
      }
    EXPECT_EQ(members, std::set<std::string>(kClubMembers.begin(), kClubMembers.end()));
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

// New invoices open side by side over the sample company, some made recurring and left
// open while the others are saved: each schedule stays with its own invoice whatever
// numbers the other windows' saves take.
class RecurringWindowsProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    AskNoBackupAtQuit();
  }

  struct Invoice {
    Invoice(std::string what, bool recurs) : description(std::move(what)), recurring(recurs) {}
    std::string description;
    bool recurring = false;
    std::string window, reference;
  };

  static void Raise(const std::string& window) {
    RunProgram({"xdotool", "windowraise", window});
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    qs_gui::SpinFor(0.3);
  }
  // A new sales invoice to CORA from the list's New, its line typed and, when it recurs,
  // its schedule OK'd in the recurrence window; the window is left open.
  void OpenInvoice(Program& program, const std::string& list, std::vector<std::string>& open, Invoice& invoice) {
    Raise(list);
    ClickContent(list, kNewToolX, kNewToolY);
    invoice.window = EntryWindowByTitle(program, open);
    ASSERT_FALSE(invoice.window.empty()) << "New opened no entry window; the windows shown:\n" << ShownTitles();
    open.push_back(invoice.window);
    ASSERT_TRUE(GridDrawn(invoice.window));
    Raise(invoice.window);
    ClickContent(invoice.window, kReferenceX, kReferenceY);
    invoice.reference = CopiedCell(invoice.window);
    ClickContent(invoice.window, kNameX, kNameY);
    RunProgram({"xdotool", "type", "--delay", "60", "CORA"});
    Keys(invoice.window, {"Tab"});
    ClickContent(invoice.window, kDescriptionX, kDescriptionY);
    RunProgram({"xdotool", "type", "--delay", "40", invoice.description});
    ClickContent(invoice.window, kFirstCellX, kFirstLineY);
    RunProgram({"xdotool", "type", "--delay", "60", "4000"});
    Keys(invoice.window, {"Tab", "Tab"});
    TypeInCell(invoice.window, "40.00");
    Keys(invoice.window, {"Tab"});
    ClickContent(invoice.window, kDescriptionX, kDescriptionY);
    if (!invoice.recurring) return;
    ClickContent(invoice.window, kRecurringX, kRecurringY);
    const std::string setup = WindowOf(program, "^\\*?Define Recurring Transaction");
    ASSERT_FALSE(setup.empty()) << "the Recurring box opened no window; the windows shown:\n" << ShownTitles();
    qs_gui::SpinFor(0.5);
    ClickDialog(setup, kSetupOKX, kSetupButtonsY);
    ASSERT_TRUE(Closes(program, "^\\*?Define Recurring Transaction")) << "OK left the recurrence window up";
  }
  void Save(const Invoice& invoice, const char* shot) {
    Raise(invoice.window);
    ShotOf(invoice.window, shot);
    ClickContent(invoice.window, kOKX, kOKY);
    ASSERT_TRUE(QuillstackProgram::Gone(invoice.window)) << invoice.description << " was not saved";
  }
  // The invoices opened in this order, then saved in the order given (indexes), the
  // program then quit; the list shows those of the runs before.
  void OpenAndSave(std::vector<Invoice>& invoices, const std::vector<size_t>& saving, const char* shot) {
    auto program = StartOnDocument();
    const std::string list = ListOnTab(*program, kSalesInvoicesRow, kSalesInvoices + saved_);
    saved_ += int(invoices.size());
    ASSERT_FALSE(list.empty());
    std::vector<std::string> open;
    for (Invoice& invoice : invoices) {
      OpenInvoice(*program, list, open, invoice);
      if (HasFatalFailure()) return;
    }
    for (size_t n : saving) {
      Save(invoices[n], (shot + std::to_string(n)).c_str());
      if (HasFatalFailure()) return;
    }
    Quit(program);
  }

  // "" when each recurring invoice is stored recurring with one schedule of its own and
  // each other one has none; else what is wrong.
  std::string Schedules(const std::vector<Invoice>& invoices) {
    std::string faults;
    ReadStoredCopy([&] {
      const std::vector<qs_test::StoredTransaction> all = qs_test::RecurringBookTransactions(false);
      const std::vector<qs_test::StoredMessage> messages = qs_test::RecurringBookMessages();
      for (const Invoice& invoice : invoices) {
        const auto saved = std::find_if(all.begin(), all.end(), [&](const qs_test::StoredTransaction& t) {
          return t.description == invoice.description;
        });
        if (saved == all.end()) {
          faults += " " + invoice.description + ": not stored;";
          continue;
        }
        const auto schedules = std::count_if(messages.begin(), messages.end(), [&](const qs_test::StoredMessage& m) {
          return m.ref == int32_t(saved->sequence);
        });
        if (saved->recurring != invoice.recurring)
          faults += " " + invoice.description + (invoice.recurring ? ": not recurring;" : ": recurring;");
        if (schedules != (invoice.recurring ? 1 : 0))
          faults += " " + invoice.description + ": " + std::to_string(schedules) + " schedules;";
      }
      // No schedule is left under a number no transaction has.
      for (const qs_test::StoredMessage& m : messages)
        if (m.ref != 0 && m.ref != -1 && std::none_of(all.begin(), all.end(), [&](const qs_test::StoredTransaction& t) {
              return int32_t(t.sequence) == m.ref;
            }))
          faults += " a schedule of " + std::to_string(m.ref) + " outlived its transaction;";
    });
    return faults;
  }

  int saved_ = 0;  // the invoices the runs so far saved
};

TEST_F(RecurringWindowsProgram, EachScheduleStaysWithItsInvoiceWhateverTheOtherWindowsSave) {
  // Two windows: the recurring one saved after the other.
  std::vector<Invoice> two = {{"Levy A", true}, {"Plain B", false}};
  OpenAndSave(two, {1, 0}, "recurring-two-windows-save-");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Schedules(two), "");

  // Three windows: two recurring, the plain one saved first and the recurring ones in the
  // other order than they were made.
  std::vector<Invoice> three = {{"Levy C", true}, {"Levy D", true}, {"Plain E", false}};
  OpenAndSave(three, {2, 1, 0}, "recurring-three-windows-save-");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Schedules(three), "");

  // Each schedule brought due on its invoice's date: the open's pass makes one copy of each
  // recurring invoice, none of the others.
  ChangeStored(document_, [] {
    CSelection* schedules = CSelection::New(kMessageFile, "due");
    schedules->Search(kSearchNew, CMessage::kRef, kRelGreater, int32_t(0));
    auto* schedule = new CMessage;
    schedule->IRecord(schedules);
    for (schedules->FirstRecord(); !schedules->EndSelection(); schedules->NextRecord()) {
      schedule->ReadWithLock();
      const tDate date = qs_test::RecurringBookTransaction(uint32_t(schedule->RReference())).transDate;
      schedule->WStartDate(date);
      schedule->WNextDate(date);
      schedule->Write();
      schedule->Unlock();
    }
    schedule->Dispose();
    schedules->Dispose();
  });
  {
    auto program = StartOnDocument();
    Quit(program);
  }
  ReadStored(document_, [&] {
    const std::vector<qs_test::StoredTransaction> all = qs_test::RecurringBookTransactions(false);
    for (const std::vector<Invoice>* run : {&two, &three})
      for (const Invoice& invoice : *run)
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [&](const qs_test::StoredTransaction& t) { return t.description == invoice.description; }),
                  invoice.recurring ? 2 : 1)
            << invoice.description;
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

}  // namespace recurrence_program
}  // namespace qs_program
