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
#include "foundation/alerts.h"
#include "foundation/filespec.h"
#include "foundation/magicfolders.h"
#include "foundation/panels.h"
#include "foundation/waitcursor.h"
#include "foundation/xdatafile.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/view_fixture.h"
#include "parser/expression_support.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/memory.h"
#include "platform/panels.h"
#include "platform/printing.h"
#include "render/devices_support.h"
#include "render/mailsettings.h"
#include "render/spoolfile.h"
#include "render/spoolwait.h"
#include "support/errorlog.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace spooldevices_test {

using namespace qs_test;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
    CMailForm::ForgetRecipients();
    CMailForm::useSeparateAddresses = 0;
    CMailForm::message.clear();
    gPDFMailSubject[0] = 0;
    gPDFJobName[0] = 0;
    gSpoolCancelHit = false;
    KillSpoolingProgressWindow();
    ViewTest::TearDown();
  }

  // 18 cards of 3 x 2 on the default sheet: three pages.
  template <class Device>
  Device* New(int records = 18) {
    auto* made = new Device;
    made->IXPrinter(&cards);
    made->cardWidth = 180;
    made->cardHeight = 288;
    cards.margins = LongRect{36, 36, 36, 36};
    cards.records = records;
    cards.device = made;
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
  cards.onPrint = [this](int record) {
    cards.recordEnds = record == 6;
  };
  StdToP("mailto:ann@example.com", cards.pendingMeta);
  EXPECT_TRUE(device->DoPrint(false, P("Export")));
  EXPECT_FALSE(HaveSpoolWindow());
  std::string document = ReadAll(path);
  std::vector<CardPlace> places = RecordedPlaces(document);
  ASSERT_EQ(places.size(), 7u);
  EXPECT_EQ(places[6].page, 2);
  size_t mailto = document.find("<x_meta>mailto:ann@example.com</x_meta>");
  size_t eject = document.find("<x_meta>eject:</x_meta>");
  ASSERT_NE(mailto, std::string::npos);
  ASSERT_NE(eject, std::string::npos);
  EXPECT_LT(mailto, document.find("<rect"));            // at the first page's start
  EXPECT_GT(eject, document.rfind("<rect"));            // at the last page's end
  EXPECT_EQ(cards.pendingMeta[0], 0);                    // used up
  // The file reads back as a spool of two pages.
  CSpoolFile* spool = OpenSpool(path);
  ASSERT_NE(spool, nullptr);
  EXPECT_TRUE(spool->Preparse());
  EXPECT_EQ(spool->PageCount(), 2);
  EXPECT_TRUE(spool->hasMeta);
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
  std::string document = ReadAll(path);
  EXPECT_NE(document.find("<paperrect left=\"0\" top=\"0\" right=\"300\" bottom=\"400\""), std::string::npos);
  EXPECT_EQ(RecordedPlaces(document).size(), 4u);
}

}  // namespace spooldevices_test
