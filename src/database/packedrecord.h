// Packed records: the compact image in which the current document format stores a record.
// An image is a 16-byte header (format word, length, Slot, SequenceNumber,
// LastModifiedTime; FREE is not stored) followed by the record's non-empty fields from
// field 4 on, each as a tag naming the field and a P-string holding its value as text (or,
// for dates, as bytes), then zero padding to a multiple of 4. The table object writes the
// header; the functions here write and read the tagged values from the table's schema
// alone. Images lie one after another in PACKED_DATA blocks (the block walk is the block
// file's).
//
// An image read from the file is untrusted: every tag, length and field number is checked
// against the values and the record buffer, and a damaged image is refused with an error,
// never read or written beyond either.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mactypes.h"

struct tFileSchema;

// The format word: an image is recognised by (word & 0x40FF) == 0x4040.
enum : uint16_t {
  kPackedRecordMark = 0x4040,
  kPackedRecordMarkMask = 0x40FF,
  kPackedTextTags = 0x0100,    // tags as decimal digits and ":"
  kPacked16BitTags = 0x0200,   // tags as little-endian u16
  kPackedBinaryDates = 0x0400, // dates and time stamps as their four bytes
  kPackedWriteFormat = 0x4440, // what the table object writes: one-byte tags, binary dates
};

inline constexpr uint32_t kPackedHeaderLength = 16;

// Image header offsets, each field little-endian.
enum : uint32_t {
  kPackedFormatAt = 0,  // u16
  kPackedLengthAt = 2,  // u16, the whole image, a multiple of 4
  kPackedSlotAt = 4,    // u32
  kPackedSequenceAt = 8,
  kPackedTimeAt = 12,
};

// A damaged packed image (the document's damage code, kBlockStructureErr).
constexpr OSErr kPackedRecordErr = 1003;

// The most bytes PackRecordTaggedPStrings can write for the table, padding included.
uint32_t PackedValuesBound(const tFileSchema& table);

// Writes the tagged values of fields 4 onward, each at its schema offset - 16 in fields
// (a buffer of the record length - 16), into out, which holds at least
// PackedValuesBound(table) bytes. Answers the length written, padding included.
uint32_t PackRecordTaggedPStrings(uint16_t format, const tFileSchema& table, const void* fields,
                                  void* out);

// The fields a pack of a table may write, in field order, each with how an empty value of
// it shows in its bytes: a pack through it passes over the hidden fields and the empty
// values (most of a record) without looking at the schema. Made once for a table whose
// schema stays as it is.
class CPackPlan {
 public:
  explicit CPackPlan(const tFileSchema& table);
  // The bytes that are all zero in an empty value; kNever: not told from its bytes.
  enum class Empty : uint8_t { kNever, kFirstByte, kTwoBytes, kFourBytes, kSixBytes, kEightBytes };
  struct Step {
    uint16_t field;
    uint16_t at;  // of the value in the fields (offset - 16)
    Empty empty;
  };
  const std::vector<Step>& Steps() const { return steps; }

 private:
  std::vector<Step> steps;
};
// The same pack through the table's plan.
uint32_t PackRecordTaggedPStrings(uint16_t format, const tFileSchema& table, const CPackPlan& plan,
                                  const void* fields, void* out);

// PackRecordTaggedPStrings in the write format (kPackedWriteFormat) for fields that differ
// from the stored values (storedLength bytes, in that format) only in the count fields
// listed, ascending: every other value is copied as it stands, the listed ones packed anew.
// 0 when the stored values are not as a pack writes them (another tag form, values out of
// order, damage): the caller then packs the fields whole. bound: PackedValuesBound(table),
// which a caller repacking many records works out once, or 0 to have it worked out here.
uint32_t RepackTaggedPStrings(const tFileSchema& table, const void* stored, uint32_t storedLength,
                              const void* fields, const int16_t* changed, int count, void* out,
                              uint32_t bound = 0);

// Decodes valuesLength bytes of tagged values into fields (fieldsLength bytes, filled with
// zeros first; fields absent from the values stay zero). Tags naming a field past the
// table's last are skipped. kPackedRecordErr for a tag, length or value that leads past
// the values, a field number below 4, a field that does not fit the buffer or a value
// text too long for its type; what was decoded before stays.
OSErr UnpackRecordTaggedPStrings(uint16_t format, const tFileSchema& table, const void* values,
                                 uint32_t valuesLength, void* fields, uint32_t fieldsLength);

// The bytes of a record buffer that may be set (offsets into the fields): a few spans, fields
// lying close together in one, and an end past which every byte is zero. A buffer a decode
// fills again is cleared in these spans alone, not in every byte before the last value an
// earlier record stored there (a line's description lies at the record's end).
struct tStoredSpans {
  static constexpr int kMost = 8;
  // Bytes between two stored fields that are cleared rather than starting another span.
  static constexpr uint32_t kJoinGap = 32;
  int count = -1;  // -1: too scattered to list; every byte before end may be set
  uint32_t end = UINT32_MAX;
  uint32_t from[kMost] = {};
  uint32_t to[kMost] = {};

  // Nothing set.
  void Clear() {
    count = 0;
    end = 0;
  }
  // The bytes from at up to stop may have been set.
  void Add(uint32_t at, uint32_t stop) {
    if (stop <= at) return;
    end = std::max(end, stop);
    if (count < 0) return;
    if (count > 0 && at >= from[count - 1] && at <= to[count - 1] + kJoinGap) {
      to[count - 1] = std::max(to[count - 1], stop);
      return;
    }
    if (count == kMost) {
      count = -1;
      return;
    }
    from[count] = at;
    to[count] = stop;
    ++count;
  }
};

// As UnpackRecordTaggedPStrings into fields that are zero but where *set says (and at most
// fieldsLength bytes of them), which alone are cleared. *set then says what this decode
// stored; after a damaged image, every byte.
OSErr UnpackRecordOverTaggedPStrings(uint16_t format, const tFileSchema& table, const void* values,
                                     uint32_t valuesLength, void* fields, uint32_t fieldsLength, tStoredSpans* set);

// As UnpackRecordTaggedPStrings for one field alone: only that field's bytes of fields are
// cleared and written, and every other value is checked but not decoded, so a damaged image
// gives the same kPackedRecordErr. paramErr for a field below 4 or past the table's last.
OSErr UnpackOneTaggedPString(uint16_t format, const tFileSchema& table, const void* values,
                             uint32_t valuesLength, int field, void* fields, uint32_t fieldsLength);

// As UnpackOneTaggedPString for each of the count fields listed (none twice).
OSErr UnpackSomeTaggedPStrings(uint16_t format, const tFileSchema& table, const void* values,
                               uint32_t valuesLength, const int16_t* wanted, int count, void* fields,
                               uint32_t fieldsLength);

// UnpackSomeTaggedPStrings made once for a table and a list of fields, for a scan that
// decodes them from image after image: what each field's values need checked is worked out
// beforehand. Decode gives exactly what UnpackSomeTaggedPStrings gives.
class CPackedFieldsDecoder {
 public:
  // wanted lists count fields from 4 on (none twice); fieldsLength as for the unpackers.
  CPackedFieldsDecoder(const tFileSchema& table, const int16_t* wanted, int count, uint32_t fieldsLength);
  OSErr Decode(uint16_t format, const void* values, uint32_t valuesLength, void* fields);
  // One more field (4 onward) of the values the last Decode read whole, from where that
  // Decode saw it: as UnpackOneTaggedPString gives it. False, having done nothing, when
  // the last Decode did not see the values whole (damage, a field stored twice, or a form
  // it left to the general reader); the values must be those and still in place.
  bool DecodeSeen(int16_t field, void* fields, OSErr* error) const;
  // For a decoder of one field: where the last Decode found its value among the values it
  // saw whole (the offset of the value's P-string, kPlaceAbsent when they hold none), else
  // kPlaceUnknown.
  static constexpr uint32_t kPlaceAbsent = 0, kPlaceUnknown = UINT32_MAX;
  uint32_t SeenPlace() const { return seenValues != nullptr ? seenPlace : kPlaceUnknown; }
  // Decode of values a Decode of this decoder saw whole, unchanged since, from the place
  // SeenPlace told then: the same fields and error, without walking the values again.
  OSErr DecodeAt(uint16_t format, const void* values, uint32_t valuesLength, void* fields,
                 uint32_t place);

 private:
  // What a decode does with a field's first value, by field number (one-byte tags name
  // fields below 256): worked out once, so that each value costs one look-up.
  // kTakeInteger: a kTake of an integer field whose place and width are known beforehand;
  // kTakeMoney and kTakeReal, of a money or double field whose place is; kTakeText, of a
  // text of one piece.
  enum class Act : uint8_t { kIgnore, kDamaged, kCheck, kTake, kTakeInteger, kTakeMoney, kTakeReal, kTakeText };
  struct tAction {
    Act act = Act::kIgnore;
    uint8_t shortest = 0, longest = 255;  // kCheck: the text lengths that could be placed
    uint8_t bits = 0;                     // kTakeInteger: the field's width, its signedness
    bool isUnsigned = false;
    uint32_t at = 0;                      // and its place in the fields (money's and text's too)
  };
  // The listed fields' bytes inside the fields, cleared before each decode.
  struct tClear {
    uint32_t at;
    uint32_t length;
  };
  // A record's values are walked once for their structure alone: each value's length against
  // the range its field allows (lo .. lo + span; lo 256 for a field never sound), the fields'
  // places noted, and the wanted ones decoded after. A record the walk finds anything wrong
  // in (or a field stored twice) is decoded value by value instead, which decides what is
  // left decoded and the error.
  struct tLengths {
    uint16_t lo = 0, span = 255;
  };
  OSErr DecodeStepwise(uint16_t format, const unsigned char* values, uint32_t valuesLength, unsigned char* out);
  bool Take(const tAction& action, uint16_t format, int field, ConstStringPtr text, const unsigned char* values,
            unsigned char* out) const;
  void ClearWanted(unsigned char* out) const;

  const tFileSchema& table;
  std::vector<int16_t> wanted;
  std::vector<int16_t> placed;  // the wanted fields a one-byte tag can name (below 256)
  std::vector<tClear> clears;
  uint32_t fieldsLength;
  bool valid = true;  // paramErr for a field below 4 or past the table's last
  tAction actions[2][256];  // [binary dates][field number]
  tLengths lengths[2][256];
  // Each field's value (its P-string) in the walk that last met it, that walk's pass.
  struct tPlace {
    const unsigned char* text = nullptr;
    uint32_t pass = 0;
  };
  tPlace places[256];
  uint32_t pass = 0;
  // The values the last Decode read whole, for DecodeSeen; null when it did not.
  const unsigned char* seenValues = nullptr;
  uint32_t seenLength = 0;
  uint16_t seenFormat = 0;
  uint32_t seenPlace = kPlaceUnknown;
};

// Whether a money field's value text is an amount as a save writes it and the reading takes
// it as it stands: an optional '-', at most 15 digits with at most two after a point, within
// 2^47 - 1 hundredths either way. Any other text (no digits, an exponent, "nan", a finer or
// a larger amount) holds no money value: the reading's lenient scan makes some other amount
// of it (0, or one clamped).
bool IsStoredMoneyText(ConstStringPtr text);

// One tagged value of an image: the field number its tag names and its P-string, which
// lies wholly inside the values.
struct tTaggedValue {
  int field;
  const unsigned char* text;
};

// Walks the tagged values of an image in the order stored, each checked against the values'
// end. A zero byte where a tag would begin, or the end of the values, ends them.
class CTaggedValueWalker {
 public:
  CTaggedValueWalker(uint16_t format, const void* values, uint32_t valuesLength);
  // The next value; false at the end or at damage (Damaged then tells which).
  bool Next(tTaggedValue& value);
  bool Damaged() const { return damaged; }

 private:
  uint16_t format;
  const unsigned char* at;
  const unsigned char* end;
  bool damaged = false;
};

// The stored values of an image (its header and then valuesLength bytes), each followed by
// ";": binary dates in the number formatter's date form, everything else as stored. The
// listing of a damaged image stops where the damage begins.
std::string GetStringsFromPackedRecord(const tFileSchema& table, const void* image,
                                       uint32_t valuesLength);
