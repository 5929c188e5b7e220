// Joins: the records of one table related to the records of another selection, through
// the pairs of tables the program knows (lines and their transactions, accounts and their
// ledgers and lines, names of transactions, payments and memos, products of inventory
// and builds, records with sticky notes) or through two fields the caller names. The
// related records are added as an extending search adds them, so a join leaves its
// selection in key-0 order at the first record. Lock groups follow fixed join paths from a record.
#include "database/fsjoin.h"

#include <cstring>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kJoinSequenceField = 1;

// The jumps the lock groups share.
constexpr tJoinJump kLockJumps[] = {{1, 11, 5}, {4, 5, 1}, {1, 6, 4}, {20, 15, 4}};
// A path is a pointer into kLockJumps and a count of the steps to take from there, so paths can
// overlap and the order of that array matters.
struct tLockJoin {
  int16_t jumps;
  const tJoinJump* path;
};
// Both joins start at the same jump: the first stops after it and locks the records reached there,
// the second goes one jump further and locks those at the end.
constexpr tLockJoin kCancellationJoins[] = {{1, &kLockJumps[0]}, {2, &kLockJumps[0]}};
constexpr tLockJoin kQuoteJoins[] = {{2, &kLockJumps[2]}};
struct tLockGroup {
  int16_t joins;
  const tLockJoin* join;
};
// Indexed directly by tLockTableIndex, so the entries must stay in the order of that enum.
constexpr tLockGroup kLockJoins[] = {{2, kCancellationJoins}, {1, kQuoteJoins}};

bool IsDepartmentCodeField(int16_t table, int16_t field) {
  return (table == kDetailFile && field == 6) || (table == kJobSheetFile && field == 9) ||
         (table == kJobFile && field == 15) || (table == kProductFile && field >= 13 && field <= 15);
}

void Append(unsigned char* code, const char* tail) {
  ConcatCtoPString(code, tail);
}

// Field offsets run 16 ahead of positions in the image: a field at offset 20 is read from byte 4.
// The copy avoids any alignment demand on the image.
template <class T>
T FieldOf(CSelection* s, const std::vector<unsigned char>& image, int16_t field) {
  T value{};
  std::memcpy(&value, image.data() + s->FieldOffset(field) - 16, sizeof value);
  return value;
}

// The stored length byte is held to what the field can contain, so a bad one cannot read past it:
// 200 in a field of 32 bytes gives 31.
void TextOf(CSelection* s, const std::vector<unsigned char>& image, int16_t field, Str255 text) {
  const unsigned char* at = image.data() + s->FieldOffset(field) - 16;
  int length = std::min<int>(at[0], std::min<int>(s->FieldSize(field), 256) - 1);
  text[0] = uint8_t(std::max(length, 0));
  std::memcpy(text + 1, at + 1, text[0]);
}

}  // namespace

// Works in place and may lengthen the code by two characters, so the caller's buffer needs that
// room.
void Fix_Acct_Code(unsigned char* code, int16_t fromTable, int16_t toTable, int16_t fromField, int16_t) {
  if (code == nullptr) return;
  if (IsDepartmentCodeField(fromTable, fromField)) {
    bool hasDash = std::memchr(code + 1, '-', code[0]) != nullptr;
    if (toTable == kDetailFile && !hasDash) {
      Append(code, "-@");
    } else if (toTable == kAccountFile && hasDash) {
      // Only the length byte changes: "4000-10" has its dash as fifth character, so the length
      // drops from 7 to 4, leaving "4000".
      code[0] = uint8_t(static_cast<const unsigned char*>(std::memchr(code + 1, '-', code[0])) - (code + 1));
    }
  } else if (fromTable == kAccountFile && fromField == 4) {
    // "4000" becomes "4000-@" for Detail and "4000@" for other tables, but goes to Ledger
    // unchanged.
    if (toTable == kDetailFile)
      Append(code, "-@");
    else if (toTable != kLedgerFile)
      Append(code, "@");
  }
}

// The pair of tables picks the branch, and the first that fits wins; the caller's fields mostly
// serve pairs without a branch of their own. A null source still clears the selection when asked
// to.
void CFilesystemSelection::JoinFrom(CSelection* from, bool clear, int16_t fromField, int16_t toField) {
  if (clear) ClearSelection();
  if (from == nullptr) return;
  // Walking a copy leaves the caller's selection on its current record.
  auto* walk = static_cast<CSelection*>(from->Copy());
  int16_t other = walk->FileNum();
  std::vector<unsigned char> image(size_t(walk->BufferSize()));
  // The related records are gathered into one set and added once: a search per record
  // would combine and count the whole selection each time.
  SyncIfStale();
  CSet* found = nullptr;
  bool throughIndex = false;
  auto extend = [&](int32_t field, const void* value) {
    // A negative field names a field of a child table. AddEqualMatches refuses those, so each
    // value is searched and applied at once.
    if (field < 0) {
      SearchRaw(kSearchExtend, field, kRelEqual, value, nullptr);
      return;
    }
    if (found == nullptr) {
      found = new CSet;
      found->ISet(int32_t(file->FileExtent()));
    }
    throughIndex = AddEqualMatches(found, int16_t(field), value);
  };
  auto extendBySequence = [&](uint32_t sequence) { extend(kJoinSequenceField, &sequence); };
  auto extendByText = [&](int16_t field, ConstStringPtr text) { extend(field, text); };
  int32_t position = 0;
  bool known = true;
  for (walk->FirstRecord(); !walk->EndSelection(); walk->NextRecord(), ++position) {
    bool loaded = walk->LoadRecordAtIndex(walk->CurrentIndex(), image.data());
    Str255 code;
    // Tested first because it serves every target table: field 4 of a note holds the table it
    // belongs to, and notes of other tables are passed over.
    if (other == kStickiesFile) {
      if (loaded && FieldOf<int16_t>(walk, image, 4) == table)
        extendBySequence(FieldOf<uint32_t>(walk, image, 7));
    } else if (table == kLedgerFile && other == kAccountFile) {
      walk->FetchField(4, code, sizeof code);
      Append(code, "-@");
      extendByText(197, code);
    } else if (table == kTransactionFile && other == kDetailFile) {
      if (loaded) extendBySequence(FieldOf<uint32_t>(walk, image, 4));
    } else if (table == kDetailFile && other == kTransactionFile) {
      // The reverse of the branch above: here the transaction's own sequence number is sought in
      // field 4 of the lines.
      uint32_t sequence = walk->SequenceNumber();
      extend(4, &sequence);
    } else if (table == kDetailFile && other == kAccountFile) {
      walk->FetchField(4, code, sizeof code);
      Append(code, "-@");
      extendByText(6, code);
    } else if (table == kNameFile && other == kTransactionFile) {
      if (loaded) {
        TextOf(walk, image, 11, code);
        extendByText(4, code);
      }
    } else if (table == kNameFile && other == kPaymentsFile) {
      // The top bit is dropped before the lookup, so 0x80000005 seeks sequence number 5.
      if (loaded) extendBySequence(FieldOf<uint32_t>(walk, image, 4) & 0x7FFFFFFFu);
    } else if (table == kNameFile && other == kMemoFile) {
      if (loaded) extendBySequence(FieldOf<uint32_t>(walk, image, 4));
    } else if (table == kProductFile && (other == kInventoryFile || other == kBuildFile) &&
               (fromField == -1 || fromField == 4)) {
      // A build's product by its ProductSeq; its part (PartCode) is joined by the fields.
      if (loaded) extendBySequence(FieldOf<uint32_t>(walk, image, 4));
    } else if (fromField != -1 && toField != -1) {
      unsigned char value[257] = {};
      walk->FetchField(fromField, value, 256);
      if (walk->FieldType(fromField) == kString) {
        // Bounds the length before Fix_Acct_Code searches the text for a dash.
        value[0] = uint8_t(std::min<int>(value[0], std::min<int>(walk->FieldSize(fromField), 256) - 1));
        Fix_Acct_Code(value, other, table, fromField, 0);
      }
      // The bytes go over as they are and are compared as the target field's type, so both fields
      // must store values alike.
      extend(toField, value);
    } else {
      // The choice depends on the tables and fields, not on the record, so the first record
      // settles it. An empty source never gets here and logs nothing.
      known = false;
      break;
    }
  }
  // With no value gathered the selection keeps its members and order. ApplySearch disposes of the
  // set.
  if (found != nullptr) ApplySearch(kSearchExtend, found, throughIndex);
  if (!known) {
    char message[64];
    std::snprintf(message, sizeof message, "unimplemented server-side join [%d][%d]", table, other);
    ConsoleOutput("[ERROR] %s", message);
  }
  walk->Dispose();
}

// Each jump builds a new selection from the previous one, which is then disposed of unless it is
// the caller's.
CSelection* Join(CSelection* from, const tJoinJump* path, int16_t jumps) {
  CSelection* current = from;
  for (int16_t i = 0; i < jumps; ++i) {
    CSelection* next = CSelection::New(path[i].toTable, "");
    next->JoinFrom(current, true, path[i].fromField, path[i].toField);
    if (current != from) current->Dispose();
    current = next;
  }
  // With no jumps the result is still a copy, so the caller can dispose of it either way.
  return current == from ? static_cast<CSelection*>(from->Copy()) : current;
}

CXList* TryGetLocks(CSelection* selection, tLockTableIndex index) {
  // A bad argument and a lock held elsewhere both answer null; the caller cannot tell them apart.
  if (selection == nullptr || index < 0 || index > kQuoteLocks) return nullptr;
  if (!selection->TryLock()) return nullptr;
  auto* list = new CXList;
  list->IList();
  const tLockGroup& group = kLockJoins[index];
  for (int16_t j = 0; j < group.joins; ++j) {
    CSelection* related = Join(selection, group.join[j].path, group.join[j].jumps);
    // The selection that failed is not in the list yet, so it is disposed of by itself and needs
    // no unlocking.
    if (!related->TryLock()) {
      related->Dispose();
      for (int32_t k = 1; k <= list->GetNumItems(); ++k)
        static_cast<CSelection*>(list->NthItem(k))->Unlock();
      // Comes after the unlocking, which still needs the listed selections.
      list->DisposeAll();
      selection->Unlock();
      return nullptr;
    }
    // Appended only once locked, so the undo above can unlock every item in the list.
    list->Append(related);
  }
  // The list leaves out the selection passed in, which is locked too and must be unlocked
  // separately.
  return list;
}
