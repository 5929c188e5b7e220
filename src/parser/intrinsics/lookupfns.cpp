// Record lookup by code and field labels. Each table names the field its codes live in;
// the record is found through that field's index where it has one. Large text fields
// arrive as four 256-byte P-string slots and are joined into one text here.
#include "parser/intrinsics/lookupfns.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/records/enumfields.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"

// These hooks start null and are tested before each call. Without the label or role hook the label
// stays empty and FieldLabel falls back to the field's own name; without the log hook the caller's
// buffer is left untouched.
tDocumentFieldLabel gDocumentFieldLabel = nullptr;
tContactRoleName gContactRoleName = nullptr;
tLastLogInfo gLastLogInfo = nullptr;

namespace {

// One slot is a length byte followed by up to 255 characters.
constexpr int32_t kSlotBytes = 256;
// Room for all four slots of a large text. FetchInto also uses this as a threshold: with a smaller
// buffer it reads a large text's first slot only.
constexpr int32_t kLookupBufferBytes = 1024;

// Places in `names` that a table does not fill are null, and HasDocumentLabel skips them, so a
// list may be any length up to 16.
struct tLabelledFields {
  int16_t table;
  const char* names[16];
};

// The fields whose labels the document keeps.
constexpr tLabelledFields kLabelledFields[] = {
    {kAccountFile, {"Category2", "Category3", "Category4"}},
    {kDepartmentFile, {"Custom1", "Custom2"}},
    {kTransactionFile, {"Flag", "Analysis", "Salesperson", "User1", "User2", "User3"}},
    {kNameFile,
     {"Category1", "Category2", "Category3", "Category4", "Custom1", "Custom2", "Custom3",
      "Custom4"}},
    {kProductFile,
     {"Category1", "Category2", "Category3", "Category4", "SellPrice", "SellPriceB",
      "SellPriceC", "SellPriceD", "SellPriceE", "SellPriceF", "Custom1", "Custom2", "Custom3",
      "Custom4"}},
    {kJobFile,
     {"Category1", "Category2", "Category3", "Category4", "Custom1", "Custom2", "Custom3",
      "Custom4"}},
};

int16_t FieldNamed(int16_t table, const char* name) {
  Str255 text;
  StdToP(name, text);
  return FindFieldNum(table, text);
}

// The field codes are kept in, by table; -1 for a table looked up otherwise.
int16_t CodeField(int16_t table) {
  switch (table) {
    case kAccountFile:
    case kGeneralFile:
    case kNameFile:
    case kProductFile:
    case kJobFile:
    case kAssetFile:
    case kAssetCatFile:
      return FieldNamed(table, "Code");
    case kLedgerFile:
      return FieldNamed(table, "Concat");
    // The code field may go by either of two names here; the second is tried only when the schema
    // lacks the first.
    case kTaxRateFile: {
      int16_t field = FieldNamed(table, "Code");
      return field >= 0 ? field : FieldNamed(table, "TaxCode");
    }
    case kTransactionFile:
    case kJobSheetFile:
    case kBankRecsFile:
      return FieldNamed(table, "SequenceNumber");
    case kUserFile:
      return FieldNamed(table, "Key");
    case kLoginFile:
      return FieldNamed(table, "Initials");
    default:
      return -1;
  }
}

// Selects the records whose field equals the text; false when none is found.
bool FindFirst(CSelection* selection, int16_t field, ConstStringPtr text) {
  // Field numbers below 1 are refused, so field 0 can never be searched on, and the -1 of a name
  // missing from the schema simply finds nothing. On success the selection stands on its first
  // record, which FetchInto relies on.
  if (field < 1 || !SelectEqual(selection, field, text) || selection->Empty()) return false;
  selection->FirstRecord();
  return true;
}

// A string of exactly 256 bytes still fits one slot and counts as an ordinary P-string; only
// longer ones are spread over slots.
bool IsLargeText(const tFieldSchema& schema) {
  return schema.type == kString && schema.length > kSlotBytes;
}

// A field of the first selected record into the buffer: a large text whole (its slots)
// when the buffer has room for them, otherwise its first slot; a credential empty.
int32_t FetchInto(CSelection* selection, int16_t field, void* buffer, int32_t size) {
  const tFieldSchema& schema = *selection->FieldSchema(field);
  // This comes before the fetch, so the stored bytes never reach the buffer. The zeros read back
  // as an empty P-string.
  if (IsSecretField(schema)) {
    std::memset(buffer, 0, size_t(std::min<int32_t>(schema.length, size)));
    return 0;
  }
  int32_t bytes = std::min<int32_t>(schema.length, size);
  if (IsLargeText(schema) && size < kLookupBufferBytes) bytes = std::min<int32_t>(kSlotBytes, size);
  selection->FetchField(field, buffer, int16_t(bytes));
  auto* out = static_cast<unsigned char*>(buffer);
  if (IsLargeText(schema) && size >= kLookupBufferBytes) {
    // A field shorter than four slots leaves the end of the buffer unread. Zeroing it gives the
    // remaining slots a length of 0, which ends the joining below; stale bytes there would be
    // taken for more text. A 512-byte field has bytes 512 to 1023 cleared.
    std::memset(out + bytes, 0, size_t(kLookupBufferBytes - bytes));
    return DecodeQuadPStringsInPlace(out);
  }
  // For a string this is its length. For other types it is just the first raw byte, so callers
  // must not take it for a size.
  return out[0];
}

// The colour's name in place of its number, as a P-string.
int32_t ColourNameInto(int16_t table, void* buffer) {
  // The number is copied out first because the name then overwrites the same bytes. The buffer
  // needs room for the name and its length byte, up to 256 bytes.
  int16_t number = 0;
  std::memcpy(&number, buffer, sizeof number);
  Str255 name;
  GetColourName(number, name, table);
  std::memcpy(buffer, name, size_t(name[0]) + 1);
  return name[0];
}

// Writes a 32-bit 1 or 0 instead of a field's contents, so LookupPrepared reports a length of 4. A
// field other than the two keys answers 0 without any search.
void PaymentsExistence(CSelection* selection, int16_t field, ConstStringPtr code, void* buffer) {
  int16_t invoice = FieldNamed(kPaymentsFile, "InvoiceID");
  int16_t cash = FieldNamed(kPaymentsFile, "CashTrans");
  int32_t answer = 0;
  if (field == invoice || field == cash) {
    // A field names the other one's key: InvoiceID asks whether the cash transaction has
    // a payment.
    answer = FindFirst(selection, field == invoice ? cash : invoice, code) ? 1 : 0;
  }
  std::memcpy(buffer, &answer, sizeof answer);
}

// "Kind/Name" narrows by both fields; a bare name takes the first record of that name.
bool FindOffLedger(CSelection* selection, ConstStringPtr code) {
  std::string text = PToStd(code);
  // Only the first slash divides the code: "CARD/A/B" asks for kind "CARD" and name "A/B".
  size_t slash = text.find('/');
  Str255 part;
  int16_t nameField = FieldNamed(kOffLedgerFile, "Name");
  if (slash == std::string::npos) return FindFirst(selection, nameField, code);
  StdToP(text.substr(0, slash), part);
  if (!FindFirst(selection, FieldNamed(kOffLedgerFile, "Kind"), part)) return false;
  // The search by name below reuses the same selection, so the record numbers of the kind are
  // noted before it runs.
  std::vector<int32_t> kinds;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    kinds.push_back(selection->RecordNumber());
  }
  StdToP(text.substr(slash + 1), part);
  if (!FindFirst(selection, nameField, part)) return false;
  // Returning from inside the loop leaves the selection on the record that matches both parts, and
  // FetchInto reads from there. Running off the end means no record has both.
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    if (std::find(kinds.begin(), kinds.end(), selection->RecordNumber()) != kinds.end()) return true;
  }
  return false;
}

// The Log table answers by event code (the first four characters of the code): the
// newest entry's texts in fields 6 to 8. No entry empties the buffer; other fields leave it.
int32_t NewestLogInfo(int16_t field, ConstStringPtr code, unsigned char* out) {
  constexpr int16_t kFirstInfo = 6;
  if (gLastLogInfo == nullptr) return out[0];
  // Codes shorter than four characters are padded with spaces, and the first character goes into
  // the highest byte: "AB" becomes 0x41422020.
  unsigned char event[4] = {' ', ' ', ' ', ' '};
  std::memcpy(event, code + 1, std::min<size_t>(code[0], 4));
  const uint32_t fourCC = uint32_t(event[0]) << 24 | uint32_t(event[1]) << 16 | uint32_t(event[2]) << 8 | event[3];
  Str255 info[3];
  // The log is asked before the field is checked, so an event without an entry empties the buffer
  // whichever field was requested.
  if (!gLastLogInfo(fourCC, info[0], info[1], info[2])) {
    out[0] = 0;
    return 0;
  }
  if (field < kFirstInfo || field > kFirstInfo + 2) return out[0];
  std::memcpy(out, info[field - kFirstInfo], size_t(info[field - kFirstInfo][0]) + 1);
  return out[0];
}

}  // namespace

// Names are resolved through the schema on each call. A name the schema lacks resolves to a
// negative number, so `field` should be 0 or more for the comparison to mean anything.
bool HasDocumentLabel(int16_t table, int16_t field) {
  for (const tLabelledFields& entry : kLabelledFields) {
    if (entry.table != table) continue;
    for (const char* name : entry.names) {
      if (name != nullptr && FieldNamed(table, name) == field) return true;
    }
  }
  return false;
}

void FindFileAndFieldNum(ConstStringPtr reference, int16_t* table, int16_t* field) {
  std::string text = PToStd(reference);
  size_t dot = text.find('.');
  // Zeros are valid numbers, not the -1 of a failed search, so callers that test only for
  // negatives carry on with table 0 and field 0.
  if (dot == std::string::npos) {
    *table = 0;
    *field = 0;
    return;
  }
  Str255 part;
  StdToP(text.substr(0, dot), part);
  *table = FindFileNum(part);
  std::string rest = text.substr(dot + 1);
  // Fields of this table carry the prefix in their own names. "Detail.Qty" therefore searches for
  // "Detail.Qty" rather than "Qty", while "Detail.Detail.Qty" already has the prefix after its
  // first dot and does not get a second one.
  if (*table == kDetailFile) {
    Str15 pattern;
    StdToP("Detail.@", pattern);
    StdToP(rest, part);
    if (CompPStrings(part, pattern) != 0) rest = ("Detail." + rest).substr(0, 127);
  }
  StdToP(rest, part);
  *field = *table >= 0 ? FindFieldNum(*table, part) : -1;
}

// A slot with all 255 characters means the text goes on in the next; a shorter one ends it.
// Lengths 255, 255 and 10 give 520 characters. The text is gathered in a separate string because
// the result overwrites the slots being read. Four full slots make 1020 characters, so the closing
// NUL still fits in 1024 bytes.
int32_t DecodeQuadPStringsInPlace(unsigned char* buffer) {
  std::string joined;
  for (int slot = 0; slot < 4; ++slot) {
    const unsigned char* piece = buffer + slot * kSlotBytes;
    joined.append(reinterpret_cast<const char*>(piece + 1), piece[0]);
    if (piece[0] < 255) break;
  }
  std::memcpy(buffer, joined.c_str(), joined.size() + 1);
  return int32_t(joined.size());
}

// With a buffer of one slot, a large text comes back as the P-string of its first slot, not as
// joined text.
int32_t LookupByName(int16_t table, int16_t field, ConstStringPtr code, void* buffer) {
  return LookupByNameEx(table, field, code, buffer, kSlotBytes);
}

namespace {

// LookupByNameEx with the table's field of codes already found.
int32_t LookupPrepared(int16_t table, int16_t field, ConstStringPtr code, int16_t codeField,
                       void* buffer, int32_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  // The early exits return the buffer's first byte as they found it, so the caller must have
  // initialised the buffer.
  if (table > kLoginFile || table < 0) return out[0];
  CSelection* selection = NewQuerySelection(table);
  if (selection == nullptr || field < 0 || field >= selection->NumFields()) {
    // Disposed of by hand, since the guard is set up only after this check.
    if (selection != nullptr) selection->Dispose();
    return out[0];
  }
  AutoDispose guard(&selection);
  // This table and the log are answered without the field of codes, so both must be handled before
  // the search that needs it.
  if (table == kPaymentsFile) {
    PaymentsExistence(selection, field, code, buffer);
    return 4;
  }
  if (table == kLogFile) return NewestLogInfo(field, code, out);
  Str255 key;
  std::memcpy(key, code, size_t(code[0]) + 1);
  // A ledger code without a dash gets one at the end, so "4000" is sought as "4000-". The length
  // test keeps room in the key for the extra byte.
  if (table == kLedgerFile && std::memchr(key + 1, '-', key[0]) == nullptr && key[0] < 255) {
    key[++key[0]] = '-';
  }
  bool found = false;
  if (table == kOffLedgerFile) {
    found = FindOffLedger(selection, key);
  } else {
    // Sequence numbers are read as integers: "12abc" is 12.
    if (codeField >= 0 && selection->FieldType(codeField) == kLong) {
      StdToP(std::to_string(NumberFormatter().PtoL(key)), key);
    }
    found = codeField >= 0 && FindFirst(selection, codeField, key);
  }
  if (!found) {
    // Here a failed search does write to the buffer: it receives "-2" as a P-string, and the
    // length returned is 2.
    if (table == kTransactionFile && field == 0) {
      Str255 none;
      StdToP("-2", none);
      std::memcpy(buffer, none, size_t(none[0]) + 1);
    }
    return out[0];
  }
  int32_t length = FetchInto(selection, field, buffer, size);
  // The fetch has left the colour's number in the buffer; it is exchanged for the name, and the
  // name's length is returned.
  if (IsColourField(table, field)) return ColourNameInto(table, buffer);
  // For job sheets a field that is not a string reports its stored size instead of its first byte.
  if (table == kJobSheetFile && selection->FieldType(field) != kString) {
    length = selection->FieldSize(field);
  }
  return length;
}

}  // namespace

int32_t LookupByNameEx(int16_t table, int16_t field, ConstStringPtr code, void* buffer,
                       int32_t size) {
  // The range is tested before CodeField is asked; a table outside it gets -1 and is then turned
  // away by LookupPrepared.
  return LookupPrepared(table, field, code, table >= 0 && table <= kLoginFile ? CodeField(table) : -1,
                        buffer, size);
}

namespace {

// What Lookup works out from its two texts alone: the table and field the reference names
// and the code as it is sought (cut to 32 bytes, upper-cased). The schema is fixed and the
// case mapping the root locale's, so the same texts always give the same answer.
struct tPreparedLookup {
  bool echo = false;  // the reference is empty: Lookup answers the code itself
  int16_t error = 0;  // the error the texts alone raise, or 0
  int16_t table = 0;
  int16_t field = 0;
  int16_t codeField = -1;  // the table's field of codes (CodeField)
  Str255 code = {0};
};

void PrepareLookup(ConstStringPtr code, ConstStringPtr reference, tPreparedLookup& out) {
  std::memcpy(out.code, code, size_t(code[0]) + 1);
  out.echo = reference[0] == 0;
  // Leaving before the upper-casing means an echoed code keeps its case.
  if (out.echo) return;
  FindFileAndFieldNum(reference, &out.table, &out.field);
  // The table is tested first because an unknown table also gives field -1, and the error should
  // name the table as the cause.
  if (out.table < 0) {
    out.error = kErrUnknownFile;
    return;
  }
  if (out.field < 0) {
    out.error = kErrUnknownIdentifier;
    return;
  }
  out.codeField = CodeField(out.table);
  // NewestLogInfo packs the code's bytes as they are, so event codes must keep their case.
  if (out.table != kLogFile) UpperStringUTF8(out.code);
}

// Lookup's answer once its texts are prepared.
void RunLookup(CParser* parser, const tPreparedLookup& prepared, tValue* result);

}  // namespace

void Fn_Lookup(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  Str255 code;
  Str255 reference;
  if (!PStringArg(parser, (*arguments)[0], code, 32)) return;
  if (!PStringArg(parser, (*arguments)[1], reference, 32)) return;
  tPreparedLookup prepared;
  PrepareLookup(code, reference, prepared);
  RunLookup(parser, prepared, result);
}

bool LookupWithConstantTexts(CParser* parser, const tValue* code, const tValue* reference,
                             tValue* result) {
  if (code->kind != VTEXT || reference->kind != VTEXT) return false;
  // A few call sites' worth, kept by their texts; the oldest gives way.
  struct Entry {
    std::string code;
    std::string reference;
    tPreparedLookup prepared;
  };
  // The entries outlive the call and serve every parser, so they may hold only what follows from
  // the texts, never anything read from a document.
  static Entry entries[8];
  static size_t used = 0;
  static size_t next = 0;
  std::string_view codeText = TextOf(code);
  std::string_view referenceText = TextOf(reference);
  for (size_t i = 0; i < used; ++i) {
    // Entries are compared by the full texts, although the prepared form is built from arguments
    // limited to 32 bytes.
    if (entries[i].code == codeText && entries[i].reference == referenceText) {
      RunLookup(parser, entries[i].prepared, result);
      return true;
    }
  }
  Str255 codeArgument;
  Str255 referenceArgument;
  // Both conversions come before an entry is claimed, so a failure leaves the kept entries as they
  // were.
  if (!PStringArg(parser, const_cast<tValue*>(code), codeArgument, 32) ||
      !PStringArg(parser, const_cast<tValue*>(reference), referenceArgument, 32)) {
    return false;
  }
  Entry& entry = entries[next];
  // The index wraps after 8, so the ninth new pair overwrites the first. A hit does not move an
  // entry, so age counts from when it was stored, not from its last use.
  next = (next + 1) % std::size(entries);
  if (used < std::size(entries)) ++used;
  entry.code.assign(codeText);
  entry.reference.assign(referenceText);
  PrepareLookup(codeArgument, referenceArgument, entry.prepared);
  RunLookup(parser, entry.prepared, result);
  return true;
}

namespace {

void RunLookup(CParser* parser, const tPreparedLookup& prepared, tValue* result) {
  // The echo and the errors of the texts are settled before a document is required, so they come
  // out the same with none open.
  if (prepared.echo) return PStringToValue(prepared.code, result);
  if (prepared.error != 0) return parser->Error(prepared.error);
  if (!RequireDocument(result)) return;
  const int16_t table = prepared.table;
  const int16_t field = prepared.field;

  // Starts zeroed because a search that finds nothing may leave the buffer alone; the zeros then
  // read as an empty text or a false Boolean.
  std::vector<unsigned char> buffer(kLookupBufferBytes, 0);
  int32_t length = LookupPrepared(table, field, prepared.code, prepared.codeField, buffer.data(),
                                  kLookupBufferBytes);
  const tFieldSchema& schema = gSchema8.tables[table].fields[field];
  // A joined large text has no length byte, so it cannot be handled as a P-string. From 255
  // characters up the returned length is used; shorter ones are read up to their NUL below.
  if (IsLargeText(schema) && length >= 255) {
    return StringToValue(std::string(reinterpret_cast<const char*>(buffer.data()), size_t(length)), result);
  }
  // A colour field is tested apart from its type because the buffer now holds its name, whatever
  // type the schema gives.
  if (IsColourField(table, field) || schema.type == kString) {
    if (IsLargeText(schema)) {
      return StringToValue(std::string(reinterpret_cast<const char*>(buffer.data())), result);
    }
    return PStringToValue(buffer.data(), result);
  }
  switch (schema.type) {
    case kLong:
    case kShort:
    case kDecimal:
    case kDouble:
    case kFloat:
    case kByte: {
      Str255 text = {0};
      // Numeric types share one path: the value is printed as the schema describes it, and that
      // text is read back as a number.
      schm_print(schema, text, buffer.data());
      return SetNumber(result, NumberFormatter().PtoF(text));
    }
    case kDate:
    case kTime: {
      uint32_t date = 0;
      std::memcpy(&date, buffer.data(), sizeof date);
      KillOperand(result);
      return MakeDateValue(result, date);
    }
    case kCharShort: {
      uint16_t value = 0;
      std::memcpy(&value, buffer.data(), sizeof value);
      // The high byte is the first letter: 0x4142 gives "AB".
      char letters[2] = {char(value >> 8), char(value & 0xFF)};
      return StringToValue(std::string(letters, 2), result);
    }
    case kBoolean: {
      uint16_t value = 0;
      std::memcpy(&value, buffer.data(), sizeof value);
      return SetNumber(result, value != 0 ? 1 : 0);
    }
    default:
      KillOperand(result);
      // An unhandled type puts an error value in the result instead of raising an error on the
      // parser.
      return MakeErrorValue(result, kErrUnknownIdentifier);
  }
}

}  // namespace

void Fn_FieldLabel(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  Str255 reference;
  if (!PStringArg(parser, (*arguments)[0], reference, 32)) return;
  // The index matters only for colours, enumerations and contact roles; a label kept by the
  // document ignores it.
  int32_t index = 1;
  if (arguments->Count() >= 2) {
    if (!NumberArgument(parser, (*arguments)[1])) return;
    index = TruncateToInt32((*arguments)[1]->number);
  }
  int16_t table = 0;
  int16_t field = 0;
  FindFileAndFieldNum(reference, &table, &field);
  Str255 label = {0};
  if (table >= 0 && field >= 0) {
    // Clamping keeps a large index from wrapping round when narrowed: 40000 becomes 32767, not
    // -25536.
    int16_t n = int16_t(std::clamp<int32_t>(index, -32768, 32767));
    if (IsColourField(table, field)) {
      GetColourName(n, label, table);
    } else if (HasDocumentLabel(table, field)) {
      if (gDocumentFieldLabel != nullptr) gDocumentFieldLabel(table, field, label);
    } else if (IsEnumField(table, field) &&
               ((table == kTransactionFile && field == FieldNamed(table, "PaymentMethod")) ||
                (table == kNameFile && (field == FieldNamed(table, "PaymentMethod") ||
                                        field == FieldNamed(table, "ReceiptMethod"))))) {
      GetEnumerationText(table, field, n, label);
    } else if (table == kContactsFile && field == FieldNamed(table, "Role")) {
      if (gContactRoleName != nullptr) gContactRoleName(n, label);
    }
  }
  // Whatever gave no label ends here, including an unknown table or field, so a bad reference
  // answers its own text after the first dot: "Nowhere.Thing" gives "Thing". Without a dot the
  // whole reference is returned.
  if (label[0] == 0) {
    std::string text = PToStd(reference);
    size_t dot = text.find('.');
    return StringToValue(dot == std::string::npos ? text : text.substr(dot + 1), result);
  }
  PStringToValue(label, result);
}
