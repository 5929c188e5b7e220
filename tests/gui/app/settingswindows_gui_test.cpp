// The About window, the application's Preferences window and the speech column chooser under
// GTK with the program's own templates and item makers: every panel passes the layout check
// as GTK allocates it, and each leaves a PNG to look at.
#include <gtk/gtk.h>

#include <algorithm>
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
#include "app/windows/settingswindows.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xedittext.h"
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
    std::vector<std::string> faults = SettledAllocationFaults(*form, TemplateOf(form->formNumber), *native);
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

// The Numbers panel of Document Preferences by keyboard alone: Tab and Shift-Tab visit
// its fields and pop-ups in item order, and with the user's choice that Return moves to
// the next field, Return does, through the preferences the program keeps.
TEST_F(GtkSettingsWindows, TheNumbersPanelIsWalkedAndFilledByKeyboardAlone) {
  InstallSettingsWindows();
  tAppData kept = gGlobals.app;
  auto* form = new CXPreferences;
  ASSERT_TRUE(form->IForm(CXPreferences::kForm, nullptr, nullptr));
  platform::NativeWindow& native = *form->xwindow->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(native));
  form->SelectTab(1, 2);
  form->ItemHit(1);
  form->GoToField(25);
  gw::PumpFor(100);
  auto key = [&](guint16 code, guint keyval, guint state = 0) {
    gw::PutKey(native, code, keyval, state);
    gw::PutKey(native, code, keyval, state, false);
    gw::PumpFor(30);
  };
  auto current = [&] {
    for (int16_t item = 1; item <= form->itemCount; ++item)
      if (form->GetPane(item, 0) == CBureaucrat::GetGopher()) return item;
    return int16_t(0);
  };
  // The panel's fields and pop-ups that show now (the document's settings hide some).
  std::vector<int16_t> order;
  for (int16_t item = 2; item <= form->itemCount; ++item) {
    int16_t kind = form->KindOf(item);
    CPane* pane = form->GetPane(item, 0);
    if ((kind == kItemEditText || kind == kItemPopup) && pane->IsVisible() && pane->IsEnabled())
      order.push_back(item);
  }
  for (int16_t item : {25, 27, 53, 59, 68})
    EXPECT_NE(std::find(order.begin(), order.end(), item), order.end()) << item;
  std::vector<int16_t> visited{current()};
  for (size_t n = 1; n < order.size(); ++n) {
    key(23, GDK_KEY_Tab);
    visited.push_back(current());
  }
  EXPECT_EQ(visited, order);
  std::vector<int16_t> back{current()};
  for (size_t n = 1; n < order.size(); ++n) {
    key(23, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
    back.push_back(current());
  }
  EXPECT_EQ(back, std::vector<int16_t>(order.rbegin(), order.rend()));

  // Return is the user's next-field key: each number typed, then Return.
  gGlobals.app.nextFieldKey = 36;
  gGlobals.app.newlineKey = 48;
  const std::vector<std::pair<int16_t, std::string>> typed{
      {25, "1001"}, {27, "2001"}, {53, "3001"}, {59, "4001"}, {68, "6001"}};
  for (const auto& [item, text] : typed) {
    form->GoToField(item);
    gw::PumpFor(30);
    ASSERT_EQ(current(), item);
    static_cast<CXEditText*>(form->GetPane(item, 0))->SelectAll();
    gw::Pump();
    for (char c : text) key(guint16(c == '0' ? 19 : 9 + (c - '0')), guint(c));
    key(36, GDK_KEY_Return);
    EXPECT_NE(current(), item) << "Return left " << item;
    // A padded series shows the number with its leading zeros.
    std::string shown = form->GetFieldString(item);
    EXPECT_TRUE(shown.size() >= text.size() && shown.substr(shown.size() - text.size()) == text)
        << item << ": " << shown;
  }
  std::vector<std::string> faults = Shot(form, "docprefs_numbers_by_keyboard");
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  gGlobals.app = kept;
  gKeyPrefHooks = {};
  form->Dispose();
  gw::PumpFor(20);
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
