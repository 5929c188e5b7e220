// Dialogs under GTK over the sample company's document, opened in the test itself: the
// document in a folder of the test's own, the session's hooks, and the layout check of a
// built-in form against what GTK made of it.
#pragma once

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "app/sample_company.h"
#include "app/shell/appresources.h"
#include "framework/forms/formtemplate.h"
#include "gui/framework/dialog_support.h"
#include "gui/framework/layout_faults.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {

class GtkSampleDialogTest : public GtkDialogTest {
 protected:
  void SetUp() override {
    GtkDialogTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    GtkDialogTest::TearDown();
  }

  TempFolder folder{"sampledialog"};
};

// The layout check's faults of the built-in form as the window shows it.
inline std::vector<std::string> BuiltInFormFaults(CForm* form, int16_t formNumber,
                                                  platform::NativeWindow& window) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, formNumber);
  FormTemplate formTemplate{};
  if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
  return AllocationFaults(*form, formTemplate, window);
}

}  // namespace qs_test
