// Small numeric fields shown to users by name: the payment-method fields (0 to 9: fixed
// methods and five the document names) and the colour fields (0 to 7: colours each
// colour table of a document may rename). Conversions between numbers, names and the
// items of their pop-up menus.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

enum : int16_t {
  PayMethNone = 0,
  PayMethCash = 1,
  PayMethCheque = 2,
  PayMethElectronic = 3,
  PayMethCreditCard = 4,
};

// Transaction PaymentMethod, Name PaymentMethod and Name ReceiptMethod.
bool IsEnumField(int16_t table, int16_t field);
// The items of the field's pop-up, separated by ';' ("(-" a separator line), in a shared
// buffer that the next call overwrites; null for a field that is not enumerated.
const char* GetEnumerationMenuString(int16_t table, int16_t field);
// The text of a value; empty outside 0 to 9 or for a field that is not enumerated.
void GetEnumerationText(int16_t table, int16_t field, int16_t value, StringPtr text);
// Value 0 is item 1; items 1 and 2 (the separator) are value 0. A field that is not
// enumerated is an internal failure.
int16_t EnumerationToMenuItem(int16_t table, int16_t field, int16_t value);
int16_t MenuItemToEnumeration(int16_t table, int16_t field, int16_t item);
// The document's name of payment method 5 to 9, "Method n" when it names none.
void GetCustomPayMethodName(int16_t value, StringPtr text);

// Colour fields: Account 18, Transaction 32, Name 42, Product 35, Job 14, JobSheet 19,
// Asset 30.
bool IsColourField(int16_t table, int16_t field);
// "None", "Orange", "Red", "Magenta", "Cyan", "Blue", "Green", "Brown"; "None" outside 0-7.
// Defined with the table files, which name colours in the records' full text.
void GetDefaultColourName(int16_t number, StringPtr name);
// The number of a default name, letter case ignored; 0 for any other text.
int16_t GetDefaultColourNumber(ConstStringPtr name);
// The table's name of colours 1 to 7 (the default name when it names none); "None" for
// any other number and for a table without colours.
void GetColourName(int16_t number, StringPtr name, int16_t table);
// A single digit is its value (0 to 9); else the table's colour of that name (Detail
// lines use the Transaction names), else the default colour of that name, else 0.
int16_t GetColourNumber(ConstStringPtr name, int16_t table);
// The empty text, "None", a name of the table's colours 1 to 7 or a digit 0 to 7.
bool IsGoodColourName(ConstStringPtr name, int16_t table);
// The empty text, a default name or a digit 0 to 7.
bool IsGoodDefaultColourName(ConstStringPtr name);
// 10-byte P-strings: for a negative table the eight default names from colour 0; for a
// colour table (Detail: Transaction) the open document's names of colours 1 to 7. Null
// for another table or without an open document.
unsigned char* GetColourNamesArray(int16_t table);

// The images shown beside colours 1 to 7 in colour pop-ups.
extern const char* const colour_icons[7];
