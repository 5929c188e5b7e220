// Clicks on every authored form under GTK, built with the real item makers: at the centre
// of each enabled control GTK's window under the pointer is the control's and the window's
// own hit test answers the control, whatever frames or labels the form made after it; and a
// click in an edit field gives that field the keys. A fixture form shows a group frame made
// after its fields taking none of their clicks.
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xedittext.h"
#include "framework/realforms_fixture.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/control_harness.h"
#include "platform/gtk/gtkbackend.h"
#include "formc/formsource.h"

namespace qs_test {
namespace {

bool IsControl(int16_t kind) {
  return (kind >= kItemDefaultButton && kind <= kItemPopup) || kind == kItemEditText || kind == kItemSlider;
}

bool Within(const platform::NativeView* view, const platform::NativeView* outer) {
  for (; view; view = view->Superview())
    if (view == outer) return true;
  return false;
}

class FormClicksGui : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void TearDown() override {
    gw::PumpFor(20);
    RealFormsTest::TearDown();
  }

  // The item whose widget took a press, or the widget's type.
  static std::string TakerName(CForm& form, GtkWidget* taker) {
    if (!taker) return "a window of no widget";
    for (size_t n = 0; n < form.items.size(); ++n)
      if (GtkWidget* widget = WidgetOfPane(form.items[n].pane);
          widget && (widget == taker || gtk_widget_is_ancestor(taker, widget)))
        return "item " + std::to_string(n + 1);
    return std::string("a ") + G_OBJECT_TYPE_NAME(taker);
  }

  // The faults of the open, shown form: each enabled control whose centre GTK or the
  // window's hit test gives to something else; with `typing`, each edit field a click at
  // its centre leaves without the keys.
  static std::vector<std::string> ClickFaults(CForm& form, bool typing) {
    std::vector<std::string> faults;
    platform::NativeWindow& native = *form.xwindow->nativeWindow;
    for (size_t n = 0; n < form.items.size(); ++n) {
      const CForm::Item& item = form.items[n];
      CPane* pane = item.pane;
      if (!IsControl(item.kind) || !pane || !pane->nativeView || !pane->ReallyVisible() || !pane->IsEnabled())
        continue;
      const std::string name = "item " + std::to_string(n + 1);
      GtkWidget* widget = WidgetOfPane(pane);
      if (!widget || !gtk_widget_get_mapped(widget)) {
        faults.push_back(name + " has no widget on the screen");
        continue;
      }
      GtkAllocation a;
      gtk_widget_get_allocation(widget, &a);
      double wx = 0, wy = 0;
      GdkWindow* under = qs_gui::PointAt(widget, a.width / 2.0, a.height / 2.0, &wx, &wy);
      gpointer owner = nullptr;
      if (under) gdk_window_get_user_data(under, &owner);
      auto* taker = static_cast<GtkWidget*>(owner);
      if (!taker || (taker != widget && !gtk_widget_is_ancestor(taker, widget)))
        faults.push_back(name + ": GTK gives its centre to " + TakerName(form, taker));
      const platform::NRect& frame = pane->nativeView->Frame();
      const platform::NPoint origin = pane->nativeView->BoundsOrigin();
      const platform::NPoint centre =
          pane->nativeView->ConvertToContent({origin.x + frame.width / 2, origin.y + frame.height / 2});
      if (!Within(native.ContentView()->HitTest(centre), pane->nativeView))
        faults.push_back(name + ": the window's hit test gives its centre to another view");
      if (typing && item.kind == kItemEditText && under) {
        gw::Click(under, wx, wy);
        gw::PumpUntil([&] { return native.FirstResponder() == pane->nativeView; }, 2000);
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gw::ToplevelWidget(native)));
        if (native.FirstResponder() != pane->nativeView || !focus ||
            (focus != widget && !gtk_widget_is_ancestor(focus, widget)))
          faults.push_back(name + ": a click in the field left the keys elsewhere");
      }
    }
    return faults;
  }

  // Form number of the table opened and shown: the click faults, and a PNG of it.
  std::vector<std::string> ShownFormClickFaults(const BuiltInFormTemplate* table, int16_t number, bool typing) {
    gFormTemplateTable = table;
    auto* form = new CForm;
    if (!form->IForm(number, nullptr, nullptr)) return {"did not open: " + GetLastErrorFromLog()};
    std::vector<std::string> faults;
    form->xwindow->Select();
    if (gw::ShowAndWait(*form->xwindow->nativeWindow)) {
      // A form shows one of its layers at a time (a tab's page, a mode's fields): each is
      // shown by itself, over the items of no layer.
      std::set<uint8_t> layers = {0};
      for (const CForm::Item& item : form->items) layers.insert(item.layer);
      for (uint8_t layer : layers) {
        if (layer == 0 && layers.size() > 1) continue;
        std::vector<CPane*> hidden;
        for (const CForm::Item& item : form->items)
          if (item.pane && item.layer != 0 && item.layer != layer && item.pane->IsVisible()) {
            item.pane->Hide();
            hidden.push_back(item.pane);
          }
        gw::PumpFor(50);
        for (const std::string& fault : ClickFaults(*form, typing))
          faults.push_back(layers.size() > 1 ? "layer " + std::to_string(layer) + ": " + fault : fault);
        for (CPane* pane : hidden) pane->Show();
      }
    } else {
      faults.push_back("never shown");
    }
    form->Dispose();
    gw::PumpFor(20);
    return faults;
  }
};

TEST_F(FormClicksGui, EveryEnabledControlOfEveryFormTakesAClickAtItsCentre) {
  for (const BuiltInFormTemplate* entry = kBuiltInFormTemplates; entry->number != 0; ++entry) {
    SCOPED_TRACE(entry->source);
    const std::vector<std::string> faults = ShownFormClickFaults(kBuiltInFormTemplates, entry->number, false);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  }
}

// The forms whose fields sit in group frames made after them: the payment run's numbers,
// the bank payment file's originator and batch, and more.
TEST_F(FormClicksGui, AClickInAnEditFieldGivesItTheKeys) {
  for (int16_t number : {29132, 15447}) {
    SCOPED_TRACE(number);
    const std::vector<std::string> faults = ShownFormClickFaults(kBuiltInFormTemplates, number, true);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  }
}

// A frame and a label made after the fields and the button they lie over take none of their
// clicks; a click on the frame itself, away from them, still reaches the frame.
TEST_F(FormClicksGui, AFrameMadeAfterItsFieldsTakesNoneOfTheirClicks) {
  const std::string source =
      "form 122 name=\"framed\" title=\"Framed\" rect=0,0,320,200 kind=dialog placement=0\n"
      "item 1 edit rect=30,40,200,62 flags=enabled,visible type=text name=\"first\"\n"
      "item 2 edit rect=30,80,200,102 flags=enabled,visible type=text name=\"second\"\n"
      "item 3 button rect=30,120,120,142 flags=enabled,visible title=\"Go\"\n"
      "item 4 border rect=10,20,300,160 flags=enabled,visible bstyle=4 title=\"Group\"\n"
      "item 5 border rect=0,0,320,200 flags=enabled,visible bstyle=0\n";
  CompiledForm compiled;
  FormSourceError error;
  ASSERT_TRUE(CompileFormSource("122-framed.txt", source, &compiled, &error)) << error.Text();
  const BuiltInFormTemplate table[] = {{compiled.number, compiled.bytes.data(), compiled.bytes.size(), "122-framed.txt"},
                                       {0, nullptr, 0, nullptr}};
  EXPECT_EQ(ShownFormClickFaults(table, 122, true), std::vector<std::string>{});

  gFormTemplateTable = table;
  auto* form = new CForm;
  ASSERT_TRUE(form->IForm(122, nullptr, nullptr));
  form->xwindow->Select();
  ASSERT_TRUE(gw::ShowAndWait(*form->xwindow->nativeWindow));
  // Inside the group, right of the fields: the group's own frame.
  platform::NativeView* group = form->GetPane(4, 0)->nativeView;
  EXPECT_EQ(form->xwindow->nativeWindow->ContentView()->HitTest({260, 90}), group);
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
