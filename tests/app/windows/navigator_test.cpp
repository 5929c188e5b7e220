// The navigator over a real document and Navigator folders made here: the panel tree from
// typed panel files with their PNG icons, folders and a background picture; the folder
// states and the last panel kept in the document across a close and reopen; the search by
// name with the "@" wildcard and by extension; refreshes; drops.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/document/document.h"
#include "app/windows/feedpane.h"
#include "app/document/globals.h"
#include "app/windows/navigator.h"
#include "app/network/news.h"
#include "app/resources/builtinresources.h"
#include "app/document/newdocument.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/hierlist.h"
#include "framework/views/preview.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "platform/files.h"
#include "platform/pasteboard.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"
#include "app/update_support.h"

namespace qs_test {
namespace {

std::vector<std::string> gLogged;

class NavigatorTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gFormTemplateTable = kBuiltInFormTemplates;
    gLogged.clear();
    gErrorHook = [](const char* message) { gLogged.emplace_back(message); };
    gGlobals.app.navigatorPhotoAlphaPercent = 25;
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) {
      app->CloseAll(true);
      CloseOpenDocument();
    }
    gErrorHook = nullptr;
    AppTest::TearDown();
  }

  // A PNG of the size and colour at the path (under any name: pictures are sniffed).
  void Picture(const std::string& relative, int size, double grey) {
    std::filesystem::create_directories(std::filesystem::path(folder.Path(relative)).parent_path());
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, grey, grey * 0.8, 0.3);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(image, folder.Path(relative).c_str());
    cairo_surface_destroy(image);
  }
  void File(const std::string& relative) { folder.MakeFile(relative, "panel"); }

  // custom: Banking/Cash Flow.crep; Home.crep with its icon Home.png; Sales Summary.crep;
  // Statements/Invoice.invc and Statements/Notes.txt; background.jpg; Typed (no extension,
  // catalogued 'REPT').
  void MakeCustomFolder() {
    File("custom/Banking/Cash Flow.crep");
    File("custom/Home.crep");
    Picture("custom/Home.png", 16, 0.2);
    File("custom/Sales Summary.crep");
    File("custom/Statements/Invoice.invc");
    File("custom/Statements/Notes.txt");
    Picture("custom/background.jpg", 64, 0.9);
    File("custom/Typed");
    typed = platform::SetTypeAndCreator(folder.Path("custom/Typed"), MakeFourCC("REPT"), 0) == noErr &&
            CFileSpecAt(folder.Path("custom/Typed")).GetFileType() == MakeFourCC("REPT");
  }
  static CFileSpec CFileSpecAt(const std::string& path) {
    CFileSpec spec;
    spec.Specify(path.c_str());
    return spec;
  }
  // The folders the navigator walks, then a navigator made afresh over them.
  CNavigator6* Restart(const std::string& custom, const std::string& standard = "std") {
    std::filesystem::create_directories(folder.Path(standard));
    gUserSkinsFolderSpec.Specify(folder.Path(custom).c_str());
    gStandardSkinsFolderSpec.Specify(folder.Path(standard).c_str());
    gUserPlugInsFolderSpec.Specify(folder.Path("plugins").c_str());
    RestartNavigator();
    return Navigator();
  }
  void OpenDocument() {
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.quillstack")), noErr);
    ASSERT_TRUE(Navigator()) << "the document's open made the navigator";
  }
  static std::vector<std::string> Rows(CNavigator6* navigator) {
    std::vector<std::string> rows;
    for (int32_t row = 1; row <= navigator->panels->RowCount(); ++row) {
      CHierNode* node = navigator->panels->Node(navigator->panels->RowToNode(row));
      rows.push_back(std::string(node->level, ' ') + node->name + (node->folder ? "/" : "") +
                     (node->icon ? " [icon]" : ""));
    }
    return rows;
  }
  static std::string LastPanel() {
    Str255 name;
    gGlobals.Text(6, gtext::kNavigatorTab, name);
    return PToStd(name);
  }
  static std::string Selected(CNavigator6* navigator) {
    CHierNode* node = navigator->panels->Node(navigator->tree->SelectedNode());
    return node ? node->name : "";
  }

  TempFolder folder{"navigator"};
  bool typed = false;
};

// With nothing pointing elsewhere, the navigator walks the standard folder the build stages
// beside the program, and nothing is logged about it.
TEST_F(NavigatorTest, TheStandardPanelsAreTheFolderTheBuildStages) {
  OpenDocument();
  ASSERT_TRUE(gStandardSkinsFolderSpec.TestExists(MakeFourCC("fold")));
  const std::string standard = CFileSpecAt(gStandardSkinsFolderSpec.GetNativePathString()).GetNativePathString();
  EXPECT_TRUE(standard.ends_with("/share/quillstack/Quillstack 9 Standard Plug-Ins/Navigator")) << standard;
  EXPECT_TRUE(std::filesystem::is_directory(standard)) << standard;
  for (const std::string& line : gLogged) EXPECT_EQ(line.find("std plugins"), std::string::npos) << line;
}

TEST_F(NavigatorTest, TheTreeListsPanelFilesByTypeWithTheirIconsFoldersFirstSeen) {
  OpenDocument();
  MakeCustomFolder();
  CNavigator6* navigator = Restart("custom");
  ASSERT_TRUE(navigator);
  std::vector<std::string> expected = {"Banking/", " Cash Flow", "Home [icon]", "Sales Summary",
                                       "Statements/", " Invoice"};
  if (typed) expected.push_back("Typed");
  EXPECT_EQ(Rows(navigator), expected);
  EXPECT_EQ(navigator->panels->Node(1)->extraIndent, -8);
  EXPECT_EQ(navigator->panels->Node(0)->extraIndent, 0);
  // The window: its title is the document's, the strip sits under the tree.
  Str255 title;
  navigator->window->GetTitle(title);
  EXPECT_EQ(PToStd(title), "Books");
  ASSERT_TRUE(navigator->strip);
  EXPECT_EQ(navigator->strip->height, 23);
  EXPECT_EQ(navigator->GetNumPages(), 1);
  // The news pane at the tree's foot, hidden while there is no news.
  ASSERT_TRUE(navigator->news);
  EXPECT_EQ(navigator->news->enclosure, navigator->tree);
  EXPECT_EQ(navigator->news->hLocation, 24);
  EXPECT_EQ(navigator->news->width, navigator->tree->width - 34);
  EXPECT_EQ(navigator->news->vLocation + navigator->news->height, navigator->tree->height - 10);
  EXPECT_EQ(navigator->news->height, 100);
  EXPECT_FALSE(navigator->news->IsVisible());
  // The tip is the bundle's list 7390, which the program installs with its resources.
  InstallBuiltInResources();
  Str255 tip;
  navigator->pageView->GetToolTipString(navigator->pageView->toolTip, tip);
  EXPECT_EQ(PToStd(tip), "The panel chosen at the left");
  EXPECT_TRUE(navigator->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/navigator.png"));
}

TEST_F(NavigatorTest, CurrentNewsShowsBelowTheTreeRows) {
  OpenDocument();
  MakeCustomFolder();
  ReadNews(DMY(CurrentDate()), "Version 9.1 is out", "example.test/news");
  CNavigator6* navigator = Restart("custom");
  ASSERT_TRUE(navigator && navigator->news);
  EXPECT_TRUE(navigator->news->IsVisible());
  EXPECT_TRUE(navigator->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/navigator-news.png"));
  ClearNews();
}

TEST_F(NavigatorTest, PanelsAreFoundByNameWildcardAndExtensionAndFoldersShowTheirFirstPanel) {
  OpenDocument();
  MakeCustomFolder();
  CNavigator6* navigator = Restart("custom");
  struct Case {
    const char* asked;
    const char* shown;
  };
  const Case cases[] = {
      {"Sales@", "Sales Summary"},  // the first node whose name starts so
      {"Home", "Home"},             // Home.crep: the bare name is no file
      {"Statements", "Cash Flow"},  // a folder: the first panel instead
      {"Invoice", "Invoice"},
  };
  for (const Case& c : cases) {
    navigator->ChangePanel(std::string(c.asked));
    EXPECT_EQ(Selected(navigator), c.shown) << c.asked;
    EXPECT_EQ(LastPanel(), c.shown) << c.asked;
  }
  LongRect pageRect, paper;
  navigator->GetPageRects(&pageRect, &paper);
  EXPECT_EQ(pageRect.bottom, 768);
  EXPECT_EQ(paper.right, 1024);
  EXPECT_EQ(navigator->FindPanelFile(navigator->panels->RowToNode(3)).GetNativePathString(),
            folder.Path("custom/Home.crep"));
  // A name that matches nothing shows the first panel.
  navigator->ChangePanel(std::string("Nothing here"));
  EXPECT_EQ(Selected(navigator), "Cash Flow") << "the first panel instead";
}

TEST_F(NavigatorTest, TheBackgroundPictureFollowsItsOpacitySetting) {
  OpenDocument();
  MakeCustomFolder();
  CNavigator6* navigator = Restart("custom");
  navigator->ChangePanel(std::string("Home"));
  ASSERT_NE(navigator->pageView->BackgroundImage(), nullptr);
  EXPECT_FLOAT_EQ(navigator->pageView->photoAlpha, 0.25f);
  EXPECT_TRUE(navigator->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/navigator-home.png"));
  // 0 keeps the picture of the panel before, even for a folder without one.
  gGlobals.app.navigatorPhotoAlphaPercent = 0;
  navigator->ChangePanel(std::string("Cash Flow"));
  EXPECT_NE(navigator->pageView->BackgroundImage(), nullptr);
  // Below 0: no picture, white behind a report and very light grey behind a form.
  gGlobals.app.navigatorPhotoAlphaPercent = -1;
  navigator->ChangePanel(std::string("Home"));
  EXPECT_EQ(navigator->pageView->BackgroundImage(), nullptr);
  EXPECT_EQ(navigator->pageView->BackgroundColour().red, 65535);
  navigator->ChangePanel(std::string("Invoice"));
  EXPECT_LT(navigator->pageView->BackgroundColour().red, 65535);
  EXPECT_TRUE(navigator->pageView->formPage);
}

TEST_F(NavigatorTest, AnEmptyCustomFolderIsLoggedAndTheStandardOneWalked) {
  OpenDocument();
  std::filesystem::create_directories(folder.Path("empty"));
  File("std/Standard.crep");
  CNavigator6* navigator = Restart("empty");
  EXPECT_EQ(Rows(navigator), std::vector<std::string>{"Standard"});
  bool logged = false;
  for (const std::string& line : gLogged)
    logged |= line.find("no navigator found in user plugins Navigator folder; retrying with std plugins") !=
              std::string::npos;
  EXPECT_TRUE(logged);
  // With no custom folder at all the standard one is walked without a word.
  gLogged.clear();
  navigator = Restart("missing");
  EXPECT_EQ(Rows(navigator), std::vector<std::string>{"Standard"});
  EXPECT_TRUE(gLogged.empty());
  // "Navigator Extras" of the custom plug-ins follows.
  File("plugins/Navigator Extras/Extra.rept");
  navigator = Restart("missing");
  EXPECT_EQ(Rows(navigator), (std::vector<std::string>{"Standard", "Extra"}));
  navigator->ChangePanel(std::string("Extra"));
  EXPECT_EQ(LastPanel(), "Extra");
}

TEST_F(NavigatorTest, OnlyTheFirstFiveFoldersRememberBeingClosed) {
  OpenDocument();
  File("six/A.crep");  // shown first, so that no folder opens to show it
  for (int n = 1; n <= 6; ++n) File("six/F" + std::to_string(n) + "/Panel" + std::to_string(n) + ".crep");
  gGlobals.SetLong(1, 56, 256 | 512 | 1024 | 2048 | 4096 | 8192);
  CNavigator6* navigator = Restart("six");
  for (int32_t node = 0, folderIndex = 0; node < navigator->panels->NodeCount(); ++node) {
    CHierNode* n = navigator->panels->Node(node);
    if (!n->folder) continue;
    ++folderIndex;
    EXPECT_EQ(n->expanded, folderIndex == 6) << n->name;
  }
}

TEST_F(NavigatorTest, TheLastPanelAndTheFolderStatesComeBackWhenTheDocumentReopens) {
  OpenDocument();
  MakeCustomFolder();
  CNavigator6* navigator = Restart("custom");
  navigator->ChangePanel(std::string("Home"));
  // The user closes Statements, then the document.
  navigator->tree->ToggleRow(navigator->panels->FindNameRow("Statements", false), false);
  EXPECT_TRUE(DoApplicationCommand(1003));
  EXPECT_FALSE(DocumentIsOpenHere());
  EXPECT_EQ(Navigator(), nullptr);
  gGlobals.SetLong(1, 56, 0);
  ASSERT_EQ(::OpenDocumentFile(folder.Path("Books.quillstack")), noErr);
  EXPECT_EQ(gGlobals.Long(1, 56) & (256 | 512), 512) << "Banking open, Statements closed";
  navigator = Restart("custom");
  EXPECT_EQ(Selected(navigator), "Home");
  EXPECT_TRUE(navigator->panels->Node(0)->expanded);
  EXPECT_FALSE(navigator->panels->Node(navigator->panels->NodeCount() - (typed ? 3 : 2))->expanded);
}

TEST_F(NavigatorTest, TwoRefreshesBeforeTheQueueRunsRebuildThePanelOnce) {
  OpenDocument();
  MakeCustomFolder();
  CNavigator6* navigator = Restart("custom");
  Queue().RunPending();
  navigator->ChangePanel(std::string("Home"));
  int32_t before = navigator->pageView->cacheGeneration;
  navigator->RefreshCurrentPanel();
  navigator->RefreshCurrentPanel();
  EXPECT_EQ(navigator->pageView->cacheGeneration, before) << "never on the spot";
  Queue().RunPending();
  EXPECT_EQ(navigator->pageView->cacheGeneration, before + 1);
  EXPECT_FALSE(navigator->refreshPending);
  EXPECT_EQ(Selected(navigator), "Home");
  // A refresh queued for a navigator since closed finds it gone.
  navigator->RefreshCurrentPanel();
  navigator = Restart("custom");
  int32_t fresh = navigator->pageView->cacheGeneration;
  Queue().RunPending();
  EXPECT_EQ(navigator->pageView->cacheGeneration, fresh);
}

TEST_F(NavigatorTest, ADroppedDocumentOpensAndDroppedTextIsRefused) {
  OpenDocument();
  CFileSpec other;
  other.Specify(folder.Path("Other.quillstack").c_str());
  ASSERT_EQ(CreateEmptyDocument(&other, MakeDate(31, 3, 2021), CurrentDate()), noErr);
  CNavigator6* navigator = Navigator();
  platform::Pasteboard text;
  text.DeclareTypes({platform::kPasteboardTypeString});
  text.SetData(platform::kPasteboardTypeString, platform::Bytes{'h', 'i'});
  EXPECT_EQ(navigator->ReceiveDrag(&text), 1);
  int32_t queued = app->UrgentChoreCount();
  platform::Pasteboard dropped;
  dropped.DeclareTypes({"text/uri-list"});
  std::string uri = "file://" + folder.Path("Other.quillstack") + "\r\n";
  dropped.SetData("text/uri-list", platform::Bytes(uri.begin(), uri.end()));
  EXPECT_EQ(navigator->ReceiveDrag(&dropped), 0);
  EXPECT_EQ(app->UrgentChoreCount(), queued + 1);
  app->PerformUrgentChores();
  EXPECT_TRUE(DocumentIsOpenHere());
  EXPECT_EQ(gDocLocation.GetNativePathString(), folder.Path("Other.quillstack"));
  EXPECT_NE(Navigator(), nullptr);
}

}  // namespace
}  // namespace qs_test
