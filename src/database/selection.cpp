// The selection base: the state every selection has, the schema questions answered from
// the table's description, the walk predicates, and the row text helpers of list windows.
#include "database/selection.h"

#include <cstdlib>
#include <cstring>

#include "database/filesys.h"
#include "foundation/fail.h"
#include "foundation/pstring.h"
#include "model/schema/schema.h"

void CSelection::ISelection(int16_t tableNumber, CFileSys* fs) {
  const tSchema* tables = fs != nullptr && fs->Schema() != nullptr ? fs->Schema() : &gSchema8;
  if (tableNumber < 0 || tableNumber >= tables->tableCount) QS_FAIL("bad table number");
  table = tableNumber;
  schema = &tables->tables[tableNumber];
  uint32_t size = 0;
  for (int16_t j = 0; j < schema->fieldCount; ++j) size += schema->fields[j].length;
  recordSize = uint16_t(size);
  count = 0;
  current = kNoCurrentRecord;
  busy = false;
  walkDirection = kAscending;
  sortDirection = kAscending;
}

bool CSelection::TryLock() {
  locked = true;
  return true;
}

void CSelection::Unlock() { locked = false; }

void CSelection::AssignGlobalName(ConstStringPtr text) { CopyPStringLL(text, globalName, sizeof globalName); }

void CSelection::ZeroBuffer(void* image) const {
  auto* bytes = static_cast<unsigned char*>(image);
  std::memset(bytes, 0, size_t(BufferSize()));
  for (int16_t j = 4; j < schema->fieldCount; ++j) {
    const tFieldSchema& field = schema->fields[j];
    unsigned char* at = bytes + field.offset - 16;
    if (field.type == kCharShort) std::memset(at, ' ', 2);
    if (field.type == kCharLong) std::memset(at, ' ', 4);
  }
}

int32_t CSelection::CurrentIndex() const {
  return walkDirection == kAscending ? current : count - 1 - current;
}

// ---- Schema -----------------------------------------------------------------------------

StringPtr CSelection::FileName(StringPtr buffer) const {
  CopyPString(schema->name, buffer);
  return buffer;
}

ConstStringPtr CSelection::FileNamePtr() const { return schema->name; }

int16_t CSelection::NumFields() const { return schema->fieldCount; }

const tFieldSchema* CSelection::FieldSchema(int16_t n) const {
  if (n < 0 || n >= schema->fieldCount) QS_FAIL("bad field number");
  return &schema->fields[n];
}

StringPtr CSelection::FieldName(int16_t n, StringPtr buffer) const {
  CopyPString(FieldSchema(n)->name, buffer);
  return buffer;
}

ConstStringPtr CSelection::FieldNamePtr(int16_t n) const { return FieldSchema(n)->name; }

int16_t CSelection::FieldType(int16_t n) const { return n < 0 ? int16_t(kString) : int16_t(FieldSchema(n)->type); }

int16_t CSelection::FieldSize(int16_t n) const { return int16_t(FieldSchema(n)->length); }

int16_t CSelection::FieldOffset(int16_t n) const { return int16_t(FieldSchema(n)->offset); }

bool CSelection::IsIndexed(int16_t n) const { return (FieldSchema(n)->flags & kFieldIndexed) != 0; }

int16_t CSelection::KeyNumber(int16_t n) const {
  if (n < 0) return -1;
  if (n >= schema->fieldCount) n = int16_t(schema->fieldCount - 1);
  int16_t indexed = 0;
  for (int16_t j = 0; j <= n; ++j)
    if (schema->fields[j].flags & kFieldIndexed) ++indexed;
  return int16_t(indexed - 1);
}

int16_t CSelection::SchemaParentLinkField() const { return int16_t(schema->linkField); }

// ---- Walk predicates --------------------------------------------------------------------

bool CSelection::EndSelection() const {
  int32_t n = RecordsInSelection();
  if (walkDirection == kDescending) return n == 0 || current < 0;
  if (walkDirection != kAscending) QS_FAIL("sortdir n/k");
  return n == 0 || current >= n;
}

bool CSelection::BeforeSelection() const {
  int32_t n = RecordsInSelection();
  if (n == 0) return true;
  return walkDirection == kAscending ? current < 0 : current >= n;
}

bool CSelection::IsFirstRecord() const {
  int32_t n = RecordsInSelection();
  if (walkDirection == kAscending) return n >= 1 && current == 0;
  return current >= 0 && current < n && current == n - 1;
}

bool CSelection::IsLastRecord() const {
  int32_t n = RecordsInSelection();
  if (walkDirection == kAscending) return current >= 0 && current < n && current == n - 1;
  return n >= 1 && current == 0;
}

// ---- Row text ---------------------------------------------------------------------------

std::string RowGetText(const std::string& row, int n) {
  if (n < 0) return {};
  size_t start = 0;
  for (int k = 0; k < n; ++k) {
    size_t at = row.find_first_of("\t\n", start);
    if (at == std::string::npos) return {};
    start = at + 1;
  }
  size_t end = row.find_first_of("\t\n", start);
  if (end == std::string::npos) return {};
  return row.substr(start, end - start);
}

StringPtr RowGetString(const std::string& row, int n, StringPtr out) {
  CopyCtoPstr(RowGetText(row, n).c_str(), out, 255);
  return out;
}

int RowGetInt(const std::string& row, int n) { return std::atoi(RowGetText(row, n).c_str()); }

double RowGetFloat(const std::string& row, int n) { return std::atof(RowGetText(row, n).c_str()); }

bool UseRowCaching() { return false; }
