// A form under the real GTK backend: a script dialog opens centred with its title's
// placeholder filled, and the window system keeps it at least as large as its template.
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "framework/core/appdelegate.h"
#include "framework/views/control.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "framework/forms/xwindow.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/memory.h"

namespace qs_test {
namespace {

// Big-endian record bytes, as the template's reader takes them.
struct Record {
  std::vector<unsigned char> bytes;
  Record& Short(int16_t v) {
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
    bytes.push_back(uint8_t(v));
    return *this;
  }
  Record& Byte(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Record& Text(const std::string& s) {
    bytes.push_back(uint8_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Record& Rect(int16_t l, int16_t t, int16_t r, int16_t b) { return Short(l).Short(t).Short(r).Short(b); }
};

// A dialog of 320 x 160, its size the minimum: a text field and the two buttons.
Handle DialogTemplate(bool closeBox = true) {
  const uint16_t shown = kItemFlagEnabled | kItemFlagVisible;
  std::vector<Record> records(4);
  records[0].Text("gui").Text("Dialog ^0").Rect(0, 0, 320, 160).Short(kFormDialog)
      .Short((closeBox ? kFormCloseBox : kFormNoCloseBox) | kFormResizable | kFormSizeIsMinimum)
      .Short(1).Short(3);
  // Records that end early read as padded with zeros.
  records[1].Short(kItemEditText).Short(shown).Rect(20, 20, 200, 40);
  records[2].Short(kItemDefaultButton).Short(shown).Rect(220, 120, 300, 140).Text("").Text("")
      .Byte(0).Byte(0).Byte(0).Byte(12).Text("OK");
  records[3].Short(kItemCancelButton).Short(shown).Rect(120, 120, 200, 140).Text("").Text("")
      .Byte(0).Byte(0).Byte(0).Byte(12).Text("Cancel");
  auto* list = new CBlobList;
  list->IBlobList();
  for (size_t i = 0; i < records.size(); ++i)
    list->PutObjectPtr(records[i].bytes.data(), int32_t(records[i].bytes.size()),
                       i ? kFormItemType : kFormHeaderType, int16_t(i));
  Handle flat = list->FlattenToHandle(kFormTemplateKind);
  list->DisposeAll();
  return flat;
}

CPane* MakeControl(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* control = new CControl;
  const LongRect& r = entry.rect;
  control->IControl(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                    r.top, entry.hSizing, entry.vSizing,
                    entry.kind == kItemEditText ? platform::ControlKind::TextField
                                                : platform::ControlKind::PushButton,
                    item);
  control->SetTitle(entry.title);
  control->Enable();
  return control;
}

class GtkForms : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    for (auto& maker : gFormItemMakers) maker = MakeControl;
  }
  void TearDown() override {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
};

TEST_F(GtkForms, ADialogOpensCentredTitledAndNoSmallerThanItsTemplate) {
  const unsigned char customer[] = "\x08" "Customer";
  const unsigned char empty[] = "\x00";
  ParamText(customer, empty, empty, empty);
  Handle flat = DialogTemplate();
  ASSERT_TRUE(flat);
  auto* form = new CForm;
  form->suppliedTemplate = flat;
  ASSERT_TRUE(form->IForm(-1, nullptr, nullptr));
  platform::NativeWindow* native = form->xwindow->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(*native));
  GtkWindow* toplevel = platform::gtk::ToplevelOf(*native);
  EXPECT_STREQ(gtk_window_get_title(toplevel), "Dialog Customer");

  const platform::NRect& screen = native->WindowScreen().frame;
  platform::NRect content = native->ContentRect();
  EXPECT_NEAR(content.x + content.width / 2, screen.x + screen.width / 2, 2);

  GtkWidget* area = GTK_WIDGET(platform::gtk::ContentLayoutOf(*native));
  gtk_window_resize(toplevel, 100, 50);
  gw::PumpFor(200);
  EXPECT_GE(gtk_widget_get_allocated_width(area), 320);
  EXPECT_GE(gtk_widget_get_allocated_height(area), 160);
  EXPECT_GE(native->ContentRect().width, 320);
  EXPECT_GE(native->ContentRect().height, 160);
  native->WritePNG(gw::OutputPath("form_dialog.png"));
  form->Dispose();
  DisposeHandle(flat);
}

// The visible message dialog's button of that label, null while there is none.
GtkWidget* AlertButton(const char* label) {
  struct Search {
    const char* label;
    GtkWidget* found;
  } search{label, nullptr};
  GList* windows = gtk_window_list_toplevels();
  for (GList* each = windows; each && !search.found; each = each->next) {
    if (!GTK_IS_MESSAGE_DIALOG(each->data) || !gtk_widget_get_mapped(GTK_WIDGET(each->data)))
      continue;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
      if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
          std::string(gtk_button_get_label(GTK_BUTTON(widget))) == search.label)
        search.found = widget;
      else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget),
                             [](GtkWidget* child, gpointer data) {
                               (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
                             },
                             &visit);
    };
    visit(GTK_WIDGET(each->data));
  }
  g_list_free(windows);
  return search.found;
}

std::vector<std::string> gCalls;  // outlive the forms

class AnsweredForm : public CForm {
 public:
  void After() override {
    gCalls.push_back("After");
    CForm::After();
  }
  void CancelForm() override {
    gCalls.push_back("CancelForm");
    CForm::CancelForm();
  }
};

const char* gAnswer = nullptr;

// Clicks the button of that label in the close question once it shows.
void AnswerCloseQuestionWith(const char* answer) {
  gAnswer = answer;
  g_timeout_add(50, [](gpointer) -> gboolean {
    GtkWidget* button = AlertButton(gAnswer);
    if (!button) return G_SOURCE_CONTINUE;
    gtk_button_clicked(GTK_BUTTON(button));
    return G_SOURCE_REMOVE;
  }, nullptr);
}

TEST_F(GtkForms, ClosingAChangedDialogAsksToSaveAndEachAnswerActs) {
  struct Case {
    const char* answer;
    bool closes;
    std::vector<std::string> calls;
  };
  const Case cases[] = {{"Save", true, {"After"}},
                        {"Cancel", false, {}},
                        {"Don't Save", true, {"CancelForm"}}};
  Handle flat = DialogTemplate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto* form = new AnsweredForm;
    form->suppliedTemplate = flat;
    ASSERT_TRUE(form->IForm(-1, nullptr, nullptr));
    ASSERT_TRUE(gw::ShowAndWait(*form->xwindow->nativeWindow));
    form->changed = 1;
    AnswerCloseQuestionWith(c.answer);
    DetectDisposal(form);
    gCalls.clear();
    EXPECT_EQ(form->Close(false), c.closes);
    EXPECT_EQ(Disposed(form), c.closes);
    EXPECT_EQ(gCalls, c.calls);
    if (!c.closes) {
      form->changed = 0;
      form->Close(false);
    }
  }
  DisposeHandle(flat);
}

// The window manager's close, as GTK hands it over: a delete event on the toplevel.
void CloseAsTheWindowManagerDoes(CForm* form) {
  GtkWidget* toplevel = gw::ToplevelWidget(*form->xwindow->nativeWindow);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
  gw::Put(event);
}

struct WindowClose {
  const char* what;
  bool closeBox;
  bool changed;
  const char* answer;  // the close question's button; null: no question
  bool accepted;
  std::vector<std::string> calls;
};
const WindowClose* gClose = nullptr;
AnsweredForm* gClosing = nullptr;

TEST_F(GtkForms, AModalDialogClosedByTheWindowManagerIsAcceptedOnlyWhenSaved) {
  const WindowClose cases[] = {
      {"unchanged, with a close box", true, false, nullptr, false, {}},
      {"changed, Don't Save", true, true, "Don't Save", false, {"CancelForm"}},
      {"changed, Save", true, true, "Save", true, {"After"}},
      {"no close box: taken as Cancel", false, true, nullptr, false, {"CancelForm"}},
  };
  for (const WindowClose& c : cases) {
    SCOPED_TRACE(c.what);
    Handle flat = DialogTemplate(c.closeBox);
    gClose = &c;
    gClosing = new AnsweredForm;
    gClosing->suppliedTemplate = flat;
    gCalls.clear();
    g_timeout_add(150, [](gpointer) -> gboolean {
      if (!gw::ShowAndWait(*gClosing->xwindow->nativeWindow)) return G_SOURCE_CONTINUE;
      gClosing->changed = gClose->changed;
      if (gClose->answer) AnswerCloseQuestionWith(gClose->answer);
      CloseAsTheWindowManagerDoes(gClosing);
      return G_SOURCE_REMOVE;
    }, nullptr);
    gAccepted = true;  // an earlier dialog's answer
    // A dialog the close leaves up is cancelled rather than left waiting.
    static bool safetyFired = false;
    safetyFired = false;
    guint safety = g_timeout_add(15000, [](gpointer) -> gboolean {
      safetyFired = true;
      if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
      return G_SOURCE_REMOVE;
    }, nullptr);
    EXPECT_EQ(ModalForm(gClosing, -1, nullptr, nullptr), c.accepted);
    if (!safetyFired) g_source_remove(safety);
    EXPECT_FALSE(safetyFired) << "the close left the dialog up";
    EXPECT_EQ(gCalls, c.calls);
    EXPECT_EQ(stateTOS, 0);
    gClosing = nullptr;
    DisposeHandle(flat);
  }
  gClose = nullptr;
}

// What runs inside the modal loops, from the main loop's timers.
struct NestedRun {
  Handle flat = nullptr;
  CForm* outer = nullptr;
  CForm* inner = nullptr;
  std::vector<bool> dims;
  bool innerAccepted = true;
  int depthInside = 0;
  bool outerKeyAfter = false;
  std::vector<bool> dimsAfterInner;
};
NestedRun* gRun = nullptr;

TEST_F(GtkForms, ClosingTheInnerOfTwoModalDialogsBringsTheOuterBackWithMenusDimmed) {
  NestedRun run;
  gRun = &run;
  run.flat = DialogTemplate();
  gAlertHooks.dimMenusModal = [](bool dim) { gRun->dims.push_back(dim); };
  run.outer = new CForm;
  run.outer->suppliedTemplate = run.flat;
  g_timeout_add(150, [](gpointer) -> gboolean {
    gRun->inner = new CForm;
    gRun->inner->suppliedTemplate = gRun->flat;
    g_timeout_add(150, [](gpointer) -> gboolean {
      gRun->depthInside = stateTOS;
      gRun->inner->HitCancel();
      return G_SOURCE_REMOVE;
    }, nullptr);
    gRun->innerAccepted = ModalForm(gRun->inner, -1, nullptr, nullptr);
    gRun->dimsAfterInner = gRun->dims;
    gw::PumpFor(100);
    gRun->outerKeyAfter = platform::NativeWindow::KeyWindow() == gRun->outer->window->nativeWindow;
    gRun->outer->HitDefault();
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_TRUE(ModalForm(run.outer, -1, nullptr, nullptr));
  EXPECT_EQ(run.depthInside, 2);
  EXPECT_FALSE(run.innerAccepted);
  EXPECT_EQ(run.dimsAfterInner, (std::vector<bool>{true, true}));  // still dimmed
  EXPECT_TRUE(run.outerKeyAfter);
  EXPECT_EQ(run.dims, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(stateTOS, 0);
  EXPECT_FALSE(gModal);
  gAlertHooks = {};
  DisposeHandle(run.flat);
  gRun = nullptr;
}

}  // namespace
}  // namespace qs_test
