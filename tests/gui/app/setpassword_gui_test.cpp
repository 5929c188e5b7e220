// The password form of Set Access Password under GTK, typed into as a user types: OK follows
// whether the two hidden entries agree, and emptying both asks before the password goes,
// the form staying open when the user says Cancel.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/document/setpassword.h"
#include "framework/forms/smalldialogs.h"
#include "framework/forms/modal.h"
#include "framework/realforms_fixture.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "gui/support/messagedialog.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace setpassword_gui_test {
namespace {

struct FormRun {
  bool okAfterFirst = true;
  bool okAfterBoth = false;
  bool hidden = false;
  bool okWhenEmpty = false;
  std::string question;
  bool stayedOpen = false;
  bool reachedEnd = false;
};
FormRun* gRun = nullptr;
CForm* gForm = nullptr;

using qs_gui::MessageDialogUp;

void Type(platform::NativeWindow& window, const std::string& text) {
  for (char c : text) qs_gui::PressKey(window, gdk_unicode_to_keyval(guint32(c)));
}

void Erase(platform::NativeWindow& window, size_t count) {
  for (size_t i = 0; i < count; ++i) qs_gui::PressKey(window, GDK_KEY_BackSpace);
}

// Answers the removal question with the button once it shows; response n is button n.
void AnswerQuestion(int button, bool screenshot) {
  static int answer = 0;
  static bool shot = false;
  answer = button;
  shot = screenshot;
  g_timeout_add(100, [](gpointer) -> gboolean {
    GtkWidget* dialog = MessageDialogUp();
    if (!dialog) return G_SOURCE_CONTINUE;
    gw::PumpFor(150);
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    if (gRun) gRun->question = text ? text : "";
    g_free(text);
    if (shot) {
      GdkWindow* where = gtk_widget_get_window(dialog);
      GdkPixbuf* picture = gdk_pixbuf_get_from_window(where, 0, 0, gdk_window_get_width(where),
                                                      gdk_window_get_height(where));
      if (picture) {
        gdk_pixbuf_save(picture, gw::OutputPath("setpassword_remove.png").c_str(), "png", nullptr, nullptr);
        g_object_unref(picture);
      }
    }
    gtk_dialog_response(GTK_DIALOG(dialog), answer);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

class GtkSetPassword : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void TearDown() override {
    gRun = nullptr;
    gForm = nullptr;
    RealFormsTest::TearDown();
  }
};

TEST_F(GtkSetPassword, OKFollowsTheEntriesAndEmptyingThemAsksFirst) {
  FormRun run;
  gRun = &run;
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    gForm = form;
    GtkWidget* ok = ItemWidget(form, 7);
    form->GoToField(2);
    gw::PumpFor(100);
    Type(window, "ledger");
    gRun->okAfterFirst = gtk_widget_get_sensitive(ok);
    gw::PumpFor(100);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("setpassword_differ.png"));
    form->GoToField(4);
    gw::PumpFor(100);
    Type(window, "ledger");
    gRun->okAfterBoth = gtk_widget_get_sensitive(ok);
    GtkWidget* entry = ItemWidget(form, 4);
    gRun->hidden = GTK_IS_ENTRY(entry) && !gtk_entry_get_visibility(GTK_ENTRY(entry));
    gw::PumpFor(100);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("setpassword_agree.png"));
    Erase(window, 6);
    form->GoToField(2);
    gw::PumpFor(100);
    Erase(window, 6);
    gRun->okWhenEmpty = gtk_widget_get_sensitive(ok);
    // OK with both empty: the question, answered Cancel; then OK again, answered Remove.
    AnswerQuestion(1, true);
    qs_gui::ClickCentre(ok);
    g_timeout_add(300, [](gpointer) -> gboolean {
      if (MessageDialogUp()) return G_SOURCE_CONTINUE;
      gRun->stayedOpen = ModalStackForm(stateTOS - 1) == gForm;
      if (!gRun->stayedOpen) return G_SOURCE_REMOVE;
      gRun->reachedEnd = true;
      AnswerQuestion(0, false);
      qs_gui::ClickCentre(ItemWidget(gForm, 7));
      return G_SOURCE_REMOVE;
    }, nullptr);
  });
  // A form the steps above fail to end is cancelled rather than left waiting.
  static bool safetyFired = false;
  safetyFired = false;
  guint safety = g_timeout_add(20000, [](gpointer) -> gboolean {
    safetyFired = true;
    if (GtkWidget* dialog = MessageDialogUp()) gtk_dialog_response(GTK_DIALOG(dialog), 1);
    if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
    return G_SOURCE_REMOVE;
  }, nullptr);
  NewPasswordRecord record;
  record.hadPassword = true;
  EXPECT_TRUE(ModalForm(new CSetPwd, CSetPwd::kForm, &record, nullptr));
  if (!safetyFired) g_source_remove(safety);
  EXPECT_FALSE(run.okAfterFirst);
  EXPECT_TRUE(run.okAfterBoth);
  EXPECT_TRUE(run.hidden);
  EXPECT_TRUE(run.okWhenEmpty);
  EXPECT_EQ(run.question, "This will remove the password. Do you want to do that?");
  EXPECT_TRUE(run.stayedOpen);
  EXPECT_TRUE(run.reachedEnd);
  EXPECT_EQ(record.password, "");
  EXPECT_EQ(stateTOS, 0);
}

// The window manager's close on a dialog without a close box is its Cancel: the password
// stays as it was (no question, nothing removed) and no memo is logged.
TEST_F(GtkSetPassword, ClosedByTheWindowManagerNeitherDialogIsAccepted) {
  struct Case {
    const char* what;
    const char* shot;
    std::function<bool()> run;
  };
  static const char* shot = nullptr;
  const Case cases[] = {
      {"set access password, half typed", "setpassword_wmclose.png",
       [] {
         NewPasswordRecord record;
         record.hadPassword = true;
         return ModalForm(new CSetPwd, CSetPwd::kForm, &record, nullptr);
       }},
      {"memo, typed", "memo_wmclose.png",
       [] {
         MemoRecord memo;
         return ModalForm(new CGetMemo, CGetMemo::kForm, &memo, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shot = c.shot;
    static bool asked = false;
    asked = false;
    WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
      form->GoToField(2);
      gw::PumpFor(100);
      Type(window, "Checked");
      gw::PumpFor(100);
      platform::gtk::WriteWindowPNG(window, gw::OutputPath(shot));
      GtkWidget* toplevel = gw::ToplevelWidget(window);
      GdkEvent* event = gdk_event_new(GDK_DELETE);
      event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
      gw::Put(event);
      g_timeout_add(100, [](gpointer) -> gboolean {
        if (MessageDialogUp()) asked = true;  // no question may come
        return G_SOURCE_REMOVE;
      }, nullptr);
    });
    DialogSafety safety;
    EXPECT_FALSE(c.run());
    EXPECT_FALSE(asked);
    EXPECT_EQ(stateTOS, 0);
  }
}

}  // namespace
}  // namespace setpassword_gui_test
}  // namespace qs_test
