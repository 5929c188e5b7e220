// A record window's edit fields against the record fields they hold: each field whose
// template item is named after a text field of the window's table (the name cut to the
// 19 characters an item name keeps) must take as many characters as the schema holds, no
// fewer (a save that cuts what the record kept) and no more (typing the record cannot keep).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "schema/schema.h"

namespace qs_test {

// The field of the table the item name stands for, or -1.
inline int16_t FieldNamedByItem(int16_t table, const std::string& itemName) {
  if (itemName.empty() || uint16_t(table) >= uint16_t(gSchema8.tableCount)) return -1;
  Str255 name;
  StdToP(itemName, name);
  const int16_t field = FindFieldNum(table, name);
  if (field >= 0 || itemName.size() < size_t(CForm::kItemNameBuffer - 1)) return field;
  // A name cut short: the one field that starts with it.
  const tFileSchema& file = gSchema8.tables[table];
  int16_t found = -1;
  for (int16_t n = 0; n < file.fieldCount; ++n)
    if (PToStd(file.fields[n].name).starts_with(itemName)) {
      if (found >= 0) return -1;
      found = n;
    }
  return found;
}

// The window's edit fields bound by name to text fields of the table; each checked. The
// count of fields checked is returned, so that a test can see its window named some.
inline int ExpectEditLengthsFollowTheSchema(CForm& form, int16_t formNumber, int16_t table, const char* window) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, formNumber);
  FormTemplate formTemplate{};
  if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) {
    ADD_FAILURE() << window << ": no template " << formNumber;
    return 0;
  }
  int checked = 0;
  for (size_t n = 0; n < formTemplate.items.size(); ++n) {
    const auto item = int16_t(n + 1);
    auto* edit = dynamic_cast<CXEditText*>(form.GetPane(item));
    if (!edit) continue;
    const std::string name = PToStd(formTemplate.items[n].name);
    const int16_t field = FieldNamedByItem(table, name);
    const int16_t limit = FieldTextLimit(table, field);
    if (field < 0 || limit == 0) continue;
    ++checked;
    EXPECT_EQ(edit->GetLengthLimit(), limit) << window << " item " << item << " \"" << name << "\"";
  }
  return checked;
}

// An edit field of a window whose items are not named after the fields they hold: the item
// and the table and field the window reads it from and saves it to.
struct BoundField {
  int16_t item;
  int16_t table;
  const char* field;
};

// Each bound edit field takes as many characters as its field holds.
inline void ExpectBoundLengthsFollowTheSchema(CForm& form, std::initializer_list<BoundField> bindings,
                                              const char* window) {
  for (const BoundField& binding : bindings) {
    Str255 name;
    StdToP(binding.field, name);
    const int16_t limit = FieldTextLimit(binding.table, FindFieldNum(binding.table, name));
    if (limit == 0) {
      ADD_FAILURE() << window << ": no text field " << binding.field << " in table " << binding.table;
      continue;
    }
    auto* edit = dynamic_cast<CXEditText*>(form.GetPane(binding.item));
    if (!edit) {
      ADD_FAILURE() << window << ": item " << binding.item << " is no edit field";
      continue;
    }
    EXPECT_EQ(edit->GetLengthLimit(), limit) << window << " item " << binding.item << " holding " << binding.field;
  }
}

}  // namespace qs_test
