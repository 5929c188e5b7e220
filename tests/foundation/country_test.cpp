// The country table and what follows from a document's country: tax names, labels, unit
// names, hidden menu items, the currency symbol on the formatter, the words and menu
// texts, the sample document's adaptation, and the byte-exact payment file forms.
#include "foundation/core/country.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "platform/locale.h"
#include "platform/memory.h"
#include "support/fail_capture.h"

namespace country_test {
namespace {

// Turns a std::string into a Pascal string for a call's argument. The bytes live inside the
// object, so the pointer it converts to is good only as long as the object: for a temporary, until
// the end of the full expression.
struct P {
  explicit P(const std::string& text) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

std::string Text(ConstStringPtr p) {
  return PToStd(p);
}

// What the menu hooks were asked to show.
std::vector<std::pair<int32_t, std::string>> gMenuTexts;
// The (from, to) pairs of tax codes that the retag hook was called with.
std::vector<std::pair<std::string, std::string>> gRetagged;

// Every test starts in New Zealand with no document and leaves the globals as it found them.
class Country : public testing::Test {
 protected:
  void SetUp() override {
    gMenuTexts.clear();
    gRetagged.clear();
    gNoGUI = false;
    // The hooks are emptied before Localise runs, so no recorder set by an earlier test is called
    // from here.
    gLocalisationHooks = {};
    gDocCountrySettings = nullptr;
    gCountryCode = 0;
    // Comes last because it works from the document pointer and the country number set above.
    Localise();
  }
  void TearDown() override {
    gNoGUI = false;
    gLocalisationHooks = {};
    // The pointer may still lead to document_, or to a test's local settings that are already
    // gone, so it has to be cleared before Localise runs.
    gDocCountrySettings = nullptr;
    gCountryCode = 0;
    Localise();
  }

  // Opens a "document" of the country letter and province, and applies it.
  void OpenDocument(char letter, const char* subLocale = "") {
    // Only the letter and the province are replaced; a currency symbol that a test has put into
    // document_ beforehand stays and takes effect in the Localise call below.
    document_.letter = letter;
    StdToP(subLocale, document_.subLocale);
    gDocCountrySettings = &document_;
    Localise();
  }

  void InCountry(tCountryLocalisation country) {
    // A document with a country letter would override the number set here, so there must be none.
    gDocCountrySettings = nullptr;
    gCountryCode = country;
    Localise();
  }

  // Kept in the fixture because gDocCountrySettings goes on pointing to it after OpenDocument
  // returns.
  tCountrySettings document_;
};

TEST_F(Country, LettersAndNumbersMapBothWays) {
  // A letter's place in the string is its country number: 'N' is 0, 'U' is 3, 'c' is 17.
  const char letters[] = "NAGUSFRMHCZTVXPIEc";
  for (int n = 0; n < kCountryCount; ++n) {
    EXPECT_EQ(CountryCodefromNumber(n), letters[n]) << n;
    EXPECT_EQ(CountryNumberfromCode(letters[n]), n) << letters[n];
  }
  // Letters are case-sensitive: "c" is a country of its own, "n" is none.
  for (char unknown : {'n', 'Q', 'z', '\0', '-'}) EXPECT_EQ(CountryNumberfromCode(unknown), 0);
  // A number outside the table gives NUL, while an unknown letter gives 0, which is also the
  // number of 'N'; the number alone does not tell the two apart.
  for (int outside : {-1, 18, 255}) EXPECT_EQ(CountryCodefromNumber(outside), '\0') << outside;
}

TEST_F(Country, TableGivesEachCountrysNamesLabelsTaxAndBankForm) {
  struct Case {
    int country;
    const char* friendlyName;
    const char* taxLabel;
    const char* companyLabel;
    bool taxTable, twoTier;
    tConform bank;
    const char* bankForm;
  } cases[] = {
      {0, "NZ", "GST Reg No", "IRD #", true, false, kConformBank2_4_7_3Dashed,
       "00-0000-0000000-000"},
      {1, "Aus", "ABN", "ACN", true, false, kConformBank3_3_9Dashed, "000-000-000000000"},
      {2, "UK", "VAT Reg No", "", true, false, kConformNone, ""},
      {3, "US", "Sales Tax ID", "IRS #", true, false, kConformNone, ""},
      {4, "Singapore", "GST Reg No", "", false, false, kConformNone, ""},
      {5, "World", "VAT Reg No", "", true, false, kConformNone, ""},
      {6, "", "", "", false, false, kConformNone, ""},
      {7, "Malaysia", "GST Reg No", "", true, false, kConformNone, ""},
      {8, "", "", "", false, false, kConformNone, ""},
      {9, "Canada", "GST#", "PST/QST #", true, true, kConformNone, ""},
      {10, "", "", "", false, false, kConformNone, ""},
      {11, "", "", "", false, false, kConformNone, ""},
      {12, "SA", "VAT Reg No", "", true, false, kConformNone, ""},
      {13, "Nepal", "TPIN", "", true, false, kConformBank3_7_3Dashed, "000-0000000-000"},
      {14, "", "", "", false, false, kConformNone, ""},
      {15, "", "", "", false, false, kConformNone, ""},
      {16, "EU", "VAT Reg No", "", true, false, kConformNone, ""},
      {17, "Canada", "GST#", "", true, false, kConformNone, ""},
      {18, "", "", "", false, false, kConformNone, ""},  // outside the table
      {-1, "", "", "", false, false, kConformNone, ""},
  };
  // Some numbers inside the table, such as 6 and 8, have a letter but empty names and no tax
  // table; they must answer just like the numbers outside it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country);
    EXPECT_EQ(Text(GetLocaleFriendlyName(c.country)), c.friendlyName);
    EXPECT_EQ(CountryHasTaxTable(c.country), c.taxTable);
    EXPECT_EQ(CountryHasTwoTierTax(c.country), c.twoTier);
    EXPECT_EQ(CountryBankAcctIn(c.country), c.bank);
    // The rule for accounts read in and the one for accounts written out are the same in every
    // row.
    EXPECT_EQ(CountryBankAcctOut(c.country), c.bank);
    EXPECT_EQ(Text(CountryBankFormat0(c.country)), c.bankForm);
    // GetLocaleVar takes no country and reads gCountryCode, so the two numbers outside the table
    // stop here and are never made current.
    if (c.country < 0 || c.country >= kCountryCount) continue;
    // Set without calling Localise: the labels asked for below follow the current number directly,
    // unlike the tax names, which Localise fills in.
    gCountryCode = tCountryLocalisation(c.country);
    Str255 label;
    // Variable 20 is the tax number's label, 21 the company number's; 24 is empty for every
    // country.
    GetLocaleVar(20, label);
    EXPECT_EQ(Text(label), c.taxLabel);
    GetLocaleVar(21, label);
    EXPECT_EQ(Text(label), c.companyLabel);
    GetLocaleVar(24, label);
    EXPECT_EQ(Text(label), "");
  }
}

TEST_F(Country, LocaliseTakesTaxNamesFromTheLocaleTag) {
  struct Case {
    char letter;
    const char* subLocale;
    const char* tag;
    int country;
    const char* taxName;
    const char* firstTier;
    const char* secondTierVar;  // locale variable 23: three blanks for none
  } cases[] = {
      {'N', "", "N", 0, "GST", "GST", "   "},      {'A', "", "A", 1, "GST", "GST", "   "},
      {'G', "", "G", 2, "VAT", "VAT", "   "},      {'U', "", "U", 3, "Tax", "TAX", "   "},
      {'X', "", "X", 13, "VAT", "VAT", "   "},     {'C', "", "C", 9, "Tax", "GST", "PST"},
      {'C', "BC", "C-BC", 9, "Tax", "GST", "PST"}, {'C', "AB", "C-AB", 9, "GST", "GST", "   "},
      {'C', "ON", "C-ON", 9, "HST", "HST", "   "}, {'C', "QC", "C-QC", 9, "Tax", "GST", "QST"},
      {'C', "NU", "C-NU", 9, "GST", "GST", "   "}, {'E', "", "E", 16, "VAT", "VAT", "   "},
      {'Q', "", "N", 0, "GST", "GST", "   "},  // not in the table: country 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + c.subLocale);
    // Letter and province are joined into the tag that picks the tax names: 'C' with "BC" gives
    // "C-BC", where GST and PST stand side by side under the name "Tax", while "C-ON" has the
    // single tax HST as name and first tier.
    OpenDocument(c.letter, c.subLocale);
    EXPECT_STREQ(GetLocaleStr(), c.tag);
    EXPECT_EQ(gCountryCode, c.country);
    EXPECT_EQ(Text(gTaxName), c.taxName);
    Str255 var;
    GetLocaleVar(22, var);
    EXPECT_EQ(Text(var), c.firstTier);
    // A missing second tier reads as three blanks and not as an empty string, so a caller cannot
    // test the length to find out.
    GetLocaleVar(23, var);
    EXPECT_EQ(Text(var), c.secondTierVar);
  }
}

TEST_F(Country, TagWithoutARowLeavesTaxNamesAsTheyWere) {
  // Quebec comes first so that there are known names, "Tax" and "QST", for the failed lookups to
  // leave standing.
  OpenDocument('C', "QC");
  // An unknown province, and one too long for the tag (never cut into "C-ON").
  for (const char* province : {"ZZ", "ONT"}) {
    OpenDocument('C', province);
    EXPECT_EQ(gCountryCode, kCountryCanada);
    EXPECT_EQ(Text(gTaxName), "Tax") << province;
    EXPECT_EQ(Text(gTaxName2), "QST") << province;
  }
  // "ONT" was opened last. It does not fit, so the province is left out and the dash remains; cut
  // to "C-ON" it would have matched Ontario and changed the tax to HST.
  EXPECT_STREQ(GetLocaleStr(), "C-");
}

TEST_F(Country, WithoutADocumentCountryTheCurrentCountryDecides) {
  InCountry(kCountryUK);
  EXPECT_STREQ(GetLocaleStr(), "G");
  EXPECT_EQ(Text(gTaxName), "VAT");
  // A document without a country letter keeps the current country; its province is ignored.
  OpenDocument('\0', "QC");
  // CountryNumberfromCode turns '\0' into 0, New Zealand, so Localise has to treat a missing
  // letter as no country at all. An unknown letter such as 'Q' does fall back to country 0.
  EXPECT_EQ(gCountryCode, kCountryUK);
  EXPECT_STREQ(GetLocaleStr(), "G");
}

TEST_F(Country, CurrencyUnitNamesFollowTheCodeElseTheCountry) {
  struct Case {
    const char* code;  // null: no code
    int country;
    const char* unit;
    const char* units;
    const char* cent;
    const char* cents;
  } cases[] = {
      {"GBP", 0, "pound", "pounds", "penny", "pence"},
      {"gbp", 0, "pound", "pounds", "penny", "pence"},
      {"NPR", 0, "rupee", "rupees", "paisa", "paisa"},
      {"EUR", 0, "euro", "euro", "cent", "cents"},
      {"NZD", 2, "dollar", "dollars", "cent", "cents"},
      {nullptr, 16, "euro", "euro", "cent", "cents"},
      {nullptr, 13, "rupee", "rupees", "paisa", "paisa"},
      {nullptr, 2, "pound", "pounds", "penny", "pence"},
      {nullptr, 3, "dollar", "dollars", "cent", "cents"},
      {"", 2, "pound", "pounds", "penny", "pence"},  // an empty code counts as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code ? c.code : "(null)") + " in " + std::to_string(c.country));
    // Set directly, without Localise: the unit names must follow the current number at once. A
    // currency code comes before it, so "NZD" gives dollars even in country 2, whose own unit is
    // the pound.
    gCountryCode = tCountryLocalisation(c.country);
    // A named object, because the pointer taken from it below is used until the end of the loop
    // body.
    P code(c.code ? c.code : "");
    ConstStringPtr given = c.code ? static_cast<ConstStringPtr>(code) : nullptr;
    EXPECT_STREQ(GetCurrencyUnitName(given, false), c.unit);
    EXPECT_STREQ(GetCurrencyUnitName(given, true), c.units);
    EXPECT_STREQ(GetCurrencyDecimalUnitName(given, false), c.cent);
    EXPECT_STREQ(GetCurrencyDecimalUnitName(given, true), c.cents);
  }
}

TEST_F(Country, GSTInAHandleBecomesTheTaxName) {
  auto convert = [](const std::string& text) {
    Handle h = nullptr;
    PtrToHand(text.data(), &h, Size(text.size()));
    ConvertGSTToLocaleTaxName(h);
    // The text in a handle has no end mark; its length is the handle's size, read again after the
    // conversion.
    std::string out(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    return out;
  };
  // In New Zealand the tax name is GST itself, and the text stays as it is, lower-case spellings
  // included.
  EXPECT_EQ(convert("GST Report: gst, Gst and GSGST"), "GST Report: gst, Gst and GSGST");
  InCountry(kCountryUK);
  // The three letters are replaced in any mix of case and also inside a word. In "GSGST" the third
  // letter breaks the first match but begins the real one, so the search must take it up again
  // there: the result is "GSVAT".
  EXPECT_EQ(convert("GST Report: gst, Gst and GSGST"), "VAT Report: VAT, VAT and GSVAT");
  // Shorter than the three letters sought: nothing can match, and the text comes back whole.
  EXPECT_EQ(convert("GS"), "GS");
  OpenDocument('C', "ON");
  EXPECT_EQ(convert("Total GST"), "Total HST");
  // A null handle is accepted and does nothing.
  ConvertGSTToLocaleTaxName(nullptr);
}

TEST_F(Country, ExcludeForLocaleHidesOtherCountriesItems) {
  struct Case {
    char letter;
    const char* subLocale;
    const char* item;
    bool hidden;
  } cases[] = {
      {'N', "", "GST Report", false},
      {'N', "", "VAT Report", true},
      {'G', "", "VAT Return", false},
      {'G', "", "vat report (detailed)", false},
      {'G', "", "GST Report", true},
      {'C', "", "GST Report", true},  // Canada has its own reports
      {'C', "", "VAT Report", true},
      {'U', "", "GST Report", true},
      {'A', "", "Payroll (UK)", true},
      {'G', "", "Payroll (UK)", false},
      {'G', "", "Payroll (uk)", false},
      {'A', "", "Sales (Retail)", false},
      {'A', "", "Sales (Retail) (NZ)", true},
      {'N', "", "Sales (Retail) (NZ)", false},
      {'c', "", "GST Report", false},  // no tax names of its own: New Zealand's stay
      {'c', "", "Year End (canada)", false},
      {'A', "", "Open (Aus", false},  // no closing bracket
      {'A', "", "Bank Feed ()", false},
  };
  for (const Case& c : cases) {
    // The rows share the globals without a reset between them, so their order counts: the first
    // 'c' row relies on the 'N' row before it having left GST as the tax name.
    OpenDocument(c.letter, c.subLocale);
    // An item can be hidden for the tax it names or for the country in its last brackets. In
    // Australia "Sales (Retail)" stays, since Retail is no country, but "Sales (Retail) (NZ)"
    // goes.
    EXPECT_EQ(ExcludeForLocale(P(c.item)), c.hidden) << c.letter << " " << c.item;
  }
}

TEST_F(Country, LocaliseSetsTheDocumentsCurrencySymbolOnTheFormatter) {
  // Fixes the locale, so that the formatter's default symbol is "$" whatever the machine's own
  // settings are.
  platform::SetLocaleID("en_AU");
  gFormat = new CNumFormatter;
  struct Case {
    const char* symbol;
    uint8_t position;
    const char* shown;
    bool after;
  } cases[] = {
      {"€", kCurrencySymbolAfter, "€", true},  {"NZ$", 0, "NZ$", false}, {"kr", 1, "kr", false},
      {"", kCurrencySymbolAfter, "$", false},   // the locale's default
      {"ABCDEFGHIJKL", 0, "ABCDEFGHI", false},  // the formatter keeps 9 bytes
  };
  for (const Case& c : cases) {
    StdToP(c.symbol, document_.currencySymbol);
    // Symbol and position must be in the document before OpenDocument, whose Localise call passes
    // them to the formatter. Position 1 still puts "kr" in front, and with no symbol the position
    // is ignored: the default "$" stays in front although the row asks for after.
    document_.currencySymbolPosition = c.position;
    OpenDocument('N');
    EXPECT_EQ(Text(gFormat->CurrencySymbol()), c.shown) << c.symbol;
    EXPECT_EQ(gFormat->CurrencySymbolAfter(), c.after) << c.symbol;
  }
  Str255 amount;
  StdToP("€", document_.currencySymbol);
  document_.currencySymbolPosition = 0;
  OpenDocument('E');
  // The symbol appears only because its flag is joined to the format number.
  gFormat->FmtFtoP(1 | kFmtCurrencySymbol, 12.5, amount);
  EXPECT_EQ(Text(amount), "€12.50");
  gDocCountrySettings = nullptr;
  Localise();
  // Without a document the euro set above must not linger; the locale's own symbol returns.
  EXPECT_EQ(Text(gFormat->CurrencySymbol()), "$");
  delete gFormat;
  // TearDown calls Localise once more, so the pointer must not be left leading to the deleted
  // formatter.
  gFormat = nullptr;
  platform::SetLocaleID("");
}

// Without a symbol of its own a document shows its country's currency wherever it is
// opened: an en_GB user's New Zealand books are in dollars, not pounds.
TEST_F(Country, WithoutASymbolADocumentShowsItsCountrysCurrencyNotTheLocales) {
  struct Case {
    const char* locale;
    char letter;
    const char* amount;  // -943 as money with the symbol
  } const cases[] = {
      {"en_GB", 'N', "-$943.00"}, {"en_GB", 'A', "-$943.00"}, {"en_GB", 'G', "-\u00A3943.00"},
      {"en_NZ", 'G', "-\u00A3943.00"}, {"en_US", 'E', "-\u20AC943.00"}, {"de_DE", 'E', "-943,00 \u20AC"},
      {"en_GB", 'F', "-\u00A3943.00"},  // no currency of its own: the locale's
  };
  for (const Case& c : cases) {
    platform::SetLocaleID(c.locale);
    // A new formatter for each row, made after the locale is set, so nothing carries over from the
    // previous locale.
    gFormat = new CNumFormatter;
    // A length byte of zero makes the symbol empty, which leaves the choice to the document's
    // country.
    document_.currencySymbol[0] = 0;
    document_.currencySymbolPosition = 0;
    OpenDocument(c.letter);
    Str255 amount;
    // The country supplies only the symbol; separators and placing remain the locale's. The same
    // euro document reads "-€943.00" under en_US and "-943,00 €" under de_DE.
    gFormat->FmtFtoP(1 | kFmtCurrencySymbol, -943, amount);
    EXPECT_EQ(Text(amount), c.amount) << c.locale << " " << c.letter;
    delete gFormat;
    gFormat = nullptr;
  }
  gDocCountrySettings = nullptr;
  platform::SetLocaleID("");
}

void RecordMenuTitle(int16_t menu, const char* title) {
  // Titles share one list with the command texts, so the menu number is negated to keep the two
  // apart: menu 127 is recorded as -127.
  gMenuTexts.emplace_back(-menu, title);
}
void RecordCommandText(int32_t command, const char* text) {
  gMenuTexts.emplace_back(command, text);
}
void RecordRetag(const char* from, const char* to) {
  gRetagged.emplace_back(from, to);
}

TEST_F(Country, LocaliseWordsAndMenusForTheUSA) {
  gLocalisationHooks.setMenuTitle = RecordMenuTitle;
  gLocalisationHooks.setCommandText = RecordCommandText;
  // The hooks have to be in place by now, since it is the Localise call in here that uses them.
  OpenDocument('U');
  EXPECT_EQ(Text(gCheque), "Check");
  EXPECT_EQ(Text(gcheque), "check");
  std::vector<std::pair<int32_t, std::string>> expected = {
      {-127, "Inquiries"},           {2069, "Set Color"},
      {12500, "Account Inquiry"},    {3100, "Customize List View..."},
      {3079, "Adjust Tax Rounding"},
  };
  // Comparing the whole list checks the order of the calls as well, and that nothing else was
  // changed.
  EXPECT_EQ(gMenuTexts, expected);

  gMenuTexts.clear();
  OpenDocument('G');
  EXPECT_EQ(Text(gCheque), "Cheque");
  EXPECT_EQ(Text(gcheque), "cheque");
  // For the UK only this one text is sent. It carries the tax name, "Tax" for the USA and "VAT"
  // here.
  expected = {{3079, "Adjust VAT Rounding"}};
  EXPECT_EQ(gMenuTexts, expected);
}

TEST_F(Country, WithoutUserInterfaceLocaliseTouchesNoWordsOrMenus) {
  gLocalisationHooks.setMenuTitle = RecordMenuTitle;
  gLocalisationHooks.setCommandText = RecordCommandText;
  // Must be set before the document is opened. The fixture's own Localise call ran with the user
  // interface on, so the words already stand at "Cheque".
  gNoGUI = true;
  OpenDocument('U');
  // Tax names are no part of the user interface and still follow the document.
  EXPECT_EQ(Text(gTaxName), "Tax");
  EXPECT_EQ(Text(gCheque), "Cheque");
  EXPECT_TRUE(gMenuTexts.empty());
}

TEST_F(Country, SampleDocumentTakesTheCurrentCountry) {
  gLocalisationHooks.retagAccountTaxCodes = RecordRetag;
  struct Case {
    tCountryLocalisation country;
    char letter;
    const char* newTaxCode;  // null: the accounts keep "G"
    bool twoTier;
    const char* subLocale;
  } cases[] = {
      {kCountryUK, 'G', "V", false, ""},          {kCountryWorld, 'F', "V", false, ""},
      {kCountrySouthAfrica, 'V', "V", false, ""}, {kCountryEU, 'E', "V", false, ""},
      {kCountryUSA, 'U', "TAX", false, ""},       {kCountryNewZealand, 'N', nullptr, false, ""},
      {kCountryCanada, 'C', nullptr, true, "ON"}, {17, 'c', nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    gRetagged.clear();
    tCountrySettings sample;
    // Starting from true shows both outcomes: Canada keeps the second tier, every other row must
    // have it cleared.
    sample.twoTierTax = true;  // the sample as shipped
    gDocCountrySettings = &sample;
    gCountryCode = c.country;
    // Works on the document behind gDocCountrySettings and takes the country from gCountryCode, so
    // both are set first; the new letter, tier and province are written into sample.
    HackDovaLocalisation();
    EXPECT_EQ(sample.letter, c.letter);
    // Either no call at all or exactly one, from "G" to the new code.
    std::vector<std::pair<std::string, std::string>> expected;
    if (c.newTaxCode) expected.emplace_back("G", c.newTaxCode);
    EXPECT_EQ(gRetagged, expected);
    EXPECT_EQ(sample.twoTierTax, c.twoTier);
    EXPECT_EQ(Text(sample.subLocale), c.subLocale);
  }
  // The last sample went out of scope with the loop, so the pointer to it is dropped.
  gDocCountrySettings = nullptr;
}

TEST_F(Country, SampleDocumentWithoutAccountsTableFails) {
  tCountrySettings sample;
  gDocCountrySettings = &sample;
  gCountryCode = kCountryUK;
  // SetUp has emptied the hooks, so the change from "G" to "V" that the UK needs has nothing to
  // carry it out, and this counts as a failure.
  EXPECT_THROW(HackDovaLocalisation(), qs_test::FailCalled);
  gCountryCode = kCountryAustralia;  // nothing to retag: no table needed
  EXPECT_NO_THROW(HackDovaLocalisation());
  EXPECT_EQ(sample.letter, 'A');
}

// Runs TrimStr, which changes the text in place, and returns what is left of it. The yes or no
// answer and the running hash are handed out only if asked for.
std::string Trimmed(const std::string& input, int16_t width, tConform rule, bool* answer = nullptr,
                    double* hash = nullptr) {
  Str255 text;
  StdToP(input, text);
  bool result = TrimStr(text, width, rule, hash);
  if (answer) *answer = result;
  return Text(text);
}

// Rules 0 to 3 and 15 shape text. Rule 0 trims the ends and drops bytes from "z" up, so both bytes
// of "é" go. Rule 1 drops punctuation as well, before the width is applied: "Smith & Sons, Ltd."
// at width 8 leaves "Smith  S". Rule 2 also turns letters into capitals. Rules 3 and 15 fill up
// with blanks on the right, and 15 keeps the dash.
TEST_F(Country, TrimStrConformsPaymentFileFields) {
  struct Case {
    const char* input;
    int16_t width;
    // Held as an int and cast in the loop, so that a row can pass a number such as -1.
    int rule;
    const char* expected;
  } cases[] = {
      {"  Smith & Sons {z} y ", 20, 0, "Smith & Sons  y"},  // "z" and above dropped
      {"xyz~", 10, 0, "xy"},
      {"Café Ltd", 10, 0, "Caf Ltd"},
      {"Smith & Sons, Ltd.", 30, 1, "Smith  Sons Ltd"},
      {"Smith & Sons, Ltd.", 8, 1, "Smith  S"},
      {"smith-jones 4", 20, 2, "SMITHJONES 4"},
      {"ab-c", 5, 3, "ABC  "},
      {"  ab-c", 5, 3, "ABC  "},
      {"abcdefgh", 5, 3, "ABCDE"},
      {"123", 6, 4, "000123"},
      {"1234567", 6, 4, "234567"},
      {" 12 ", 6, 4, "000012"},
      {"00123", 6, 14, "   123"},
      {"0", 4, 14, "   0"},
      {"000", 3, 14, "  0"},
      {"1020", 6, 14, "  1020"},
      {"9876543", 4, 14, "6543"},
      {"ref-12/a b", 12, 15, "REF-12A B   "},
      {"  x  ", 4, 13, "x"},  // 13 is a bank form only: no rule here
      {"  a long reference  ", 6, -1, "a long"},
      {"abc", 0, 0, ""},
      {"abc", -5, 3, ""},
      {"naïve", 3, -1, "na"},  // never cut inside a character
  };
  // Rules 4 and 14 shape numbers, aligned right and keeping the last digits when there are too
  // many: "1234567" at width 6 gives "234567". Rule 4 fills with zeros. Rule 14 fills with blanks
  // and blanks out leading zeros, but keeps one digit, so "000" gives "  0".
  for (const Case& c : cases) {
    bool answer = false;
    EXPECT_EQ(Trimmed(c.input, c.width, tConform(c.rule), &answer), c.expected)
        << c.input << " width " << c.width << " rule " << c.rule;
    // The answer is true in every row, even where text was cut or a width of zero or less left
    // nothing.
    EXPECT_TRUE(answer);
  }
}

TEST_F(Country, TrimStrHandsBankRulesToTheBankForm) {
  bool answer = false;
  double hash = 0;
  // The width of 3 is ignored for a bank rule: the form itself fixes the length, here 19
  // characters.
  EXPECT_EQ(Trimmed("1-2-3-4", 3, kConformBank2_4_7_3Dashed, &answer, &hash),
            "01-0002-0000003-004");
  EXPECT_TRUE(answer);
  // The hash is the second part followed by the third as seven digits: 2 * 10,000,000 + 3.
  EXPECT_EQ(hash, 20'000'003.0);
  // Three parts do not fill a four-part form, so the answer is false and the text is untouched.
  EXPECT_EQ(Trimmed("1-2-3", 30, kConformBank2_4_7_2, &answer), "1-2-3");
  EXPECT_FALSE(answer);
}

TEST_F(Country, BankAccountsTakeTheirRulesForm) {
  struct Case {
    const char* input;
    int rule;
    const char* expected;  // null: refused, text unchanged
    double hash;           // added to the running total
  } cases[] = {
      {"1-2-3-4", 5, "01-0002-0000003-004", 20'000'003},
      {"12-3456-1234567-00", 5, "12-3456-1234567-000", 34'561'234'567},
      {"12-3456-1234567-00", 6, "1234561234567000", 34'561'234'567},
      {"12-3456-1234567-00", 7, "12345601234567000", 34'561'234'567},
      {"12-3456-1234567-00", 8, "123456012345670000", 34'561'234'567},
      {"12-345-1234567-00", 9, "123451234567000", 3'451'234'567},
      {"12-3456-1234567-00", 10, "12-3456-01234567-000", 34'561'234'567},
      {"12-3456-1234567-00", 12, "123456123456700", 34'561'234'567},
      {"62-123-12345", 11, "062-123-000012345", 0},
      {"1-2-3", 13, "001-0000002-003", 0},
      {"12-3456-1234567-00-9", 5, "12-3456-1234567-000", 34'561'234'567},  // rest ignored
      {" 1-+2-3 -4", 6, "0100020000003004", 20'000'003},                   // read as "%ld" reads
      {"12-3456-1234567", 5, nullptr, 0},   // three parts for a four-part form
      {"12-3456-1234567-", 5, nullptr, 0},  // an empty last part
      {"12--1234567-00", 6, nullptr, 0},    // an empty part
      {"123456", 11, nullptr, 0},
      {"", 13, nullptr, 0},
      {"12-ab-1234567-00", 5, nullptr, 0},                 // a part that is no number
      {"12-3456-99999999999999999999-00", 5, nullptr, 0},  // too large to read
  };
  // Each part is read as a number and padded again to the width its rule gives. With rule 5 the
  // last part "00" becomes "000", and the hash gains 3456 * 10,000,000 + 1234567 = 34,561,234,567.
  // The three-part forms, rules 11 and 13, add nothing to it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " rule " + std::to_string(c.rule));
    Str255 text;
    StdToP(c.input, text);
    // Starting at 100 shows that the hash is added to and not overwritten, and that a refused
    // account leaves the total alone.
    double hash = 100;
    bool answer = FormatBankAccountStr(text, tConform(c.rule), &hash);
    EXPECT_EQ(answer, c.expected != nullptr);
    // A refused account must come back exactly as typed, not half rewritten.
    EXPECT_EQ(Text(text), c.expected ? c.expected : c.input);
    EXPECT_EQ(hash, 100 + c.hash);
  }
  // A part may be 32 bytes long, not 33.
  Str255 text;
  // Leading zeros make the part 32 bytes long while its value stays 3, so that length alone
  // decides between this case and the next.
  StdToP("1-2-" + std::string(31, '0') + "3-4", text);
  EXPECT_TRUE(FormatBankAccountStr(text, kConformBank2_4_7_3Dashed, nullptr));
  EXPECT_EQ(Text(text), "01-0002-0000003-004");
  std::string overLong = "1-2-" + std::string(32, '0') + "3-4";
  StdToP(overLong, text);
  EXPECT_FALSE(FormatBankAccountStr(text, kConformBank2_4_7_3Dashed, nullptr));
  EXPECT_EQ(Text(text), overLong);
  // Other rules change nothing.
  for (int rule : {-1, 0, 4, 14, 15, 99}) {
    // The text is filled in afresh for each rule, since the call works in place.
    StdToP("1-2-3-4", text);
    // True here means only that there was nothing to refuse: numbers that are no bank form, rules
    // 4 and 14 among them, pass the text through.
    EXPECT_TRUE(FormatBankAccountStr(text, tConform(rule), nullptr)) << rule;
    EXPECT_EQ(Text(text), "1-2-3-4") << rule;
  }
}

TEST_F(Country, CountryBankFormsReadTheirOwnTemplates) {
  // The countries that have a bank form in the table test above. The zero template and the rule
  // are separate answers for a country, and this keeps the two in step.
  for (int country : {kCountryNewZealand, kCountryAustralia, kCountryNepal}) {
    Str255 text;
    // Copied because the formatting writes into its argument, and the template is handed out as a
    // constant string.
    CopyPString(CountryBankFormat0(country), text);
    std::string shape = Text(text);
    EXPECT_TRUE(FormatBankAccountStr(text, CountryBankAcctIn(country), nullptr)) << country;
    // An account of zeros must come out just as it went in: for Australia "000-000-000000000"
    // already has the 3-3-9 shape.
    EXPECT_EQ(Text(text), shape) << country;
  }
}

}  // namespace

}  // namespace country_test
