// CFieldList, the list of field names that pickers offer: the sort dialog, the list view
// options, the calculation editor. Each item is a name with the number the picker reads
// back, built from the schema. Credential fields are never offered.
#pragma once

#include <cstdint>

#include "lists/stringlist.h"

class CFieldList : public CStringList {
 public:
  // Markings of the table handed to GetSchemaFieldList. With the top bit every field is
  // numbered field + kTransactionFieldOffset (the Transaction fields of a Detail sort).
  static constexpr int32_t kMarkOffset = INT32_MIN;
  static constexpr int32_t kTransactionFieldOffset = 0x4000;
  // The fields from 4 on, field n numbered -n (the Transaction fields of a Detail list).
  static constexpr int32_t kMarkNegated = 0x40000000;
  static constexpr int32_t kFirstNegatedField = 4;
  // The table GetSchemaFieldListPrefixed takes for a detail line's computed amounts.
  static constexpr int16_t kDetailAmounts = -6;

  void IFieldList() { IStringList(); }
  // An item numbered 0.
  void AddString(ConstStringPtr name) override;
  void AddField(ConstStringPtr name, int32_t number);
  // The number of item n; 0 out of range.
  int32_t GetNumber(int32_t n) const;

  // One item per field of the table, numbered by the marking; hidden fields only in debug
  // mode. A table the schema lacks adds nothing.
  void GetSchemaFieldList(int32_t table);
  // Names qualified by the table's name ("Account.Code"), or by the prefix when one is
  // given (null or empty: none); hidden fields are always left out.
  void GetSchemaFieldListPrefixed(int16_t table, ConstStringPtr prefix);
  // Sorts the names, letter case ignored, within each section; "(-" items separate
  // sections and stay where they are.
  void SortSections();
};
