// Forms for the form controller's tests: the fixture templates as the compiled-in table,
// item makers that stand in for the controls (buttons press themselves through their
// item message, text fields record entering and leaving), and a helper script that
// records what it is told.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text/pstring.h"
#include "formc/formsource.h"
#include "foundation/core/log.h"
#include "framework/core/appdelegate.h"
#include "framework/views/control.h"
#include "framework/forms/form.h"
#include "framework/bridges/qswindow.h"
#include "model/ledgers/periodmenus.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "framework/forms/xwindow.h"
#include "platform/alert.h"
#include "support/fixtures.h"

extern const BuiltInFormTemplate kFixtureFormTemplates[];

namespace qs_test {

// Fixture forms of a folder under tests/fixtures/forms, compiled by formc's compiler as
// the build does, as a table like the compiled-in one. Each list's table is made once.
inline const BuiltInFormTemplate* CompiledFixtureForms(const std::string& folder,
                                                       const std::vector<std::string>& names) {
  // The entries point into the bytes and file names held by forms, so the two stay together and
  // forms must not change once the entries are made.
  struct Table {
    std::vector<CompiledForm> forms;
    std::vector<BuiltInFormTemplate> entries;
  };
  // Tables last for the whole run, and each sits behind its own pointer, so a table handed out
  // earlier stays where it is when this list grows.
  static std::vector<std::pair<std::string, std::unique_ptr<Table>>> tables;
  // The key is the folder and then the names in the order given, as in "edit 130-fields.txt"; the
  // same names in another order make a second table.
  std::string wanted = folder;
  for (const std::string& name : names) wanted += " " + name;
  for (auto& [key, table] : tables)
    if (key == wanted) return table->entries.data();
  auto table = std::make_unique<Table>();
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(FixturePath("forms/" + folder + "/" + name));
  FormSourceError error;
  // A compile error is recorded as a test failure but does not stop here, so the caller still gets
  // a table with its end entry.
  if (!CompileFormFiles(paths, &table->forms, &error)) ADD_FAILURE() << error.Text();
  for (const CompiledForm& form : table->forms)
    table->entries.push_back({form.number, form.bytes.data(), form.bytes.size(), form.file.c_str()});
  // A form number of 0 marks the end of a table; WithBuiltInForms walks until it meets one.
  table->entries.push_back({0, nullptr, 0, nullptr});
  tables.emplace_back(wanted, std::move(table));
  return tables.back().second->entries.data();
}

// A fixture table followed by the compiled-in forms, for tests whose code opens the
// program's own windows (a choice list) beside the fixture's.
inline const BuiltInFormTemplate* WithBuiltInForms(const BuiltInFormTemplate* fixture) {
  // Found again by the fixture table's address, so that table must stay in place for the whole
  // run, as those from CompiledFixtureForms do.
  static std::vector<std::pair<const BuiltInFormTemplate*, std::vector<BuiltInFormTemplate>>> tables;
  for (auto& [key, table] : tables)
    if (key == fixture) return table.data();
  std::vector<BuiltInFormTemplate> table;
  // The fixture's end entry is left out, because a walk would stop at it and miss the compiled-in
  // forms; one end entry is added after both.
  for (const BuiltInFormTemplate* entry = fixture; entry->number; ++entry) table.push_back(*entry);
  for (const BuiltInFormTemplate* entry = kBuiltInFormTemplates; entry->number; ++entry) table.push_back(*entry);
  table.push_back({0, nullptr, 0, nullptr});
  tables.emplace_back(fixture, std::move(table));
  return tables.back().second.data();
}

// The controller's fixture forms.
inline const BuiltInFormTemplate* ControllerFormTemplates() {
  return CompiledFixtureForms("controller",
                              {"110-entry.txt", "111-single.txt", "112-plain.txt", "113-titles.txt",
                               "114-panels.txt", "115-palette.txt", "116-radios.txt", "117-noclose.txt",
                               "3114-modeless.txt"});
}

// Takes the place of a button or any other item without a maker of its own. What the form does to
// it is kept in plain members for a test to read.
class TestControl : public CControl, public MFormButton {
 public:
  void QuasiHit(bool fromKey, bool hit, int16_t) override {
    // Every call is noted, with true for one from the keyboard, but only a real hit sends the
    // command. Item 3 sends kItemMessage | 3 to its supervisor.
    presses.push_back(fromKey);
    if (hit && supervisor) supervisor->DoCommand(kItemMessage | itemNumber);
  }
  void DisplayKeyEquivs(bool on, bool) override { showsKey = on; }
  void SetDefaultMark(bool on) override { defaultMark = on; }
  void SetKeyEquivalent(char key) override { keyEquivalent = key; }
  char KeyEquivalent() override { return keyEquivalent; }
  std::vector<bool> presses;
  bool defaultMark = false;
  char keyEquivalent = 0;
  bool showsKey = false;
};

// A text item reduced to what the form asks of a field. Tests set the answers (exitAllowed,
// skipped, validValue, limit) and read the counts of entering and leaving.
class TestField : public CPane, public MFormField {
 public:
  void EnterField() override { ++enters; }
  bool ExitField() override {
    // A refused exit counts too, so a test can tell a refusal from a field that was not asked.
    ++exits;
    return exitAllowed;
  }
  std::string FieldText() override { return text; }
  void SetFieldText(const std::string& value) override { text = value; }
  bool SkippedByTab() override { return skipped; }
  bool HoldsValidValue() override { return validValue; }
  size_t LengthLimit() override { return limit; }
  int16_t item = 0;
  size_t limit = 0;
  int enters = 0;
  int exits = 0;
  bool exitAllowed = true;
  bool skipped = false;
  bool validValue = true;
  std::string text;
};

// A popup whose menu new popups take from the class's menu.
class TestPopup : public CControl, public MFormPopup {
 public:
  int16_t MenuItemCount() override { return int16_t(menu.size()); }
  std::string MenuItemText(int16_t n) override {
    // Items count from 1: with the menu below, 2 is "Euro", while 0 and 4 give an empty string.
    return n >= 1 && size_t(n) <= menu.size() ? menu[size_t(n - 1)] : std::string();
  }
  int16_t SelectedItem() override { return selected; }
  void SelectItem(int16_t n) override { selected = n; }
  // Copied into each popup as it is constructed, so a test must change these before the form makes
  // its popups; existing ones keep their menu. The change lasts until it is set back.
  static inline std::vector<std::string> nextMenu{"Dollar", "Euro", "Pound (GBP)"};
  static inline int16_t nextSelected = 2;
  std::vector<std::string> menu = nextMenu;
  int16_t selected = nextSelected;
};

// SetUp does not install this maker, so a test that wants popups puts it in gFormItemMakers
// itself. It adds nothing to MadeItems and does not apply the template's enabled and visible
// flags.
inline CPane* MakeTestPopup(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* popup = new TestPopup;
  const LongRect& r = entry.rect;
  popup->IControl(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                  r.top, entry.hSizing, entry.vSizing, platform::ControlKind::PushButton, item);
  return popup;
}

// What a maker was handed for one item, kept so that tests can check the arguments themselves. The
// enclosure is only pointed to, not owned.
struct MadeItem {
  int16_t item;
  int16_t kind;  // as the template has it
  LongRect rect;
  CView* enclosure;
  int16_t number;
};

inline std::vector<MadeItem>& MadeItems() {
  static std::vector<MadeItem> made;
  return made;
}

// Works on a pane that is already initialised, so the makers call it last. A visible item is left
// as it is; only a missing flag makes a call, to Hide.
inline void Settle(CPane* pane, const tTemplate& entry) {
  if (entry.flags & kItemFlagEnabled)
    pane->Enable();
  else
    pane->Disable();
  if (!(entry.flags & kItemFlagVisible)) pane->Hide();
}

inline CPane* MakeTestControl(CForm* form, int16_t item, const tTemplate& entry,
                              CView* enclosure) {
  MadeItems().push_back({item, entry.kind, entry.rect, enclosure, entry.number});
  auto* control = new TestControl;
  // The template gives edges where IControl takes a width and a height: left 20 and right 200 make
  // a width of 180.
  const LongRect& r = entry.rect;
  control->IControl(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
                    r.top, entry.hSizing, entry.vSizing, platform::ControlKind::PushButton, item);
  // Buttons and boxes take the keyboard last; texts, borders and lines never.
  bool focusable = entry.kind <= kItemRadioButton || entry.kind == kItemSlider ||
                   entry.kind == kItemIconButton || entry.kind == kItemTabControl;
  // The test above leans on the order of the kind numbers: each kind up to kItemRadioButton can
  // take the keyboard, and of the later ones only the three named.
  control->wantsFocus = focusable ? kFocusControl : kFocusNone;
  Settle(control, entry);
  return control;
}

// SetUp installs this for edit texts and static texts alike, so in these forms a static text is a
// TestField that wants the keyboard too.
inline CPane* MakeTestField(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  MadeItems().push_back({item, entry.kind, entry.rect, enclosure, entry.number});
  auto* field = new TestField;
  const LongRect& r = entry.rect;
  field->IPane(enclosure, form, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left,
               r.top, entry.hSizing, entry.vSizing);
  field->item = item;
  field->wantsFocus = kFocusText;
  // The template's text starts with its length: byte 0 holds the count and the characters follow
  // from byte 1.
  field->text = std::string(reinterpret_cast<const char*>(entry.text + 1), entry.text[0]);
  Settle(field, entry);
  return field;
}

// What the helper script heard, one line a call.
inline std::vector<std::string>& ScriptCalls() {
  static std::vector<std::string> calls;
  return calls;
}

class FormTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = ControllerFormTemplates();
    // Every kind gets the plain control first and the two text kinds are replaced after; the other
    // way round, this loop would overwrite them.
    for (auto& maker : gFormItemMakers) maker = MakeTestControl;
    gFormItemMakers[kItemEditText] = MakeTestField;
    gFormItemMakers[kItemStaticText] = MakeTestField;
    gFormScriptHooks = {};
    gFormHooks = {};
    gModalHooks = {};
    gAlertHooks = {};
    gModal = false;
    gAccepted = false;
    gEditText = nullptr;
    ResetModalStack();
    MadeItems().clear();
    ScriptCalls().clear();
    platform::HeadlessAlerts::Instance().Reset();
  }

  // Hooks can refer to things that belong to the test, so they are emptied here and not left for
  // the next SetUp. The table goes back to the compiled-in forms.
  void TearDown() override {
    ResetModalStack();
    gModal = false;
    gEditText = nullptr;
    gFormScriptHooks = {};
    gFormHooks = {};
    gModalHooks = {};
    gAlertHooks = {};
    gFormTemplateTable = kBuiltInFormTemplates;
    // What installing the real makers fills goes too, so no test sees another's.
    gBridgeHooks = {};
    gRefreshWindows = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    ViewTest::TearDown();
  }

  // Installs a helper script that records every call.
  static void InstallRecordingScript() {
    gFormScriptHooks.installed = true;
    gFormScriptHooks.before = [](CForm* f) { Record("before", f); };
    gFormScriptHooks.after = [](CForm* f) { Record("after", f); };
    gFormScriptHooks.cancelForm = [](CForm* f) { Record("cancel", f); };
    gFormScriptHooks.itemHit = [](CForm* f, int16_t item) {
      Record("hit " + std::to_string(item), f);
    };
    gFormScriptHooks.disposeForm = [](CForm* f) { Record("dispose", f); };
  }
  static void Record(const std::string& call, CForm* form) {
    // The form's number comes last: item 3 hit in form 110 is recorded as "hit 3 110".
    ScriptCalls().push_back(call + " " + std::to_string(form->formNumber));
  }

  template <class Form = CForm>
  Form* Open(int16_t number, bool expectOpen = true) {
    auto* form = new Form;
    // The result follows what happened, not what was expected: null when the form did not open,
    // else a form the caller must dispose of.
    bool opened = form->IForm(number, nullptr, nullptr);
    EXPECT_EQ(opened, expectOpen) << "form " << number;
    return opened ? form : nullptr;
  }

  static TestField* Field(CForm* form, int16_t item) {
    // Null when the item is not a TestField, as for a button or once the real text makers are
    // installed.
    return dynamic_cast<TestField*>(form->GetPane(item, 0));
  }
  static platform::HeadlessAlerts& Alerts() { return platform::HeadlessAlerts::Instance(); }
  static size_t WindowCount() {
    return gDesktop && gDesktop->windows ? size_t(gDesktop->windows->GetNumItems()) : 0;
  }
};

}  // namespace qs_test
