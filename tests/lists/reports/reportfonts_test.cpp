// Fonts by number and by registry index: the font dialog's family numbers with the report
// engine's fallbacks, an edit field set to a font of the user interface's registry, and a
// registry font missing here drawn as its substitute's match.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text/pstring.h"
#include "framework/edittext_fixture.h"
#include "framework/forms/fontdialog.h"
#include "lists/reports/device/fontnumbers.h"
#include "render/fontregistry.h"
#include "render/renderhooks.h"
#include "support/errorlog.h"
#include "support/pstr.h"

namespace qs_test {
namespace reportfonts_test {

class FontNumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gFontNumberHooks;
    InstallFontNumberHooks();
  }
  void TearDown() override { gFontNumberHooks = saved_; }
  FontNumberHooks saved_;
};

TEST_F(FontNumbersTest, KnownFamiliesRoundTripAndTheRestFallBackAsLogged) {
  struct {
    const char* name;
    const char* numbersAs;  // the family whose number it gets
    int errors;             // fallbacks logged
  } const cases[] = {
      {"DejaVu Sans", "DejaVu Sans", 0},
      {"Helvetica", "Helvetica", 0},       // a classic family
      {"DejaVuSans-Bold", "DejaVu Sans", 1},  // a face's PostScript name
      {"No Such Family", "Lucida Grande", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorLog log;
    const int16_t number = FindFontFamilyNumberFromName(c.name);
    EXPECT_EQ(number, OwnFamilyNumber(c.numbersAs));
    EXPECT_EQ(int(ErrorLog::Lines().size()), c.errors);
    if (c.errors >= 1) EXPECT_TRUE(log.Has(std::string("ATSFontFamilyFindFromQuickDrawName failed for ") + c.name));
    if (c.errors == 2) EXPECT_TRUE(log.Has(std::string("ATSFontFamilyFindFromName failed for ") + c.name));
  }
  EXPECT_EQ(FindFontNameFromFamilyNumber(FindFontFamilyNumberFromName("DejaVu Serif")), "DejaVu Serif");
  EXPECT_EQ(FindFontNameFromFamilyNumber(21), "Helvetica");
  ErrorLog log;
  EXPECT_EQ(FindFontNameFromFamilyNumber(FindFontFamilyNumberFromName("No Such Family")), "Lucida Grande");
  EXPECT_TRUE(log.Has("ATSFontFamilyGetQuickDrawName and ATSFontFamilyGetName both failed!"));
}

class EditFieldFontTest : public EditFieldTest {
 protected:
  void SetUp() override {
    EditFieldTest::SetUp();
    saved_ = gFontNumberHooks;
    InstallRenderHooks();
    registry_ = GlobalFontRegistry();
    first_ = int16_t(registry_->Count() + 1);
    registry_->AddString(P("DejaVu Serif"));
    registry_->AddString(P("Arial"));
  }
  void TearDown() override {
    gFontNumberHooks = saved_;
    EditFieldTest::TearDown();
  }
  FontNumberHooks saved_;
  CFontRegistry* registry_ = nullptr;
  int16_t first_ = 1;
};

TEST_F(EditFieldFontTest, AFieldTakesTheRegistrysFontAndAnIndexItLacksChangesNothing) {
  CXEditText* field = MakeField("Total");
  ErrorLog log;
  field->SetFontStyle(first_, 14, 1);
  EXPECT_TRUE(ErrorLog::Lines().empty());
  EXPECT_EQ(PToStd(reinterpret_cast<ConstStringPtr>(field->fontName)), "DejaVu Serif");
  EXPECT_EQ(field->NativeText()->fontFamily, "DejaVu Serif");
  EXPECT_EQ(field->NativeText()->fontStyle, 1);
  EXPECT_EQ(field->NativeText()->fontSize, 14);
  EXPECT_EQ(field->GetFontSize(), 14);

  // A Windows family missing here: its macOS counterpart, which the canvas matches.
  field->SetFontStyle(first_ + 1, 12, 0);
  EXPECT_EQ(field->NativeText()->fontFamily, "Helvetica");

  for (int32_t index : {int32_t(registry_->Count() + 1), 0, -3, 70000}) {
    SCOPED_TRACE(index);
    ErrorLog lacking;
    field->SetFontStyle(index, 20, 2);
    EXPECT_TRUE(lacking.Has("invalid font index"));
    EXPECT_EQ(field->NativeText()->fontFamily, "Helvetica");
    EXPECT_EQ(field->NativeText()->fontSize, 12);
  }
}

}  // namespace reportfonts_test
}  // namespace qs_test
