// The button family's fixture form, compiled by formc's compiler as the build does, with
// the real makers of buttons, check boxes, radio buttons, popups and frames installed.
#pragma once

#include <string>
#include <vector>

#include "formc/formsource.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/xborder.h"
#include "framework/forms/xcheckbox.h"
#include "framework/forms/xpopup.h"
#include "support/fixtures.h"

namespace qs_test {

constexpr int16_t kControlsForm = 130;

inline const BuiltInFormTemplate* ControlsFormTemplates() {
  static std::vector<CompiledForm> forms;
  static std::vector<BuiltInFormTemplate> table;
  if (table.empty()) {
    FormSourceError error;
    if (!CompileFormFiles({FixturePath("forms/controls/130-controls.txt")}, &forms, &error))
      ADD_FAILURE() << error.Text();
    for (const CompiledForm& form : forms)
      table.push_back({form.number, form.bytes.data(), form.bytes.size(), form.file.c_str()});
    table.push_back({0, nullptr, 0, nullptr});
  }
  return table.data();
}

// A form whose item messages are recorded, with the first radio group's buttons as they
// stood when each message came.
class RecordingForm : public CForm {
 public:
  void ItemHit(int16_t item) override {
    hits.push_back(item);
    firstGroupAtHit.push_back(std::to_string(GetStation(1)) + (IsSet(5) ? "+5" : "") +
                              (IsSet(6) ? "+6" : "") + (IsSet(7) ? "+7" : ""));
  }
  std::vector<int16_t> hits;
  std::vector<std::string> firstGroupAtHit;
};

class ControlsTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallButtonMakers();
    gFormTemplateTable = ControlsFormTemplates();
    CPopup::typedPrefix.clear();
    CPopup::lastTypedTicks = 0;
  }
  void TearDown() override {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    FormTest::TearDown();
  }
  RecordingForm* OpenControls() { return Open<RecordingForm>(kControlsForm); }
  template <class Pane>
  static Pane* Item(CForm* form, int16_t item) {
    return dynamic_cast<Pane*>(form->GetPane(item, 0));
  }
};

}  // namespace qs_test
