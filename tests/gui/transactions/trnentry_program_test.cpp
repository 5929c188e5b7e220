// The entry window in the real program over the sample company with a generated book written
// into its document before the program starts: debtors and creditors, a second bank, and a
// debtor with terms, a mailing address and price level C, and a product priced by level. A
// new sales invoice completes the debtor's typed code prefix and Tab fills its due date,
// To and price level (the product's level C price By Item); a date two months past the last
// open period asks to open periods, the period pop-up changes and the due date follows; By
// Account and By Item; the address panel opens with the debtor's mailing address and
// closes, the lines making room and giving it back. A new journal's kind change asks
// and converts its lines; a quote becomes a sales order with its lines. A picture per step
// lands in the build folder.
#include <gdk/gdk.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/records/record.h"
#include "posting/addrecord.h"

namespace qs_program {
namespace trnform_program {
namespace {

// The entry window's fields (form coordinates are the content's): the To field, the date,
// due date and period, the address panel's button, the quote/order radios and a journal's
// kind tabs.
constexpr int kToX = 242, kToY = 98;
constexpr int kDateX = 552, kDateY = 113, kDueDateX = 698, kDueDateY = 113;
constexpr int kPeriodLeft = 504, kPeriodTop = 128, kPeriodRight = 680, kPeriodBottom = 150;
constexpr int kExpandX = 394, kExpandY = 87;
// With the address panel open: Own Mailing Address.
constexpr int kOwnMailingX = 418, kOwnMailingY = 113;
// The amount's label at the window's foot.
constexpr int kAmountLabelLeft = 420, kAmountLabelTop = 500, kAmountLabelRight = 510, kAmountLabelBottom = 518;
constexpr int kSalesOrderX = 642, kSalesOrderY = 191;
constexpr int kByAccountTabX = 60, kPartsUsedTabX = 123;
constexpr int kQuoteRow = 1;

constexpr char kDebtor[] = "QZEPHYR";
constexpr char kStreet[] = "12 Harbour Road";
// A product priced by level: 20.00 at A, 17.50 at C.
constexpr char kPricedProduct[] = "QWIDGET";

// The date shown as the window shows dates (day/month/year), that many days on.
std::string DaysOn(const std::string& shown, int days) {
  int day = 0, month = 0, year = 0;
  if (std::sscanf(shown.c_str(), "%d/%d/%d", &day, &month, &year) != 3) return "<not a date: " + shown + ">";
  int16_t d = 0, m = 0, y = 0, hour = 0, minute = 0, second = 0;
  GetDMYHMS(MakeDate(int16_t(day), int16_t(month), int16_t(year)) + tDate(days) * 86400, d, m, y, hour, minute,
            second);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y);
  return text;
}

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
      qs_test::AddRecord<CProduct>(kProductFile, [](CProduct& product) {
        Str255 text;
        StdToP(kPricedProduct, text);
        product.WCode(text);
        StdToP("Priced widget", text);
        product.WLongDesc(text);
        StdToP("4000", text);
        product.WSalesAcct(text);
        product.SetFlags(6, 6);  // bought and sold
        product.WUnitPrice(20);
        product.SetBool(CProduct::kUseMultiplePrices, true);
        product.SetDouble(CProduct::kSellPriceC, 17.5);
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

  // The typed prefix is checked on Tab: the name check comes up with the one debtor the
  // prefix starts lit, and Return takes it.
  ClickContent(invoice, kNameX, kNameY);
  RunProgram({"xdotool", "type", "--delay", "60", "QZE"});
  Keys(invoice, {"Tab"});
  ScreenshotOf("trnentry-name-check", 0, 0, 1280, 800);
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(SpinUntil([&] { return FieldText(invoice, kNameX, kNameY) == kDebtor; }, kLoadedSeconds))
      << "the prefix completed to " << FieldText(invoice, kNameX, kNameY);
  ShotOf(invoice, "trnentry-name-completed");
  // The debtor's thirty days' terms from the invoice's date; To takes the debtor's name.
  const std::string date = FieldText(invoice, kDateX, kDateY);
  EXPECT_EQ(FieldText(invoice, kDueDateX, kDueDateY), DaysOn(date, 30)) << "the invoice is dated " << date;
  EXPECT_EQ(FieldText(invoice, kToX, kToY), "Zephyr Traders");
  ShotOf(invoice, "trnentry-name-filled");

  // Two months past the last open period: asked, the periods opened, the pop-up moves on.
  int16_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  GetDMYHMS(lastOpenEnd_, day, month, year, hour, minute, second);
  month = int16_t(month + 2);
  if (month > 12) month = int16_t(month - 12), year = int16_t(year + 1);
  // Typed as the window shows its dates: day, month, year.
  char later[16];
  std::snprintf(later, sizeof later, "15/%02d/%04d", month, year);
  const std::vector<uint8_t> period = Pixels(invoice, kPeriodLeft, kPeriodTop, kPeriodRight, kPeriodBottom);
  ClickContent(invoice, kDateX, kDateY);
  TypeInCell(invoice, later);
  Keys(invoice, {"Tab"});
  AnswerQuestion(*program, "trnentry-open-periods-question");
  EXPECT_TRUE(Changes(invoice, period, kPeriodLeft, kPeriodTop, kPeriodRight, kPeriodBottom))
      << "the period pop-up stayed as it was after " << later;
  EXPECT_EQ(FieldText(invoice, kDateX, kDateY), later);
  EXPECT_EQ(FieldText(invoice, kDueDateX, kDueDateY), DaysOn(later, 30)) << "the due date kept the old date";
  ShotOf(invoice, "trnentry-periods-opened");

  // By Item: the debtor's price level C prices the product; then By Account again.
  ClickContent(invoice, kByItemTabX, kTabsY);
  ClickContent(invoice, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", kPricedProduct});
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "1") << "By Item's quantity";
  Keys(invoice, {"Tab", "Tab"});
  EXPECT_EQ(CopiedCell(invoice), "17.50") << "the price at the debtor's level";
  ShotOf(invoice, "trnentry-by-item");
  ClickContent(invoice, kByAccountTabX, kTabsY);
  ASSERT_TRUE(GridDrawn(invoice));
  ShotOf(invoice, "trnentry-by-account");

  // The address panel opens below the To field with the debtor's mailing address, and
  // closes again; the lines above the amount make room and give it back.
  EXPECT_GT(Ink(invoice, kAmountLabelLeft, kAmountLabelTop, kAmountLabelRight, kAmountLabelBottom), 20);
  const std::vector<uint8_t> closed = Pixels(invoice, 10, 100, 790, 240);
  ClickContent(invoice, kExpandX, kExpandY);
  ASSERT_TRUE(Changes(invoice, closed, 10, 100, 790, 240)) << "the address panel did not open";
  ShotOf(invoice, "trnentry-address-panel-open");
  EXPECT_GT(Ink(invoice, kAmountLabelLeft, kAmountLabelTop, kAmountLabelRight, kAmountLabelBottom), 20)
      << "the lines cover the amount's label";
  // Own Mailing Address opens the address to editing and takes the keyboard there.
  ClickContent(invoice, kOwnMailingX, kOwnMailingY);
  const std::string mailing = CopiedCell(invoice);
  EXPECT_NE(mailing.find("Zephyr Traders"), std::string::npos) << mailing;
  EXPECT_NE(mailing.find(kStreet), std::string::npos) << mailing;
  EXPECT_NE(mailing.find("Port Nelson"), std::string::npos) << mailing;
  ShotOf(invoice, "trnentry-address-panel-mailing");
  const std::vector<uint8_t> open = Pixels(invoice, 10, 100, 790, 240);
  ClickContent(invoice, kExpandX, kExpandY);
  EXPECT_TRUE(Changes(invoice, open, 10, 100, 790, 240)) << "the address panel did not close";
  EXPECT_GT(Ink(invoice, kAmountLabelLeft, kAmountLabelTop, kAmountLabelRight, kAmountLabelBottom), 20)
      << "the lines cover the amount's label";
  ShotOf(invoice, "trnentry-address-panel-closed");
  // The amount follows the lines, so the invoice could be saved: closing asks whether to.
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
  // Parts Used is a stock transfer: its reference is of the stock series, and the two
  // lines stay, as stock lines under the product and quantity fields.
  EXPECT_EQ(TitleBecomes(journal, "*Stock Transfer Journal"), "*Stock Transfer Journal") << "the kind stayed";
  EXPECT_TRUE(Changes(journal, lines, 14, 258, 786, 330)) << "the lines were not converted";
  EXPECT_EQ(FieldText(journal, kReferenceX, kReferenceY).substr(0, 2), "JS");
  ShotOf(journal, "trnentry-journal-parts-used");
  CloseWithoutSaving(*program, journal, "trnentry-journal-close-question", true);
  Quit(program);
}

TEST_F(TrnEntryProgram, AQuoteBecomesASalesOrderWithItsLines) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kUnpostedRow, kUnposted);
  ASSERT_FALSE(list.empty());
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
