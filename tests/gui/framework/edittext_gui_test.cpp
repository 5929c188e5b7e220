// Edit fields under the real GTK backend: keys put on the display's queue as the X server
// sends them reach the entries, which show the fields' rewritten texts; Tab moves on and
// reformats; a number out of range brings the alert and keeps the keyboard; an address
// text hands its https address to the launcher and a file address is refused.
#include <functional>
#include <string>
#include <vector>

#include "foundation/text/numformat.h"
#include "framework/core/bartender.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/urltext.h"
#include "framework/forms/xedittext.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/nativetext.h"
#include "platform/urlopen.h"

namespace qs_test {
namespace {

std::vector<std::string> gLaunched;

CPane* MakeButton(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* control = new TestControl;
  const LongRect& r = entry.rect;
  control->IControl(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                    r.top, entry.hSizing, entry.vSizing, platform::ControlKind::PushButton, item);
  control->SetTitle(entry.title);
  control->Enable();
  return control;
}

// Presses the button of that label in the visible message dialog once it shows.
void AnswerAlertWith(const char* label) {
  static const char* wanted = nullptr;
  wanted = label;
  g_timeout_add(50, [](gpointer) -> gboolean {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* each = windows; each && !found; each = each->next) {
      if (!GTK_IS_DIALOG(each->data) || !gtk_widget_get_mapped(GTK_WIDGET(each->data))) continue;
      found = gtk_dialog_get_widget_for_response(GTK_DIALOG(each->data), GTK_RESPONSE_OK);
      if (!found) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // a dialog's own buttons sit there
        GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(each->data));
        G_GNUC_END_IGNORE_DEPRECATIONS
        GList* buttons = gtk_container_get_children(GTK_CONTAINER(area));
        for (GList* b = buttons; b && !found; b = b->next)
          if (GTK_IS_BUTTON(b->data) && gtk_button_get_label(GTK_BUTTON(b->data)) &&
              std::string(gtk_button_get_label(GTK_BUTTON(b->data))) == wanted)
            found = GTK_WIDGET(b->data);
        g_list_free(buttons);
      }
    }
    g_list_free(windows);
    if (!found) return G_SOURCE_CONTINUE;
    gtk_button_clicked(GTK_BUTTON(found));
    return G_SOURCE_REMOVE;
  }, nullptr);
}

class GtkEditFields : public FormTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    FormTest::SetUp();
    for (auto& maker : gFormItemMakers) maker = MakeButton;
    InstallTextMakers();
    gFormTemplateTable = CompiledFixtureForms("edit", {"130-fields.txt"});
    gLaunched.clear();
    platform::SetURLLauncher([](const std::string& address, std::string*) {
      gLaunched.push_back(address);
      return true;
    });
  }
  void TearDown() override {
    KillToolTip(true);
    gDesktopHooks.killToolTip = nullptr;
    gAppDelegateHooks.killToolTip = nullptr;
    platform::SetURLLauncher(nullptr);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    FormTest::TearDown();
  }

  // Types the text as key presses of the keyboard's own keys.
  void TypeKeys(const std::string& text) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    for (char c : text) {
      guint keyval = gdk_unicode_to_keyval(static_cast<unsigned char>(c));
      if (c == '\t') keyval = GDK_KEY_Tab;
      GdkKeymapKey* keys = nullptr;
      gint count = 0;
      guint16 code = 0;
      guint state = 0;
      if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0) {
        code = guint16(keys[0].keycode);
        if (keys[0].level == 1) state = GDK_SHIFT_MASK;
      }
      g_free(keys);
      gw::PutKey(*window, code, keyval, state, true);
      gw::PutKey(*window, code, keyval, state, false);
      gw::Pump();
    }
    gw::PumpFor(50);
  }
  CXEditText* Edit(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }
  std::string Shown(int16_t item) {
    GtkWidget* widget = gw::WidgetOf(*Edit(item)->nativeView);
    return widget && GTK_IS_ENTRY(widget) ? gtk_entry_get_text(GTK_ENTRY(widget)) : "";
  }

  // Opens the fields' window on the screen with the keyboard in the code field.
  bool OpenAtCode() {
    form = Open(130);
    if (!form) return false;
    window = form->xwindow->nativeWindow;
    if (!gw::ShowAndWait(*window)) return false;
    form->GoToField(1);
    gw::PumpFor(100);
    return gEditText == Edit(1);
  }

  CForm* form = nullptr;
  platform::NativeWindow* window = nullptr;
};

TEST_F(GtkEditFields, TypingTabbingAndTheRangeAlertInARealWindow) {
  ASSERT_TRUE(OpenAtCode());

  // The code field upper-cases and turns the space into an underscore as it is typed.
  TypeKeys("ab c");
  EXPECT_EQ(Edit(1)->GetString(), "AB_C");
  EXPECT_EQ(Shown(1), "AB_C");

  // Tab moves to the date field; a date typed there is rewritten in the default form.
  TypeKeys("\t");
  ASSERT_EQ(gEditText, Edit(2));
  Str255 date;
  NumberFormatter().FmtDtoP(0, MakeDate(31, 1, 2026), date);
  TypeKeys(PToStd(date));
  TypeKeys("\t");
  EXPECT_EQ(Edit(2)->GetDate(), int32_t(MakeDate(31, 1, 2026)));
  ASSERT_EQ(gEditText, Edit(3));

  // The amount is reformatted on leaving.
  TypeKeys("1234.5\t");
  EXPECT_EQ(Shown(3), "1,234.50");
  ASSERT_EQ(gEditText, Edit(4));

  // A count beyond 32 bits brings alert 9 and the field keeps the keyboard.
  Edit(4)->SelectAll();
  gw::Pump();
  TypeKeys("5000000000");
  AnswerAlertWith("OK");
  TypeKeys("\t");
  EXPECT_EQ(gEditText, Edit(4));
  EXPECT_EQ(Shown(4), "0");
  window->WritePNG(gw::OutputPath("edit_fields.png"));

  // A multi-line code field rewrites in its text view.
  form->GoToField(12);
  gw::PumpFor(50);
  ASSERT_EQ(gEditText, Edit(12));
  TypeKeys("ab c");
  EXPECT_EQ(Edit(12)->GetString(), "AB_C");
  GtkWidget* scrolled = gw::WidgetOf(*Edit(12)->nativeView);
  ASSERT_TRUE(scrolled && GTK_IS_BIN(scrolled));
  GtkTextBuffer* buffer =
      gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(scrolled))));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* memo = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
  EXPECT_STREQ(memo, "AB_C");
  g_free(memo);

  // The address text opens its https address; a file address is refused.
  auto* link = dynamic_cast<CURLText*>(form->GetPane(7, kItemStaticText));
  ASSERT_TRUE(link);
  EXPECT_TRUE(MyOpenURL(link->url, kSchemeHTTPS));
  EXPECT_FALSE(MyOpenURL("file:///etc/passwd", kSchemeHTTPS));
  EXPECT_EQ(gLaunched, std::vector<std::string>{"https://www.example.com"});
  form->Dispose();
  form = nullptr;
}

TEST_F(GtkEditFields, UndoAfterTheProgramPutsTextInBringsBackNothingTypedBefore) {
  ASSERT_TRUE(OpenAtCode());
  TypeKeys("old");
  EXPECT_EQ(Shown(1), "OLD");
  // The window moves on to another record: the program shows its code.
  Edit(1)->SetTextPtr("N2", 2);
  gw::Pump();
  Edit(1)->DoCommand(16);  // Undo
  gw::PumpFor(50);
  EXPECT_EQ(Shown(1), "N2");
  EXPECT_EQ(Edit(1)->GetString(), "N2");
  // What is typed after it is undone back to the program's text, and no further.
  Edit(1)->SelectAll();
  TypeKeys("x");
  EXPECT_EQ(Shown(1), "X");
  Edit(1)->DoCommand(16);
  Edit(1)->DoCommand(16);
  gw::PumpFor(50);
  EXPECT_EQ(Shown(1), "N2");
  window->WritePNG(gw::OutputPath("edittext_undo.png"));
}

TEST_F(GtkEditFields, EmojiAndSymbolsOpensTheToolkitsChooserOnTheCurrentField) {
  form = Open(130);
  ASSERT_TRUE(form);
  window = form->xwindow->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(*window));
  form->GoToField(5);
  gw::PumpFor(50);
  ASSERT_EQ(gEditText, Edit(5));
  platform::SetMainMenu(BuildMainMenuBar());
  auto* bartender = new CBartender;
  bartender->IBartender();
  gBartender = bartender;
  bartender->DisableCmd(24);
  Edit(5)->UpdateMenus();
  EXPECT_TRUE(bartender->CmdIsEnabled(24));
  GtkWidget* entry = gw::WidgetOf(*Edit(5)->nativeView);
  ASSERT_TRUE(entry && GTK_IS_ENTRY(entry));
  Edit(5)->DoCommand(24);
  EXPECT_TRUE(gw::PumpUntil([&] {
    auto* chooser = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(entry), "gtk-emoji-chooser"));
    return chooser && gtk_widget_get_visible(chooser);
  }));
  gBartender = nullptr;
  bartender->Dispose();
  platform::SetMainMenu(nullptr);
  form->Dispose();
  form = nullptr;
}

// Keys refused at a field's length limit bring the coach tip beside its window.
TEST_F(GtkEditFields, KeysPastTheLengthLimitBringACoachTip) {
  InstallToolTipHooks();
  ASSERT_TRUE(OpenAtCode());
  TypeKeys("abcdefgh");
  EXPECT_EQ(gCoachTipDir, nullptr);
  TypeKeys("ijklm");  // five keys refused
  EXPECT_EQ(Edit(1)->GetString(), "ABCDEFGH");
  ASSERT_NE(gCoachTipDir, nullptr);
  platform::NativeWindow* tip = gCoachTipDir->window->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(*tip));
  auto* pane = dynamic_cast<CToolTipPane*>(gCoachTipDir->window->NthSubview(1));
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->text, "Maximum number of characters reached for field");
  // Above the window, centred on it.
  platform::NRect content = window->ContentRect(), beside = tip->ContentRect();
  EXPECT_EQ(beside.y + beside.height, content.y - 16);
  EXPECT_NEAR(beside.x + beside.width / 2, content.x + content.width / 2, 1);
  tip->WritePNG(gw::OutputPath("coach_tip.png"));
  form->Dispose();
  form = nullptr;
  EXPECT_EQ(gCoachTipDir, nullptr);
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// The family the entry's style gives its text.
std::string EntryFont(GtkWidget* widget) {
  const PangoFontDescription* font = pango_context_get_font_description(gtk_widget_get_pango_context(widget));
  const char* family = font ? pango_font_description_get_family(font) : nullptr;
  return family ? family : "";
}

TEST_F(GtkEditFields, AFieldGivenAFontShowsItsTextInThatFamily) {
  ASSERT_TRUE(OpenAtCode());
  platform::NativeTextControl* native = Edit(3)->NativeText();
  ASSERT_TRUE(native);
  GtkWidget* entry = gw::WidgetOf(*Edit(3)->nativeView);
  ASSERT_TRUE(entry && GTK_IS_ENTRY(entry));
  native->fontFamily = "DejaVu Serif";
  native->fontStyle = 1;
  native->fontSize = 14;
  native->AppearanceChanged();
  gw::PumpFor(50);
  EXPECT_EQ(EntryFont(entry), "DejaVu Serif");
  window->WritePNG(gw::OutputPath("edit_field_font.png"));
  // A family that would break out of the style sheet is left out.
  native->fontFamily = "Evil\"; } * { color: red";
  native->AppearanceChanged();
  gw::PumpFor(50);
  EXPECT_EQ(EntryFont(entry).find("Evil"), std::string::npos);
  form->Dispose();
  form = nullptr;
}

}  // namespace
}  // namespace qs_test
