// The entry window in the real program over the sample company with a generated book written
// into its document before the program starts: debtors and creditors, a second bank, and a
// debtor with terms, a mailing address and price level C. A new sales invoice completes the
// debtor's typed code prefix and Tab fills its due date, address and price level; a date two
// months past the last open period asks to open periods and the period pop-up changes; By
// Account and By Item; the address panel opens and closes. A new journal's kind change asks
// and converts its lines; a quote becomes a sales order with its lines. A picture per step
// lands in the build folder.
#include <gdk/gdk.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "gui/transactions/trnform_program.h"
#include "model/names.h"
#include "model/record.h"
#include "posting/addrecord.h"

namespace qs_program {
namespace trnform_program {
namespace {

// The entry window's fields (form coordinates are the content's): the To field, the date,
// due date and period, the price level, the address panel's button, the quote/order radios
// and a journal's kind tabs.
constexpr int kToX = 242, kToY = 98;
constexpr int kDateX = 552, kDateY = 113, kDueDateX = 698, kDueDateY = 113;
constexpr int kPeriodLeft = 504, kPeriodTop = 128, kPeriodRight = 680, kPeriodBottom = 150;
constexpr int kPriceLeft = 284, kPriceTop = 172, kPriceRight = 380, kPriceBottom = 194;
constexpr int kExpandX = 394, kExpandY = 87;
constexpr int kSalesOrderX = 642, kSalesOrderY = 191;
constexpr int kByAccountTabX = 60, kPartsUsedTabX = 123;
constexpr int kQuoteRow = 1;

constexpr char kDebtor[] = "QZEPHYR";
constexpr char kStreet[] = "12 Harbour Road";

class TrnEntryProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    ChangeStored(document_, [this] {
      // The generator's names and a second bank beside the sample's own.
      for (int n = 0; n < 4; ++n) {
        qs_test::AddName("QD" + std::to_string(n), 2, 0);
        qs_test::AddName("QC" + std::to_string(n), 0, 2);
      }
      qs_test::AddAccount("1095", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
      qs_test::AddRecord<CName>(kNameFile, [](CName& name) {
        Str255 text;
        StdToP(kDebtor, text);
        name.WCode(text);
        StdToP("Zephyr Traders", text);
        name.WName(text);
        name.WKind(1);
        name.WCustType(2);
        name.WDebtorTerms(30);
        name.WPriceCode('C');
        StdToP(kStreet, text);
        name.WAddress(1, text);
        StdToP("Port Nelson", text);
        name.WAddress(2, text);
      });
      lastOpenEnd_ = gPeriods.REndDate(gPeriods.CurrentPeriod());
    });
  }

  // A field's text, clicked and copied.
  static std::string FieldText(const std::string& window, int x, int y) {
    ClickContent(window, x, y);
    return CopiedCell(window);
  }
  // The question that is up answered with its default button.
  void AnswerQuestion(Program& program, const char* shot) {
    const std::string question = WaitForAlert(program);
    ASSERT_FALSE(question.empty()) << "nothing was asked";
    ShotOf(question, shot);
    Keys(question, {"Return"});
    ASSERT_TRUE(SpinUntil([&] { return Alert(program).empty(); }, kLoadedSeconds)) << "the question stayed up";
  }

  tDate lastOpenEnd_ = 0;
};

TEST_F(TrnEntryProgram, ASalesInvoiceCompletesItsDebtorOpensPeriodsAndShowsItsAddressPanel) {
  auto program = StartOnDocument();
  const std::string invoice = NewOnTab(*program, kSalesInvoicesRow, kSalesInvoices);
  ASSERT_FALSE(invoice.empty());
  EXPECT_EQ(TitleBecomes(invoice, "*Sales Invoice"), "*Sales Invoice");
  ShotOf(invoice, "trnentry-new-sales-invoice");

  // The typed prefix completes to the one debtor it starts; Tab takes the debtor.
  const std::vector<uint8_t> price = Pixels(invoice, kPriceLeft, kPriceTop, kPriceRight, kPriceBottom);
  ClickContent(invoice, kNameX, kNameY);
  RunProgram({"xdotool", "type", "--delay", "60", "QZE"});
  Keys(invoice, {"Tab"});
  // The name check comes up with the one debtor the prefix starts lit; Return takes it.
  ScreenshotOf("trnentry-name-check", 0, 0, 1280, 800);
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(SpinUntil([&] { return FieldText(invoice, kNameX, kNameY) == kDebtor; }, kLoadedSeconds))
      << "the prefix completed to " << FieldText(invoice, kNameX, kNameY);
  ShotOf(invoice, "trnentry-name-completed");
  EXPECT_TRUE(Changes(invoice, price, kPriceLeft, kPriceTop, kPriceRight, kPriceBottom))
      << "the price level stayed as it was";
  const std::string date = FieldText(invoice, kDateX, kDateY);
  const std::string due = FieldText(invoice, kDueDateX, kDueDateY);
  EXPECT_FALSE(due.empty());
  EXPECT_NE(due, date) << "thirty days' terms left the due date on the date";
  EXPECT_NE(FieldText(invoice, kToX, kToY).find(kStreet), std::string::npos) << "the address was not filled";
  ShotOf(invoice, "trnentry-name-filled");

  // Two months past the last open period: asked, the periods opened, the pop-up moves on.
  int16_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  GetDMYHMS(lastOpenEnd_, day, month, year, hour, minute, second);
  month = int16_t(month + 2);
  if (month > 12) month = int16_t(month - 12), year = int16_t(year + 1);
  // Typed as the window shows its dates: day, month, year.
  Str255 later;
  char typed[16];
  std::snprintf(typed, sizeof typed, "15/%02d/%04d", month, year);
  StdToP(typed, later);
  const std::vector<uint8_t> period = Pixels(invoice, kPeriodLeft, kPeriodTop, kPeriodRight, kPeriodBottom);
  ClickContent(invoice, kDateX, kDateY);
  TypeInCell(invoice, PToStd(later).c_str());
  Keys(invoice, {"Tab"});
  AnswerQuestion(*program, "trnentry-open-periods-question");
  EXPECT_TRUE(Changes(invoice, period, kPeriodLeft, kPeriodTop, kPeriodRight, kPeriodBottom))
      << "the period pop-up stayed as it was after " << PToStd(later);
  EXPECT_EQ(FieldText(invoice, kDateX, kDateY), PToStd(later));
  ShotOf(invoice, "trnentry-periods-opened");

  // By Item, then By Account again.
  ClickContent(invoice, kByItemTabX, kTabsY);
  ClickContent(invoice, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "WID-S"});
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "1") << "By Item's quantity";
  ShotOf(invoice, "trnentry-by-item");
  ClickContent(invoice, kByAccountTabX, kTabsY);
  ShotOf(invoice, "trnentry-by-account");

  // The address panel opens below the addresses and closes again.
  const std::vector<uint8_t> closed = Pixels(invoice, 10, 100, 790, 240);
  ClickContent(invoice, kExpandX, kExpandY);
  ASSERT_TRUE(Changes(invoice, closed, 10, 100, 790, 240)) << "the address panel did not open";
  ShotOf(invoice, "trnentry-address-panel-open");
  const std::vector<uint8_t> open = Pixels(invoice, 10, 100, 790, 240);
  ClickContent(invoice, kExpandX, kExpandY);
  EXPECT_TRUE(Changes(invoice, open, 10, 100, 790, 240)) << "the address panel did not close";
  ShotOf(invoice, "trnentry-address-panel-closed");
  CloseWithoutSaving(*program, invoice, "trnentry-invoice-close-question");
  Quit(program);
}

TEST_F(TrnEntryProgram, AJournalsKindChangeAsksAndConvertsItsLines) {
  auto program = StartOnDocument();
  const std::string journal = NewOnTab(*program, kJournalsRow, kJournals);
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(TitleBecomes(journal, "*Journal"), "*Journal");
  ClickContent(journal, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "6000"});
  Keys(journal, {"Return"});
  ASSERT_TRUE(SpinUntil([&] { return LinesEnd(journal) == 2; }, kLoadedSeconds))
      << "Return left " << LinesEnd(journal) << " lines";
  ShotOf(journal, "trnentry-journal-general");
  const std::vector<uint8_t> lines = Pixels(journal, 14, 258, 786, 330);
  ClickContent(journal, kPartsUsedTabX, kTabsY);
  AnswerQuestion(*program, "trnentry-journal-kind-question");
  EXPECT_NE(TitleBecomes(journal, "*Stock Parts Used Journal"), "*Journal") << "the kind stayed";
  EXPECT_TRUE(Changes(journal, lines, 14, 258, 786, 330)) << "the lines were not converted";
  ShotOf(journal, "trnentry-journal-parts-used");
  CloseWithoutSaving(*program, journal, "trnentry-journal-close-question", true);
  Quit(program);
}

TEST_F(TrnEntryProgram, AQuoteBecomesASalesOrderWithItsLines) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty());
  ASSERT_TRUE(ShowTab(list, kUnpostedRow, kUnposted));
  const std::string quote = OpenRow(*program, list, kQuoteRow);
  ASSERT_FALSE(quote.empty());
  ASSERT_EQ(TitleBecomes(quote, "Quote"), "Quote");
  ASSERT_TRUE(GridDrawn(quote));
  const int lines = LinesEnd(quote);
  ShotOf(quote, "trnentry-quote");
  ClickContent(quote, kSalesOrderX, kSalesOrderY);
  EXPECT_EQ(TitleBecomes(quote, "*Sales Order"), "*Sales Order");
  EXPECT_EQ(LinesEnd(quote), lines) << "the order lost the quote's lines";
  ShotOf(quote, "trnentry-quote-made-sales-order");
  CloseWithoutSaving(*program, quote);
  Quit(program);
}

}  // namespace
}  // namespace trnform_program
}  // namespace qs_program
