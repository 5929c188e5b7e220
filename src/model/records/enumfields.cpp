// Payment methods and colour names: the fixed texts, and the document's own names read
// from its globals (an empty name always stands for the default).
#include "model/records/enumfields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "database/tablefile.h"
#include "model/document/docglobals.h"
#include "schema/schema.h"

// Translates between the small numbers stored in payment-method and colour fields, the names users
// see and the positions in pop-up menus. Payment methods 1 to 4 have fixed texts and 5 to 9 go
// through GetCustomPayMethodName. Colours go through ColourTableSlot to find the table's row of
// names in gDocGlobals. Both fall back to built-in names when no document is open.
const char* const colour_icons[7] = {
    "301-set-colour-orange", "302-set-colour-red",   "303-set-colour-magenta", "304-set-colour-cyan",
    "305-set-colour-blue",   "306-set-colour-green", "307-set-colour-brown",
};

namespace {

// The full text the table files compose names colours as the open document does.
const bool gDocumentColourNames = (gColourNamer = &GetColourName, true);

constexpr int16_t kTransactionPayMethod = 34;
constexpr int16_t kNamePayMethod = 50;
constexpr int16_t kNameReceiptMethod = 88;


// The tables that name their colours, in the order of the document's colour names.
constexpr int16_t kColourTables[kColourTableCount] = {kAccountFile, kTransactionFile, kNameFile,
                                                      kProductFile, kJobFile,         kJobSheetFile,
                                                      kAssetFile};

// The result is the first index into the document's colourNames, so kNameFile gives 2; callers
// must rule out -1 before indexing.
int ColourTableSlot(int16_t table) {
  for (int i = 0; i < kColourTableCount; ++i)
    if (kColourTables[i] == table) return i;
  return -1;
}

// A stored name of at most limit bytes, never cut inside a character.
void CopyName(const unsigned char* stored, int limit, StringPtr name) {
  // The size passed on counts the length byte, so a limit of 9 becomes a size of 10.
  CopyPStringLL(stored, name, int16_t(limit + 1));
}

bool IsSingleDigit(ConstStringPtr text, char highest) {
  // highest is a character, not a number: with '7' the text "7" passes, while "8" and the two-byte
  // "07" do not.
  return text[0] == 1 && text[1] >= '0' && text[1] <= highest;
}

bool SameName(ConstStringPtr a, ConstStringPtr b) {
  return MatchPStrings(a, b) == 0;
}

bool SameName(ConstStringPtr a, const char* b) {
  return MatchPCStrings(a, b) == 0;
}

}  // namespace

// --- Payment methods ---

bool IsEnumField(int16_t table, int16_t field) {
  return (table == kTransactionFile && field == kTransactionPayMethod) ||
         (table == kNameFile && (field == kNamePayMethod || field == kNameReceiptMethod));
}

void GetCustomPayMethodName(int16_t value, StringPtr text) {
  // Cleared first, so that an out-of-range value gives empty text and a missing document reaches
  // the same fallback as an empty stored name. Value 7 reads payMethodNames[2], or becomes "Method
  // 7".
  text[0] = 0;
  if (value < 5 || value > 9) return;
  if (gDocGlobals) CopyName(gDocGlobals->payMethodNames[value - 5], kPayMethodNameBytes - 1, text);
  if (text[0] == 0) StdToP("Method " + std::to_string(value), text);
}

const char* GetEnumerationMenuString(int16_t table, int16_t field) {
  static std::string items;
  if (!IsEnumField(table, field)) return nullptr;
  // The items must stay in value order after "None" and the separator, because the two menu
  // conversions below rely on value n being item n + 2.
  items = "None;(-;Cash;";
  items += PToStd(gCheque);
  items += table == kTransactionFile ? ";Electronic;Credit Card" : ";Electronic [Direct Debit];Credit Card";
  for (int16_t value = 5; value <= 9; ++value) {
    Str255 name;
    GetCustomPayMethodName(value, name);
    items += ';';
    items += PToStd(name);
  }
  return items.c_str();
}

void GetEnumerationText(int16_t table, int16_t field, int16_t value, StringPtr text) {
  text[0] = 0;
  if (!IsEnumField(table, field)) return;
  switch (value) {
    case PayMethCash:
      StdToP("Cash", text);
      return;
    case PayMethCheque:
      CopyPString(gCheque, text);
      return;
    case PayMethElectronic:
      StdToP("Electronic [Direct Debit]", text);
      return;
    case PayMethCreditCard:
      StdToP("Credit Card", text);
      return;
    // Value 0 and values outside the range also come here and keep the empty text.
    default:
      GetCustomPayMethodName(value, text);
  }
}

int16_t EnumerationToMenuItem(int16_t table, int16_t field, int16_t value) {
  if (!IsEnumField(table, field)) QS_FAIL("enum");
  // Cash, value 1, is item 3, and value 9 is item 11; the value itself is not range-checked.
  return value == 0 ? 1 : int16_t(value + 2);
}

int16_t MenuItemToEnumeration(int16_t table, int16_t field, int16_t item) {
  if (!IsEnumField(table, field)) QS_FAIL("enum");
  // Item 0 or a negative item also gives value 0.
  return item <= 2 ? 0 : int16_t(item - 2);
}

// --- Colours ---

bool IsColourField(int16_t table, int16_t field) {
  return ColourTableSlot(table) >= 0 && FileHasColourField(table) == field;
}


int16_t GetDefaultColourNumber(ConstStringPtr name) {
  for (int16_t n = 0; n < 8; ++n) {
    Str15 colour;
    GetDefaultColourName(n, colour);
    if (SameName(name, colour)) return n;
  }
  // "None" and an unknown name both give 0; a caller that must tell them apart has to compare the
  // name back, as IsGoodDefaultColourName does.
  return 0;
}

void GetColourName(int16_t number, StringPtr name, int16_t table) {
  int slot = ColourTableSlot(table);
  if (slot < 0 || number < 1 || number > 7) {
    GetDefaultColourName(0, name);
    return;
  }
  name[0] = 0;
  // The document keeps no name for colour 0, hence the shift by one: colour 3 of kNameFile is
  // colourNames[2][2].
  if (gDocGlobals) CopyName(gDocGlobals->colourNames[slot][number - 1], kColourNameBytes - 1, name);
  if (name[0] == 0) GetDefaultColourName(number, name);
}

int16_t GetColourNumber(ConstStringPtr name, int16_t table) {
  // A digit is taken as a number before names are looked at, even if the document has a colour
  // named with that digit.
  if (IsSingleDigit(name, '9')) return int16_t(name[1] - '0');
  if (table == kDetailFile) table = kTransactionFile;
  int slot = ColourTableSlot(table);
  if (slot >= 0 && gDocGlobals && name[0] > 0) {
    // The document's names go before the defaults: if colour 2 has been renamed "Blue", that text
    // gives 2 here, not the default 5. Empty names are skipped, leaving those colours to the
    // default search.
    for (int16_t n = 1; n <= 7; ++n) {
      Str15 own;
      CopyName(gDocGlobals->colourNames[slot][n - 1], kColourNameBytes - 1, own);
      if (own[0] > 0 && SameName(name, own)) return n;
    }
  }
  return GetDefaultColourNumber(name);
}

bool IsGoodColourName(ConstStringPtr name, int16_t table) {
  if (name[0] == 0 || SameName(name, "None") || IsSingleDigit(name, '7')) return true;
  // This must come before the slot test, since kDetailFile has no slot of its own.
  if (table == kDetailFile) table = kTransactionFile;
  if (ColourTableSlot(table) < 0) return false;
  // GetColourName supplies the default only for a colour without its own name. Once colour 2 is
  // renamed "Urgent", "Red" is refused unless another colour bears it, although GetColourNumber
  // still resolves it.
  for (int16_t n = 1; n <= 7; ++n) {
    Str15 own;
    GetColourName(n, own, table);
    if (SameName(name, own)) return true;
  }
  return false;
}

bool IsGoodDefaultColourName(ConstStringPtr name) {
  if (name[0] == 0 || IsSingleDigit(name, '7')) return true;
  Str15 colour;
  // Unknown text turns into colour 0, whose name "None" does not match it, so it is refused, while
  // "None" itself passes.
  GetDefaultColourName(GetDefaultColourNumber(name), colour);
  return SameName(name, colour);
}

// Both results point into shared storage that the caller must not free. Names lie kColourNameBytes
// apart: colour n is at row n of the defaults but at row n - 1 of a document's table.
unsigned char* GetColourNamesArray(int16_t table) {
  static unsigned char defaults[8][kColourNameBytes];
  if (table < 0) {
    // Colour 1 has a non-empty default name, so an empty row 1 means the table has not been filled
    // yet.
    if (defaults[1][0] == 0)
      for (int16_t n = 0; n < 8; ++n) GetDefaultColourName(n, defaults[n]);
    return defaults[0];
  }
  if (table == kDetailFile) table = kTransactionFile;
  int slot = ColourTableSlot(table);
  if (slot < 0 || gDocGlobals == nullptr) return nullptr;
  return gDocGlobals->colourNames[slot][0];
}
