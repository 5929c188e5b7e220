// Reading a parent's children into a sub-file and writing the list back. The children
// are found through the parent-link index of the child table, so a parent's lines cost the
// same among a hundred lines as among millions; the list is written over the existing
// children in their stored order, the rest of the list is added, and children left over are
// deleted. The writes belong to the caller's database transaction: a sub-file opens none of
// its own, so a caller's operation stays one unit of the journal.
#include <cstring>
#include <vector>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/fail.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"

namespace {

// Makes the selection hold the parent's children, found through the parent-link index.
CSelection* Children(CSelection* selection, uint32_t parent) {
  auto link = int32_t(parent);
  selection->SearchRaw(kSearchNew, CSubFile::kParentField, kRelEqual, &link, nullptr);
  selection->FirstRecord();
  return selection;
}

// Whether the parent-link index holds no child of the parent (a parent just added): one
// look-up, where the search would make a set of the whole table for nothing. A parent
// newer than every link in the index (its number just taken) has none for certain.
bool HasNoChildren(CSelection* selection, uint32_t parent) {
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  if (files == nullptr) return false;
  const tFieldSchema& field = files->TableFile()->Schema()->fields[CSubFile::kParentField];
  if (!(field.flags & kFieldIndexed) || field.keyNumber == 0) return false;
  auto link = int32_t(parent);
  return files->AllKeysBelow(field.keyNumber, &link) || selection->Exists(field.keyNumber, &link) == 0;
}

}  // namespace

int16_t CSubFile::ReadSubRecords(uint32_t parentSeq) {
  DisposeItems();
  return AppendSubRecords(parentSeq);
}

int16_t CSubFile::AppendSubRecords(uint32_t parentSeq) {
  if (parentSeq == 0 || selection == nullptr) return 0;
  parent = parentSeq;
  AppendChildren(Children(selection, parentSeq));
  return 0;
}

int16_t CSubFile::ReadListedSubRecords(uint32_t parentSeq, const int32_t* recordNumbers,
                                       size_t count) {
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  if (parentSeq == 0 || files == nullptr || !files->UsePackedRecords(recordNumbers, count))
    return ReadSubRecords(parentSeq);
  DisposeItems();
  parent = parentSeq;
  AppendChildren(files);
  return 0;
}

void CSubFile::AppendChildren(CSelection* children) {
  for (children->FirstRecord(); !children->EndSelection(); children->NextRecord()) {
    CRecord* record = MakeSubRecord();
    children->LoadRecord(record->ImageBuffer());
    // A record of the list reaches the table only through WriteSubRecords.
    record->NewKeepingImage();
    Append(record);
  }
  SortByLine();
  children->ClearSelection();
}

int16_t CSubFile::WriteSubRecords(uint32_t parentSeq) {
  if (selection == nullptr) return 0;
  CSelection* children = selection;
  if (HasNoChildren(selection, parentSeq))
    children->ClearSelection();
  else
    Children(selection, parentSeq);
  if (!children->TryLock()) QS_FAIL("Could not get subfile lock ('can not happen')");
  children->FirstRecord();
  auto link = int32_t(parentSeq);
  for (int32_t index = 1; index <= numItems; ++index) {
    CRecord* record = NthRecord(index);
    auto line = int16_t(index);
    record->StuffSelection(selection);
    record->SetField(kParentField, &link);
    record->SetField(kLineField, &line);
    OSErr error = noErr;
    if (children->EndSelection()) {
      record->NewKeepingImage();
      error = children->CreateAndWrite(record->ImageBuffer());
    } else {
      error = children->WriteRecord(record->ImageBuffer());
    }
    if (error != noErr) {
      // A line lost would leave its parent out of balance: the operation ends here.
      children->Unlock();
      children->ClearSelection();
      throw RecordNotWritten();
    }
    children->NextRecord();
  }
  // Children beyond the list go; only this parent's, whatever else the table holds.
  std::vector<int32_t> leftOver;
  for (; !children->EndSelection(); children->NextRecord()) leftOver.push_back(children->RecordNumber());
  if (!leftOver.empty()) {
    children->ClearSelection();
    for (int32_t recordNumber : leftOver) children->AddToSelection(recordNumber);
    children->DeleteSelection();
  }
  children->Unlock();
  children->ClearSelection();
  return 0;
}

uint32_t WriteTransactionAndDetails(CTransaction& transaction, CSubFile& lines) {
  transaction.Write();
  uint32_t sequence = transaction.Selection()->SequenceNumber();
  lines.WriteSubRecords(sequence);
  return sequence;
}
