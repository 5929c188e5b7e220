// An entry window's field with a validation key under GTK, as a user meets it: the field's
// "Custom Validation..." property opens the validation editor, a click on "Regions" and OK
// store the list as the key's validation, and a value that is not a member, left with Tab,
// opens the list's members to choose from; a double click takes one into the field.
// Pictures of both windows are left to look at.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "framework/form_fixture.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "gui/platform/window_support.h"
#include "lists/choice/chooserecs.h"
#include "lists/filters/filters_fixture.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/toolbar/toolbar.h"
#include "lists/validation/customvalidate.h"
#include "lists/validation/validation.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

constexpr int16_t kValidatedForm = 163;
constexpr int16_t kRegionItem = 1, kFreeItem = 3;
constexpr int16_t kRegionKey = 500;

// An entry window as the subsystems' windows behave: the field completes from its
// validation as it changes and is checked when left.
class ValidatedEntryForm : public CRForm {
 public:
  void DoCommand(int32_t command) override {
    CRForm::DoCommand(command);
    if (command == (kItemMessage | kRegionItem))
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(kRegionItem, kItemEditText))) AutoFillCustom(field);
  }
  bool ExitTextField(int16_t item) override {
    auto* field = dynamic_cast<CXEditText*>(GetPane(item, kItemEditText));
    if (field && field->validationList && !CustomValidate(field, 0)) return false;
    return CRForm::ExitTextField(item);
  }
};

// The fixture form before the program's own forms (the editor and the choice list).
const BuiltInFormTemplate* ValidatedAndBuiltInForms() {
  static std::vector<BuiltInFormTemplate> table;
  if (table.empty()) {
    for (const BuiltInFormTemplate* at = CompiledFixtureForms("lists", {"163-validated.txt"}); at->number; ++at)
      table.push_back(*at);
    for (const BuiltInFormTemplate* at = kBuiltInFormTemplates; at->number; ++at) table.push_back(*at);
    table.push_back({0, nullptr, 0, nullptr});
  }
  return table.data();
}

// A click, or two as a double click, at the middle of a row of a form's record list.
void ClickRow(CForm& form, CRecordList& list, int32_t row, bool twice) {
  LongRect line;
  list.GetLineRect(row, line);
  list.FrameToWindR(line);
  GdkWindow* content = gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(*form.window->nativeWindow));
  GdkWindow* input = gtk_widget_get_window(gw::WidgetOf(*list.nativeView));
  int ox = 0, oy = 0;
  for (GdkWindow* at = input; at && at != content; at = gdk_window_get_parent(at)) {
    int dx = 0, dy = 0;
    gdk_window_get_position(at, &dx, &dy);
    ox += dx;
    oy += dy;
  }
  const double x = line.left + 30 - ox, y = (line.top + line.bottom) / 2.0 - oy;
  gw::Click(input, x, y);
  if (twice) gw::Click(input, x, y, 1, 0, 60);
  gw::PumpFor(150);
}

void SaveFormPicture(CForm& form, const char* name) {
  gw::PumpFor(100);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*form.window->nativeWindow, gw::OutputPath(name)));
}

// What the steps run inside the modal windows saw.
struct ModalRun {
  std::string editorTitle;
  std::vector<std::string> lists;  // the editor's list names as offered
  std::string picked;               // the list highlighted when OK was hit
  int32_t choices = -1;             // rows of the members' choice list
  bool choiceIsList = false;
};
ModalRun* gRun = nullptr;

// Runs the step with the modal form on top once there is one; a form the steps fail to end
// is cancelled after a while rather than left waiting. Both end with the test.
template <class Step>
void WhenModalUp(Step step) {
  static Step* pending = nullptr;
  static int16_t depth = 0;
  pending = new Step(std::move(step));
  depth = stateTOS;
  qs_gui::AddTestTimeout(100, [](gpointer) -> gboolean {
    if (stateTOS <= depth) return G_SOURCE_CONTINUE;
    CForm* form = ModalStackForm(stateTOS - 1);
    if (!form || !form->window) return G_SOURCE_CONTINUE;
    gw::PumpFor(200);
    (*pending)(*form);
    delete pending;
    pending = nullptr;
    return G_SOURCE_REMOVE;
  });
  qs_gui::AddTestTimeout(45000, [](gpointer) -> gboolean {
    if (stateTOS > 0)
      if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

class ValidationKeyGui : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);
    document = std::make_unique<FilterDocument>();
    ASSERT_TRUE(document->ready);
    InstallFilterWindows();
    InstallToolbar();
    InstallValidationLists();
    gRecordFormHooks.userSettings = UserSettingsBlobStorage;
    gFormTemplateTable = ValidatedAndBuiltInForms();
    ASSERT_TRUE(CreateList("Regions", {"North", "South"}));
    ASSERT_TRUE(CreateList("Sizes", {"Small", "Large"}));
  }
  void TearDown() override {
    if (form) form->Dispose();
    gw::PumpFor(20);
    gRecordFormHooks = {};
    gFormHooks = {};
    RemoveFilterWindows();
    gFormTemplateTable = kBuiltInFormTemplates;
    document.reset();
    gRun = nullptr;
    ViewTest::TearDown();
  }
  CXEditText* Field(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }
  void TypeKey(guint keyval) {
    guint16 code = gw::KeycodeOf(keyval);
    gw::PutKey(*form->window->nativeWindow, code, keyval, 0, true);
    gw::PutKey(*form->window->nativeWindow, code, keyval, 0, false);
    gw::PumpFor(40);
  }

  std::unique_ptr<FilterDocument> document;
  ValidatedEntryForm* form = nullptr;
};

TEST_F(ValidationKeyGui, CustomValidationPicksAListAndAValueOutsideItOpensTheListsMembers) {
  ModalRun run;
  gRun = &run;
  form = new ValidatedEntryForm;
  ASSERT_TRUE(form->IForm(kValidatedForm, nullptr, nullptr));
  ASSERT_TRUE(gw::ShowAndWait(*form->window->nativeWindow));
  gw::PumpFor(100);
  ASSERT_EQ(Field(kRegionItem)->validationList, kRegionKey);

  // The field's property menu offers the editor; nothing is set yet.
  std::string definition;
  std::vector<bool> on;
  ASSERT_TRUE(form->GetItemPropertyInfo(kRegionItem, &definition, &on));
  EXPECT_EQ(definition, "Custom Validation...;No Validation");
  EXPECT_EQ(on, std::vector<bool>{false});

  // Custom Validation...: "Regions" clicked in the editor's lists, then OK.
  WhenModalUp([](CForm& modal) {
    auto* editor = dynamic_cast<CCustomValidate*>(&modal);
    if (!editor) {
      modal.HitCancel();
      return;
    }
    Str255 title;
    editor->window->GetTitle(title);
    gRun->editorTitle = PToStd(title);
    CRecordList& names = *editor->pane->list;
    int32_t regions = -1;
    // Each row clicked in turn: the names as the editor offers them.
    for (int32_t row = 0; row < editor->RowCount(); ++row) {
      ClickRow(*editor, names, row, false);
      gRun->lists.push_back(editor->HighlightedList());
      if (gRun->lists.back() == "Regions") regions = row;
    }
    if (regions >= 0) ClickRow(*editor, names, regions, false);
    gRun->picked = editor->HighlightedList();
    SaveFormPicture(*editor, "validationkey_editor.png");
    editor->HitDefault();
  });
  form->ItemPropertyChanged(kRegionItem, 0, true);
  gw::PumpFor(100);
  EXPECT_EQ(run.editorTitle, "Custom Validation");
  EXPECT_EQ(run.lists, (std::vector<std::string>{"Regions", "Sizes"}));
  EXPECT_EQ(run.picked, "Regions");
  EXPECT_EQ(ValidationString(kRegionKey), "List:Regions");
  form->GetItemPropertyInfo(kRegionItem, &definition, &on);
  EXPECT_EQ(on, std::vector<bool>{true});

  // "West" and Tab: the list's members to choose from; a double click on South takes it.
  form->GoToField(kRegionItem);
  gw::PumpFor(50);
  ASSERT_EQ(gEditText, Field(kRegionItem));
  for (guint key : {guint('W'), guint('e'), guint('s'), guint('t')}) TypeKey(key);
  EXPECT_EQ(Field(kRegionItem)->GetString(), "West");
  WhenModalUp([](CForm& modal) {
    auto* choices = dynamic_cast<CEscapeList*>(&modal);
    gRun->choiceIsList = choices != nullptr;
    if (!choices) {
      modal.HitCancel();
      return;
    }
    gRun->choices = choices->RowCount();
    SaveFormPicture(*choices, "validationkey_choices.png");
    ClickRow(*choices, *choices->pane->list, 1, true);
  });
  TypeKey(GDK_KEY_Tab);
  gw::PumpFor(100);
  EXPECT_TRUE(run.choiceIsList) << "no choice list over the list's members";
  EXPECT_EQ(run.choices, 2);
  EXPECT_EQ(Field(kRegionItem)->GetString(), "South");
  EXPECT_NE(gEditText, Field(kRegionItem)) << "the chosen member let the field go";
  EXPECT_EQ(stateTOS, 0);
}

}  // namespace
}  // namespace qs_test
