// The About window, the application's Preferences window and the speech column chooser under
// GTK with the program's own templates and item makers: every panel passes the layout check
// as GTK allocates it, and each leaves a PNG to look at.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/windows/about.h"
#include "app/document/apppreferences.h"
#include "app/document/docpreferences.h"
#include "app/resources/builtinresources.h"
#include "app/document/globals.h"
#include "app/shell/quillapp.h"
#include "app/shell/shellhelpers.h"
#include "app/shell/speech.h"
#include "framework/forms/formtemplate.h"
#include "framework/realforms_fixture.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

class ColumnsList : public SpeakableList {
 public:
  int16_t ListIdentity() override { return 1; }
  int16_t ColumnCount() override { return 4; }
  std::string ColumnName(int16_t column) override {
    static const char* names[] = {"Code", "Name", "", "Balance"};
    return names[column];
  }
  std::vector<int32_t> SelectedRows() override { return {}; }
  void PrepareRow(int32_t) override {}
  std::string CellText(int32_t, int16_t) override { return {}; }
};

class GtkSettingsWindows : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }

  FormTemplate TemplateOf(int16_t number) {
    FormTemplate formTemplate{};
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    EXPECT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    return formTemplate;
  }
  // The faults of the form as shown now, and its PNG.
  std::vector<std::string> Shot(CForm* form, const std::string& name, int pump = 100) {
    platform::NativeWindow* native = form->xwindow->nativeWindow;
    gw::PumpFor(pump);
    std::vector<std::string> faults = AllocationFaults(*form, TemplateOf(form->formNumber), *native);
    EXPECT_TRUE(platform::gtk::WriteWindowPNG(*native, gw::OutputPath(name + ".png")));
    return faults;
  }
  // Every panel of a form whose tabs are item 1, each checked and shot; the hidden items
  // show on none of them.
  void ExpectSoundPanels(CForm* form, int16_t panels, const std::string& stem,
                         const std::vector<int16_t>& hidden = {}) {
    ASSERT_TRUE(gw::ShowAndWait(*form->xwindow->nativeWindow));
    for (int16_t panel = 1; panel <= panels; ++panel) {
      SCOPED_TRACE(panel);
      form->SelectTab(1, panel);
      form->ItemHit(1);
      std::vector<std::string> faults = Shot(form, stem + std::to_string(panel));
      EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
      for (int16_t item : hidden) EXPECT_FALSE(form->GetPane(item, 0)->IsVisible()) << item;
    }
    form->Dispose();
    gw::PumpFor(20);
  }
};

TEST_F(GtkSettingsWindows, EveryPreferencesPanelFitsAsGtkShowsIt) {
  auto* form = new CAppPreferences;
  ASSERT_TRUE(form->IForm(CAppPreferences::kForm, nullptr, nullptr));
  ExpectSoundPanels(form, 6, "appprefs_panel");
}

TEST_F(GtkSettingsWindows, EveryDocumentPreferencesPanelFitsAsGtkShowsIt) {
  auto* form = new CXPreferences;
  ASSERT_TRUE(form->IForm(CXPreferences::kForm, nullptr, nullptr));
  ExpectSoundPanels(form, 9, "docprefs_panel", kDocPrefsKeptItems);
}

TEST_F(GtkSettingsWindows, TheJobsPanelWithExtendedCostingFitsAsGtkShowsIt) {
  // A document of a kind that has extended job costing, with it on and the job plug-ins found.
  std::vector<unsigned char> kept(gGlobals.Stored(), gGlobals.Stored() + kGlobalsAreaBytes);
  bool plugIns = gJobsGibbly;
  gGlobals.SetShort(2, 62, 8);
  gGlobals.SetByte(4, 81, 1);
  gGlobals.SetShort(2, 30, 8);
  gGlobals.SectionsToModel();
  gJobsGibbly = true;
  auto* form = new CXPreferences;
  ASSERT_TRUE(form->IForm(CXPreferences::kForm, nullptr, nullptr));
  ASSERT_TRUE(gw::ShowAndWait(*form->xwindow->nativeWindow));
  std::vector<std::string> faults = Shot(form, "docprefs_jobs_extended");
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  for (int16_t item : {156, 160, 161, 163, 164, 165}) EXPECT_TRUE(form->GetPane(item, 0)->IsVisible()) << item;
  for (int16_t item : {7, 155, 157, 159, 166}) EXPECT_FALSE(form->GetPane(item, 0)->IsVisible()) << item;
  form->Dispose();
  gw::PumpFor(20);
  gJobsGibbly = plugIns;
  std::copy(kept.begin(), kept.end(), gGlobals.Stored());
  gGlobals.SectionsToModel();
}

TEST_F(GtkSettingsWindows, BothAboutTabsFitAsGtkShowsThem) {
  InstallBuiltInResources();
  gShellHelperHooks.openAbout = [] { OpenAboutWindow(); };
  DoAbout();
  gShellHelperHooks = {};
  CAbout* about = gAbout;
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(gw::ShowAndWait(*about->xwindow->nativeWindow));
  std::vector<std::string> faults = Shot(about, "about_credits", 1500);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  about->SelectTab(1, 2);
  about->ItemHit(1);
  faults = Shot(about, "about_system");
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  EXPECT_NE(about->ReportText().find("Application version: "), std::string::npos);
  about->Dispose();
  gw::PumpFor(20);
}

TEST_F(GtkSettingsWindows, TheSpeechColumnChooserFitsAsGtkShowsIt) {
  ColumnsList list;
  SpeakColumnsRecord record;
  record.list = &list;
  auto* form = new CSpeakForm;
  ASSERT_TRUE(form->IForm(CSpeakForm::kForm, &record, nullptr));
  ASSERT_TRUE(gw::ShowAndWait(*form->xwindow->nativeWindow));
  std::vector<std::string> faults = Shot(form, "speak_columns");
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  form->Dispose();
  gw::PumpFor(20);
}

}  // namespace
}  // namespace qs_test
