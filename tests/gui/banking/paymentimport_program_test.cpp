// The payment import in the real program over the sample company: a payments file paying an
// outstanding customer invoice of the company in full, File > Import > Import Payments...,
// the file typed into the file chooser, the options window (8345) accepted, the progress
// window (9321) after its check, Import and Close each pressed by Return with the keyboard
// in its log; the program quits and the document read afterwards holds the receipt,
// posted, the invoice paid, its books sound. PNGs of the menu and both windows.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/document/document.h"
#include "banking/import/textscanner.h"
#include "banking/textimport/importmap.h"
#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/oracles.h"
#include "receivables/batch/batchrecord.h"
#include "schema/schema.h"

namespace qs_program {
namespace paymentimport_program {

using namespace trnform_program;

// The navigator's File menu, its Import item and the submenu's Import Payments..., from the
// window's top left.
constexpr int kFileMenuX = 100, kImportX = 130, kImportY = 289, kPaymentsX = 446, kPaymentsY = 439;
constexpr char kChooser[] = "^Please select a text file$";
constexpr char kOptions[] = "^Payment Import Options$";
constexpr char kProgress[] = "^Import$";
constexpr char kReference[] = "PAYIMP1";
// A point in the progress window's log, in its content.
constexpr int kLogX = 300, kLogY = 200;
// The progress window's Close, from its left and foot.
constexpr int kCloseX = 359, kCloseFromFoot = 28;

struct Invoice {
  std::string name, ourRef, date;
  double outstanding = 0;
  uint32_t sequence = 0;
  std::string bank;
};

class PaymentImportProgram : public TrnFormProgram {
 protected:
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "40", text}); }
  static void Press(const std::string& key) { RunProgram({"xdotool", "key", key}); }
  // A posted customer invoice of the company in the home currency, outstanding, not on hold,
  // dated in an open period, and the company's home bank account.
  Invoice FindInvoice() {
    Invoice found;
    ChangeStored(document_, [&] {
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
        if (found.sequence) return;
        Str255 p;
        if (PToStd(t.RType(p)) != "DII" || !t.IsPosted() || t.RHold()) return;
        const double outstanding = t.RGross() - t.RAmtPaid();
        t.RCurrency(p);
        if (outstanding < 1 || IsForeignBatchCurrency(p)) return;
        if (!gPeriods.PeriodIsOpen(gPeriods.FindPeriod(t.RTransDate(), true))) return;
        t.GetText(kTransNameCode, p);
        std::string name = PToStd(p);
        bool customer = false;
        Records().ReadName(p, [&](CName& n) { customer = n.RCustType() == CName::kHasBalance; });
        if (!customer || name.find('.') != std::string::npos) return;
        found.name = name;
        found.ourRef = PToStd(t.ROurRef(p));
        found.outstanding = std::round(outstanding * 100) / 100;
        found.sequence = s.SequenceNumber();
        const tDate date = t.RTransDate();
        char text[16];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", DayOf(date), MonthOf(date), YearOf(date));
        found.date = text;
      });
      qs_test::Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
        Str255 p = {0};
        a.RCurrency(p);
        if (!found.bank.empty() || a.RSystem() != TwoLetterCode("BK") || IsForeignBatchCurrency(p)) return;
        a.RCode(p);
        found.bank = PToStd(p);
      });
      // The map the options window starts from, kept beside the document as the program keeps it.
      CMapList map;
      map.file = kPaymentsFile;
      map.format = kFormatTabs;
      map.options = 3;
      const int16_t fields[][3] = {{kTransactionFile, 11, 0}, {kPaymentsFile, 4, 1}, {kPaymentsFile, 8, 1},
                                   {kTransactionFile, 5, 0},  {kTransactionFile, 14, 0}, {kTransactionFile, 9, 0},
                                   {kTransactionFile, 16, 0}, {kTransactionFile, 4, 0}};
      for (const auto& f : fields) map.entries.push_back({f[0], f[1], f[2], kMapColumn, 0, false, ""});
      EXPECT_FALSE(SetLastImportMap(map, kPaymentsFile).empty());
    });
    return found;
  }
  // File > Import > Import Payments..., the file typed into the chooser, the options
  // accepted: the progress window once the check has run, or empty.
  std::string ImportThroughMenu(Program& program, const std::string& file, const char* optionsShot) {
    const std::string navigator = WindowOf(program, "^Dova Widgets$");
    if (navigator.empty()) {
      Screenshot("payimport-no-navigator", 1280, 800);
      ADD_FAILURE() << "no navigator";
      return {};
    }
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator, x, y, width, height)) return {};
    std::string chooser;
    for (int attempt = 0; attempt < 4 && chooser.empty(); ++attempt) {
      RunProgram({"xdotool", "windowraise", navigator});
      RunProgram({"xdotool", "windowfocus", "--sync", navigator});
      ClickScreen(x + kFileMenuX, y + 12);
      if (!MenuComesUp(program)) continue;
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kImportX), std::to_string(y + kImportY)});
      qs_gui::SpinFor(0.6);
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kPaymentsX - 60), std::to_string(y + kImportY)});
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kPaymentsX), std::to_string(y + kPaymentsY)});
      qs_gui::SpinFor(0.4);
      if (attempt == 0) ScreenshotOf("payimport-menu", x, y, 900, 650);
      ClickScreen(x + kPaymentsX, y + kPaymentsY);
      chooser = WaitForWindow(kChooser);
      if (chooser.empty()) Press("Escape");
    }
    if (chooser.empty()) {
      ADD_FAILURE() << "no file chooser";
      return {};
    }
    qs_gui::SpinFor(1.0);
    RunProgram({"xdotool", "windowfocus", "--sync", chooser});
    Press("ctrl+l");
    qs_gui::SpinFor(0.5);
    Type(file);
    qs_gui::SpinFor(0.5);
    Press("Return");

    const std::string options = WaitForWindow(kOptions);
    if (options.empty()) {
      ADD_FAILURE() << "no options window";
      return {};
    }
    EXPECT_TRUE(Drawn(options));
    if (optionsShot) ShotOf(options, optionsShot);
    RunProgram({"xdotool", "windowfocus", "--sync", options});
    Press("Return");  // Import, the default button

    return WaitForWindow(kProgress);
  }
};

TEST_F(PaymentImportProgram, AFileChosenFromTheMenuIsCheckedImportedAndKept) {
  const Invoice invoice = FindInvoice();
  ASSERT_NE(invoice.sequence, 0u) << "the sample company has no outstanding customer invoice";
  ASSERT_FALSE(invoice.bank.empty());
  char amount[32];
  std::snprintf(amount, sizeof amount, "%.2f", invoice.outstanding);
  const std::string file = home_ + "/payments.txt";
  std::ofstream(file, std::ios::binary) << invoice.name << "\t" << invoice.ourRef << "\t" << amount << "\t"
                                        << invoice.date << "\t" << amount << "\tCR\t" << invoice.bank << "\t"
                                        << kReference << "\r";

  auto program = StartOnDocument();
  const std::string progress = ImportThroughMenu(*program, file, "payimport-8345");
  ASSERT_FALSE(progress.empty()) << "no progress window";
  EXPECT_TRUE(Drawn(progress));
  ShotOf(progress, "payimport-9321-checked");
  int px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_TRUE(WindowGeometry(progress, px, py, pw, ph));
  // Return presses the default button (Import, then Close) with the keyboard in the log,
  // where a click leaves it.
  RunProgram({"xdotool", "windowfocus", "--sync", progress});
  ClickScreen(px + kLogX, py + kLogY);
  qs_gui::SpinFor(0.3);
  Press("Return");
  qs_gui::SpinFor(2.0);
  EXPECT_TRUE(Drawn(progress));
  ShotOf(progress, "payimport-9321-done");
  RunProgram({"xdotool", "windowfocus", "--sync", progress});
  ClickScreen(px + kLogX, py + kLogY);
  qs_gui::SpinFor(0.3);
  Press("Return");
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow(kProgress).empty(); }, kLoadedSeconds)) << "the window stayed";
  Quit(program);

  ReadStored(document_, [&] {
    int receipts = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p;
      if (PToStd(t.ROurRef(p)) != kReference) return;
      ++receipts;
      EXPECT_EQ(PToStd(t.RType(p)), "CRD");
      EXPECT_TRUE(t.IsPosted());
      EXPECT_NEAR(t.RGross(), invoice.outstanding, 0.005);
    });
    EXPECT_EQ(receipts, 1);
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      if (s.SequenceNumber() != invoice.sequence) return;
      EXPECT_NEAR(t.RGross() - t.RAmtPaid(), 0, 0.005) << "the invoice is paid";
    });
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    EXPECT_EQ(qs_test::Joined(qs_test::PaymentFaults()), "");
  });
}

// An amount not written in the document's number format ("12,50" where "." marks the
// decimals) refuses its line, named with its text in the log; nothing is written, where
// it was once read as 1,250.00 and posted.
TEST_F(PaymentImportProgram, AnAmountNotInTheDocumentsFormatRefusesItsLine) {
  const Invoice invoice = FindInvoice();
  ASSERT_NE(invoice.sequence, 0u) << "the sample company has no outstanding customer invoice";
  const std::string file = home_ + "/payments.txt";
  std::ofstream(file, std::ios::binary) << invoice.name << "\t" << invoice.ourRef << "\t12,50\t" << invoice.date
                                        << "\t12,50\tCR\t" << invoice.bank << "\t" << kReference << "\r";
  auto program = StartOnDocument();
  const std::string progress = ImportThroughMenu(*program, file, nullptr);
  ASSERT_FALSE(progress.empty()) << "no progress window";
  EXPECT_TRUE(Drawn(progress));
  qs_gui::SpinFor(1.0);
  ShotOf(progress, "payimport-9321-refused");
  const std::string log = LogText();
  const size_t named = log.find("Line 1: The amount “12,50” cannot be read.");
  EXPECT_NE(named, std::string::npos) << log;
  EXPECT_EQ(log.find("Line 1: The amount “12,50” cannot be read.", named + 1), std::string::npos) << "named once";
  // Close (Return would go back to the map).
  int px = 0, py = 0, pw = 0, ph = 0;
  ASSERT_TRUE(WindowGeometry(progress, px, py, pw, ph));
  RunProgram({"xdotool", "windowfocus", "--sync", progress});
  ClickScreen(px + kCloseX, py + ph - kCloseFromFoot);
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow(kProgress).empty(); }, kLoadedSeconds)) << "the window stayed";
  Quit(program);
  ReadStored(document_, [&] {
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      Str255 p;
      EXPECT_NE(PToStd(t.ROurRef(p)), kReference) << "a receipt was written";
      if (s.SequenceNumber() == invoice.sequence) EXPECT_NEAR(t.RGross() - t.RAmtPaid(), invoice.outstanding, 0.005);
    });
  });
}

}  // namespace paymentimport_program
}  // namespace qs_program
