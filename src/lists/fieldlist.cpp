// Field lists built from the schema. The number of an item is what the picker hands back:
// the field itself, the field marked as the parent Transaction's (0x4000 added, or
// negated), or a computed amount of a detail line.
#include "lists/fieldlist.h"

#include <algorithm>
#include <string>

#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

// Turns schema tables into numbered picker items. A table number is range checked here, Offered
// drops the fields a picker must not show, and AddField appends each one left with a number that
// GetNumber later reads back. That number comes from the field's own index in the schema, so a
// skipped field leaves a gap and later fields keep their numbers. SortSections may reorder the
// items freely, because name and number live in the same object.
const tFileSchema* FieldListTableSchema(int32_t table) {
  if (table < 0 || table >= gSchema8.tableCount) return nullptr;
  return &gSchema8.tables[table];
}

// Whether a picker may offer the field: credentials never, hidden fields only when asked.
bool Offered(const tFieldSchema& field, bool hiddenToo) {
  if (field.name == nullptr || IsSecretField(field)) return false;
  return hiddenToo || (field.flags & kFieldHidden) == 0;
}

bool IsSeparator(const CStringList& list, int32_t n) { return list.Text(n) == "(-"; }

}  // namespace

void CFieldList::AddString(ConstStringPtr name) { AddField(name, 0); }

void CFieldList::AddField(ConstStringPtr name, int32_t number) {
  auto* item = new CNameString;
  item->IString();
  item->SetString(name);
  item->SetNumber(number);
  Append(item);
}

// The cast also fails on a null item, which gives 0. Field 0 is numbered 0 too, so the result
// alone does not prove that the item exists.
int32_t CFieldList::GetNumber(int32_t n) const {
  auto* item = dynamic_cast<CNameString*>(StringAt(n));
  return item ? item->GetNumber() : 0;
}

void CFieldList::GetSchemaFieldList(int32_t table) {
  // The offset mark is tested first and wins when both bits are set. The low 16 bits then give the
  // table: 0x80000005 means table 5 with offset numbers.
  const bool offset = (table & kMarkOffset) != 0;
  const bool negated = !offset && (table & kMarkNegated) != 0;
  const tFileSchema* schema = FieldListTableSchema(offset || negated ? table & 0xFFFF : table);
  if (!schema) return;
  const bool hiddenToo = HaveGodMode();
  for (int16_t f = negated ? kFirstNegatedField : 0; f < schema->fieldCount; ++f) {
    const tFieldSchema& field = schema->fields[f];
    if (!Offered(field, hiddenToo)) continue;
    // Field 7 is numbered 0x4007, -7 or 7, by the marking.
    AddField(field.name, offset ? f + kTransactionFieldOffset : negated ? -f : f);
  }
}

void CFieldList::GetSchemaFieldListPrefixed(int16_t table, ConstStringPtr prefix) {
  const std::string given = prefix ? PToStd(prefix) : std::string{};
  Str255 name;
  // This number is negative and would fail the schema's range check, so it is handled before the
  // lookup.
  if (table == kDetailAmounts) {
    const std::string head = given.empty() ? "Detail" : given;
    constexpr int32_t kNetNumber = 12, kTaxNumber = 11;
    StdToP(head + ".Net", name);
    AddField(name, kNetNumber);
    if (gDocCountrySettings && gDocCountrySettings->twoTierTax) {
      StdToP(head + ".Tax1Amt", name);
      AddField(name, kTaxNumber);
      StdToP(head + ".Tax2Amt", name);
      AddField(name, kTaxNumber);
    }
    return;
  }
  const tFileSchema* schema = FieldListTableSchema(table);
  if (!schema) return;
  const std::string tableName = schema->name ? PToStd(schema->name) : std::string{};
  for (int16_t f = 0; f < schema->fieldCount; ++f) {
    const tFieldSchema& field = schema->fields[f];
    if (!Offered(field, false)) continue;
    const std::string fieldName = PToStd(field.name);
    // With the prefix "Sale", both "Qty" and "Detail.Qty" become "Sale.Qty".
    const size_t dot = fieldName.find('.');
    std::string joined;
    if (!given.empty())
      joined = given + "." + (dot == std::string::npos ? fieldName : fieldName.substr(dot + 1));
    else if (dot != std::string::npos)
      joined = fieldName;
    else
      joined = tableName + "." + fieldName;
    StdToP(joined, name);
    AddField(name, f);
  }
}

void CFieldList::SortSections() {
  Str255 a, b;
  auto byName = [&](CObject* x, CObject* y) {
    static_cast<CString*>(x)->GetString(a);
    static_cast<CString*>(y)->GetString(b);
    return MatchPStrings(a, b) < 0;
  };
  int32_t start = 0;
  // The extra pass at numItems + 1 closes the last section. With five items and a separator as
  // item 3, n = 3 sorts indexes 0 to 1 and n = 6 sorts indexes 3 to 4.
  for (int32_t n = 1; n <= numItems + 1; ++n) {
    if (n <= numItems && !IsSeparator(*this, n)) continue;
    // Items start to n - 2 (from 0) form a section.
    std::stable_sort(items + start, items + (n - 1), byName);
    start = n;
  }
}
