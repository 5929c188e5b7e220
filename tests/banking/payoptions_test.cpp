// The payment import's options window over a map, headless, both ways: what it shows of the
// map's options and grouping, the grouping field's list (dim for fields not read from a
// column), the enabling its radio buttons give, and the options word and grouping entry it
// leaves; and the layout of its template and of the progress window's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/payimport/payoptions.h"
#include "banking/textimport/importprogress.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xpopup.h"
#include "paymentimport_fixture.h"

namespace qs_test {
namespace payoptions {

using O = CImportPayOptions;

class PayOptionsTest : public PaymentImportFixture {
 protected:
  // Opens the window over the map, runs the step while it is up and accepts or cancels it.
  bool Run(CMapList* map, const std::function<void(O&)>& step, bool accept = true) {
    loop.steps.push_back([&, accept] {
      CForm* form = FrontForm();
      ASSERT_NE(form, nullptr);
      auto* options = dynamic_cast<O*>(form);
      ASSERT_NE(options, nullptr);
      step(*options);
      options->HitButton(accept ? O::kOKItem : O::kCancelItem, false, true);
    });
    return RunPayOptions(map);
  }
  static CForm* FrontForm() {
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (CForm* form = ModalStackForm(n)) return form;
    return nullptr;
  }
};

TEST_F(PayOptionsTest, TheWindowShowsTheMapsOptions) {
  struct Case {
    uint16_t options;
    bool ourRef, theirRef;
    int16_t method;
  };
  const std::vector<Case> cases = {
      {0, false, false, 1},
      {kPayByOurRef | kPayMethod1, true, false, 2},
      {kPayByTheirRef | kPayMethod2, false, true, 3},
      {kPayMethod1 | kPayMethod2 | kPayMethod0, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    CMapList map = TestMap(c.options);
    Run(&map, [&](O& form) {
      EXPECT_EQ(form.IsSet(O::kOurRefCheck), c.ourRef);
      EXPECT_EQ(form.IsSet(O::kTheirRefCheck), c.theirRef);
      EXPECT_EQ(form.SelectedMenuItem(O::kMethodPopup), c.method);
      EXPECT_TRUE(form.IsSet(O::kEachLineRadio));
      EXPECT_FALSE(form.GetPane(O::kGroupFieldPopup)->IsEnabled());
      EXPECT_TRUE(form.GetPane(O::kEachLineNote)->IsEnabled());
    }, false);
    EXPECT_EQ(map.options, c.options) << "cancelled: the map stays";
  }
}

TEST_F(PayOptionsTest, TheGroupingFieldListAndWhatIsLeftInTheMap) {
  CMapList map = TestMap(kPayByOurRef | kPayByTheirRef | 0x0100);
  map.entries[7].kind = kMapWorkItOut;  // OurRef: offered, dim
  map.groupingKey = 9;                  // Description
  std::vector<std::string> offered;
  Run(&map, [&](O& form) {
    auto* popup = dynamic_cast<CPopup*>(form.GetPane(O::kGroupFieldPopup, 0));
    ASSERT_NE(popup, nullptr);
    for (int16_t n = 1; n <= popup->PCountMItems(); ++n) offered.push_back(popup->MenuItemText(n));
    EXPECT_TRUE(form.IsSet(O::kGroupedRadio));
    EXPECT_EQ(form.SelectedMenuItemStr(O::kGroupFieldPopup), "Description");
    EXPECT_TRUE(form.GetPane(O::kGroupFieldPopup)->IsEnabled());
    EXPECT_FALSE(form.GetPane(O::kEachLineNote)->IsEnabled());
    // Money fields are not offered; each field the map has is, in field order.
    const std::vector<int16_t> fields = form.GroupFields();
    EXPECT_EQ(fields, (std::vector<int16_t>{4, 5, 9, 11, 13, 16}));
    form.SetCheck(O::kTheirRefCheck, false);
    form.SelectMenuItem(O::kMethodPopup, 3);
    form.SelectMenuItem(O::kGroupFieldPopup, 4);  // NameCode
  });
  EXPECT_EQ(offered, (std::vector<std::string>{"OurRef", "TransDate", "Type", "NameCode", "Description", "Contra"}));
  EXPECT_EQ(map.options, kPayByOurRef | kPayMethod2) << "the whole word replaced, the reject bit too";
  EXPECT_EQ(map.groupingKey, 1) << "NameCode is the map's first entry";
  // Each line alone again: no grouping entry, the field list dim.
  Run(&map, [&](O& form) {
    form.DoCommand(kItemMessage | O::kEachLineRadio);
    EXPECT_FALSE(form.GetPane(O::kGroupFieldPopup)->IsEnabled());
    EXPECT_FALSE(form.GetPane(O::kFieldLabel)->IsEnabled());
  });
  EXPECT_EQ(map.groupingKey, 0);
}

TEST_F(PayOptionsTest, BothTemplatesPassTheLayoutCheck) {
  for (int16_t number : {O::kForm, CImportProgress::kForm}) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    ASSERT_NE(entry, nullptr) << number;
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{}) << number;
  }
  CMapList map = TestMap();
  Run(&map, [&](O& form) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, O::kForm);
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
    EXPECT_EQ(CheckFormLayout(BuiltFormLayout(form, formTemplate)), std::vector<std::string>{});
  });
}

}  // namespace payoptions
}  // namespace qs_test
