// The record base: the image layout taken from the schema, field access by number as text,
// raw and typed, long texts in 256-byte parts, and the record's dealings with its
// selection (reading, writing, locking, the privileged update).
//
// Image layout. Field f (4 and up) lies at its schema offset less 16; the schema offsets
// are the running sum of the field lengths from field 0, so the image is the fields 4 to
// N - 1 back to back. Values are in the host's byte order and may be unaligned: every
// access is a memcpy.
//
// Texts. Every writer cuts a text to what the field holds (its length less the length
// byte, 255 for a part of a long field, 1020 for a whole long field) and never inside a
// UTF-8 character, whatever it was given. Stored length bytes are never trusted beyond
// the field's own bytes.
#include "model/records/record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <new>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/records/enumfields.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "model/records/stringspace.h"

bool CRecord::useStringspace = false;

namespace {

constexpr int kHeaderBytes = 16;  // fields 0 to 3, kept in the stored record's header
constexpr int kPartText = kLongFieldPart - 1;

// Completes a schema's offsets once; the record layout depends on them.
void CompleteOnce(tSchema& schema) {
  static tSchema* completed[2] = {};
  for (tSchema* done : completed)
    if (done == &schema) return;
  ischema(schema);
  for (tSchema*& slot : completed) {
    if (slot == nullptr) {
      slot = &schema;
      return;
    }
  }
}

// The length of UTF-8 text that fits in room bytes without ending inside a character.
std::size_t FitUTF8(const char* text, std::size_t length, std::size_t room) {
  if (length <= room) return length;
  auto cut = uint32_t(room);
  UTF8TruncatePartial(text, cut);
  return cut;
}

// A stored P-string's text, its length byte limited to the room the field gives it.
std::string_view StoredText(const unsigned char* at, int room) {
  return {reinterpret_cast<const char*>(at + 1), std::min<std::size_t>(at[0], std::size_t(std::max(room, 0)))};
}

// Stores text as a P-string in room bytes of text, cut on a character boundary; a text
// that ends inside a character loses that part character even when it fits.
void PutText(unsigned char* at, int room, std::string_view text) {
  auto n = uint32_t(std::min<std::size_t>(text.size(), std::size_t(std::max(room, 0))));
  UTF8TruncatePartial(text.data(), n);
  at[0] = uint8_t(n);
  if (n > 0) std::memmove(at + 1, text.data(), n);
}

void ToPString(std::string_view text, StringPtr out, int room) {
  PutText(out, std::min(room, 255), text);
}

template <class T>
T Load(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <class T>
void Store(unsigned char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

// --- CStructure ---

void CStructure::Fetch(int16_t, StringPtr text) {
  text[0] = 0;
}

void CStructure::Stash(int16_t, ConstStringPtr) {}

// --- Life cycle ---

CRecord::CRecord(int16_t table, const tSchema* schema) {
  tSchema& version = schema ? const_cast<tSchema&>(*schema) : gSchema8;
  CompleteOnce(version);
  if (table < 0 || table >= version.tableCount || version.tables[table].fieldCount <= 4)
    QS_FAIL("record of no table");
  fileNum = table;
  fileSchema = &version.tables[table];
  const tFieldSchema& last = fileSchema->fields[fileSchema->fieldCount - 1];
  imageSize = int32_t(last.offset) + last.length - kHeaderBytes;
  zeroFrom = imageSize;
}

void CRecord::IRecord(CSelection* boundTo) {
  IStructure();
  CheckSelection(boundTo);
  selection = boundTo;
  newFlag = 1;
  readError = 0;
  if (image == nullptr) {
    // The clear below sets every byte of an image its selection describes whole.
    const bool cleared = selection != nullptr && selection->BufferSize() >= imageSize;
    image = static_cast<unsigned char*>(cleared ? std::malloc(std::size_t(imageSize))
                                                : std::calloc(1, std::size_t(imageSize)));
    if (image == nullptr) throw std::bad_alloc();
  }
  // A bound record's clear waits for the image's first use: one read at once is filled
  // whole by the read and never needs it.
  MarkAll();
  zeroFrom = imageSize;
  if (selection != nullptr)
    clearPending = true;
  else
    ZeroImage();
}

void CRecord::MarkField(int16_t field) {
  if (markedCount < 0) return;
  for (int i = 0; i < markedCount; ++i)
    if (markedFields[i] == field) return;
  if (markedCount == kMostMarkedFields) {
    MarkAll();
    return;
  }
  markedFields[markedCount++] = field;
}

void CRecord::StartMarks() {
  readStamp = selection != nullptr ? selection->LoadedStamp() : 0;
  markedCount = readStamp != 0 ? 0 : -1;
}

void CRecord::Dispose() {
  if (stringSpace) stringSpace->Dispose();
  stringSpace = nullptr;
  if (stringSpaceSelection) DisposeSelection(stringSpaceSelection);
  stringSpaceSelection = nullptr;
  std::free(image);
  image = nullptr;
  clearPending = false;
  CStructure::Dispose();
}

CObject* CRecord::Copy() {
  auto* copy = static_cast<CRecord*>(CStructure::Copy());
  copy->image = nullptr;
  copy->clearPending = false;  // its image is a copy of this one's, cleared or read
  copy->stringSpace = nullptr;
  copy->stringSpaceSelection = nullptr;
  if (image) {
    copy->image = static_cast<unsigned char*>(std::malloc(std::size_t(imageSize)));
    if (copy->image == nullptr) throw std::bad_alloc();
    std::memcpy(copy->image, ReadBytes(), std::size_t(imageSize));
    copy->zeroFrom = zeroFrom;
  }
  copy->MarkAll();
  if (stringSpace) copy->stringSpace = static_cast<CStringSpace*>(stringSpace->Copy());
  if (stringSpaceSelection) copy->stringSpaceSelection = CopySelection(stringSpaceSelection);
  return copy;
}

unsigned char* CRecord::ImageBuffer() {
  MarkAll();
  return Bytes();
}

bool CRecord::IsGeneric() const {
  return false;
}

void CRecord::StuffSelection(CSelection* other) {
  CheckSelection(other);
  Bytes();  // cleared as the selection it was bound to clears it
  selection = other;
  MarkAll();
  if (stringSpace) stringSpace->Dispose();
  stringSpace = nullptr;
}

void CRecord::New() {
  ClearImage();
  NewKeepingImage();
}

void CRecord::NewKeepingImage() {
  MarkAll();
  newFlag = 1;
  readError = 0;
  stringSpaceKey = 0;
  // The entries of the record last read must not travel to the new one.
  if (stringSpace) stringSpace->SetKey(0);
}

void CRecord::Duplicate() {
  if (StringSpaceExists() && !stringSpace->IsLoaded()) stringSpace->ReadSubRecords(stringSpaceKey);
  MarkAll();
  newFlag = 1;
  readError = 0;
}

// --- Schema ---

int16_t CRecord::NumFields() const {
  return fileSchema->fieldCount;
}

const tFieldSchema& CRecord::FieldSchema(int16_t field) const {
  if (field < 0 || field >= fileSchema->fieldCount) QS_FAIL("");
  return fileSchema->fields[field];
}

int32_t CRecord::ImageOffset(int16_t field) const {
  return int32_t(CheckedField(field, 0).offset) - kHeaderBytes;
}

namespace {

// Out of line, so that the check every typed access makes stays small enough to inline.
[[noreturn, gnu::noinline, gnu::cold]] void FailFieldCheck(const char* message) {
  QS_FAIL(message);
}

}  // namespace

const tFieldSchema& CRecord::CheckedField(int16_t field, int type) const {
  if (field < 4 || field >= fileSchema->fieldCount) [[unlikely]] FailFieldCheck("");
  const tFieldSchema& schema = fileSchema->fields[field];
  if (type != 0 && schema.type != type) [[unlikely]] FailFieldCheck("field type");
  return schema;
}

unsigned char* CRecord::FieldPtr(int16_t field, int type) {
  const tFieldSchema& schema = CheckedField(field, type);
  MarkField(field);
  return FieldBytes(schema);
}

const unsigned char* CRecord::FieldPtr(int16_t field, int type) const {
  return ReadBytes() + (CheckedField(field, type).offset - kHeaderBytes);
}

unsigned char* CRecord::FieldBytes(const tFieldSchema& schema) {
  ReadBytes();
  const int32_t at = int32_t(schema.offset) - kHeaderBytes;
  zeroFrom = std::max(zeroFrom, at + int32_t(schema.length));
  return image + at;
}

bool CRecord::IsColourField(int16_t field) const {
  return field > 0 && fileSchema == &gSchema8.tables[fileNum] && FileHasColourField(fileNum) == field;
}

bool CRecord::IsLongField(int16_t field) const {
  const tFieldSchema& schema = FieldSchema(field);
  return schema.type == kString &&
         (schema.length >= kLongFieldLength || (schema.flags & kFieldStringSpace) != 0);
}

// --- Text access ---

void CRecord::Fetch(int16_t field, StringPtr text) {
  text[0] = 0;
  if (field < 0) return;
  const tFieldSchema& schema = FieldSchema(field);
  if (field < 4) {
    if (selection) FetchHeaderField(field, text);
    return;
  }
  if (IsLongField(field)) {
    RLongPField(ReadBytes(), field, int16_t(std::min<int>(schema.length - 1, INT16_MAX)), text);
  } else if (IsColourField(field)) {
    GetColourName(GetShort(field), text, fileNum);
  } else {
    schm_print(schema, text, std::as_const(*this).FieldPtr(field));
  }
}

bool CRecord::TryFetch(int16_t field, StringPtr text) {
  text[0] = 0;
  if (field < 0 || field >= NumFields()) return false;
  Fetch(field, text);
  return true;
}

void CRecord::Stash(int16_t field, ConstStringPtr text) {
  const tFieldSchema& schema = CheckedField(field, 0);
  if (IsLongField(field)) {
    WLongPField(Bytes(), field, text, int16_t(std::min<int>(schema.length - 1, INT16_MAX)));
  } else if (IsColourField(field)) {
    SetShort(field, GetColourNumber(text, fileNum));
  } else if (schema.type == kString) {
    SetText(field, text);
  } else {
    schm_scan(schema, text, FieldPtr(field));
  }
}

void CRecord::FetchLL(int16_t field, StringPtr text, int16_t size) {
  Str255 whole;
  Fetch(field, whole);
  CopyPStringLL(whole, text, size);
}

void CRecord::StashLL(int16_t field, ConstStringPtr text, int16_t size) {
  Str255 cut;
  CopyPStringLL(text, cut, std::max<int16_t>(size, 1));
  Stash(field, cut);
}

// --- Raw access ---

void CRecord::GetField(int16_t field, void* out) {
  const tFieldSchema& schema = FieldSchema(field);
  if (field < 4) {
    if (selection)
      FetchHeaderRaw(field, out);
    else
      std::memset(out, 0, schema.length);
    return;
  }
  schm_copy(schema, std::as_const(*this).FieldPtr(field), out, kLongFieldPart);
  if (schema.type == kString) UTF8TruncatePartialPstr(static_cast<StringPtr>(out));
}

void CRecord::GetFieldEx(int16_t field, void* out, uint8_t size) {
  const tFieldSchema& schema = FieldSchema(field);
  auto* bytes = static_cast<unsigned char*>(out);
  if (size == 0) return;
  if (schema.type == kString) {
    Str255 text;
    if (field >= 4 && !IsLongField(field))
      ToPString(StoredText(std::as_const(*this).FieldPtr(field), schema.length - 1), text, 255);
    else
      Fetch(field, text);
    CopyPStringLL(text, bytes, size);
    return;
  }
  unsigned char value[kLongFieldPart];
  GetField(field, value);
  std::memcpy(bytes, value, std::min<std::size_t>(size, schema.length));
}

void CRecord::SetField(int16_t field, const void* in) {
  const tFieldSchema& schema = CheckedField(field, 0);
  if (schema.type == kString) {
    auto* text = static_cast<ConstStringPtr>(in);
    unsigned char* at = FieldPtr(field);
    PutText(at, std::min<int>(schema.length, kLongFieldPart) - 1,
            {reinterpret_cast<const char*>(text + 1), text[0]});
    return;
  }
  std::memmove(FieldPtr(field), in, schema.length);
}

// --- Typed access ---

int32_t CRecord::GetLong(int16_t field) const {
  return Load<int32_t>(FieldPtr(field, kLong));
}

void CRecord::SetLong(int16_t field, int32_t value) {
  Store(FieldPtr(field, kLong), value);
}

int16_t CRecord::GetShort(int16_t field) const {
  return Load<int16_t>(FieldPtr(field, kShort));
}

void CRecord::SetShort(int16_t field, int16_t value) {
  Store(FieldPtr(field, kShort), value);
}

int8_t CRecord::GetByte(int16_t field) const {
  return Load<int8_t>(FieldPtr(field, kByte));
}

void CRecord::SetByte(int16_t field, int8_t value) {
  Store(FieldPtr(field, kByte), value);
}

uint16_t CRecord::GetTwoLetter(int16_t field) const {
  return Load<uint16_t>(FieldPtr(field, kCharShort));
}

void CRecord::SetTwoLetter(int16_t field, uint16_t code) {
  Store(FieldPtr(field, kCharShort), code);
}

tDate CRecord::GetDate(int16_t field) const {
  return Load<tDate>(FieldPtr(field, kDate));
}

void CRecord::SetDate(int16_t field, tDate date) {
  Store(FieldPtr(field, kDate), date);
}

uint32_t CRecord::GetStamp(int16_t field) const {
  return Load<uint32_t>(FieldPtr(field, kTime));
}

void CRecord::SetStamp(int16_t field, uint32_t seconds) {
  Store(FieldPtr(field, kTime), seconds);
}

double CRecord::GetMoney(int16_t field) const {
  double amount;
  Fi482Num(Load<int48>(FieldPtr(field, kDecimal)), amount);
  return amount;
}

void CRecord::SetMoney(int16_t field, double amount) {
  int48 value;
  Num2Fi48(amount, value);
  Store(FieldPtr(field, kDecimal), value);
}

double CRecord::GetDouble(int16_t field) const {
  return Load<double>(FieldPtr(field, kDouble));
}

void CRecord::SetDouble(int16_t field, double value) {
  Store(FieldPtr(field, kDouble), value);
}

float CRecord::GetFloat(int16_t field) const {
  return Load<float>(FieldPtr(field, kFloat));
}

void CRecord::SetFloat(int16_t field, float value) {
  Store(FieldPtr(field, kFloat), value);
}

bool CRecord::GetBool(int16_t field) const {
  return Load<uint16_t>(FieldPtr(field, kBoolean)) != 0;
}

void CRecord::SetBool(int16_t field, bool value) {
  Store(FieldPtr(field, kBoolean), uint16_t(value ? 1 : 0));
}

void CRecord::GetText(int16_t field, StringPtr text) const {
  const tFieldSchema& schema = CheckedField(field, kString);
  ToPString(StoredText(ReadBytes() + (schema.offset - kHeaderBytes),
                       std::min<int>(schema.length, kLongFieldPart) - 1),
            text, 255);
}

ConstStringPtr CRecord::TextAt(int16_t field) const {
  return FieldPtr(field, kString);
}

void CRecord::SetText(int16_t field, ConstStringPtr text) {
  SetText(field, std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
}

void CRecord::SetText(int16_t field, std::string_view text) {
  const tFieldSchema& schema = CheckedField(field, kString);
  MarkField(field);
  PutText(FieldBytes(schema), std::min<int>(schema.length, kLongFieldPart) - 1, text);
}

// --- Long texts ---

void CRecord::RLongPField(const unsigned char* from, int16_t field, int16_t max, StringPtr text) {
  const tFieldSchema& schema = CheckedField(field, kString);
  int room = std::min<int>(schema.length, kLongFieldPart) - 1;
  std::string_view stored = StoredText(from + (schema.offset - kHeaderBytes), room);
  ToPString(stored, text, std::min<int>(max, 255));
  if (stringSpaceSelection && StringSpaceExists()) {
    char rest[256];
    int16_t length = 0;
    stringSpace->GetString(fileNum, field, 0, rest, &length, sizeof rest);
    std::string_view more(rest, std::size_t(length));
    std::size_t n = FitUTF8(more.data(), more.size(), std::size_t(255 - text[0]));
    std::memcpy(text + 1 + text[0], more.data(), n);
    text[0] = uint8_t(text[0] + n);
  }
}

void CRecord::WLongPField(unsigned char* to, int16_t field, ConstStringPtr text, int16_t max) {
  const tFieldSchema& schema = CheckedField(field, kString);
  std::string_view whole(reinterpret_cast<const char*>(text + 1), text[0]);
  if (to == image) MarkField(field);
  unsigned char* at = to + (schema.offset - kHeaderBytes);
  if (schema.length >= kLongFieldLength) {
    PutText(at, std::min<int>(max, kPartText), whole);
    for (int part = 1; part < schema.length / kLongFieldPart; ++part) at[part * kLongFieldPart] = 0;
    return;
  }
  PutText(at, std::min<int>(max, schema.length - 1), whole);
  if (StringSpaceExists()) {
    std::string_view rest = whole.substr(at[0]);
    stringSpace->PutString(fileNum, field, 0, rest.data(), int16_t(rest.size()));
  }
}

void CRecord::RLongField(int16_t field, char* text, int16_t* length, std::size_t size) {
  std::string whole = RLongFieldString(field);
  if (size == 0) {
    *length = 0;
    return;
  }
  std::size_t n = FitUTF8(whole.data(), whole.size(), size - 1);
  std::memcpy(text, whole.data(), n);
  text[n] = 0;
  *length = int16_t(n);
}

// Each part as full as its 255 bytes allow, cut by bytes: a character split between two
// parts is whole again in the joined text, which is what readers and searches see.
void CRecord::WLongField(int16_t field, const char* text, int16_t length) {
  std::string_view whole(text, std::size_t(std::max<int16_t>(length, 0)));
  const tFieldSchema& schema = CheckedField(field, kString);
  if (schema.length < kLongFieldLength || (stringSpaceSelection && StringSpaceExists())) {
    WLongFieldString(field, whole, kPartText);
    return;
  }
  const int parts = schema.length / kLongFieldPart;
  whole = whole.substr(0, FitUTF8(whole.data(), whole.size(),
                                  std::size_t(std::min(parts * kPartText, kLongFieldMaxText))));
  unsigned char* at = FieldPtr(field);
  for (int part = 0; part < parts; ++part) {
    unsigned char* piece = at + part * kLongFieldPart;
    const std::size_t n = std::min<std::size_t>(whole.size(), kPartText);
    piece[0] = uint8_t(n);
    if (n > 0) std::memcpy(piece + 1, whole.data(), n);
    whole.remove_prefix(n);
  }
}

std::string CRecord::RLongFieldString(int16_t field) {
  const tFieldSchema& schema = CheckedField(field, kString);
  const unsigned char* at = std::as_const(*this).FieldPtr(field);
  std::string whole;
  if (schema.length >= kLongFieldLength) {
    for (int part = 0; part < schema.length / kLongFieldPart; ++part)
      whole += StoredText(at + part * kLongFieldPart, kPartText);
  } else {
    whole = StoredText(at, schema.length - 1);
  }
  if (stringSpaceSelection && StringSpaceExists()) {
    char rest[kLongFieldMaxText + 1];
    int16_t length = 0;
    stringSpace->GetString(fileNum, field, 0, rest, &length, sizeof rest);
    whole.append(rest, std::size_t(length));
  }
  whole.resize(FitUTF8(whole.data(), whole.size(), kLongFieldMaxText));
  return whole;
}

void CRecord::WLongFieldString(int16_t field, std::string_view text, int16_t imageMax) {
  const tFieldSchema& schema = CheckedField(field, kString);
  text = text.substr(0, FitUTF8(text.data(), text.size(), kLongFieldMaxText));
  if (stringSpaceSelection && StringSpaceExists()) {
    unsigned char* at = FieldPtr(field);
    int room = std::min<int>({imageMax, std::min<int>(schema.length, kLongFieldPart) - 1});
    PutText(at, room, text);
    for (int part = 1; part < schema.length / kLongFieldPart; ++part) at[part * kLongFieldPart] = 0;
    std::string_view rest = text.substr(at[0]);
    stringSpace->PutString(fileNum, field, 0, rest.data(), int16_t(rest.size()));
    return;
  }
  StoreLongText(field, text);
}

// Spreads a text over the field's parts, each as full as a character boundary allows.
void CRecord::StoreLongText(int16_t field, std::string_view text) {
  const tFieldSchema& schema = FieldSchema(field);
  unsigned char* at = FieldPtr(field);
  if (schema.length < kLongFieldLength) {
    PutText(at, schema.length - 1, text);
    return;
  }
  for (int part = 0; part < schema.length / kLongFieldPart; ++part) {
    unsigned char* piece = at + part * kLongFieldPart;
    PutText(piece, kPartText, text);
    text.remove_prefix(piece[0]);
  }
}

// --- Tests and hooks ---

bool CRecord::TestMutability(int16_t, StringPtr) {
  return HaveGodMode();
}

void CRecord::ReplacingField(int16_t) {}

void CRecord::ReplacedField(int16_t) {}

bool CRecord::IsDeletable() {
  return true;
}

bool CRecord::IsBusy() {
  return false;
}

int16_t CRecord::RColour() {
  int16_t field = FileHasColourField(fileNum);
  return field > 0 && IsColourField(field) ? GetShort(field) : 0;
}

// --- String space ---

void CRecord::AttachStringSpaceSelection(CSelection* spaceSelection) {
  if (stringSpaceSelection) DisposeSelection(stringSpaceSelection);
  stringSpaceSelection = spaceSelection;
}

bool CRecord::StringSpaceExists() {
  if (stringSpace) return true;
  if (stringSpaceSelection == nullptr) return false;
  auto* space = new CStringSpace;
  space->IStringSpace(selection, stringSpaceSelection);
  space->SetKey(stringSpaceKey);
  stringSpace = space;
  return true;
}

void CRecord::RekeyStringSpace() {
  if (stringSpaceSelection == nullptr) return;
  stringSpaceKey = selection ? SelectionSequenceNumber() : 0;
  if (StringSpaceExists()) {
    // Forget what was held even when the key is the same: the record was read afresh.
    stringSpace->SetKey(0);
    stringSpace->SetKey(stringSpaceKey);
  }
}

// --- Kinds of record ---

bool CGenericRecord::IsGeneric() const {
  return true;
}

CMemoRecord::CMemoRecord() : CRecord(kMemoFile) {}

CListsRecord::CListsRecord() : CRecord(kListsFile) {}

// --- Free functions ---

bool (*gCodeUsedInOpenRecord)(int16_t table, ConstStringPtr code) = nullptr;

bool HaveGodMode() {
  return gGodMode;
}

bool IsCleanString(ConstStringPtr text) {
  for (int i = 1; i <= text[0]; ++i)
    if (text[i] <= 31) return false;
  return true;
}

bool IsCleanStringAllowReturns(ConstStringPtr text) {
  for (int i = 1; i <= text[0]; ++i) {
    unsigned char c = text[i];
    if (c <= 31 && c != 10 && c != 11 && c != 13) return false;
  }
  return true;
}

uint16_t Str2Type(ConstStringPtr text) {
  if (text[0] == 0) return 0;
  unsigned char second = text[0] >= 2 ? text[2] : ' ';
  return uint16_t((text[1] << 8) | second);
}

void Type2Str(uint16_t code, StringPtr text) {
  text[0] = 2;
  text[1] = uint8_t(code >> 8);
  text[2] = uint8_t(code & 0xFF);
}
