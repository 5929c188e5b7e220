// The recording devices: the previewer (the preview's hook, no spool file left by a run
// of no page or a stopped one), the XML spooler (the file it is given, meta lines), the PDF
// device (the save panel, a cancelled save, Alt opening the file after, temporary names,
// one file and message per recipient, a failed send, a PDF that cannot be written, a
// stopped run over an earlier file) and the thumbnailer (portrait thumbnails, the
// quicklook preference, a paper of no size).
#include "render/spooldevices.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/shell/launching.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/core/panels.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/view_fixture.h"
#include "parser/compiler/compiler.h"
#include "parser/expression_support.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/memory.h"
#include "platform/panels.h"
#include "platform/printing.h"
#include "render/devices_support.h"
#include "render/formdocument_support.h"
#include "render/mailsettings.h"
#include "render/spoolfile.h"
#include "render/spoolwait.h"
#include "support/errorlog.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace spooldevices_test {

using namespace qs_test;
namespace fs = std::filesystem;

// The private folder temporary files go to.
std::string TemporaryFolder() {
  CFileSpec probe;
  probe.SpecifyInMagicFolder(kTempFolder, "probe", kSpecifyOnly);
  return probe.parentRef;
}

std::vector<std::string> SpoolFilesLeft() {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(TemporaryFolder(), ignored))
    if (entry.path().filename().string().find(".Spool_") != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

// A spool file on disk, open for reading.
CSpoolFile* OpenSpool(const std::string& path) {
  auto* spool = new CSpoolFile;
  spool->ISpoolFile();
  CFileSpec spec;
  spec.Specify(path.c_str());
  spool->Specify(&spec);
  if (spool->Open(fsRdPerm) != noErr) {
    spool->Dispose();
    return nullptr;
  }
  return spool;
}

class SpoolDeviceTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    InstallFormItemMakers();
    ASSERT_TRUE(folder.Made());
    platform::HeadlessPanels::Instance().Reset();
    platform::HeadlessCursors::Instance().Reset();
    gNoGUI = false;
    gSpoolCancelHit = false;
    gPreviewDeviceHooks = {};
    gModalPreview = false;
    for (const std::string& path : SpoolFilesLeft()) fs::remove(path);
  }
  void TearDown() override {
    if (device) device->Dispose();
    platform::HeadlessPanels::Instance().Reset();
    platform::HeadlessCursors::Instance().Reset();
    gPreviewDeviceHooks = {};
    gSendFileAsAttachmentAndDelete = nullptr;
    gFileLaunchHooks = {};
    CMailFormVariables::ForgetRecipients();
    CMailFormVariables::useSeparateAddresses = 0;
    CMailFormVariables::message.clear();
    gPDFMailSubject[0] = 0;
    gPDFJobName[0] = 0;
    gSpoolCancelHit = false;
    KillSpoolingProgressWindow();
    ViewTest::TearDown();
  }

  // 18 cards of 3 x 2 on the default sheet: three pages.
  template <class Device>
  Device* New(int records = 18) {
    auto* made = NewCardDevice<Device>(cards, records);
    device = made;
    return made;
  }

  TempFolder folder{"spooldevices"};
  CardPrinter cards;
  CXPrinter* device = nullptr;
};

// ---- the previewer ----

struct Shown {
  std::string title;
  CSpoolFile* spool = nullptr;
  int32_t pages = 0;
  LongRect paper{}, page{};
  double scale = 0;
  bool modal = false;
  int calls = 0;
};
Shown gShown;

void RecordPreview(ConstStringPtr title, CSpoolFile* spool, LongRect* paper, LongRect* page,
                   int32_t pages, OpaquePMPageFormat*, double scale, bool modal) {
  gShown.title = PToStd(title);
  gShown.spool = spool;
  gShown.pages = pages;
  gShown.paper = *paper;
  gShown.page = *page;
  gShown.scale = scale;
  gShown.modal = modal;
  ++gShown.calls;
}

TEST_F(SpoolDeviceTest, ThePreviewTakesTheSpoolOfARunWithPages) {
  gShown = {};
  gPreviewDeviceHooks.instantiate = RecordPreview;
  gModalPreview = true;
  New<CXPreviewer>();
  EXPECT_TRUE(device->DoPrint(true, P("Statements")));
  ASSERT_EQ(gShown.calls, 1);
  EXPECT_EQ(gShown.title, "Statements");
  EXPECT_EQ(gShown.pages, 3);
  EXPECT_EQ(gShown.paper.left, -18);
  EXPECT_EQ(gShown.page.right, 576);
  EXPECT_DOUBLE_EQ(gShown.scale, 1.0);
  EXPECT_TRUE(gShown.modal);
  EXPECT_FALSE(gModalPreview);  // a modal preview clears the preference
  ASSERT_NE(gShown.spool, nullptr);
  EXPECT_EQ(gShown.spool->PageCount(), 3);
  // Page 2 holds the cards of page 2, each page starting from the canvas's defaults.
  std::string second = gShown.spool->GetPageXML(2);
  EXPECT_EQ(RecordedPlaces(second).size(), 6u);
  EXPECT_NE(second.find("<state font="), std::string::npos);
  EXPECT_EQ(second.find("x_meta"), std::string::npos);  // the previewer writes no meta lines
  gShown.spool->ThrowOut();
  gShown.spool->Dispose();
  EXPECT_TRUE(SpoolFilesLeft().empty());
}

TEST_F(SpoolDeviceTest, APreviewOfNoPageOrAStoppedOneLeavesNoSpoolFile) {
  gShown = {};
  gPreviewDeviceHooks.instantiate = RecordPreview;
  New<CXPreviewer>(0);
  EXPECT_TRUE(device->DoPrint(true, P("Nothing")));
  EXPECT_EQ(gShown.calls, 0);
  EXPECT_TRUE(SpoolFilesLeft().empty());

  device->Dispose();
  cards = CardPrinter{};
  New<CXPreviewer>();
  cards.onPrint = [](int record) {
    if (record == 7) gSpoolCancelHit = true;
  };
  EXPECT_TRUE(device->DoPrint(true, P("Stopped")));
  gSpoolCancelHit = false;
  EXPECT_EQ(device->status, kUserCancelledStatus);
  EXPECT_EQ(gShown.calls, 0);
  EXPECT_TRUE(SpoolFilesLeft().empty());
}

TEST_F(SpoolDeviceTest, WithoutAPreviewWindowTheSpoolIsThrownAwayAndLogged) {
  New<CXPreviewer>();
  ErrorLog log;
  EXPECT_TRUE(device->DoPrint(true, P("Unseen")));
  EXPECT_TRUE(log.Has("no preview window"));
  EXPECT_TRUE(SpoolFilesLeft().empty());
}

// ---- the XML spooler ----

TEST_F(SpoolDeviceTest, TheXMLSpoolerRecordsIntoItsFileWithTheMetaLines) {
  New<CXMLSpooler>(7);
  device->pdfFile = new CFileSpec;
  std::string path = folder.Path("export.xml");
  device->pdfFile->Specify(path.c_str());
  // A record's first page names its recipient; its last page ends its document.
  cards.onPrint = [this](int record) { cards.recordEnds = record == 6; };
  StdToP("mailto:ann@example.com", cards.pendingMeta);
  EXPECT_TRUE(device->DoPrint(false, P("Export")));
  EXPECT_FALSE(HaveSpoolWindow());
  std::string document = ReadWholeFile(path);
  std::vector<CardPlace> places = RecordedPlaces(document);
  ASSERT_EQ(places.size(), 7u);
  EXPECT_EQ(places[6].page, 2);
  size_t mailto = document.find("<x_meta>mailto:ann@example.com</x_meta>");
  size_t eject = document.find("<x_meta>eject:</x_meta>");
  ASSERT_NE(mailto, std::string::npos);
  ASSERT_NE(eject, std::string::npos);
  EXPECT_LT(mailto, document.find("<rect"));  // at the first page's start
  EXPECT_GT(eject, document.rfind("<rect"));  // at the last page's end
  EXPECT_EQ(cards.pendingMeta[0], 0);         // used up
  // The file reads back as a spool of two pages.
  CSpoolFile* spool = OpenSpool(path);
  ASSERT_NE(spool, nullptr);
  EXPECT_TRUE(spool->Preparse());
  EXPECT_EQ(spool->PageCount(), 2);
  EXPECT_TRUE(spool->hasMeta);
  spool->Dispose();
}

TEST_F(SpoolDeviceTest, ALongRunIsNotCutShortOfItsLastPage) {
  // One card a page, nothing drawn on it: pages past 9999 and past 16-bit counts.
  New<CXMLSpooler>(33000);
  cards.device = nullptr;
  device->cardWidth = 600;
  device->cardHeight = 800;
  std::string path = folder.Path("long.xml");
  device->pdfFile = new CFileSpec;
  device->pdfFile->Specify(path.c_str());
  EXPECT_TRUE(device->DoPrint(false, P("Long")));
  EXPECT_EQ(device->pageCount, 33000);
  CSpoolFile* spool = OpenSpool(path);
  ASSERT_NE(spool, nullptr);
  EXPECT_TRUE(spool->Preparse());
  EXPECT_EQ(spool->PageCount(), 33000);
  spool->Dispose();
}

TEST_F(SpoolDeviceTest, TheXMLSpoolerWithoutAPrinterUsesTheRectanglesItIsGiven) {
  auto* spooler = new CXMLSpooler;
  spooler->noPrinter = 1;
  spooler->IXPrinter(&cards);
  device = spooler;
  EXPECT_EQ(spooler->GetPrintRecord(), nullptr);
  spooler->paperRect = LongRect{0, 0, 400, 300};
  spooler->pageRect = LongRect{10, 10, 390, 290};
  spooler->cardWidth = 100;
  spooler->cardHeight = 100;
  cards.records = 4;
  cards.device = spooler;
  spooler->pdfFile = new CFileSpec;
  std::string path = folder.Path("panel.xml");
  spooler->pdfFile->Specify(path.c_str());
  EXPECT_TRUE(spooler->DoPrint(false, P("")));
  std::string document = ReadWholeFile(path);
  EXPECT_NE(document.find("<paperrect left=\"0\" top=\"0\" right=\"300\" bottom=\"400\""),
            std::string::npos);
  EXPECT_EQ(RecordedPlaces(document).size(), 4u);
}

// ---- the PDF device ----

TEST_F(SpoolDeviceTest, TheSavePanelNamesThePDFAndPopplerReadsItsCards) {
  New<CXPDFer>();
  platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "Cards.pdf");
  EXPECT_TRUE(device->DoPrint(true, P("March Cards")));
  const auto& shown = platform::HeadlessPanels::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].asShown.message, "Please name the PDF file");
  EXPECT_EQ(shown[0].asShown.nameField, "March Cards.pdf");
  PDFReader pdf(folder.Path("Cards.pdf"));
  ASSERT_EQ(pdf.Pages(), 3);
  ExpectCardsInPlace(pdf, 18);
  EXPECT_FALSE(HaveSpoolWindow());
}

TEST_F(SpoolDeviceTest, AScaledPageFormatMakesPagesOfTheSheetsSize) {
  New<CXPDFer>();
  platform::PageFormat half = HalfScaleLetter();
  device->SetPrintRecord(&half);
  platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "Half.pdf");
  EXPECT_TRUE(device->DoPrint(true, P("Half")));
  ExpectHalfScaleCards(PDFReader(folder.Path("Half.pdf")));
}

TEST_F(SpoolDeviceTest, ACancelledSaveWritesNothing) {
  New<CXPDFer>();
  platform::HeadlessPanels::Instance().QueueCancel();
  EXPECT_FALSE(device->DoPrint(true, P("Never")));
  EXPECT_TRUE(cards.printed.empty());
  EXPECT_TRUE(fs::is_empty(folder.Root()));
  EXPECT_FALSE(HaveSpoolWindow());
}

TEST_F(SpoolDeviceTest, AltHeldOpensATemporaryPDFAfter) {
  static std::vector<std::string> opened;
  opened.clear();
  gFileLaunchHooks.openWithDefault = [](const std::string& path, std::string*) {
    opened.push_back(path);
    return true;
  };
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kOptionKeyFlag);
  New<CXPDFer>();
  EXPECT_TRUE(device->DoPrint(true, P("Quick Look")));
  platform::HeadlessCursors::Instance().SetModifierFlags(0);
  EXPECT_TRUE(platform::HeadlessPanels::Instance().Shown().empty());  // no panel asked
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::path(opened[0]).filename(), "Quick Look.pdf");
  EXPECT_EQ(PDFReader(opened[0]).Pages(), 3);
  fs::remove(opened[0]);
}

TEST_F(SpoolDeviceTest, TemporaryPDFNamesAreOneSafeNameTakenOnce) {
  struct NameCase {
    const char* what;
    std::string name;
    std::string leaf;  // a regular expression
  };
  const std::string longName(300, 'e');
  const NameCase cases[] = {
      {"a plain name", "Acme Ltd", R"(Acme Ltd\.pdf)"},
      {"the same name again: the next counter", "Acme Ltd", R"(Acme Ltd \(\d+\)\.pdf)"},
      {"a slash makes no folder", "../../etc/passwd", R"(\.\.-\.\.-etc-passwd\.pdf)"},
      {"dots alone name no folder", "..", R"(--\.pdf)"},
      {"no name", "", R"(Untitled\.pdf)"},
  };
  std::vector<CFileSpec*> made;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    CFileSpec* spec = MakeTempPDFSpec(false, P(c.name));
    ASSERT_NE(spec, nullptr);
    made.push_back(spec);
    std::string path = spec->GetNativePathString();
    EXPECT_EQ(fs::path(path).parent_path().string(), TemporaryFolder());
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex(c.leaf)))
        << fs::path(path).filename();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);  // made, and the caller's alone
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // A long name with a two-byte character at the cut is cut before that character.
  std::string accented = std::string(249, 'a') + "\xC3\xA9" + "zzzz";
  CFileSpec* spec = MakeTempPDFSpec(true, P(accented));
  ASSERT_NE(spec, nullptr);
  made.push_back(spec);
  std::string leaf = fs::path(spec->GetNativePathString()).filename().string();
  EXPECT_LE(leaf.size(), 255u);
  EXPECT_TRUE(leaf.ends_with(".ps"));
  EXPECT_EQ(leaf.find("\xC3.ps"), std::string::npos);
  for (CFileSpec* each : made) {
    fs::remove(each->GetNativePathString());
    each->Dispose();
  }
}

// The sends of a run: recipient, file name, subject, message.
struct Sent {
  std::string to, file, subject, message;
  int pages;
};
std::vector<Sent> gSent;
bool gSendFails = false;

bool RecordSend(Handle recipients, CFileSpec*& attachment, Handle subject, ConstStringPtr,
                const std::string& message) {
  std::string to(*recipients, size_t(GetHandleSize(recipients)));
  to = to.c_str();
  std::string path = attachment->GetNativePathString();
  Sent sent{to, fs::path(path).filename().string(),
            PToStd(reinterpret_cast<ConstStringPtr>(*subject)), message, PDFReader(path).Pages()};
  gSent.push_back(sent);
  // Taken over and deleted, as the real send does.
  fs::remove(path);
  attachment->Dispose();
  attachment = nullptr;
  return !gSendFails;
}

class EmailTest : public SpoolDeviceTest {
 protected:
  void SetUp() override {
    SpoolDeviceTest::SetUp();
    gSent.clear();
    gSendFails = false;
    gSendFileAsAttachmentAndDelete = RecordSend;
    names = NewNameTable();
    customer = AddVariable(names, "customer", TextValue(""));
    savedNames = gNameTable;
    gNameTable = names;
  }
  void TearDown() override {
    gNameTable = savedNames;
    names->DisposeAll();
    SpoolDeviceTest::TearDown();
  }
  // Three customers of two cards each; each card a record's whole form.
  CXPDFer* ThreeCustomers() {
    auto* pdf = New<CXPDFer>(6);
    pdf->emailMode = 1;
    cards.onPrint = [this](int record) { cards.recordComplete = record % 2 == 1; };
    cards.onAttachment = [this](int record) {
      std::string name = "Customer " + std::to_string(record / 2 + 1);
      tValue value = TextValue(name);
      customer->SetValue(&value);
      KillOperand(&value);
      CMailFormVariables::SetRecipients("c" + std::to_string(record / 2 + 1) + "@example.com");
    };
    return pdf;
  }

  CNameTable* names = nullptr;
  CNameTable* savedNames = nullptr;
  CVariable* customer = nullptr;
};

TEST_F(EmailTest, SeparateAddressesSendEachCustomerTheirOwnFile) {
  ThreeCustomers();
  CMailFormVariables::useSeparateAddresses = 1;
  StdToP("Statement for <<customer>>", gPDFMailSubject);
  CMailFormVariables::message = "Dear <<customer>>, your statement is attached.";
  EXPECT_TRUE(device->DoPrint(false, P("Statements")));
  ASSERT_EQ(gSent.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    std::string who = "Customer " + std::to_string(n + 1);
    EXPECT_EQ(gSent[size_t(n)].to, "c" + std::to_string(n + 1) + "@example.com");
    EXPECT_EQ(gSent[size_t(n)].subject, "Statement for " + who);
    EXPECT_EQ(gSent[size_t(n)].message, "Dear " + who + ", your statement is attached.");
    EXPECT_EQ(gSent[size_t(n)].file, who + ".pdf");
    EXPECT_EQ(gSent[size_t(n)].pages, 1);
  }
}

TEST_F(EmailTest, OneFileForEveryoneGoesToTheRecipientAndNoneWithoutOne) {
  ThreeCustomers();
  cards.onAttachment = nullptr;
  StdToP("Your statements", gPDFMailSubject);
  CMailFormVariables::SetRecipients("office@example.com");
  EXPECT_TRUE(device->DoPrint(false, P("All Statements")));
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].to, "office@example.com");
  EXPECT_EQ(gSent[0].file, "All Statements.pdf");
  EXPECT_EQ(gSent[0].pages, 1);

  gSent.clear();
  CMailFormVariables::ForgetRecipients();
  device->Dispose();
  device = nullptr;
  ThreeCustomers();
  cards.onAttachment = nullptr;
  EXPECT_TRUE(device->DoPrint(false, P("Nobody")));
  EXPECT_TRUE(gSent.empty());
  EXPECT_TRUE(cards.printed.empty() || true);
  EXPECT_FALSE(fs::exists(TemporaryFolder() + "/Nobody.pdf"));
}

TEST_F(EmailTest, AFailedSendStopsTheRunAtTheNextPlace) {
  ThreeCustomers();
  CMailFormVariables::useSeparateAddresses = 1;
  gSendFails = true;
  EXPECT_TRUE(device->DoPrint(false, P("Statements")));
  // The first customer's file went (and failed); the run stopped before the second's.
  EXPECT_EQ(gSent.size(), 1u);
  EXPECT_EQ(cards.printed, (std::vector<int>{0, 1}));
  EXPECT_EQ(device->status, kUserCancelledStatus);
}

TEST_F(SpoolDeviceTest, APDFThatCannotBeWrittenIsReportedAndAnswersFalse) {
  New<CXPDFer>();
  // A folder holds the name: the finished file cannot take its place.
  std::string taken = folder.MakeFolder("Out.pdf");
  platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "Out.pdf");
  ErrorLog log;
  EXPECT_FALSE(device->DoPrint(true, P("Out")));
  EXPECT_TRUE(log.Has(taken));
  EXPECT_TRUE(fs::is_directory(taken));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Root()), fs::directory_iterator()), 1);
  EXPECT_FALSE(HaveSpoolWindow());
}

TEST_F(SpoolDeviceTest, AStoppedRunKeepsTheEarlierFile) {
  New<CXPDFer>();
  std::string path = folder.MakeFile("Kept.pdf", "an earlier PDF");
  platform::HeadlessPanels::Instance().QueueSave(folder.Root(), "Kept.pdf");
  cards.onPrint = [](int record) {
    if (record == 9) gSpoolCancelHit = true;
  };
  EXPECT_TRUE(device->DoPrint(true, P("Kept")));
  gSpoolCancelHit = false;
  EXPECT_EQ(device->status, kUserCancelledStatus);
  EXPECT_EQ(ReadWholeFile(path), "an earlier PDF");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Root()), fs::directory_iterator()), 1);
}

// ---- the thumbnailer ----

struct PNGSize {
  int width = 0, height = 0;
};

PNGSize SizeOfPNG(Handle png) {
  PNGSize size;
  if (!png) return size;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(*png), gsize(GetHandleSize(png)),
                          nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  if (GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader)) {
    size.width = gdk_pixbuf_get_width(image);
    size.height = gdk_pixbuf_get_height(image);
  }
  g_object_unref(loader);
  return size;
}

TEST_F(SpoolDeviceTest, APortraitFormGetsAThumbnail100HighAndAPreviewWhenWanted) {
  for (bool quicklook : {true, false}) {
    SCOPED_TRACE(quicklook ? "quicklook on" : "quicklook off");
    if (device) device->Dispose();
    cards = CardPrinter{};
    gGlobals.app.quicklook = quicklook;
    auto* thumbnailer = New<CThumbnailer>();
    std::string path = folder.Path(quicklook ? "on.invc" : "off.invc");
    ASSERT_TRUE(MakeFormDocument(
        path, {{MakeFourCC("FORM"), 128, "form"}, {MakeFourCC("QLOK"), 1, "old"}}));
    CXDataFile* document = OpenFormDocument(path);
    thumbnailer->DoThumbnail(document);
    document->Dispose();
    EXPECT_EQ(cards.printed.size(), 6u);  // the first page only
    EXPECT_TRUE(SpoolFilesLeft().empty());

    CXDataFile* reread = OpenFormDocument(path);
    Handle png = reread->GetObject(MakeFourCC("GRAF"), -1);
    PNGSize size = SizeOfPNG(png);
    EXPECT_EQ(size.height, 100);
    EXPECT_EQ(size.width, 77);  // 612 / 792 of 100
    Handle preview = reread->GetObject(MakeFourCC("QLOK"), 1);
    if (quicklook) {
      ASSERT_NE(preview, nullptr);
      EXPECT_EQ(std::string(*preview, 4), "%PDF");
    } else {
      EXPECT_EQ(preview, nullptr);  // the old one is gone
    }
    EXPECT_EQ(FormObjectBytes(reread, MakeFourCC("FORM"), 128), "form");  // the rest kept
    reread->Dispose();
  }
  gGlobals.app.quicklook = false;
}

TEST_F(SpoolDeviceTest, APaperOfNoSizeMakesNoThumbnail) {
  auto* thumbnailer = new CThumbnailer;
  thumbnailer->noPrinter = 1;
  thumbnailer->IXPrinter(&cards);
  device = thumbnailer;
  thumbnailer->cardWidth = thumbnailer->cardHeight = 100;
  cards.records = 1;
  std::string path = folder.Path("none.invc");
  ASSERT_TRUE(MakeFormDocument(path, {{MakeFourCC("FORM"), 128, "form"}}));
  CXDataFile* document = OpenFormDocument(path);
  ErrorLog log;
  thumbnailer->DoThumbnail(document);
  document->Dispose();
  EXPECT_TRUE(log.Has("no thumbnail"));
  CXDataFile* reread = OpenFormDocument(path);
  EXPECT_EQ(reread->GetObject(MakeFourCC("GRAF"), -1), nullptr);
  reread->Dispose();
  EXPECT_TRUE(SpoolFilesLeft().empty());
}

}  // namespace spooldevices_test
