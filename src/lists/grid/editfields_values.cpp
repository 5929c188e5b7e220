// The field rows of the generic record window: what each field's cell is, and the one
// road by which a typed value reaches the record.
#include "lists/grid/editfields.h"

#include <algorithm>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

// By schema type 1 to 14.
constexpr int16_t kCellTypes[14] = {2, 4, 1, 1, 2, 1, 3, 3, 2, 3, 1, 1, 2, 1};
constexpr int16_t kCellFormats[10] = {0, -1, -1, -1, 0, -1, 8, 9, 0, 9};
// A cell holds at most a P-string.
constexpr int16_t kLongestCell = 255;
// A date and time: the locale's short date with its time, and the record's text form.
constexpr tDateForm kShownMoment = -3;
constexpr tDateForm kStoredMoment = -7;

}  // namespace

int16_t FieldCellType(const tFieldSchema& field) {
  if (field.type < 1 || field.type > 14) QS_FAIL("type");
  return kCellTypes[field.type - 1];
}

int16_t FieldCellLength(const tFieldSchema& field) {
  switch (field.type) {
    case kLong: case kDate: case kShort: case kDecimal: case kDouble: case kBoolean: case kFloat: case kByte:
      return 16;
    case kTime: return 32;
    case kCharLong: return 4;
    case kCharShort: return 2;
    case kChar: return 1;
    case kBinary: return int16_t(std::min<int>(field.length + 2, kLongestCell));
    default: return int16_t(std::clamp<int>(field.length - 1, 0, kLongestCell));
  }
}

int16_t FieldCellFormat(const tFieldSchema& field) {
  return field.type >= 1 && field.type <= 10 ? kCellFormats[field.type - 1] : -1;
}

tFieldAccess FieldAccess(const tFieldSchema& field) {
  if (field.flags & kFieldSecret) return tFieldAccess::kSecret;
  if (field.flags & (kFieldHidden | kFieldPosted)) return tFieldAccess::kReadOnly;
  return tFieldAccess::kEditable;
}

std::string FieldValueText(CRecord& record, int16_t field) {
  if (field < kFirstShownField || field >= record.NumFields()) return {};
  const tFieldSchema& schema = record.FieldSchema(field);
  if (FieldAccess(schema) == tFieldAccess::kSecret) return {};
  Str255 text;
  // A moment is shown as the user's dates and times are; its stored text is a machine form.
  if (schema.type == kTime)
    NumberFormatter().FmtDtoP(kShownMoment, record.GetStamp(field), text);
  else
    record.Fetch(field, text);
  return PToStd(text);
}

bool StoreFieldValue(CRecord& record, int16_t field, const std::string& text) {
  if (field < kFirstShownField || field >= record.NumFields()) return false;
  const tFieldSchema& schema = record.FieldSchema(field);
  if (FieldAccess(schema) != tFieldAccess::kEditable) return false;
  if (text == FieldValueText(record, field)) return true;
  Str255 proposed;
  StdToP(std::string_view(text).substr(0, size_t(FieldCellLength(schema))), proposed);
  UTF8TruncatePartialPstr(proposed);
  if (schema.type == kTime) {
    // Read back as shown, stored in the record's own text form; a text that is no moment
    // is refused rather than stored as none.
    const tDate moment = NumberFormatter().FmtPtoD(kShownMoment, proposed);
    if (moment == 0 && proposed[0] != 0) return false;
    FmtDtoP_Fixed(kStoredMoment, moment, proposed);
    if (moment == 0) proposed[0] = 0;
  }
  if (!record.IsNew() && !record.TestMutability(field, proposed)) return false;
  record.Stash(field, proposed);
  return true;
}
