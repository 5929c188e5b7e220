// Output devices: the grid of forms (places, skips, declines, order, centring, fitting a
// large card, refusing a card of no size, a cancel at the next place), and the printer
// through the headless printer: the print dialog's answers, page ranges, page setups, and
// pages poppler reads back with each card where the grid put it.
#include "render/devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/core/panels.h"
#include "foundation/files/textfile.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/xmlwriter.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/printing.h"
#include "render/devices_support.h"
#include "render/fontregistry.h"
#include "render/pageformat.h"
#include "render/spoolfile.h"
#include "support/errorlog.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace devices_test {

using namespace qs_test;

// Runs a grid of numbered cards through a CXPrinter and compares where they land with places
// worked out by hand. NewPrinter ties a new device to the fixture's CardPrinter, which supplies
// the records and counts them off. A test then either records the run as spool XML and reads the
// framed rectangles back, or prints a PDF through DoPrint and looks for the labels with poppler.
// The printing, cursor and clock services outlive a test, so SetUp and TearDown both reset them.
// Answers to the print dialog must be queued before DoPrint is called.
class DeviceTest : public ::testing::Test {
 protected:
  // One tick, a sixtieth of a second in nanoseconds; integer division gives 16,666,666, so 11
  // ticks are 183,333,326 ns, still clear of ten full ticks.
  static constexpr uint64_t kTick = 1'000'000'000 / 60;

  void SetUp() override {
    platform::SetClock(&clock);
    clock.SetMonotonicNanoseconds(1'000'000'000'000);
    ASSERT_TRUE(folder.Made());
    platform::HeadlessPrinting::Instance().Reset();
    platform::HeadlessCursors::Instance().Reset();
    // With this flag on DoPrint fails, as the display test shows, so the other printing tests need
    // it off.
    gNoGUI = false;
    gSpoolCancelHit = false;
  }
  void TearDown() override {
    // The device was given the address of the cards member, so it goes here, before the fixture's
    // members are destroyed. A test that disposes of it itself must set the pointer to null.
    if (device) device->Dispose();
    platform::HeadlessPrinting::Instance().Reset();
    platform::HeadlessCursors::Instance().Reset();
    gSpoolCancelHit = false;
    gAlertHooks.dimMenusModal = nullptr;
    platform::SetClock(nullptr);
  }

  // A printer of cards on the format's sheets, the form printer's margins 36.
  CXPrinter* NewPrinter(int32_t width, int32_t height, int records,
                        const platform::PageFormat& format) {
    // NewCardDevice sets 180 by 288 cards and margins of 36, so the caller's card size has to be
    // written after it.
    device = NewCardDevice<CXPrinter>(cards, records);
    device->SetPrintRecord(const_cast<platform::PageFormat*>(&format));
    device->cardWidth = width;
    device->cardHeight = height;
    return device;
  }

  // The run recorded as a spool document instead of drawn; its places.
  std::vector<CardPlace> RecordRun() {
    std::string path = folder.Path("run.xml");
    CFileSpec spec;
    spec.Specify(path.c_str());
    CSpoolFile* file = MakeSpoolFile(&spec);
    if (!file) return {};
    device->OpenPrintMgr();
    // The device records into this writer from here to EndSpool; the file is disposed of before
    // its text is read back.
    device->BeginSpool(&device->paperRect, &device->pageRect, new XMLWriter(file));
    // The upper page is only a bound far out of reach: the run ends when the card printer has no
    // more records or the device stops it.
    device->PrintPageRange(1, 9999);
    device->EndSpool();
    file->Dispose();
    return RecordedPlaces(ReadWholeFile(path));
  }

  platform::TestClock clock;
  TempFolder folder{"devices"};
  CardPrinter cards;
  CXPrinter* device = nullptr;
};

// A US Letter sheet with no margins of its own: paper and page both at (0, 0).
platform::PageFormat BareLetter() {
  platform::PageFormat format;
  format.top = format.left = format.bottom = format.right = 0;
  return format;
}

// One row of the grid test, filled by position, so the order of the fields must match the rows.
// The last two fields are the expected results and those before them set up the run.
struct GridCase {
  const char* what;
  int32_t width, height;
  int records;
  // Places left empty at the start of the first page: with 2, the first card stands in the third
  // place, at 396, 36.
  int16_t skip = 0;
  // Record numbers from 0 that PrePrint1Test turns down; the next accepted record takes the place.
  std::set<int> declined;
  int16_t downFirst = 0;
  // Nonzero shares the spare room equally instead of using the margins: (612 - 500) / 2 = 56 at
  // the sides and (792 - 700) / 2 = 46 above and below.
  uint8_t centre = 0;
  int32_t cardsPerPage;
  std::vector<CardPlace> places;
};

TEST_F(DeviceTest, TheGridPlacesCardsAsTheFormsAsk) {
  // With margins of 36, (612 - 72) / 180 gives 3 across and (792 - 72) / 288 = 2.5 gives 2 down,
  // so 6 a page. Columns start at 36, 216 and 396 and rows at 36 and 324, and the seventh card
  // opens page 2.
  const GridCase cases[] = {
      {"3 x 2 on 612 x 792, margins 36",
       180,
       288,
       7,
       0,
       {},
       0,
       0,
       6,
       {{1, 36, 36},
        {1, 216, 36},
        {1, 396, 36},
        {1, 36, 324},
        {1, 216, 324},
        {1, 396, 324},
        {2, 36, 36}}},
      {"a card larger than the page still gets one place",
       700,
       900,
       2,
       0,
       {},
       0,
       0,
       1,
       {{1, 36, 36}, {2, 36, 36}}},
      {"two places skipped: the first form in the third",
       180,
       288,
       2,
       2,
       {},
       0,
       0,
       6,
       {{1, 396, 36}, {1, 36, 324}}},
      {"a declined record leaves no hole",
       180,
       288,
       4,
       0,
       {1},
       0,
       0,
       6,
       {{1, 36, 36}, {1, 216, 36}, {1, 396, 36}}},
      {"down first: a column before the next",
       180,
       288,
       3,
       0,
       {},
       1,
       0,
       6,
       {{1, 36, 36}, {1, 36, 324}, {1, 216, 36}}},
      {"centred: margins 56 left and right, 46 top and bottom",
       500,
       700,
       1,
       0,
       {},
       0,
       1,
       1,
       {{1, 56, 46}}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case's device goes before the cards it points to are reset and before NewPrinter
    // overwrites the pointer.
    if (device) device->Dispose();
    // Assigning a fresh printer clears the record counter, the printed list and the options, while
    // the object keeps its address.
    cards = CardPrinter{};
    NewPrinter(c.width, c.height, c.records, BareLetter());
    // The case's options follow NewPrinter because both the device and the card printer have just
    // been made anew. Skipping is set on the device, the other options on the card printer.
    device->cardsToSkip = c.skip;
    cards.declined = c.declined;
    cards.downFirst = c.downFirst;
    cards.centre = c.centre;
    // The run must come first: the cards per page and the status checked below are read after it.
    EXPECT_EQ(RecordRun(), c.places);
    EXPECT_EQ(cards.cardsPerPage, c.cardsPerPage);
    EXPECT_EQ(device->status, 0);
  }
}

TEST_F(DeviceTest, ACardOfNoSizeIsRefusedWithAnError) {
  // One case has a zero width, the other a negative height; the other side is valid each time, so
  // a single bad side is enough for a refusal.
  for (auto [width, height] : {std::pair{0, 100}, {100, -5}}) {
    if (device) device->Dispose();
    cards = CardPrinter{};
    NewPrinter(width, height, 3, BareLetter());
    ErrorLog log;
    EXPECT_TRUE(RecordRun().empty());
    EXPECT_NE(device->status, 0);
    EXPECT_TRUE(cards.printed.empty());
    EXPECT_TRUE(log.Has("cannot be printed"));
  }
}

TEST_F(DeviceTest, ACancelStopsTheRunAtTheNextPlace) {
  // The spooling window's Cancel, and the cancel key typed while a form prints (looked
  // for at most every 10 ticks).
  for (bool key : {false, true}) {
    SCOPED_TRACE(key ? "Esc typed" : "Cancel clicked");
    if (device) device->Dispose();
    cards = CardPrinter{};
    NewPrinter(180, 288, 20, BareLetter());
    // Print1Form calls this before it frames the card, so record 2 is still drawn after the
    // cancel: three records printed and three places recorded, with record 3 never reached.
    cards.onPrint = [this, key](int record) {
      if (record != 2) return;
      if (key) {
        platform::HeadlessCursors::Instance().QueueKeyDown(0x1B, 0);
        // Moves time past the 10-tick interval, so the queued Esc is looked for at the next place.
        clock.AdvanceNanoseconds(11 * kTick);
      } else {
        gSpoolCancelHit = true;
      }
    };
    std::vector<CardPlace> places = RecordRun();
    // Cleared by hand so that the Esc pass is not stopped by the click of the pass before.
    gSpoolCancelHit = false;
    EXPECT_EQ(cards.printed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(places.size(), 3u);
    EXPECT_EQ(device->status, kUserCancelledStatus);
    // Keeps a look for the key made in this pass from delaying the one in the next.
    clock.AdvanceNanoseconds(11 * kTick);
  }
}

TEST_F(DeviceTest, ScaleToFitPageShrinksALargeCardOnto) {
  struct FitCase {
    const char* what;
    double margin;
    int32_t width, height;
    int16_t scale;
  };
  // The last number is the expected scale in percent. In the first case a card starting at 36 ends
  // at 536 by 736, within the 576 by 756 edges given below, so the scale stays at 100.
  const FitCase cases[] = {
      {"a card that fits changes nothing", 18, 500, 700, 100},
      // Working area 18..576 by 18..756 (edges kept 36 from the paper's top and left).
      {"a large card on letter with margins 18", 18, 700, 900, 73},
      // Right and bottom edges drawn in to 36 from the paper: 504 by 684.
      {"wide margins: right and bottom drawn in", 72, 600, 700, 80},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (device) device->Dispose();
    platform::PageFormat format;
    format.top = format.left = format.bottom = format.right = c.margin;
    NewPrinter(c.width, c.height, 1, format);
    // Nothing is printed here: this call alone must change the scaling that is read back.
    device->ScaleToFitPage();
    EXPECT_EQ(device->GetPageScaling(), c.scale);
  }
}

// ---- the printer through the headless printer ----

class PrinterTest : public DeviceTest {
 protected:
  // The 18 cards of three pages of 3 x 2 on the default sheet (margins 18).
  CXPrinter* ThreePages() { return NewPrinter(180, 288, 18, platform::PageFormat{}); }
};

TEST_F(PrinterTest, ThreePagesComeOutWithEachCardInItsPlace) {
  ThreePages();
  std::string out = folder.Path("printed.pdf");
  platform::HeadlessPrinting::Instance().QueuePrint(out);
  EXPECT_TRUE(device->DoPrint(true, P("Invoices")));
  ASSERT_EQ(platform::HeadlessPrinting::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessPrinting::Instance().Shown()[0].jobName, "Invoices");
  PDFReader pdf(out);
  // ExpectCardsInPlace asks poppler for page 1 without checking the document, so the test stops
  // here if the PDF was not read.
  ASSERT_TRUE(pdf.Read());
  ASSERT_EQ(pdf.Pages(), 3);
  // The last of them, card 17, belongs on page 17 / 6 + 1 = 3 in place 5, which starts at 396,
  // 324.
  ExpectCardsInPlace(pdf, 18);
  EXPECT_EQ(device->pageCount, 3);
}

TEST_F(PrinterTest, ARangeOfPageTwoPrintsPageTwo) {
  ThreePages();
  std::string out = folder.Path("page2.pdf");
  platform::PrintChoice choice;
  // Pages count from 1 and both ends are included.
  choice.ranges = {{2, 2}};
  platform::HeadlessPrinting::Instance().QueuePrint(out, choice);
  EXPECT_TRUE(device->DoPrint(true, P("Statements")));
  PDFReader pdf(out);
  ASSERT_EQ(pdf.Pages(), 1);
  // Page 2 of the run is page 1 of this PDF. It holds cards 6 to 11, and their neighbours 5 and 12
  // must be missing, which Find reports as page 0.
  EXPECT_EQ(pdf.Find(PDFReader::Label(6)).page, 1);
  EXPECT_EQ(pdf.Find(PDFReader::Label(11)).page, 1);
  EXPECT_EQ(pdf.Find(PDFReader::Label(5)).page, 0);
  EXPECT_EQ(pdf.Find(PDFReader::Label(12)).page, 0);
  // The run went only as far as the ranges ask.
  EXPECT_EQ(device->pageCount, 2);
}

TEST_F(PrinterTest, ACancelledDialogAnswersFalseAndPrintsNothing) {
  ThreePages();
  std::vector<bool> dimmed;
  // The hook's lambda captures nothing and reaches the local list through this static pointer;
  // TearDown removes the hook once the list is gone.
  static std::vector<bool>* record;
  record = &dimmed;
  // Called with true before the dialog and false after it, and gInSavePanel must agree at both
  // moments.
  gAlertHooks.dimMenusModal = [](bool dim) {
    record->push_back(dim);
    EXPECT_EQ(gInSavePanel, dim);
  };
  platform::HeadlessPrinting::Instance().QueueCancel();
  EXPECT_FALSE(device->DoPrint(true, P("Labels")));
  EXPECT_TRUE(cards.printed.empty());
  EXPECT_EQ(dimmed, (std::vector<bool>{true, false}));
  EXPECT_FALSE(gInSavePanel);
}

TEST_F(PrinterTest, PrintingWithoutAskingShowsNoDialog) {
  ThreePages();
  std::string out = folder.Path("unasked.pdf");
  // The queued answer still names the output file, although no dialog is shown.
  platform::HeadlessPrinting::Instance().QueuePrint(out);
  EXPECT_TRUE(device->DoPrint(false, P("Cheques")));
  EXPECT_TRUE(platform::HeadlessPrinting::Instance().Shown().empty());
  // Pages gives 0 for a document that could not be read, so a missing file fails here too.
  EXPECT_EQ(PDFReader(out).Pages(), 3);
}

TEST_F(PrinterTest, APageSetupChosenInTheDialogLaysOutTheRun) {
  ThreePages();
  platform::PageFormat landscape;
  landscape.landscape = true;
  std::string out = folder.Path("landscape.pdf");
  platform::HeadlessPrinting::Instance().QueuePrint(out, {}, &landscape);
  EXPECT_TRUE(device->DoPrint(true, P("Wide")));
  EXPECT_TRUE(device->GetPrintRecord()->landscape);
  PDFReader pdf(out);
  ASSERT_TRUE(pdf.Read());
  double width, height;
  pdf.Size(1, &width, &height);
  EXPECT_DOUBLE_EQ(width, 792);
  // placeholder
  EXPECT_DOUBLE_EQ(height, 612);
  // 4 across and 1 down on the landscape sheet: 5 pages for 18 cards.
  EXPECT_EQ(cards.cardsPerPage, 4);
  EXPECT_EQ(pdf.Pages(), 5);
}

TEST_F(PrinterTest, AScaledPageFormatPrintsMoreCardsOnTheSameSheet) {
  NewPrinter(180, 288, 18, HalfScaleLetter());
  std::string out = folder.Path("half.pdf");
  platform::HeadlessPrinting::Instance().QueuePrint(out);
  EXPECT_TRUE(device->DoPrint(true, P("Half")));
  // Half scale doubles the sheet to 1224 by 1584 points: (1224 - 72) / 180 = 6.4 gives 6 across
  // and (1584 - 72) / 288 = 5.25 gives 5 down. The 18 cards therefore fit on one page.
  EXPECT_EQ(cards.cardsPerPage, 30);
  ExpectHalfScaleCards(PDFReader(out));
}

TEST_F(DeviceTest, FontsAreChosenByTheirIndexInTheDevicesRegistry) {
  NewPrinter(180, 288, 1, BareLetter());
  // Making a device makes it the current one, and disposing of it, at the end of this test, clears
  // the global again.
  EXPECT_EQ(gCurrentOutputDevice, device);
  int16_t serif = device->fontRegistry->GetFontIndex(P("DejaVu Serif"));
  const std::string before = device->GetFontName();
  device->CanvasCreateFont(serif, 12, 0);  // nowhere to draw: nothing happens
  EXPECT_EQ(device->GetFontName(), before);
  std::string path = folder.Path("fonts.xml");
  CFileSpec spec;
  spec.Specify(path.c_str());
  CSpoolFile* file = MakeSpoolFile(&spec);
  ASSERT_NE(file, nullptr);
  // An open spool gives the device somewhere to draw, so the same font call that did nothing above
  // now takes effect.
  device->BeginSpool(&device->paperRect, &device->pageRect, new XMLWriter(file));
  device->CanvasCreateFont(serif, 12, 0);
  EXPECT_STREQ(device->GetFontName(), "DejaVu Serif");
  device->EndSpool();
  file->Dispose();
  device->Dispose();
  // Stops TearDown from disposing of the device a second time.
  device = nullptr;
  EXPECT_EQ(gCurrentOutputDevice, nullptr);
}

TEST_F(PrinterTest, WithoutADisplayPrintingFailsWithAnError) {
  ThreePages();
  gNoGUI = true;
  ErrorLog log;
  // An answer is queued all the same, so the missing file and the empty dialog list come from the
  // failure and not from the lack of an answer.
  platform::HeadlessPrinting::Instance().QueuePrint(folder.Path("none.pdf"));
  EXPECT_FALSE(device->DoPrint(true, P("Job")));
  gNoGUI = false;
  EXPECT_TRUE(log.Has("needs a display"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("none.pdf")));
  EXPECT_TRUE(platform::HeadlessPrinting::Instance().Shown().empty());
}

}  // namespace devices_test
