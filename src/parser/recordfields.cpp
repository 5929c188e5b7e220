// Field variables and the field-name tables of record contexts. A field variable reads
// the bound record's image afresh on every evaluation; the name tables give each field
// the names formulas use for it (bare, qualified by its table or by a caller's prefix)
// and add the derived fields that have no column of their own, and the methods of name and
// product records (recordmethods.cpp).
#include "parser/recordfields.h"
#include "parser/storednumber.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "model/transactions/transaction.h"
#include "parser/nametable.h"
#include "parser/recordmethods.h"
#include "parser/values.h"

// --- Services ---

int32_t RecordFieldServices::PositionInSelection(CRecord& record) {
  CSelection* selection = record.Selection();
  // With no selection, or with a negative current index, the position reads as 0; otherwise the
  // selection's own index is passed on unchanged.
  if (selection == nullptr || selection->CurrentIndex() < 0) return 0;
  return selection->CurrentIndex();
}

// Looks the transaction up through a temporary selection and loads it straight into the caller's
// image buffer. The buffer's content counts only when the result is true, which is why
// LineTransaction forgets its cached sequence before calling.
bool RecordFieldServices::ReadTransaction(uint32_t sequence, CTransaction& transaction) {
  if (gIFS == nullptr) return false;
  CSelection* found = CSelection::New(kTransactionFile, "");
  found->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
  // Exactly one match is required: a missing sequence and a duplicated one both count as not read.
  bool read = found->RecordsInSelection() == 1;
  if (read) {
    found->LoadRecord(transaction.ImageBuffer());
    read = found->LastReadError() == noErr;
  }
  found->Dispose();
  return read;
}

// While this answers false, CDetailField gives the line's whole tax as the first tax and 0 as the
// second.
bool RecordFieldServices::SecondTaxInUse() {
  return false;
}

double RecordFieldServices::Tax1(CRecord& line, uint16_t, tDate) {
  return line.GetMoney(11);
}

// Picks the side of the line that carries the net for the transaction's two-letter type. For a
// type not listed the result is false and net stays untouched, which CDetailField::GetValue turns
// into an error value.
bool RecordFieldServices::Net(CRecord& line, uint16_t shortType, double* net) {
  constexpr int16_t kDebit = 12, kCredit = 13;
  switch (shortType) {
    case TwoLetterCode("CI"):
    case TwoLetterCode("CP"):
    case TwoLetterCode("PO"):
      *net = line.GetMoney(kDebit);
      return true;
    case TwoLetterCode("CR"):
    case TwoLetterCode("DI"):
    case TwoLetterCode("QU"):
    case TwoLetterCode("SO"):
      *net = line.GetMoney(kCredit);
      return true;
    // A journal line may carry either side, so the net is the size of the difference: debit 30 and
    // credit 50 give 20.
    case TwoLetterCode("JN"):
      *net = std::fabs(line.GetMoney(kDebit) - line.GetMoney(kCredit));
      return true;
    default:
      return false;
  }
}

namespace {

RecordFieldServices gBuiltInServices;
// Stays non-null, since SetRecordFieldServices puts the built-in services back when given null;
// FieldServices can therefore dereference it without a test.
RecordFieldServices* gServices = &gBuiltInServices;

constexpr int16_t kDetailParentSeq = 4;
constexpr int16_t kDetailAccount = 6;
constexpr int16_t kDetailTax = 11;
constexpr int16_t kDetailDescription = 14;

// The view points into the schema's own length-prefixed name and copies nothing. A field without a
// name gives an empty view.
std::string_view FieldName(const tFieldSchema& schema) {
  if (schema.name == nullptr) return {};
  return {reinterpret_cast<const char*>(schema.name + 1), schema.name[0]};
}

void MakePText(tValue* result, ConstStringPtr text) {
  MakeRecordText(result, {reinterpret_cast<const char*>(text + 1), text[0]});
}

// Fields 0 to 3 live in the stored record's header: raw, whatever their type.
uint32_t HeaderWord(CRecord& record, int16_t field) {
  // Starting from zeros makes any byte GetField leaves unwritten read as zero, and memcpy takes
  // the first four bytes without an alignment concern.
  unsigned char raw[8] = {};
  record.GetField(field, raw);
  uint32_t word;
  std::memcpy(&word, raw, sizeof word);
  return word;
}

// Whether ReadTableText gives the field's stored short text as Fetch reads it.
bool IsPlainText(CRecord& record, int16_t field) {
  // These tests mirror the branches of ReadTableText. A field that leaves that function before its
  // final Fetch must answer false here, or ReadRecordFieldText would give a different text from
  // evaluating the field, so change the two together.
  const int16_t table = record.FileNum();
  if (table == kTransactionFile && (field == kTransToFrom || field == kFieldNameAndDesc || field == kTransDescription) &&
      dynamic_cast<CTransaction*>(&record) != nullptr)
    return false;
  return !(field >= 4 && (record.IsLongField(field) || (table == kDetailFile && field == kDetailDescription)));
}

// Tries the texts a transaction composes, then long fields, then the ordinary Fetch. A record of
// the transaction table that is not a CTransaction object falls through to the later branches.
void ReadTableText(CRecord& record, int16_t field, tValue* result) {
  int16_t table = record.FileNum();
  if (table == kTransactionFile) {
    if (auto* transaction = dynamic_cast<CTransaction*>(&record)) {
      Str255 text;
      if (field == kTransToFrom) return MakePText(result, transaction->RLongToFor(text));
      if (field == kFieldNameAndDesc) return MakePText(result, transaction->RNameAndDesc(text));
      if (field == kTransDescription) {
        char whole[kLongFieldMaxText + 1];
        int16_t length = 0;
        transaction->RLongDescription(whole, &length, sizeof whole);
        // A negative length is raised to 0 first, as the cast to size_t would turn it into a huge
        // size.
        return MakeRecordText(result, {whole, size_t(std::max<int16_t>(length, 0))});
      }
    }
  }
  // Long texts are read here because the Str255 used below holds at most 255 bytes. The test for
  // field 4 and up keeps derived (negative) and header fields away from IsLongField.
  if (field >= 4 && (record.IsLongField(field) ||
                     (table == kDetailFile && field == kDetailDescription))) {
    return MakeRecordText(result, record.RLongFieldString(field));
  }
  Str255 text;
  record.Fetch(field, text);
  MakePText(result, text);
}

// Schema offsets count from the start of the stored record, while ImageView starts after the
// header, so this is subtracted: a field at schema offset 20 lies at byte 4 of the image.
constexpr int kRecordHeaderBytes = 16;  // fields 0 to 3, not in a record's image

// What CField::GetValue gives for a field of the bound record.
void ReadRecordField(CRecord* record, int16_t field, tValue* result) {
  if (record == nullptr) return MakeErrorValue(result, kErrFieldNotAvailable);
  // Answered before the range tests below, so the position works whatever number stands for it.
  if (field == kFieldPosition) return MakeNumberValue(result, FieldServices().PositionInSelection(*record));
  if (field >= record->NumFields()) return MakeErrorValue(result, kErrFieldNotAvailable);
  // Negative numbers are derived fields with no schema entry, so they must leave before
  // FieldSchema is asked.
  if (field < 0) return ReadTableText(*record, field, result);
  // A secret field reads as empty text rather than an error, and its stored value is not fetched.
  if (IsSecretField(record->FileNum(), field)) return MakeTextValue(result, "");

  const tFieldSchema& schema = record->FieldSchema(field);
  bool isUnsigned = (schema.flags & kFieldUnsigned) != 0;
  if (field < 4) {
    uint32_t word = HeaderWord(*record, field);
    if (schema.type == kDate || schema.type == kTime) return MakeDateValue(result, word);
    // The same four bytes give different numbers by the flag: 0xFFFFFFFF is 4294967295 when
    // unsigned and -1 when signed.
    return MakeNumberValue(result, isUnsigned ? double(word) : double(int32_t(word)));
  }
  // Dates and times are taken out before StoredFieldNumber is tried, so they become date values
  // and not plain numbers.
  if (schema.type == kDate) return MakeDateValue(result, record->GetDate(field));
  if (schema.type == kTime) return MakeDateValue(result, record->GetStamp(field));
  double number = 0;
  // A colour field is stored as a short but evaluates to text, so it skips the number path and
  // ends in ReadTableText.
  bool colour = schema.type == kShort && record->IsColourField(field);  // a colour's name
  if (!colour &&
      StoredFieldNumber(schema, record->ImageView() + (schema.offset - kRecordHeaderBytes), &number))
    return MakeNumberValue(result, number);
  ReadTableText(*record, field, result);
}

}  // namespace

// Gives a field's text directly, without building a tValue, where ReadRecordField would end in a
// plain Fetch of valid UTF-8. False means the field does not qualify (header, derived, secret,
// date, number, composed or long text, older encoding) and leaves out unchanged.
bool ReadRecordFieldText(CRecord* record, int16_t field, std::string* out) {
  if (record == nullptr || field < 4 || field >= record->NumFields() || IsSecretField(record->FileNum(), field))
    return false;
  const tFieldSchema& schema = record->FieldSchema(field);
  if (schema.type == kDate || schema.type == kTime) return false;
  double number = 0;
  const bool colour = schema.type == kShort && record->IsColourField(field);
  if (!colour && StoredFieldNumber(schema, record->ImageView() + (schema.offset - kRecordHeaderBytes), &number))
    return false;
  if (!IsPlainText(*record, field)) return false;
  Str255 text;
  record->Fetch(field, text);
  // A text in the older encoding is converted by the value maker.
  if (!IsValidUTF8(reinterpret_cast<const char*>(text + 1), text[0])) return false;
  out->assign(reinterpret_cast<const char*>(text + 1), text[0]);
  return true;
}

RecordFieldServices& FieldServices() {
  return *gServices;
}

// Only the pointer is kept, so the services object must stay alive until another one, or null for
// the built-in services, is set.
void SetRecordFieldServices(RecordFieldServices* services) {
  gServices = services != nullptr ? services : &gBuiltInServices;
}

void MakeRecordText(tValue* result, std::string_view text) {
  // Valid UTF-8, plain ASCII included, is taken as it is; anything else is converted from the
  // system encoding. For example, "caf" followed by the single byte 0xE9 is not valid UTF-8 and
  // gets converted.
  if (IsValidUTF8(text.data(), int32_t(text.size()))) return MakeTextValue(result, text);
  MakeTextValue(result, SystemToUTF8Encoding(text.data(), int32_t(text.size())));
}

// --- CField ---

void CField::IField(ConstStringPtr name, CRecord* boundRecord, int16_t field) {
  IVariable(name);
  value.kind = VFIELD;
  value.fieldNumber = field;
  // The record is borrowed: GetValue reads through this pointer at each evaluation, so the record
  // must outlive the variable.
  record = boundRecord;
}

void CField::GetValue(tValue* result) {
  ReadRecordField(record, value.fieldNumber, result);
}

// --- CDetailField ---

void CDetailField::IDetailField(ConstStringPtr name, CRecord* line, int16_t field,
                                CTransaction* given) {
  IField(name, line, field);
  // A given transaction is borrowed and used for every evaluation; null makes LineTransaction look
  // up the line's parent instead.
  transaction = given;
}

void CDetailField::Dispose() {
  // Only the transaction this variable created is disposed; the given one belongs to the caller.
  if (ownTransaction != nullptr) ownTransaction->Dispose();
  ownTransaction = nullptr;
  CField::Dispose();
}

CObject* CDetailField::Copy() {
  auto* copy = static_cast<CDetailField*>(CField::Copy());
  // The copy starts with no transaction of its own. If both variables held the same pointer, each
  // would dispose it.
  copy->ownTransaction = nullptr;
  copy->ownSequence = 0;
  return copy;
}

// Prefers the given transaction, then the one read last, then a fresh read by the line's parent
// sequence. The result is null when there is no record, no parent or no successful read, and it
// stays owned by this variable or the caller.
CTransaction* CDetailField::LineTransaction() {
  if (transaction != nullptr) return transaction;
  if (record == nullptr) return nullptr;
  auto parent = uint32_t(record->GetLong(kDetailParentSeq));
  if (parent == 0) return nullptr;
  // Neighbouring lines often share a parent: lines with parents 7, 7, 9 cause two reads, not
  // three.
  if (ownTransaction != nullptr && ownSequence == parent) return ownTransaction;
  if (ownTransaction == nullptr) {
    ownTransaction = new CTransaction;
    ownTransaction->IRecord(nullptr);
  }
  // Cleared before the read, which may overwrite the buffer and then fail. Zero cannot match a
  // later line, since a parent of 0 has already returned above.
  ownSequence = 0;
  if (!FieldServices().ReadTransaction(parent, *ownTransaction)) return nullptr;
  ownSequence = parent;
  return ownTransaction;
}

void CDetailField::GetValue(tValue* result) {
  int16_t field = value.fieldNumber;
  if (record == nullptr) return MakeErrorValue(result, kErrFieldNotAvailable);
  switch (field) {
    case kFieldDetailTax1:
    case kFieldDetailTax2: {
      CTransaction* parent = LineTransaction();
      // Without a transaction the tax is still answered, with type 0 and date 0 passed to the
      // service.
      uint16_t shortType = parent != nullptr ? parent->RShortType() : 0;
      tDate date = parent != nullptr ? parent->RTransDate() : 0;
      double tax = record->GetMoney(kDetailTax);
      double tax1 = tax;
      if (FieldServices().SecondTaxInUse()) {
        // The service's figure goes through the int48 form and back, so the first tax is a value
        // that form can hold. The second tax is the remainder, so the two add up to the line's
        // tax: 10 with a first tax of 4 leaves 6.
        int48 stored{};
        Num2Fi48(FieldServices().Tax1(*record, shortType, date), stored);
        Fi482Num(stored, tax1);
      }
      return MakeNumberValue(result, field == kFieldDetailTax1 ? tax1
                                     : FieldServices().SecondTaxInUse() ? tax - tax1
                                                                        : 0.0);
    }
    case kFieldDetailNet: {
      CTransaction* parent = LineTransaction();
      double net = 0;
      // A missing transaction or a type without a net gives an error value, not 0, whereas the
      // name code below falls back to empty text.
      if (parent == nullptr || !FieldServices().Net(*record, parent->RShortType(), &net))
        return MakeErrorValue(result, kErrFieldNotAvailable);
      return MakeNumberValue(result, net);
    }
    case kFieldDetailNameCode: {
      CTransaction* parent = LineTransaction();
      if (parent == nullptr) return MakeTextValue(result, "");
      Str255 code;
      parent->Fetch(kTransNameCode, code);
      return MakePText(result, code);
    }
    case kDetailAccount: {
      Str255 code;
      record->GetText(kDetailAccount, code);
      // Drops one trailing dash, so "4100-" reads as "4100". The length test comes first because
      // in an empty string the last-character index would land on the length byte.
      if (code[0] > 0 && code[code[0]] == '-') --code[0];
      return MakePText(result, code);
    }
    case kDetailDescription:
      return MakeRecordText(result, record->RLongFieldString(kDetailDescription));
    default:
      CField::GetValue(result);
  }
}

// --- Name tables ---

namespace {

void InsertField(CNameTable* table, CRecord* record, int16_t field, std::string_view name) {
  Str255 pname;
  StdToP(name, pname);
  InsertNewField(table, record, field, pname);
}

void InsertDetail(CNameTable* table, CRecord* line, int16_t field, std::string_view name,
                  CTransaction* transaction) {
  Str255 pname;
  StdToP(name, pname);
  auto* variable = new CDetailField;
  variable->IDetailField(pname, line, field, transaction);
  table->Insert(variable);
}

}  // namespace

// Adds one variable per schema field under the names formulas may use, then the extra names of
// certain tables. A prefix replaces the field's own qualifier and gives a single name; otherwise
// bare leaves names as the schema has them, and withHidden lets hidden fields in.
void AddFieldsToNT(CNameTable* table, CRecord* record, unsigned char bare, unsigned char withHidden,
                   const unsigned char* prefix) {
  if (table == nullptr || record == nullptr) return;
  int16_t tableNumber = record->FileNum();
  if (tableNumber < 0 || tableNumber >= gSchema8.tableCount) return;
  const tFileSchema& file = gSchema8.tables[tableNumber];
  std::string tableName = PToStd(file.name);
  bool support = HaveGodMode();
  std::string prefixText = prefix != nullptr ? PToStd(prefix) : std::string();

  for (int16_t i = 0; i < file.fieldCount; ++i) {
    const tFieldSchema& schema = file.fields[i];
    std::string_view name = FieldName(schema);
    // HaveGodMode overrides both tests, letting in hidden and unnamed fields alike.
    bool taken = support || (!name.empty() && (withHidden || (schema.flags & kFieldHidden) == 0));
    if (!taken) continue;
    if (prefix != nullptr) {
      size_t dot = name.find('.');
      // Only the part after the first dot is kept: with prefix "Line", both "A.B" and "B" become
      // "Line.B".
      std::string_view rest = dot == std::string_view::npos ? name : name.substr(dot + 1);
      InsertField(table, record, i, prefixText + "." + std::string(rest));
      continue;
    }
    // Transactions and names get two passes unless bare is set. For an undotted field "X", pass 1
    // inserts "X" for a transaction or "DrCr.X" for a name, and pass 0 inserts it qualified by the
    // table's name. Other tables run pass 0 alone.
    int pass = (tableNumber == kTransactionFile || tableNumber == kNameFile) ? 1 : 0;
    for (;;) {
      std::string qualifier;
      if (!bare && pass == 0 && name.find('.') == std::string_view::npos)
        qualifier = tableName + ".";
      else if (!bare && tableNumber == kNameFile)
        qualifier = "DrCr.";
      InsertField(table, record, i, qualifier + std::string(name));
      if (bare || pass == 0) break;
      --pass;
    }
  }

  switch (tableNumber) {
    case kTransactionFile:
      if (prefix != nullptr) break;
      // The empty qualifier makes each of these names work both with "Transaction." and without
      // it.
      for (const char* qualifier : {"Transaction.", ""}) {
        std::string q(qualifier);
        InsertField(table, record, kTransNameCode, q + "DrCrCode");
        InsertField(table, record, 25, q + "GSTAmount");
        InsertField(table, record, 26, q + "GSTCycle");
      }
      InsertField(table, record, kFieldNameAndDesc, "NameAndDesc");
      break;
    case kOffLedgerFile:
      if (prefix == nullptr) InsertField(table, record, 101, "Balance");
      break;
    case kPaymentsFile:
      if (prefix != nullptr) break;
      InsertField(table, record, 4, "Payment.InvoiceID");
      InsertField(table, record, 5, "Payment.CashTrans");
      InsertField(table, record, 6, "Payment.Date");
      InsertField(table, record, 7, "Payment.GSTCycle");
      InsertField(table, record, 8, "Payment.Amount");
      break;
    case kNameFile:
    case kProductFile:
      // The prefix is handed on, so these methods are added for prefixed contexts too, unlike the
      // extra transaction and payment names above.
      AddRecordMethods(table, record, prefix);
      break;
    case kDetailFile:
      // The line's transaction's name code, found through the line's ParentSeq.
      InsertDetail(table, record, kFieldDetailNameCode, "Transaction.DrCrCode", nullptr);
      // The null transaction makes LineTransaction do the lookup. The line's own columns were
      // added by the loop as plain CField variables, so CDetailField's special cases do not apply
      // to them.
      break;
    default:
      break;
  }
}

// Builds a table chained to parent, with qualified names and hidden fields included. The caller
// receives the new table; a null record leaves it without fields.
CNameTable* InsertFieldNameTable(CRecord* record, CNameTable* parent) {
  auto* table = new CNameTable;
  table->INameTable(parent);
  AddFieldsToNT(table, record, 0, 1, nullptr);
  return table;
}

void InsertNewField(CNameTable* table, CRecord* record, int16_t field, ConstStringPtr name) {
  if (table == nullptr || name == nullptr) return;
  auto* variable = new CField;
  variable->IField(name, record, field);
  table->Insert(variable);
}

void InsertDetailField(CNameTable* table, ConstStringPtr name, ConstStringPtr prefix, int16_t field,
                       CRecord* line, CTransaction* transaction) {
  if (table == nullptr || name == nullptr) return;
  // Without a prefix the name is qualified by "Detail", so "Net" becomes "Detail.Net".
  std::string qualifier = prefix != nullptr ? PToStd(prefix) : std::string("Detail");
  InsertDetail(table, line, field, qualifier + "." + PToStd(name), transaction);
}
