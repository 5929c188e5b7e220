// For the tests of the data repairs: a document whose records a test sets field by field
// and reads back as text.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "database/fsselection.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "posting/posting_fixture.h"
#include "repair_fixture.h"

namespace qs_test {

inline int16_t FieldOf(int16_t table, const char* name) {
  Str255 p;
  StdToP(name, p);
  return FindFieldNum(table, p);
}

// A value of a field, as a test sets it.
struct Value {
  const char* field;
  std::string text;
  double number = NAN;
  Value(const char* f, std::string t) : field(f), text(std::move(t)) {}
  Value(const char* f, double n) : field(f), number(n) {}
};

class Repairs : public qs_test::PostingFixture {
 protected:
  // A new record with these values; answers its sequence number.
  static uint32_t Add(int16_t table, const std::vector<Value>& values) {
    StSessionTransaction operation(3);
    CSelection* selection = CSelection::New(table, "");
    auto* record = new CGenericRecord(table);
    record->IRecord(selection);
    record->New();
    for (const Value& v : values) {
      const int16_t f = FieldOf(table, v.field);
      EXPECT_GE(f, 4) << v.field;
      const tFieldSchema& schema = gSchema8.tables[table].fields[f];
      if (std::isnan(v.number) && schema.type == kCharShort)
        record->SetTwoLetter(f, uint16_t((uint8_t(v.text[0]) << 8) | uint8_t(v.text[1])));
      else if (std::isnan(v.number))
        record->SetText(f, std::string_view(v.text));
      else if (schema.type == kDouble)
        record->SetDouble(f, v.number);
      else if (schema.type == kDecimal)
        record->SetMoney(f, v.number);
      else if (schema.type == kShort)
        record->SetShort(f, int16_t(v.number));
      else
        record->SetLong(f, int32_t(v.number));
    }
    record->Write();
    uint32_t sequence = selection->SequenceNumber();
    record->Dispose();
    selection->Dispose();
    return sequence;
  }
  // Each record of the table as the named fields' texts joined by "|", in record order.
  static std::vector<std::string> Dump(int16_t table, const std::vector<const char*>& fields) {
    std::vector<std::string> rows;
    qs_test::EachRecord(table, [&](CRecord& record) {
      std::string row;
      for (const char* name : fields) {
        Str255 text;
        record.Fetch(FieldOf(table, name), text);
        row += (name == fields.front() ? "" : "|") + PToStd(text);
      }
      rows.push_back(row);
    });
    return rows;
  }
  static std::vector<std::string> Inventory() {
    return Dump(kInventoryFile, {"ProductSeq", "Location", "Identifier", "Qty"});
  }
};

}  // namespace qs_test
