// Record fields in expressions: a field variable (CField) per field of a table, bound to a
// record object so that evaluating its name reads the record's current image, and the
// detail-line variables (CDetailField) whose values need the line's transaction. The
// name-table builders here give every record context (searches, sorts, reports, forms,
// imports) its table of field names.
//
// What the variables need of the open document's selections and of the detail-line
// rules they reach through RecordFieldServices, which the document layer replaces; the
// built-in answers are those of records standing alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/core/dates.h"
#include "parser/identifiers.h"
#include "platform/mactypes.h"

class CNameTable;
class CRecord;
class CTransaction;
struct tFieldSchema;

// Derived field numbers: no column of their own.
inline constexpr int16_t kFieldNameAndDesc = -1;  // a transaction's; a detail line's Net
inline constexpr int16_t kFieldPosition = -2;     // the record's place in its selection
inline constexpr int16_t kFieldDetailNet = -1;
inline constexpr int16_t kFieldDetailTax1 = -2;
inline constexpr int16_t kFieldDetailTax2 = -3;
inline constexpr int16_t kFieldDetailNameCode = -4;  // the line's transaction's NameCode

// "Field not available in this context".
inline constexpr int16_t kErrFieldNotAvailable = 26;

class RecordFieldServices {
 public:
  virtual ~RecordFieldServices() = default;
  // Where the record's current record stands in its selection's present order, from 0
  // (from the end when walking backward). Records without a current record answer 0.
  virtual int32_t PositionInSelection(CRecord& record);
  // Reads the transaction with that sequence number of the open document into
  // `transaction`; false when there is none.
  virtual bool ReadTransaction(uint32_t sequence, CTransaction& transaction);
  // Whether the document splits tax in two tiers, and a line's first-tier tax.
  virtual bool SecondTaxInUse();
  virtual double Tax1(CRecord& line, uint16_t shortType, tDate date);
  // A line's net amount for its transaction's short type; false for a type without one.
  virtual bool Net(CRecord& line, uint16_t shortType, double* net);
};

// Never null; null restores the built-in answers.
RecordFieldServices& FieldServices();
void SetRecordFieldServices(RecordFieldServices* services);

// A field of the record's current image as CField::GetValue gives it when that value is a
// text read as stored (no conversion, no derived or long text): false for any other field,
// whose value GetValue must make.
bool ReadRecordFieldText(CRecord* record, int16_t field, std::string* out);

// A variable whose value is a field of a record's current image.
class CField : public CVariable {
 public:
  void IField(ConstStringPtr name, CRecord* record, int16_t field);
  void GetValue(tValue* result) override;

  int16_t FieldNumber() const { return value.fieldNumber; }
  CRecord* Record() const { return record; }

 protected:
  CRecord* record = nullptr;  // not owned
};

// A detail-line variable that reads the line's transaction: given (not owned) or found
// by the line's ParentSeq on first use (owned).
class CDetailField : public CField {
 public:
  void IDetailField(ConstStringPtr name, CRecord* line, int16_t field, CTransaction* transaction);
  void Dispose() override;
  CObject* Copy() override;  // the copy finds its own transaction
  void GetValue(tValue* result) override;

 private:
  // The line's transaction, read when it is not the one already held; null when the line
  // has none.
  CTransaction* LineTransaction();

  CTransaction* transaction = nullptr;
  CTransaction* ownTransaction = nullptr;
  uint32_t ownSequence = 0;  // of the transaction ownTransaction holds; 0 for none
};

// A new name table chained to `parent` holding the record's fields, qualified, hidden ones
// included. The caller owns it.
CNameTable* InsertFieldNameTable(CRecord* record, CNameTable* parent);
// The field variables of the record's table. `bare`: unqualified names only; `withHidden`:
// fields flagged hidden too; `prefix` (a P-string or null) replaces the table qualifier.
void AddFieldsToNT(CNameTable* table, CRecord* record, unsigned char bare, unsigned char withHidden,
                   const unsigned char* prefix);
void InsertNewField(CNameTable* table, CRecord* record, int16_t field, ConstStringPtr name);
// "prefix.name" (the prefix "Detail" when null) bound to a field of a detail line, with the
// line's transaction when the caller has it.
void InsertDetailField(CNameTable* table, ConstStringPtr name, ConstStringPtr prefix, int16_t field,
                       CRecord* line, CTransaction* transaction);

// A text read from a record: valid UTF-8 as it is, anything else read as the system
// encoding.
void MakeRecordText(tValue* result, std::string_view text);
