// The company details window: its template, the labels of the tax and registration
// numbers by country, entries limited to the stored widths (given or typed) and cut on
// whole characters, and a new name refused when its pictures folder belongs to another
// document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document/plugins.h"
#include "foundation/core/country.h"
#include "newdoc_fixture.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/nativeview.h"
#include "setup/newdoc/companyform.h"

namespace company_form_test {

using C = CCompanyForm;

// Runs the company details window without a screen and compares what it shows with what it saves.
// A test opens the form, puts text in by setting a field or sending key events, presses OK, and
// reads the result back through Stored, which looks at the globals and not at the form. The
// country is global state shared with other tests, so it is saved before each test and put back
// before the base fixture is torn down. A country has to be set before the form is opened for its
// labels to be checked.
class CompanyWindow : public qs_test::NewDocWindowsFixture {
 protected:
  void SetUp() override {
    NewDocWindowsFixture::SetUp();
    savedCountry = gCountryCode;
    // The settings may be absent; the 0 then only fills the variable, since TearDown writes the
    // letter back only where the settings exist.
    savedLetter = gDocCountrySettings ? gDocCountrySettings->letter : 0;
  }
  void TearDown() override {
    gCountryCode = savedCountry;
    if (gDocCountrySettings) gDocCountrySettings->letter = savedLetter;
    NewDocWindowsFixture::TearDown();
  }
  static std::string Stored(tGlobalText field) {
    Str255 text;
    gGlobals.Text(7, field, text);
    return PToStd(text);
  }
  // Sets the country code and the settings letter from the same number, so that code reading
  // either one sees the same country.
  void SetCountry(int country) {
    gCountryCode = tCountryLocalisation(country);
    if (gDocCountrySettings) gDocCountrySettings->letter = CountryCodefromNumber(country);
  }
  tCountryLocalisation savedCountry = 0;
  char savedLetter = 0;
};

TEST_F(CompanyWindow, TheAuthoredFormPassesTheLayoutCheck) {
  EXPECT_EQ(LayoutFaults(C::kForm), std::vector<std::string>{});
}

TEST_F(CompanyWindow, NumberLabelsFollowTheCountry) {
  struct Case {
    int country;
    std::string tax, registration;
    bool registrationShown;
  };
  // The template's own texts stand where a country names no label.
  const Case cases[] = {
      {0, "GST#", "IRD#", true},      {1, "A.B.N.", "Co.Reg#", true}, {2, "VAT#", "Co.Reg#", true},
      {3, "GST#", "IRS#:", true},     {4, "VAT#", "Co.Reg#", true},   {5, "VAT#", "Co.Reg#", true},
      {7, "VAT#", "Co.Reg#", true},   {9, "GST#", "Co.Reg#", true},   {12, "VAT#", "Co.Reg#", true},
      {13, "TPIN", "", false},        {16, "GST#", "Co.Reg#", true},  {17, "GST#", "Co.Reg#", true},
  };
  // Each country gets a window of its own, opened after the switch and closed before the next.
  // Country 13 is the one row that expects an empty registration label and a hidden number field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country);
    SetCountry(c.country);
    ASSERT_NE(Open<C>(C::kForm), nullptr);
    EXPECT_EQ(form->GetFieldString(C::kTaxLabel), c.tax);
    EXPECT_EQ(form->GetFieldString(C::kRegLabel), c.registration);
    EXPECT_EQ(Shown(C::kRegNumber), c.registrationShown);
    if (c.country == 13) Snap("setup-company-nepal");
    CloseForm();
  }
}

TEST_F(CompanyWindow, EntriesKeepToTheStoredWidthsAndWholeCharacters) {
  ASSERT_NE(Open<C>(C::kForm), nullptr);
  // Set from code, not typed, so the limit has to hold without the key-by-key refusal: of "ABCD"
  // only "ABC" may be stored.
  form->SetFieldString(C::kState, "ABCD");
  form->SetFieldString(C::kDeliveryState, "NSWX");
  // 40 two-byte characters: 80 bytes, of which the name keeps 39 characters (78 bytes).
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";
  form->SetFieldString(C::kName, accented);
  form->SetFieldString(6, "1 Long Street");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored(gtext::kState), "ABC") << "a fourth character would overrun the stored field";
  EXPECT_EQ(Stored(gtext::kDState), "NSW");
  // 39 characters of two bytes make 78. A cut at an odd byte count would leave half a character at
  // the end.
  EXPECT_EQ(Stored(gtext::kName), accented.substr(0, 78));
  EXPECT_EQ(Stored(gtext::kAddr1), "1 Long Street");
  // The shortened texts are read once more after Reopen, so they have to survive that as well as
  // the OK.
  Reopen();
  EXPECT_EQ(Stored(gtext::kState), "ABC");
  EXPECT_EQ(Stored(gtext::kName), accented.substr(0, 78));
}

// Typed as a user types, the State field takes three characters and refuses the fourth
// with a beep; OK stores the three.
TEST_F(CompanyWindow, TheStateFieldRefusesATypedFourthCharacter) {
  ASSERT_NE(Open<C>(C::kForm), nullptr);
  form->window->Show();
  // Key events go to the native window, not to a field, so State must be made the current field
  // first.
  form->GoToField(C::kState);
  auto& alerts = platform::HeadlessAlerts::Instance();
  // Beeps are counted from here, so earlier ones do not matter: three accepted keys add none, the
  // fourth adds exactly one.
  int beeps = alerts.BeepCount();
  auto type = [&](const char* key) {
    form->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, key, 0));
  };
  for (const char* key : {"N", "S", "W"}) type(key);
  EXPECT_EQ(form->GetFieldString(C::kState), "NSW");
  EXPECT_EQ(alerts.BeepCount(), beeps);
  type("X");
  EXPECT_EQ(form->GetFieldString(C::kState), "NSW");
  EXPECT_EQ(alerts.BeepCount(), beeps + 1) << "the fourth character was not refused";
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored(gtext::kState), "NSW");
}

TEST_F(CompanyWindow, ANameWhosePicturesFolderBelongsToAnotherDocumentIsRefused) {
  ASSERT_TRUE(CreateUserPlugInsHierarchy());
  const std::string custom = CustomPluginsFolder();
  ASSERT_FALSE(custom.empty());
  std::filesystem::create_directories(custom + "/Pictures for Other Co");
  const std::string before = Stored(gtext::kName);
  Str255 mine;
  PicturesFolderName(mine);
  // This document's own folder must exist at the start, or the later checks that it stays and then
  // goes would prove nothing.
  ASSERT_TRUE(std::filesystem::is_directory(custom + "/" + PToStd(mine)));

  ASSERT_NE(Open<C>(C::kForm), nullptr);
  form->SetFieldString(C::kName, "Other Co");
  EXPECT_FALSE(OK()) << "the window stays open";
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(Stored(gtext::kName), before);
  EXPECT_TRUE(std::filesystem::is_directory(custom + "/" + PToStd(mine))) << "this document's folder untouched";

  // The refused window is still open and is used again. A free name is stored, its folder appears
  // and the old one is gone, while the other document's folder stays.
  form->SetFieldString(C::kName, "Fresh Co");
  EXPECT_TRUE(OK());
  EXPECT_EQ(Stored(gtext::kName), "Fresh Co");
  EXPECT_TRUE(std::filesystem::is_directory(custom + "/Pictures for Fresh Co"));
  EXPECT_FALSE(std::filesystem::exists(custom + "/" + PToStd(mine)));
  EXPECT_TRUE(std::filesystem::is_directory(custom + "/Pictures for Other Co"));
}

}  // namespace company_form_test
