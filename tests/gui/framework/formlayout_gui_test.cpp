// The layout check under GTK: every fixture form built with real native controls, shown
// and allocated by GTK. Each visible item's widget allocation passes the headless check's
// rules, each control that shows a text asks GTK (with the pinned fonts) for no more room
// than its frame gives, and each form leaves a PNG to look at.
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/form_fixture.h"
#include "framework/forms/formtemplatelayout.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

platform::ControlKind NativeKindOf(int16_t kind) {
  switch (kind) {
    case kItemDefaultButton:
    case kItemCancelButton:
    case kItemButton:
      return platform::ControlKind::PushButton;
    case kItemCheckBox:
      return platform::ControlKind::CheckBox;
    case kItemRadioButton:
      return platform::ControlKind::RadioButton;
    case kItemPopup:
      return platform::ControlKind::PopUp;
    case kItemEditText:
      return platform::ControlKind::TextField;
    case kItemSlider:
      return platform::ControlKind::Slider;
    case kItemTabControl:
      return platform::ControlKind::TabView;
    default:  // static texts, borders, lines, lists, pictures: panes that draw themselves
      return platform::ControlKind::Generic;
  }
}

std::string Text(const unsigned char* pascal) {
  return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

std::vector<std::string> TabTitles(const std::string& text) {
  std::vector<std::string> titles;
  size_t start = 0;
  for (size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
    titles.push_back(text.substr(start, end - start));
  titles.push_back(text.substr(start));
  return titles;
}

CPane* MakeNativeItem(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* control = new CControl;
  const LongRect& r = entry.rect;
  control->IControl(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                    r.top, entry.hSizing, entry.vSizing, NativeKindOf(entry.kind), item);
  if (entry.kind == kItemTabControl) {
    control->NativeControlView()->SetItems(TabTitles(Text(entry.text)));
  } else if (entry.kind == kItemPopup) {
    // The menu comes from a menu resource; its shown item stands in with the title.
    std::string shown = Text(entry.title).empty() ? "Choice" : Text(entry.title);
    control->NativeControlView()->SetItems({shown});
    control->NativeControlView()->SetValue(1);
  } else if (entry.kind == kItemEditText || entry.kind == kItemStaticText) {
    control->SetTitle(entry.text);
  } else {
    control->SetTitle(entry.title);
  }
  Settle(control, entry);
  return control;
}

class FormLayoutGui : public FormTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    FormTest::SetUp();
    for (auto& maker : gFormItemMakers) maker = MakeNativeItem;
  }
  void TearDown() override {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    FormTest::TearDown();
  }

  // Opens form number of table under GTK, answers the faults found in what GTK made of it
  // and leaves its PNG; a form expected sound is read again until GTK has laid it out.
  std::vector<std::string> ShownFormFaults(const BuiltInFormTemplate* table, int16_t number,
                                           bool settled = false) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(table, number);
    FormTemplate formTemplate{};
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate))
      return {"no readable template"};
    gFormTemplateTable = table;
    auto* form = new CForm;
    if (!form->IForm(number, nullptr, nullptr)) return {"did not open: " + GetLastErrorFromLog()};
    platform::NativeWindow* native = form->xwindow->nativeWindow;
    std::vector<std::string> faults;
    if (gw::ShowAndWait(*native)) {
      faults = settled ? SettledAllocationFaults(*form, formTemplate, *native)
                       : AllocationFaults(*form, formTemplate, *native);
      std::string png = gw::OutputPath("form_" + std::to_string(number) + ".png");
      if (!platform::gtk::WriteWindowPNG(*native, png)) faults.push_back("no PNG " + png);
    } else {
      faults.push_back("never shown");
    }
    form->Dispose();
    gw::PumpFor(20);
    return faults;
  }

  void ExpectSoundShownForms(const BuiltInFormTemplate* table) {
    for (const BuiltInFormTemplate* entry = table; entry->number != 0; ++entry) {
      SCOPED_TRACE(entry->source);
      std::vector<std::string> faults = ShownFormFaults(table, entry->number, true);
      EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    }
  }
};

TEST_F(FormLayoutGui, EveryFixtureFormIsSoundAsGtkShowsIt) {
  ExpectSoundShownForms(kFixtureFormTemplates);
  ExpectSoundShownForms(ControllerFormTemplates());
}

// A form sound as written whose controls GTK cannot fit: a title wider than its button, a
// check box lower than GTK draws one, and a pop-up whose text runs past its frame.
TEST_F(FormLayoutGui, FindsControlsGtkCannotFitInTheirFrames) {
  const std::string source =
      "form 121 name=\"tight\" title=\"Tight\" rect=0,0,300,200 kind=document placement=0\n"
      "item 1 button rect=20,20,60,40 flags=enabled,visible title=\"A title far too long\"\n"
      "item 2 checkbox rect=20,60,200,70 flags=enabled,visible title=\"Low\"\n"
      "item 3 popup rect=20,100,50,120 flags=enabled,visible title=\"Currency\"\n"
      "item 4 button rect=200,150,280,170 flags=enabled,visible title=\"Fits\"\n";
  CompiledForm compiled;
  FormSourceError error;
  ASSERT_TRUE(CompileFormSource("121-tight.txt", source, &compiled, &error)) << error.Text();
  const BuiltInFormTemplate table[] = {
      {compiled.number, compiled.bytes.data(), compiled.bytes.size(), "121-tight.txt"},
      {0, nullptr, 0, nullptr}};
  std::vector<std::string> faults = ShownFormFaults(table, 121);
  ASSERT_EQ(faults.size(), 3u) << testing::PrintToString(faults);
  for (size_t i = 0; i < faults.size(); ++i)
    EXPECT_EQ(faults[i].rfind("item " + std::to_string(i + 1) + " wants ", 0), 0u) << faults[i];
}

}  // namespace
}  // namespace qs_test
