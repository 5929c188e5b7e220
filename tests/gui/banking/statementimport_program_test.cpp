// The bank statement import window in the real program over a generated book saved as a
// document, its defaults and bank kept in the document: a QIF file handed to the running
// program (a second quillstack naming it) opens the window with the file's lines; Import
// writes them and closes the window. The document read after the program quit holds the
// receipt and the payment, unposted, from the bank, and the bank's next statement start.
// On the sample company the window is opened from the menu and worked before Import: a
// rule applied, a line split, one skipped, a deposit allocated through the mini receipt.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "banking/statement/qifformsettings.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "receivables/banking_book.h"
#include "schema/schema.h"

namespace qs_program {
namespace statementimport_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kImportWindow[] = "^Load Bank Statement$";
// Import, from the window's right and foot; the receipts and payments accounts and Load
// (moved into the place of the hidden importer pop-up), the window's menu bar included.
constexpr int kImportFromRight = 66, kImportFromFoot = 29;
constexpr int kReceiptsX = 184, kPaymentsX = 684, kAccountsY = 80, kLoadX = 854, kLoadY = 48;
// The navigator's File menu, its Import item and the submenu's Load Bank Statement...
constexpr int kFileMenuX = 100, kImportItemY = 289, kLoadStatementItemY = 515;
constexpr tDate kDay = 86400;

std::string IsoDate(tDate date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", YearOf(date), MonthOf(date), DayOf(date));
  return text;
}

// The program tests' helpers, with a click at a point of a window, its menu bar included.
class StatementWindowProgram : public TrnFormProgram {
 protected:
  static void ClickIn(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY);
    qs_gui::SpinFor(0.3);
  }
  // The summary an Import ends with, pictured and closed by its default button.
  void DismissSummary(Program& program, const char* shot) {
    const std::string summary = WaitForAlert(program);
    ASSERT_FALSE(summary.empty()) << "the Import ended without its summary";
    qs_gui::SpinFor(0.5);
    ShotOf(summary, shot);
    Keys(summary, {"Return"});
    EXPECT_TRUE(SpinUntil([&] { return Alert(program).empty(); }, 20)) << "the summary stayed up";
  }
};

class StatementImportProgram : public StatementWindowProgram {
 protected:
  void SetUp() override {
    StatementWindowProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    statement_ = home_ + "/statement.qif";
    today_ = CurrentDate();
    AskNoBackupAtQuit();
    MakeDocument(document_, [&] {
      gPeriods.Data()->OpenCount = 2;
      CSession::WriteGlobals(kPeriodsArea);
      qs_test::BookOptions options;
      options.transactions = 6;
      qs_test::Book book = qs_test::GenerateBook(options);
      qs_test::AddBankingBook(&book);
      Str255 code;
      StdToP("1000", code);
      Records().UpdateAccount(code, [&](CAccount& account) { account.SetStamp(25, today_ - 10 * kDay); });
      WriteQIFFormText(tQIFFormSettingId::kReceiptAccount, "4000");
      WriteQIFFormText(tQIFFormSettingId::kPaymentAccount, "6000");
      WriteQIFFormText(tQIFFormSettingId::kLastBank, "1000");
      StoreQIFFormSettings();
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
    std::ofstream out(statement_);
    out << "!Type:Bank\n"
        << "D" << IsoDate(today_ - 2 * kDay) << "\nT250.00\nNST1\nPCora's Cafe\nMWidget order\n^\n"
        << "D" << IsoDate(today_ - kDay) << "\nT-80.00\nNST2\nPPort Power\nMPower, this month\n^\n";
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    EXPECT_FALSE(WindowOf(*program, kNavigator).empty()) << "no navigator";
    CloseMessagesOfTheDay(*program);
    return program;
  }

  std::string statement_;
  tDate today_ = 0;
};

TEST_F(StatementImportProgram, AStatementHandedToTheProgramOpensTheWindowAndImportWritesIt) {
  auto program = StartOnBook();
  auto handing = Start({statement_});
  const std::string window = WindowOf(*program, kImportWindow);
  if (window.empty()) ScreenshotOf("statementimport-no-window", 0, 0, 1280, 800);
  ASSERT_FALSE(window.empty()) << "the statement opened no import window";
  EXPECT_EQ(handing->Wait(30), 0) << "the statement was not handed over";
  ASSERT_TRUE(Drawn(window, kLoadedSeconds));
  qs_gui::SpinFor(1);
  ShotOf(window, "statementimport-14242");

  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  ClickIn(window, width - kImportFromRight, height - kImportFromFoot);
  const bool gone = Gone(*program, kImportWindow);
  if (!gone) ScreenshotOf("statementimport-not-imported", 0, 0, 1280, 800);
  ASSERT_TRUE(gone) << "Import left the window open\n" << LogText();
  DismissSummary(*program, "statementimport-summary");
  EXPECT_NE(LogText().find("statement import: 2 transactions written, unposted."), std::string::npos) << LogText();
  Quit(program);

  struct Seen {
    std::string type, contra;
    double gross = 0;
    bool posted = true;
  };
  std::map<std::string, Seen> written;
  tDate next = 0;
  ReadStored(document_, [&] {
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p;
      const std::string ref = PToStd(t.ROurRef(p));
      if (ref != "ST1" && ref != "ST2") return;
      Seen seen;
      seen.type = PToStd(t.RType(p));
      t.GetText(kTransContra, p);
      seen.contra = PToStd(p);
      seen.gross = t.RGross();
      seen.posted = t.IsPosted();
      written[ref] = seen;
    });
    Str255 code;
    StdToP("1000", code);
    Records().ReadAccount(code, [&](CAccount& account) { next = tDate(account.GetStamp(25)); });
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written["ST1"].type, "CR");
  EXPECT_EQ(written["ST1"].gross, 250);
  EXPECT_EQ(written["ST2"].type, "CP");
  EXPECT_EQ(written["ST2"].gross, 80);
  EXPECT_EQ(written["ST1"].contra, "1000");
  EXPECT_FALSE(written["ST2"].posted);
  EXPECT_EQ(next, today_) << "the next statement starts the day after its last line";
}

// The sample company, as the program makes it, with a rule for the power bill: its lines
// go to Power and Telephone.
class StatementImportSampleProgram : public StatementWindowProgram {
 protected:
  void SetUp() override {
    StatementWindowProgram::SetUp();
    ChangeStored(document_, [&] {
      acmePaidBefore_ = AcmePaid();
      qs_test::AddRecord<CSplit>(kAutoSplitFile, [](CSplit& rule) {
        Str255 text;
        StdToP("Power and telephone", text);
        rule.WSplitMatch(text);
        rule.SetFlags(-1, CSplit::kContains);
        StdToP("6100", text);
        rule.WSplitAcct1(text);
        rule.WPriority(5);
      });
    });
  }

  // What Acme Hardware's sales invoices have had paid, in the open document.
  static double AcmePaid() {
    double paid = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 type, name;
      t.RType(type);
      t.GetText(kTransNameCode, name);
      if (PToStd(type).rfind("DI", 0) == 0 && PToStd(name) == "ACME") paid += t.RAmtPaid();
    });
    return paid;
  }

  double acmePaidBefore_ = 0;
};

// The sample's grid after Load: rows 18 pixels apart from the first one's middle, and the
// columns clicked (from the window's left, its menu bar included); Apply Rule on the toolbar.
constexpr int kFirstRowY = 214, kRowStep = 18;
constexpr int kStatusX = 46, kNameX = 686, kAmountX = 930;
constexpr int kApplyRuleX = 146, kApplyRuleY = 160;
// The mini receipt's Distribute, from its left and foot, and OK, from its right and foot.
constexpr int kDistributeX = 66, kDistributeFromFoot = 67, kMiniOKFromRight = 58, kMiniOKFromFoot = 27;

// File > Import > Load Bank Statement... on the sample company: the default accounts typed,
// Load, the sample question answered Yes. The power bill's rule applied (Apply Rule), the
// rent split (750 typed, the 150 left to bank fees), the gear sets skipped, Acme's code typed
// on its deposit (the mini receipt opened, Distribute, OK), Import. The document read after
// the program quit holds the four transactions, the allocation and the bank's next start.
TEST_F(StatementImportSampleProgram, TheSampleStatementLoadsFromTheMenuIsWorkedAndImports) {
  auto program = StartOnDocument();
  const std::string navigator = WindowOf(*program, "^Dova Widgets$");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(navigator, x, y, width, height));
  std::string window;
  for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
    RunProgram({"xdotool", "windowraise", navigator});
    RunProgram({"xdotool", "windowfocus", "--sync", navigator});
    ClickScreen(x + kFileMenuX, y + 12);
    qs_gui::SpinFor(0.5);
    // Along the Import item into its submenu, then down to Load Bank Statement...
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 140), std::to_string(y + kImportItemY)});
    qs_gui::SpinFor(0.5);
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 440), std::to_string(y + kImportItemY)});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 440), std::to_string(y + kLoadStatementItemY)});
    qs_gui::SpinFor(0.3);
    if (attempt == 0) ScreenshotOf("statementimport-menu", x, y, 620, 620);
    ClickScreen(x + 440, y + kLoadStatementItemY);
    window = WindowOf(*program, kImportWindow, 8);
    if (window.empty() && !MenuUp(*program).empty()) RunProgram({"xdotool", "key", "Escape", "Escape"});
  }
  ASSERT_FALSE(window.empty()) << "File > Import > Load Bank Statement... opened no window";
  // The caret blinks in the empty receipts account, where the window puts it: the window
  // never looks the same twice, so it is given time to draw.
  qs_gui::SpinFor(2);
  // The defaults typed, each left by Tab, which checks the account.
  for (const auto& [atX, code] : {std::pair<int, const char*>{kReceiptsX, "4000"}, {kPaymentsX, "6000"}}) {
    ClickIn(window, atX, kAccountsY);
    Keys(window, {"ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "60", code});
    Keys(window, {"Tab"});
    qs_gui::SpinFor(0.5);
  }
  ClickIn(window, kLoadX, kLoadY);
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "Load asked nothing in the sample company";
  ShotOf(question, "statementimport-sample-question");
  Keys(question, {"ctrl+y"});  // Yes; Return gives the question's default, No
  ASSERT_TRUE(SpinUntil([&] { return Alert(*program).empty(); }, 20)) << "the question stayed up";
  qs_gui::SpinFor(1);
  ShotOf(window, "statementimport-sample-14242");

  auto rowY = [](int row) { return kFirstRowY + row * kRowStep; };
  // The first line, the power bill, is current: its rule gives it to Power and Telephone.
  ClickIn(window, kApplyRuleX, kApplyRuleY);
  qs_gui::SpinFor(0.5);
  // The gear sets skipped.
  ClickIn(window, kStatusX, rowY(2));
  // The rent split: 750 of it stays, the 150 left goes to bank fees.
  ClickIn(window, kAmountX, rowY(4));
  Keys(window, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "750"});
  Keys(window, {"Tab"});
  qs_gui::SpinFor(0.5);
  RunProgram({"xdotool", "type", "--delay", "60", "6300"});
  Keys(window, {"Tab"});
  qs_gui::SpinFor(0.5);
  // Acme's code on its deposit: the mini receipt allocates it.
  ClickIn(window, kNameX, rowY(1));
  RunProgram({"xdotool", "type", "--delay", "60", "ACME"});
  Keys(window, {"Tab"});
  const std::string mini = WindowOf(*program, "^Allocate Receipt to Invoices$", 20);
  if (mini.empty()) ScreenshotOf("statementimport-sample-no-mini", 0, 0, 1280, 800);
  ASSERT_FALSE(mini.empty()) << "the customer's code opened no mini receipt";
  qs_gui::SpinFor(1);
  ASSERT_TRUE(WindowGeometry(mini, x, y, width, height));
  ClickIn(mini, kDistributeX, height - kDistributeFromFoot);
  qs_gui::SpinFor(0.5);
  ShotOf(mini, "statementimport-sample-31010");
  ClickIn(mini, width - kMiniOKFromRight, height - kMiniOKFromFoot);
  ASSERT_TRUE(Gone(*program, "^Allocate Receipt to Invoices$")) << "OK left the mini receipt open";
  qs_gui::SpinFor(1);
  ShotOf(window, "statementimport-sample-worked-14242");

  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  ClickIn(window, width - kImportFromRight, height - kImportFromFoot);
  ASSERT_TRUE(Gone(*program, kImportWindow)) << "Import left the window open";
  DismissSummary(*program, "statementimport-sample-summary");
  EXPECT_NE(LogText().find("statement import: 4 transactions written, unposted. 1 line skipped."), std::string::npos)
      << LogText();
  Quit(program);

  struct Seen {
    std::string type, name;
    double gross = 0;
    std::map<std::string, double> lines;  // account: gross
  };
  std::map<uint32_t, Seen> imported;
  tDate next = 0;
  double acmePaid = 0;
  ReadStored(document_, [&] {
    acmePaid = AcmePaid();
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      if (!(t.RFlags() & 0x1000000)) return;
      Str255 p;
      Seen& seen = imported[s.SequenceNumber()];
      seen.type = PToStd(t.RType(p));
      t.GetText(kTransNameCode, p);
      seen.name = PToStd(p);
      seen.gross = t.RGross();
    });
    qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
      auto found = imported.find(uint32_t(line.GetLong(CDetail::kParentSeq)));
      if (found == imported.end()) return;
      Str255 account;
      line.RAccount(account);
      found->second.lines[PToStd(account)] += line.RGross();
    });
    Str255 code;
    StdToP("1000", code);
    Records().ReadAccount(code, [&](CAccount& account) { next = tDate(account.GetStamp(25)); });
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
  });
  std::map<double, Seen> byGross;
  for (const auto& [sequence, seen] : imported) byGross[seen.gross] = seen;
  ASSERT_EQ(imported.size(), 4u) << "five lines, the gear sets skipped";
  EXPECT_EQ(byGross.count(85.40), 0u);
  EXPECT_EQ(byGross[120].type, "CP");
  EXPECT_GT(byGross[120].lines["6100"], 0) << "the rule's account";
  EXPECT_EQ(byGross[120].lines.count("6000"), 0u);
  EXPECT_DOUBLE_EQ(byGross[900].lines["6000"], 750);
  EXPECT_DOUBLE_EQ(byGross[900].lines["6300"], 150);
  EXPECT_EQ(byGross[450].name, "ACME");
  EXPECT_EQ(byGross[1280].type, "CR");
  EXPECT_DOUBLE_EQ(acmePaid - acmePaidBefore_, 450) << "the deposit allocated to Acme's invoices";
  EXPECT_EQ(next, MakeDate(15, 8, 2026)) << "the day after its last line";
}

// The sample company with a payment to Port Power typed in by hand (its own number) and
// the bank's earlier QIF, imported through the window: its amounts, written with three
// decimals, are read as decimals. The bank's OFX of the same days then gives no cheque
// numbers: its lines of the earlier QIF and of the typed payment match them, are skipped
// and mark them reconciled; only the new fee is written.
class StatementMatchSampleProgram : public StatementWindowProgram {
 protected:
  void SetUp() override {
    StatementWindowProgram::SetUp();
    qifFile_ = home_ + "/earlier.qif";
    ofxFile_ = home_ + "/statement.ofx";
    ChangeStored(document_, [&] {
      second_ = gPeriods.REndDate(gPeriods.CurrentPeriod()) - 2 * kDay;
      first_ = second_ - kDay;
      WriteQIFFormText(tQIFFormSettingId::kReceiptAccount, "4000");
      WriteQIFFormText(tQIFFormSettingId::kPaymentAccount, "6000");
      WriteQIFFormText(tQIFFormSettingId::kLastBank, "1000");
      WriteQIFFormSwitch(tQIFFormSettingId::kMatchExisting, true);
      StoreQIFFormSettings();
      StartStatementsAt(first_ - 5 * kDay);
      const tPeriod period = gPeriods.FindPeriod(second_, true);
      handEntered_ = qs_test::AddTransactionOn(second_, "Port Power", "000123", "CP", "1000", 80,
                                               {{"1000-", period, 0, 80}, {"6000-", period, 80, 0}});
    });
    auto ofx = [](tDate d) {
      char text[16];
      std::snprintf(text, sizeof text, "%04d%02d%02d", YearOf(d), MonthOf(d), DayOf(d));
      return std::string(text);
    };
    std::ofstream(qifFile_) << "!Type:Bank\n"
                            << "D" << IsoDate(first_) << "\nT-12.500\nPPort Power\n^\n"
                            << "D" << IsoDate(first_) << "\nT0.005\nPInterest\n^\n"
                            << "D" << IsoDate(second_) << "\nT1,234.567\nPCora's Cafe\n^\n";
    auto trn = [&](tDate d, const char* amount, const char* id, const char* name) {
      return "<STMTTRN><TRNTYPE>OTHER<DTPOSTED>" + ofx(d) + "<TRNAMT>" + amount + "<FITID>" + id + "<NAME>" + name +
             "</STMTTRN>\r\n";
    };
    std::ofstream(ofxFile_) << "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nCHARSET:1252\r\n\r\n"
                            << "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>NZD<BANKTRANLIST>\r\n"
                            << trn(first_, "-12.50", "F1", "Port Power") << trn(first_, "0.01", "F2", "Interest")
                            << trn(second_, "1234.57", "F3", "Cora's Cafe") << trn(second_, "-80.00", "F4", "Port Power")
                            << trn(second_, "-15.00", "F5", "Bank fee")
                            << "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
  }

  // Where the bank's next statement starts (the window's from-date).
  static void StartStatementsAt(tDate date) {
    Str255 code;
    StdToP("1000", code);
    Records().UpdateAccount(code, [&](CAccount& account) { account.SetStamp(25, date); });
  }

  // The statement handed to the running program opens the window with its lines; Import
  // writes them and ends with the summary.
  void LoadAndImport(Program& program, const std::string& file, const char* shot, const char* summaryShot) {
    auto handing = Start({file});
    const std::string window = WindowOf(program, kImportWindow);
    if (window.empty()) ScreenshotOf("statementmatch-no-window", 0, 0, 1280, 800);
    ASSERT_FALSE(window.empty()) << "the statement opened no import window";
    EXPECT_EQ(handing->Wait(30), 0) << "the statement was not handed over";
    ASSERT_TRUE(Drawn(window, kLoadedSeconds));
    qs_gui::SpinFor(1.5);
    ShotOf(window, shot);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    ClickIn(window, width - kImportFromRight, height - kImportFromFoot);
    const bool gone = Gone(program, kImportWindow);
    if (!gone) ScreenshotOf("statementmatch-not-imported", 0, 0, 1280, 800);
    ASSERT_TRUE(gone) << "Import left the window open\n" << LogText();
    DismissSummary(program, summaryShot);
  }

  struct Written {
    std::string type, payee;
    tDate date = 0;
    double gross = 0;
    int32_t bankMark = 0;
  };
  // The open document's transactions of the bank on the two days to the statements'
  // payees, by sequence number.
  std::map<uint32_t, Written> OnTheDays() const {
    std::map<uint32_t, Written> written;
    {
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
        if (t.RTransDate() != first_ && t.RTransDate() != second_) return;
        Str255 p;
        if (PToStd(t.RContra(p)) != "1000") return;
        t.GetText(kTransToFrom, p);
        const std::string payee = PToStd(p);
        if (payee != "Port Power" && payee != "Interest" && payee != "Cora's Cafe" && payee != "Bank fee") return;
        Written& one = written[s.SequenceNumber()];
        one.type = PToStd(t.RType(p));
        one.payee = payee;
        one.date = t.RTransDate();
        one.gross = t.RGross();
      });
      qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
        auto found = written.find(uint32_t(line.GetLong(CDetail::kParentSeq)));
        Str255 account;
        line.RAccount(account);
        if (found != written.end() && PToStd(account) == "1000") found->second.bankMark = line.RReconSeq();
      });
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    }
    return written;
  }

  std::string qifFile_, ofxFile_;
  tDate first_ = 0, second_ = 0;
  uint32_t handEntered_ = 0;
};

TEST_F(StatementMatchSampleProgram, AnOFXMatchesWhatAnEarlierQIFAndTheUserWroteAndImportsOnlyTheRest) {
  auto program = StartOnDocument();
  LoadAndImport(*program, qifFile_, "statementmatch-qif-14242", "statementmatch-qif-summary");
  EXPECT_NE(LogText().find("statement import: 3 transactions written, unposted."), std::string::npos) << LogText();
  Quit(program);
  // What the QIF wrote; the bank's OFX covers the same days: the window starts there again.
  std::map<uint32_t, Written> written;
  ChangeStored(document_, [&] {
    written = OnTheDays();
    StartStatementsAt(first_ - 5 * kDay);
  });
  std::multiset<std::string> seen;
  for (const auto& [sequence, one] : written) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %.2f", one.type.c_str(), one.payee.c_str(), one.gross);
    seen.insert(text);
  }
  EXPECT_EQ(seen, (std::multiset<std::string>{"CP Port Power 12.50", "CR Interest 0.01", "CR Cora's Cafe 1234.57",
                                              "CP Port Power 80.00"}))
      << "three decimals read as decimals";

  program = StartOnDocument();
  LoadAndImport(*program, ofxFile_, "statementmatch-ofx-14242", "statementmatch-ofx-summary");
  // The QIF's lines were marked reconciled as they were written; the typed payment now.
  EXPECT_NE(LogText().find("statement import: 1 transaction written, unposted. 4 lines matched existing "
                           "transactions; 1 of them now marked reconciled."),
            std::string::npos)
      << LogText();
  Quit(program);
  std::map<uint32_t, Written> after;
  ReadStored(document_, [&] { after = OnTheDays(); });
  EXPECT_EQ(after.size(), written.size() + 1) << "no duplicates: only the fee is new";
  for (const auto& [sequence, one] : after) {
    SCOPED_TRACE(one.payee);
    EXPECT_EQ(one.bankMark, -1) << "marked reconciled";
    if (!written.contains(sequence)) {
      EXPECT_EQ(one.payee, "Bank fee");
      EXPECT_DOUBLE_EQ(one.gross, 15);
    }
  }
  ASSERT_TRUE(written.contains(handEntered_));
  EXPECT_EQ(written[handEntered_].bankMark, 0) << "the typed payment was not reconciled before";
}

}  // namespace statementimport_program
}  // namespace qs_program
