// The country a document belongs to and what follows from it: the name of the sales tax
// and its tiers, the labels of tax and company numbers, "Cheque" or "Check" and the
// American spellings, the currency's unit names, which menu items show, and the shape of
// bank account numbers. Also the conforming of texts and bank account numbers for the
// electronic payment files that banks read, where every byte counts.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// A country number 0 to 17; documents store its one-letter code instead.
using tCountryLocalisation = uint8_t;

// The countries named elsewhere in the program.
constexpr tCountryLocalisation kCountryNewZealand = 0;
constexpr tCountryLocalisation kCountryAustralia = 1;
constexpr tCountryLocalisation kCountryUK = 2;
constexpr tCountryLocalisation kCountryUSA = 3;
constexpr tCountryLocalisation kCountryWorld = 5;
constexpr tCountryLocalisation kCountryCanada = 9;
constexpr tCountryLocalisation kCountrySouthAfrica = 12;
constexpr tCountryLocalisation kCountryNepal = 13;
constexpr tCountryLocalisation kCountryEU = 16;
constexpr int kCountryCount = 18;

// How TrimStr conforms a field of a payment file. The bank account forms name their
// parts' widths: bank, branch, account and suffix.
enum tConform : int16_t {
  kConformNone = -1,
  kConformPrintable = 0,          // bytes 32 to 121 only (blank to "y")
  kConformAlphanumeric = 1,       // letters, digits and blanks
  kConformUpperAlphanumeric = 2,  // upper case, then as 1
  kConformUpperPadded = 3,        // as 2, padded on the right to the width
  kConformZeroFilled = 4,         // right-aligned in the width, "0" on the left
  kConformBank2_4_7_3Dashed = 5,
  kConformBank2_4_7_3 = 6,
  kConformBank2_4_8_3 = 7,
  kConformBank2_4_8_4 = 8,
  kConformBank2_3_7_3 = 9,
  kConformBank2_4_8_3Dashed = 10,
  kConformBank3_3_9Dashed = 11,  // three parts
  kConformBank2_4_7_2 = 12,
  kConformBank3_7_3Dashed = 13,  // three parts; FormatBankAccountStr only
  kConformBlankFilled = 14,      // right-aligned in the width, leading zeros as blanks
  kConformUpperPaddedDash = 15,  // as 3, keeping "-" as well
};

// The country settings a document keeps in its globals.
struct tCountrySettings {
  char letter = 0;       // 0 when none
  Str15 subLocale = {};  // a province such as "ON"; empty when none
  bool twoTierTax = false;
  Str31 currencySymbol = {};           // UTF-8; empty for the locale's default
  uint8_t currencySymbolPosition = 0;  // kCurrencySymbolAfter: after the amount
};
constexpr uint8_t kCurrencySymbolAfter = 2;

// The open document's settings, set by the document layer; null while no document is open.
extern tCountrySettings* gDocCountrySettings;

extern tCountryLocalisation gCountryCode;  // the current country; 0 at start
extern Str15 gTaxName;                     // "GST", "VAT", "Tax", "HST"...
extern Str15 gTaxName1;                    // the first tier's name
extern Str15 gTaxName2;                    // the second tier's name; empty with one tier
extern Str15 gCheque;                      // "Cheque" or "Check"
extern Str15 gcheque;                      // "cheque" or "check"

// Hooks the application layer fills in. Without the menu hooks the menus are left alone;
// without the retagging hook the accounts table counts as unreachable.
struct LocalisationHooks {
  void (*setMenuTitle)(int16_t menu, const char* title) = nullptr;
  void (*setCommandText)(int32_t command, const char* text) = nullptr;
  // Gives every account taxed fromCode the tax code toCode; ends the program when the
  // accounts table cannot be reached.
  void (*retagAccountTaxCodes)(const char* fromCode, const char* toCode) = nullptr;
};
extern LocalisationHooks gLocalisationHooks;

// The country table. Numbers outside it give 0 (no letter), false, the empty text and
// kConformNone; a letter outside it counts as country 0.
char CountryCodefromNumber(int country);
tCountryLocalisation CountryNumberfromCode(char letter);
bool CountryHasTaxTable(int country);
bool CountryHasTwoTierTax(int country);
// The shape of a bank account number shown to the user, such as "00-0000-0000000-000".
ConstStringPtr CountryBankFormat0(int country);
tConform CountryBankAcctIn(int country);
tConform CountryBankAcctOut(int country);
ConstStringPtr GetLocaleFriendlyName(int country);

// The country letter, with "-" and the document's sub-locale when it has one ("C-ON").
const char* GetLocaleStr();
// 20 the tax registration label, 21 the company number label, 22 the first tier's tax
// name, 23 the second tier's or three blanks; any other number the empty text.
void GetLocaleVar(int16_t variable, StringPtr out);

// Unit names of a currency code ("GBP", "NPR", "EUR"; ignoring case), or without one
// of the current country's currency.
const char* GetCurrencyUnitName(ConstStringPtr currencyCode, bool plural);
const char* GetCurrencyDecimalUnitName(ConstStringPtr currencyCode, bool plural);

// Unless the tax name is "GST", every "GST" (any case) in the handle's text becomes the
// tax name's first three letters.
void ConvertGSTToLocaleTaxName(Handle text);
// The same in a P-string, even when the tax name is "GST" itself (any "gst" becomes
// "GST"); alert texts take it outside Australia and New Zealand.
void ReplaceGSTWithTaxName(StringPtr text);
// True when a menu or list item belongs to another country and is to be hidden.
bool ExcludeForLocale(ConstStringPtr item);

// Applies the current document's country to the whole program: the country number, the
// tax names, the currency symbol and, with a user interface, the words and menu texts.
void Localise();
// Makes the just-created sample document belong to the current country: its letter, its
// accounts' tax codes (through the retagging hook) and, in Canada, two tiers in Ontario.
// Nothing happens while no document is open.
void HackDovaLocalisation();

// Conforms a payment file field in place to the rule and the width (bytes). The bank
// account rules 5 to 12 answer as FormatBankAccountStr; every other rule answers true.
bool TrimStr(StringPtr text, int16_t width, tConform rule, double* hashTotal);
// Rewrites a "-"-separated bank account number in the rule's form (rules 5 to 13) and
// adds branch × 10,000,000 + account to the hash total (four-part rules). False, and
// the text unchanged, when it lacks a part, a part is empty or over 32 bytes, or a part
// is no number; true for any other rule, which changes nothing.
bool FormatBankAccountStr(StringPtr text, tConform rule, double* hashTotal);
