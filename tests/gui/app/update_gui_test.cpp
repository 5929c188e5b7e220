// Software update and news under GTK. End to end: the update address set to a loopback
// server, Check for Updates shows the settings window, then the list with a plug-in report
// and a newer version of the program; Install puts the report at its place in the support
// folder and opens the version's page (the address launcher records it). The change log
// in its web view and the news pane at the foot of a sidebar leave PNGs as well.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/document/backup.h"
#include "app/windows/feedpane.h"
#include "app/document/globals.h"
#include "app/network/news.h"
#include "app/document/prefs.h"
#include "app/shell_fixture.h"
#include "app/update_support.h"
#include "app/network/updatecheck.h"
#include "app/network/updateinstall.h"
#include "app/windows/updatewindows.h"
#include "foundation/core/dates.h"
#include "foundation/files/magicfolders.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/listbase.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "framework/forms/webview.h"
#include "framework/forms/xwindow.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"
#include "support/loopbackserver.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

std::vector<std::string>& Opened() { return AddressRecorder::Opened(); }

void WebKitInXvfb() {
  // WebKit's own sandbox cannot start inside the test container; the program keeps it.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  // Xvfb has no GPU buffers to share: WebKit paints through shared memory instead.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
}

void Shoot(CForm* form, const char* name) {
  gw::PumpFor(300);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*form->xwindow->nativeWindow, gw::OutputPath(name)));
}

class GtkUpdate : public AppTest {
 protected:
  static void SetUpTestSuite() {
    WebKitInXvfb();
    ASSERT_TRUE(platform::gtk::Install()) << "no X display";
  }
  void SetUp() override {
    AppTest::SetUp();
    platform::SetClock(nullptr);
    gFormTemplateTable = kBuiltInFormTemplates;
  }
  AddressRecorder recorder_;
};

TEST_F(GtkUpdate, TheChangeLogShowsItsPage) {
  LoopbackServer server({{200,
                          "<html><body style='font-family:sans-serif'><h2>Quillstack 9.2</h2><ul>"
                          "<li>Faster reports</li><li>New tax tables</li></ul></body></html>",
                          "Content-Type: text/html\r\n"}});
  ASSERT_TRUE(server.Running());
  UpdateFile file("newfile", {{"name", "Quillstack 9.2"},
                              {"description", "A newer version of the program."},
                              {"changelog", server.Url("/log?for_vers=9.2")},
                              {"package", "true"}});
  static std::string loaded;
  loaded.clear();
  WhenDialogShown([](CForm* form, platform::NativeWindow&) {
    auto* web = dynamic_cast<CWebView*>(form->GetPane(CSoftwareUpdateForm8::kWebItem));
    gw::PumpUntil([web] { return web && web->GetCurrentURL().find("from_vers=9.0.1") != std::string::npos; });
    if (web) loaded = web->GetCurrentURL();
    gw::PumpFor(1500);
    Shoot(form, "update_changelog.png");
    form->HitCancel();
  });
  EXPECT_FALSE(RunChangelogOffer(file));
  server.Stop();
  EXPECT_EQ(loaded, server.Url("/log?for_vers=9.2&from_vers=9.0.1"));
  // WebKit, slow on a loaded machine, may have been too late for the one-shot server.
  for (const std::string& request : server.Requests())
    if (!request.empty()) {
      EXPECT_EQ(request.rfind("GET /log?for_vers=9.2&from_vers=9.0.1 ", 0), 0u) << request;
    }
}

// Runs the steps once on the modal form of that number, as soon as its window shows.
void WhenFormShown(int16_t number, DialogSteps steps) {
  static std::map<int16_t, DialogSteps> pending;
  pending[number] = std::move(steps);
  g_timeout_add(150, [](gpointer data) -> gboolean {
    auto number = int16_t(GPOINTER_TO_INT(data));
    CForm* form = ModalStackForm(stateTOS - 1);
    if (!form || form->formNumber != number || !form->xwindow || !form->xwindow->nativeWindow)
      return G_SOURCE_CONTINUE;
    platform::NativeWindow& window = *form->xwindow->nativeWindow;
    if (!gw::ShowAndWait(window)) return G_SOURCE_CONTINUE;
    DialogSteps steps = std::move(pending[number]);
    pending.erase(number);
    steps(form, window);
    return G_SOURCE_REMOVE;
  }, GINT_TO_POINTER(number));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

struct CheckRun {
  bool settingsShown = false;
  std::vector<std::string> rows;
  bool installEnabled = false;
  std::vector<bool> afterClicks;  // Install's enabling after each click on a check box
};
CheckRun* gCheck = nullptr;

TEST_F(GtkUpdate, CheckForUpdatesOffersInstallsTheReportAndOpensTheNewVersionsPage) {
  // The plug-in report as the service sends it: a backup archive of the file.
  TempFolder work{"update-e2e"};
  ASSERT_TRUE(work.Made());
  const std::string report = "QS report: sales by region\n";
  std::string source = work.MakeFile("Sales report.crep", report);
  std::string archive = work.Path("sales.qsgz");
  {
    int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    uint64_t bytes = 0;
    ASSERT_EQ(CompressToGZIPMember(source, fd, nullptr, bytes), noErr);
    close(fd);
  }
  const std::string body = ReadAll(archive);
  const std::string document =
      "<?xml version=\"1.0\"?><software_update>"
      "<newfile name=\"Sales report\" version=\"2.0\" size=\"" + std::to_string(body.size()) +
      "\" local_path=\"~/Plugins/Reports/Sales report.crep\" path_on_server=\"files/sales.qsgz\""
      " description=\"Totals by region. More at https://example.test/sales\"/>"
      "<newfile name=\"Quillstack 9.2\" version=\"9.2\" size=\"52428800\" package=\"true\""
      " description=\"A newer version of the program.\"/>"
      "</software_update>";
  LoopbackServer server({{200, document}, {200, body}});
  ASSERT_TRUE(server.Running());
  const std::string address = server.Url("/");
  const std::string history = "https://example.test/history";
  WriteAppDomainText("Services", "update", &address);
  WriteAppDomainText("Services", "change-history", &history);
  gGlobals.app.softwareUpdateAuto = true;
  gGlobals.app.softwareUpdatePeriodicity = 7;

  CheckRun run;
  gCheck = &run;
  WhenFormShown(CSoftwareUpdateSetup::kForm, [](CForm* form, platform::NativeWindow&) {
    gCheck->settingsShown = true;
    Shoot(form, "update_settings.png");
    qs_gui::ClickCentre(ItemWidget(form, 1));  // Check Now
  });
  WhenFormShown(CSoftwareUpdateForm::kForm, [](CForm* form, platform::NativeWindow&) {
    auto* offer = static_cast<CSoftwareUpdateForm*>(form);
    for (int32_t row = 1; row <= offer->list->rows; ++row) {
      Str255 name;
      offer->list->GetText(row, 1, name);
      gCheck->rows.push_back(PToStd(name));
    }
    CPane* install = offer->GetPane(CSoftwareUpdateForm::kInstallItem);
    gCheck->installEnabled = install->IsEnabled();
    Shoot(form, "update_list.png");
    // Both files unticked with the mouse, then ticked again.
    GtkWidget* list = gw::WidgetOf(*offer->list->nativeView);
    for (int32_t row : {1, 2, 1, 2}) {
      LongRect box = offer->list->CheckBoxSquare(row);
      qs_gui::Click(list, (box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0);
      gw::PumpFor(100);
      gCheck->afterClicks.push_back(install->IsEnabled());
    }
    qs_gui::ClickCentre(ItemWidget(form, CSoftwareUpdateForm::kInstallItem));
  });
  static bool safetyFired = false;
  safetyFired = false;
  guint safety = g_timeout_add(30000, [](gpointer) -> gboolean {
    safetyFired = true;
    if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
    return G_SOURCE_REMOVE;
  }, nullptr);
  ASSERT_TRUE(HasCommandMaker(1018));
  EXPECT_TRUE(DoApplicationCommand(1018));  // Check for Updates
  if (!safetyFired) g_source_remove(safety);
  gCheck = nullptr;
  server.Stop();

  EXPECT_FALSE(safetyFired);
  EXPECT_TRUE(run.settingsShown);
  EXPECT_EQ(run.rows, (std::vector<std::string>{"Sales report", "Quillstack 9.2"}));
  EXPECT_TRUE(run.installEnabled);
  EXPECT_EQ(run.afterClicks, (std::vector<bool>{true, false, true, true}));
  // The report is in its place, whole; the program is only announced: its page opens and
  // nothing of it is fetched.
  UpdateFile placed("newfile", {{"local_path", "~/Plugins/Reports/Sales report.crep"}});
  std::string path;
  ASSERT_EQ(placed.GetDestination(&path), 0);
  EXPECT_EQ(ReadAll(path), report);
  EXPECT_EQ(Opened(), std::vector<std::string>{history});
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_NE(server.Requests()[0].find("GET /services/get_update_info.php?vers=9.0.1"), std::string::npos);
  EXPECT_NE(server.Requests()[1].find("GET /files/sales.qsgz "), std::string::npos);
  EXPECT_EQ(stateTOS, 0);
}

// A sidebar window: rows at the top, the news pane at its foot.
class GtkNewsPane : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);
  }
  AddressRecorder recorder_;
};

TEST_F(GtkNewsPane, TheLatestNewsSitsBelowTheRowsAndOpensItsLink) {
  ReadNews(DMY(CurrentDate()), "Quillstack 9.2 is out, with faster reports and the new tax tables.",
           "example.test/news");
  CWindow* window = NewWindow(240, 400);
  window->SetTitleString("Navigator");
  auto* rows = new CListBase;
  rows->IPanorama(window, DirectorOf(window), 240, 300, 0, 0, sizeELASTIC, sizeELASTIC);
  rows->lineHeight = 20;
  rows->SetLineHeight();
  rows->rows = 8;
  CFeedPane* pane = MakeFeedPane(window, DirectorOf(window), LongRect{300, 10, 392, 240}, rows);
  window->Show();
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  EXPECT_TRUE(pane->IsVisible());
  gw::PumpFor(300);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*window->nativeWindow, gw::OutputPath("news_pane.png")));
  // A click on the pane, as the X server sends it.
  GtkWidget* widget = gw::WidgetOf(*pane->nativeView);
  qs_gui::ClickCentre(widget);
  gw::PumpUntil([] { return !Opened().empty(); });
  EXPECT_EQ(Opened(), std::vector<std::string>{"https://example.test/news"});
  // Rows reaching the pane hide it.
  rows->rows = 20;
  EXPECT_FALSE(pane->Vis());
}

}  // namespace
}  // namespace qs_test
