// The country table and the functions that read it, the applying of a document's country
// to the program, and the conforming of payment file fields and bank account numbers.
// The bank account forms feed files that banks read: widths and padding are exact.
#include "foundation/core/country.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "platform/memory.h"

// Null while no document supplies settings; the functions here test for that and then work from
// gCountryCode alone. Nothing here allocates or frees the settings.
tCountrySettings* gDocCountrySettings = nullptr;
tCountryLocalisation gCountryCode = 0;
// The leading octal escape is the P-string length byte, so it has to change together with the
// text. These are the values in force until Localise finds a row for the locale tag.
Str15 gTaxName = "\3GST";
Str15 gTaxName1 = "\3GST";
Str15 gTaxName2 = "\3PST";
Str15 gCheque = "\6Cheque";
Str15 gcheque = "\6cheque";
LocalisationHooks gLocalisationHooks;

namespace {

// A P-string literal made at compile time.
struct PLiteral {
  unsigned char bytes[32] = {};
  // Not marked explicit, so the table rows can give plain string literals. Text past 31 characters
  // is dropped, which keeps the length byte and the text inside the 32 bytes.
  constexpr PLiteral(const char* text) {
    int n = 0;
    while (text[n] != '\0' && n < 31) {
      bytes[n + 1] = static_cast<unsigned char>(text[n]);
      ++n;
    }
    bytes[0] = static_cast<unsigned char>(n);
  }
};

// The position of a letter is the country number and also the row index in kCountries: 'N' is 0,
// 'C' is 9, 'c' is 17. Letters are stored in documents through HackDovaLocalisation, so reordering
// them would change what a stored letter means.
constexpr char countryAlphaCodes[] = "NAGUSFRMHCZTVXPIEc";
static_assert(sizeof countryAlphaCodes - 1 == kCountryCount);

struct CountryRow {
  PLiteral friendlyName;
  const char* taxRegistrationLabel;  // locale variable 20
  const char* companyNumberLabel;    // locale variable 21
  bool taxTable;
  bool twoTierTax;
  tConform bankFormat;  // in and out alike
  PLiteral bankForm0;   // the shape shown to the user
};

// Indexed by country number, in the same order as countryAlphaCodes. The blank rows hold the place
// of numbers without data, so that later rows keep their index. Canada stands twice: row 9 with
// two tax tiers, row 17 with one.
constexpr CountryRow kCountries[kCountryCount] = {
    {"NZ", "GST Reg No", "IRD #", true, false, kConformBank2_4_7_3Dashed, "00-0000-0000000-000"},
    {"Aus", "ABN", "ACN", true, false, kConformBank3_3_9Dashed, "000-000-000000000"},
    {"UK", "VAT Reg No", "", true, false, kConformNone, ""},
    {"US", "Sales Tax ID", "IRS #", true, false, kConformNone, ""},
    {"Singapore", "GST Reg No", "", false, false, kConformNone, ""},
    {"World", "VAT Reg No", "", true, false, kConformNone, ""},
    {"", "", "", false, false, kConformNone, ""},
    {"Malaysia", "GST Reg No", "", true, false, kConformNone, ""},
    {"", "", "", false, false, kConformNone, ""},
    {"Canada", "GST#", "PST/QST #", true, true, kConformNone, ""},
    {"", "", "", false, false, kConformNone, ""},
    {"", "", "", false, false, kConformNone, ""},
    {"SA", "VAT Reg No", "", true, false, kConformNone, ""},
    {"Nepal", "TPIN", "", true, false, kConformBank3_7_3Dashed, "000-0000000-000"},
    {"", "", "", false, false, kConformNone, ""},
    {"", "", "", false, false, kConformNone, ""},
    {"EU", "VAT Reg No", "", true, false, kConformNone, ""},
    {"Canada", "GST#", "", true, false, kConformNone, ""},
};

// The one bounds check for the table: a negative or too large number gives null, and the callers
// turn that into false, empty text or no rule.
const CountryRow* Row(int country) {
  return country >= 0 && country < kCountryCount ? &kCountries[country] : nullptr;
}

// The first row whose tag equals the locale tag decides the three tax names.
struct TaxNames {
  const char* tag;
  const char* taxName;
  const char* firstTier;
  const char* secondTier;
};

// Tags are compared whole and with case, so "C-ON" does not fall back to the "C" row and "c"
// matches nothing here. The first names are three letters long because ReplaceGSTInBytes writes
// them over "GST" in place.
constexpr TaxNames tax_name_table[] = {
    {"A", "GST", "GST", ""},       {"N", "GST", "GST", ""},       {"G", "VAT", "VAT", ""},
    {"E", "VAT", "VAT", ""},       {"V", "VAT", "VAT", ""},       {"F", "VAT", "VAT", ""},
    {"M", "GST", "GST", ""},       {"X", "VAT", "VAT", ""},       {"S", "GST", "GST", ""},
    {"C", "Tax", "GST", "PST"},    {"C-BC", "Tax", "GST", "PST"}, {"C-AB", "GST", "GST", ""},
    {"C-SK", "Tax", "GST", "PST"}, {"C-MB", "Tax", "GST", "PST"}, {"C-ON", "HST", "HST", ""},
    {"C-QC", "Tax", "GST", "QST"}, {"C-NB", "HST", "HST", ""},    {"C-NS", "HST", "HST", ""},
    {"C-PE", "HST", "HST", ""},    {"C-NL", "HST", "HST", ""},    {"C-YT", "GST", "GST", ""},
    {"C-NT", "GST", "GST", ""},    {"C-NU", "GST", "GST", ""},    {"U", "Tax", "TAX", ""},
};

void SetText(StringPtr out, std::string_view text) {
  StdToP(text, out);
}

// A view into the P-string's own bytes, not a copy: it must be used up before the buffer is
// written again.
std::string_view View(ConstStringPtr s) {
  return {reinterpret_cast<const char*>(s + 1), s[0]};
}

bool EqualsIgnoringCase(ConstStringPtr text, const char* other) {
  return MatchPCStrings(text, other) == 0;
}

bool IsBlank(unsigned char c) {
  return c == ' ';
}
// Bytes of 128 and above are refused, so the alphanumeric rules drop a multi-byte UTF-8 character
// whole instead of leaving part of it.
bool IsAlnum(unsigned char c) {
  return c < 128 && std::isalnum(c);
}
unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

void UpperCase(std::string& text) {
  for (char& c : text) c = char(Upper(uint8_t(c)));
}

template <typename Keep>
void KeepOnly(std::string& text, Keep keep) {
  std::string kept;
  for (char c : text)
    if (keep(uint8_t(c))) kept.push_back(c);
  text = std::move(kept);
}

void TrimLeadingBlanks(std::string& text) {
  size_t n = 0;
  while (n < text.size() && IsBlank(uint8_t(text[n]))) ++n;
  text.erase(0, n);
}

void TrimTrailingBlanks(std::string& text) {
  while (!text.empty() && IsBlank(uint8_t(text.back()))) text.pop_back();
}

// Right-aligned in the width with the fill on the left; a longer text loses its front.
void RightAlign(std::string& text, size_t width, char fill) {
  if (text.size() > width)
    text.erase(0, text.size() - width);
  else
    text.insert(0, width - text.size(), fill);
}

// One bank account form: how many "-"-separated parts it reads and how it writes them.
struct BankForm {
  // The number of conversions in the pattern must equal parts, since FormatBankAccountStr passes
  // three or four values according to parts alone.
  tConform rule;
  int parts;
  const char* pattern;
};

constexpr BankForm kBankForms[] = {
    {kConformBank2_4_7_3Dashed, 4, "%02ld-%04ld-%07ld-%03ld"},
    {kConformBank2_4_7_3, 4, "%02ld%04ld%07ld%03ld"},
    {kConformBank2_4_8_3, 4, "%02ld%04ld%08ld%03ld"},
    {kConformBank2_4_8_4, 4, "%02ld%04ld%08ld%04ld"},
    {kConformBank2_3_7_3, 4, "%02ld%03ld%07ld%03ld"},
    {kConformBank2_4_8_3Dashed, 4, "%02ld-%04ld-%08ld-%03ld"},
    {kConformBank3_3_9Dashed, 3, "%03ld-%03ld-%09ld"},
    {kConformBank2_4_7_2, 4, "%02ld%04ld%07ld%02ld"},
    {kConformBank3_7_3Dashed, 3, "%03ld-%07ld-%03ld"},
};

const BankForm* FindBankForm(tConform rule) {
  for (const BankForm& form : kBankForms)
    if (form.rule == rule) return &form;
  return nullptr;
}

constexpr size_t kMaxBankPart = 32;

// A part read as "%ld" reads it: blanks, a sign and digits. A part with no digits, or too
// large for a long, is no number.
bool ReadPart(std::string_view part, long& value) {
  // strtol needs a terminating NUL, which a view into the middle of the account does not have,
  // hence the copy.
  std::string text(part);
  const char* start = text.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an earlier ERANGE would
  // otherwise make a good part look too large.
  errno = 0;
  value = std::strtol(start, &end, 10);
  return end != start && errno != ERANGE;
}

// The GUI side of applying the country: words and menu texts.
void LocaliseWords() {
  bool usa = gCountryCode == kCountryUSA;
  SetText(gCheque, usa ? "Check" : "Cheque");
  SetText(gcheque, usa ? "check" : "cheque");
  const LocalisationHooks& hooks = gLocalisationHooks;
  if (usa) {
    if (hooks.setMenuTitle) hooks.setMenuTitle(127, "Inquiries");
    if (hooks.setCommandText) {
      hooks.setCommandText(2069, "Set Color");
      hooks.setCommandText(12500, "Account Inquiry");
      hooks.setCommandText(3100, "Customize List View...");
    }
  }
  if (hooks.setCommandText) {
    char rounding[64];
    // "%#s" takes a P-string, which is why gTaxName is passed as it is; with the name GST the
    // command reads "Adjust GST Rounding".
    my_snprintf(rounding, sizeof rounding, "Adjust %#s Rounding", gTaxName);
    hooks.setCommandText(3079, rounding);
  }
}

// The symbol of the country's own currency, written before the amount; null for a
// country whose currency is not one (the locale's is used).
const char* CountryCurrencySymbol(int country) {
  switch (country) {
    case kCountryNewZealand:
    case kCountryAustralia:
    case kCountryUSA:
    case 4:  // Singapore
    case kCountryCanada:
    case 17:  // Canada, one tier
      return "$";
    case kCountryUK:
      return "\xC2\xA3";
    case 7:  // Malaysia
      return "RM";
    case kCountrySouthAfrica:
      return "R";
    case kCountryEU:
      return "\xE2\x82\xAC";
    default:
      return nullptr;
  }
}

// The document's currency symbol; without one its country's, not the user's locale's (a
// New Zealand document shows dollars wherever it is opened); the locale's default only
// for a country without a currency of its own.
void LocaliseCurrencySymbol() {
  CNumFormatter& formatter = NumberFormatter();
  const tCountrySettings* document = gDocCountrySettings;
  if (!document || document->currencySymbol[0] == 0) {
    // The formatter is first put back to the locale's symbol, so that a symbol set for an earlier
    // document does not linger and the comparison below is made with the locale's own.
    formatter.GetDefaultCurrencySymbol();
    const char* own = document && document->letter ? CountryCurrencySymbol(CountryNumberfromCode(document->letter)) : nullptr;
    if (!own || std::string_view(reinterpret_cast<const char*>(formatter.CurrencySymbol() + 1),
                                 formatter.CurrencySymbol()[0]) == own)
      return;  // the locale's own placing of the same symbol stands
    Str15 symbol;
    StdToP(own, symbol);
    formatter.SetCurrencySymbol(symbol, false);
    return;
  }
  Str15 symbol;
  UTF8ToSystemEncoding(document->currencySymbol, symbol, 10);
  formatter.SetCurrencySymbol(symbol, document->currencySymbolPosition == kCurrencySymbolAfter);
}

// Replaces every "GST" window of the bytes, in any case, by the tax name's first three.
void ReplaceGSTInBytes(unsigned char* bytes, size_t length) {
  if (gTaxName[0] < 3) return;  // every name in the table has three letters
  static const char kGST[] = "GST";
  BoyerMooreSearch search(kGST, 3, true);
  size_t at = 0;
  while (at + 3 <= length) {
    int32_t found = search.Find(bytes + at, uint32_t(length - at));
    if (found < 0) break;
    std::memcpy(bytes + at + size_t(found), gTaxName + 1, 3);
    // Find answers an offset from the pointer it was given, so it is added to the current
    // position. Going on behind the replacement lets the loop end even when the tax name is itself
    // "GST". In "GST/GST" the matches are at 0 and 4, and the position goes from 0 to 3 to 7.
    at += size_t(found) + 3;
  }
}

// The unit names of a currency, found by its code or, without one, by the country.
struct CurrencyUnits {
  const char* code;
  int country;
  const char* unit;
  const char* units;
  const char* cent;
  const char* cents;
};

constexpr CurrencyUnits kCurrencyUnits[] = {
    {"GBP", kCountryUK, "pound", "pounds", "penny", "pence"},
    {"NPR", kCountryNepal, "rupee", "rupees", "paisa", "paisa"},
    {"EUR", kCountryEU, "euro", "euro", "cent", "cents"},
};
constexpr CurrencyUnits kDollars = {"", -1, "dollar", "dollars", "cent", "cents"};

const CurrencyUnits& UnitsOf(ConstStringPtr currencyCode) {
  // A given currency code decides alone: "USD" in a UK document finds no row and gives dollars,
  // not pounds. The country is consulted just for a null or empty code, and whatever matches no
  // row falls back to dollars.
  bool byCode = currencyCode && currencyCode[0] != 0;
  for (const CurrencyUnits& units : kCurrencyUnits)
    if (byCode ? EqualsIgnoringCase(currencyCode, units.code) : gCountryCode == units.country)
      return units;
  return kDollars;
}

// Each bracketed part of the item, without its brackets.
template <typename Visit>
bool AnyBracketedPart(std::string_view item, Visit visit) {
  size_t open = item.find('(');
  while (open != std::string_view::npos) {
    size_t close = item.find(')', open + 1);
    if (close == std::string_view::npos) break;
    if (visit(item.substr(open + 1, close - open - 1))) return true;
    open = item.find('(', close + 1);
  }
  return false;
}

bool IsSomeCountrysName(std::string_view part) {
  // The length is checked before the copy because Str31 holds at most 31 characters; a longer part
  // could not equal a table name anyway.
  if (part.empty() || part.size() > 31) return false;
  Str31 text;
  StdToP(part, text);
  for (const CountryRow& row : kCountries)
    if (row.friendlyName.bytes[0] != 0 && MatchPStrings(text, row.friendlyName.bytes) == 0)
      return true;
  return false;
}

}  // namespace

char CountryCodefromNumber(int country) {
  return Row(country) ? countryAlphaCodes[country] : 0;
}

tCountryLocalisation CountryNumberfromCode(char letter) {
  // strchr would find the terminating NUL for a zero letter and give 18, one past the last
  // country. Unknown letters also answer 0, so a caller cannot tell them from 'N'.
  if (letter == 0) return 0;
  const char* found = std::strchr(countryAlphaCodes, letter);
  return found ? tCountryLocalisation(found - countryAlphaCodes) : 0;
}

bool CountryHasTaxTable(int country) {
  const CountryRow* row = Row(country);
  return row && row->taxTable;
}

bool CountryHasTwoTierTax(int country) {
  const CountryRow* row = Row(country);
  return row && row->twoTierTax;
}

ConstStringPtr CountryBankFormat0(int country) {
  // Static storage, so that an unknown country still gets a valid empty P-string and callers need
  // no null test.
  static constexpr unsigned char kEmpty[1] = {0};
  const CountryRow* row = Row(country);
  return row ? row->bankForm0.bytes : kEmpty;
}

tConform CountryBankAcctIn(int country) {
  const CountryRow* row = Row(country);
  return row ? row->bankFormat : kConformNone;
}

tConform CountryBankAcctOut(int country) {
  return CountryBankAcctIn(country);
}

ConstStringPtr GetLocaleFriendlyName(int country) {
  static constexpr unsigned char kEmpty[1] = {0};
  const CountryRow* row = Row(country);
  return row ? row->friendlyName.bytes : kEmpty;
}

// The result lives in one static buffer that the next call overwrites, so copy it to keep it, and
// do not call this from several threads at once.
const char* GetLocaleStr() {
  // Room for the longest tag in tax_name_table, such as "C-BC", and its NUL.
  static char tag[5];
  const tCountrySettings* document = gDocCountrySettings;
  std::string text;
  if (!document || document->letter == 0) {
    text = CountryCodefromNumber(gCountryCode);
  } else {
    // A letter outside the table counts as country 0.
    text = CountryCodefromNumber(CountryNumberfromCode(document->letter));
    // Letter 'C' with sub-locale "ON" gives "C-ON"; with "Ontario" the tag is too long and ends up
    // as "C-".
    if (document->subLocale[0] != 0) text += "-" + std::string(View(document->subLocale));
    // A sub-locale too long for the tag is left out whole rather than cut into another
    // province's name, so that it matches no row, as an unknown province does.
    if (text.size() > sizeof tag - 1) text.resize(2);
  }
  std::memcpy(tag, text.c_str(), text.size() + 1);
  return tag;
}

// Variables 20 and 21 come from the country's row, 22 and 23 from the tax names, so the latter are
// current once Localise has run. An unknown variable gives empty text, so out is written in all
// cases.
void GetLocaleVar(int16_t variable, StringPtr out) {
  const CountryRow* row = Row(gCountryCode);
  switch (variable) {
    case 20:
      return SetText(out, row ? row->taxRegistrationLabel : "");
    case 21:
      return SetText(out, row ? row->companyNumberLabel : "");
    case 22:
      return CopyPString(gTaxName1, out);
    case 23:
      return gTaxName2[0] ? CopyPString(gTaxName2, out) : SetText(out, "   ");
    default:
      return SetText(out, "");
  }
}

const char* GetCurrencyUnitName(ConstStringPtr currencyCode, bool plural) {
  const CurrencyUnits& units = UnitsOf(currencyCode);
  return plural ? units.units : units.unit;
}

const char* GetCurrencyDecimalUnitName(ConstStringPtr currencyCode, bool plural) {
  const CurrencyUnits& units = UnitsOf(currencyCode);
  return plural ? units.cents : units.cent;
}

void ConvertGSTToLocaleTaxName(Handle text) {
  // When the tax name is already GST the text is left alone, including the case of a "gst" in it;
  // ReplaceGSTWithTaxName has no such exit and would write capitals.
  if (!text || !*text || EqualsIgnoringCase(gTaxName, "GST")) return;
  ReplaceGSTInBytes(reinterpret_cast<unsigned char*>(*text), size_t(GetHandleSize(text)));
}

void ReplaceGSTWithTaxName(StringPtr text) {
  ReplaceGSTInBytes(text + 1, text[0]);
}

bool ExcludeForLocale(ConstStringPtr item) {
  bool vatReport = CompPCStrings(item, "VAT Report@") == 0;
  bool gstReport = CompPCStrings(item, "GST Report@") == 0;
  // Canada drops both reports before the tax names are looked at, so the tests below decide for
  // other countries.
  if (gCountryCode == kCountryCanada && (vatReport || gstReport)) return true;
  if (vatReport && !EqualsIgnoringCase(gTaxName, "VAT")) return true;
  if (gstReport) {
    auto gstLike = [](ConstStringPtr name) {
      return EqualsIgnoringCase(name, "GST") || EqualsIgnoringCase(name, "QST") ||
             EqualsIgnoringCase(name, "HST");
    };
    // Either name is enough: the report stays when the general name or the first tier is GST, QST
    // or HST.
    if (!gstLike(gTaxName) && !gstLike(gTaxName1)) return true;
  }

  std::string_view text = View(item);
  // Brackets around anything but a country's name do not tie an item to a country, so such an item
  // is kept.
  if (!AnyBracketedPart(text, IsSomeCountrysName)) return false;
  Str255 own;
  // The name is searched for with its brackets, as "(NZ)" for country 0, so that the same letters
  // elsewhere in the item do not count. Both Canadian rows share one name and so the same items.
  psprintf(own, "(%#s)", GetLocaleFriendlyName(gCountryCode));
  BoyerMooreSearch search(own + 1, own[0], true);
  return search.Find(item) == 0;
}

// The order matters: the country settles the tag, the tag the tax names, and the menu words use
// both country and tax name. Call it again after the document's country or sub-locale changes.
void Localise() {
  const tCountrySettings* document = gDocCountrySettings;
  // Without a document, or with no letter in it, the country already in gCountryCode stays.
  if (document && document->letter != 0) gCountryCode = CountryNumberfromCode(document->letter);

  const char* tag = GetLocaleStr();
  // If no row has the tag, the loop ends without writing and the three tax names keep their
  // earlier values.
  for (const TaxNames& row : tax_name_table) {
    if (std::strcmp(row.tag, tag) != 0) continue;
    SetText(gTaxName, row.taxName);
    SetText(gTaxName1, row.firstTier);
    SetText(gTaxName2, row.secondTier);
    break;
  }

  LocaliseCurrencySymbol();
  // Tax names and currency symbol are set even without a user interface, since text produced there
  // uses them too; just the words and menus are skipped.
  if (gNoGUI) return;
  LocaliseWords();
}

// Works the opposite way to Localise: it writes the program's current country into the document.
// Countries missing from the switch keep their account tax codes; for the listed ones the accounts
// tagged "G" are retagged.
void HackDovaLocalisation() {
  tCountrySettings* document = gDocCountrySettings;
  if (!document) return;
  document->letter = CountryCodefromNumber(gCountryCode);

  const char* taxCode = nullptr;
  switch (gCountryCode) {
    case kCountryUK:
    case kCountryWorld:
    case kCountrySouthAfrica:
    case kCountryEU:
      taxCode = "V";
      break;
    case kCountryUSA:
      taxCode = "TAX";
      break;
    default:
      break;
  }
  if (taxCode) {
    if (!gLocalisationHooks.retagAccountTaxCodes) QS_FAIL("The accounts table is not available");
    gLocalisationHooks.retagAccountTaxCodes("G", taxCode);
  }

  // Capital 'C' alone is meant; 'c' is Canada with one tier, in agreement with the country table.
  // With "ON" set, GetLocaleStr gives "C-ON", whose row names the tax HST.
  document->twoTierTax = document->letter == 'C';
  if (document->twoTierTax) StdToP("ON", document->subLocale);
}

bool TrimStr(StringPtr text, int16_t width, tConform rule, double* hashTotal) {
  // This range test depends on the order of the tConform values: a bank rule numbered outside
  // these two would get the plain trimming of the default case. Width is not used for bank forms,
  // and hashTotal is used for nothing else.
  if (rule >= kConformBank2_4_7_3Dashed && rule <= kConformBank2_4_7_2)
    return FormatBankAccountStr(text, rule, hashTotal);

  // A P-string holds at most 255 bytes, so the width is forced into 0 to 255. The buffer behind
  // text must hold the full width plus the length byte, because padding can make the field longer
  // than it came in.
  size_t fieldWidth = size_t(width < 0 ? 0 : width > 255 ? 255 : width);
  std::string field(View(text));
  switch (rule) {
    case kConformPrintable:
      KeepOnly(field, [](unsigned char c) { return c >= 32 && c <= 121; });
      break;
    case kConformAlphanumeric:
      KeepOnly(field, [](unsigned char c) { return IsAlnum(c) || IsBlank(c); });
      break;
    case kConformUpperAlphanumeric:
    case kConformUpperPadded:
      UpperCase(field);
      KeepOnly(field, [](unsigned char c) { return IsAlnum(c) || IsBlank(c); });
      break;
    case kConformUpperPaddedDash:
      UpperCase(field);
      KeepOnly(field, [](unsigned char c) { return IsAlnum(c) || IsBlank(c) || c == '-'; });
      break;
    case kConformZeroFilled:
      // Blanks around the number would otherwise end up inside the zero-filled field.
      TrimLeadingBlanks(field);
      TrimTrailingBlanks(field);
      RightAlign(field, fieldWidth, '0');
      break;
    case kConformBlankFilled:
      TrimLeadingBlanks(field);
      TrimTrailingBlanks(field);
      RightAlign(field, fieldWidth, ' ');
      // Leading zeros turn into blanks, but the last character is spared so that a zero amount
      // still shows: at width 6, "0123" becomes three blanks and "123", and "000" becomes five
      // blanks and "0".
      for (size_t i = 0; i + 1 < field.size() && (field[i] == ' ' || field[i] == '0'); ++i)
        field[i] = ' ';
      break;
    default:  // no rule
      break;
  }

  // Under the blank-filled rule the leading blanks are the alignment itself, so they must survive.
  if (rule != kConformBlankFilled) TrimLeadingBlanks(field);
  if (rule == kConformUpperPadded || rule == kConformUpperPaddedDash) {
    // Both cuts and pads: at width 10, "acme ltd" leaves as "ACME LTD" and two blanks. The
    // trailing blanks belong to the field, so this branch does not trim them.
    field.resize(fieldWidth, ' ');
  } else {
    TrimTrailingBlanks(field);
    if (field.size() > fieldWidth) field.resize(fieldWidth);
  }
  StdToP(field, text);
  // A field cut at the width never ends in half a character.
  UTF8TruncatePartialPstr(text);
  return true;
}

// On false, text and hashTotal are unchanged, since both are written after all parts have been
// read. A rule without a bank form answers true and changes nothing.
bool FormatBankAccountStr(StringPtr text, tConform rule, double* hashTotal) {
  const BankForm* form = FindBankForm(rule);
  if (!form) return true;

  std::string_view account = View(text);
  long values[4] = {};
  size_t at = 0;
  for (int i = 0; i < form->parts; ++i) {
    // After the last part the position is one past the end, so a missing part is caught here:
    // "12-3456" has length 7 and the third round starts at 8. With a trailing dash the next part
    // is empty and is refused below.
    if (at > account.size()) return false;
    size_t dash = account.find('-', at);
    size_t end = dash == std::string_view::npos ? account.size() : dash;
    std::string_view part = account.substr(at, end - at);
    // As the dash is the separator, a minus sign yields an empty part and is refused, so no
    // negative number gets through.
    if (part.empty() || part.size() > kMaxBankPart || !ReadPart(part, values[i])) return false;
    at = end + 1;
  }

  char formatted[256];
  if (form->parts == 4)
    std::snprintf(formatted, sizeof formatted, form->pattern, values[0], values[1], values[2],
                  values[3]);
  else
    std::snprintf(formatted, sizeof formatted, form->pattern, values[0], values[1], values[2]);
  StdToP(formatted, text);
  // Adds to the caller's running total, which the caller must start. "1-23-456-7" in the 2-4-7-3
  // dashed form becomes "01-0023-0000456-007" and adds 23 * 10,000,000 + 456 = 230,000,456.
  // Three-part forms add nothing.
  if (hashTotal && form->parts == 4)
    *hashTotal += double(values[1]) * 10'000'000.0 + double(values[2]);
  return true;
}
