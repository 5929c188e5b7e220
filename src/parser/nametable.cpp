// Sorted insertion with the permanence rule, chained lookup, and the reference count of
// associative arrays.
#include "parser/nametable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/keys.h"

void CNameTable::INameTable(CNameTable* parentTable) {
  IList();
  parent = parentTable;
  referenced = false;
  frame = false;
}

CIdentifier* CNameTable::IdentifierAt(int32_t index) const {
  return static_cast<CIdentifier*>(NthItem(index));
}

namespace {

// Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41); bytes outside a to z, UTF-8 bytes among
// them, pass unchanged.
unsigned char FoldLetter(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c & ~0x20) : c;
}

// MatchPStrings' order; most probes of a search differ in their first letter, which
// decides it without the call.
int16_t NameOrder(ConstStringPtr a, ConstStringPtr b) {
  // Byte 0 is the length, so an empty name has no first letter and goes to the full comparison.
  if (a[0] != 0 && b[0] != 0) {
    unsigned char fa = FoldLetter(a[1]), fb = FoldLetter(b[1]);
    // This must agree with MatchPStrings, or the binary search turns to the wrong half. Folding to
    // capitals puts '_' (0x5F) after 'Z' (0x5A); folding to small letters would put it before 'a'.
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  return MatchPStrings(a, b);
}

}  // namespace

int32_t CNameTable::Find(ConstStringPtr name, int32_t* insertAt, const CIdentifier* ignored,
                         bool* metIgnored) const {
  int32_t low = 1, high = GetNumItems();
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    CIdentifier* probe = static_cast<CIdentifier*>(items[middle - 1]);
    // Identity is tested before the name, so meeting the ignored identifier ends the search
    // whatever name is sought. The result is then 0 with insertAt unwritten.
    if (ignored != nullptr && probe == ignored) {
      *metIgnored = true;
      return 0;
    }
    int16_t order = NameOrder(name, probe->GetName());
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  // With A, C, E and D sought, the probes are C (low becomes 3) and E (high becomes 2), so D
  // belongs at 3. An empty table gives 1.
  if (insertAt != nullptr) *insertAt = low;
  return 0;
}

bool CNameTable::Insert(CIdentifier* identifier) {
  int32_t insertAt = 1;
  int32_t at = Find(identifier->GetName(), &insertAt, nullptr, nullptr);
  // Counted before the outcome is known, so even an insertion that leaves the table as it was
  // makes kept results stale.
  ++changes;
  if (!frame) ++changesOutsideFrames;
  if (at == 0) {
    InsertAt(identifier, insertAt);
    return false;
  }
  CIdentifier* holder = IdentifierAt(at);
  // Without this test, inserting an identifier again could dispose the very object the table still
  // holds.
  if (holder == identifier) return true;
  auto* variable = dynamic_cast<CVariable*>(holder);
  if (variable != nullptr && variable->permanent) {
    identifier->Dispose();
  } else {
    // Equal names share one sorted place, so the slot is overwritten without moving others, and
    // before the old holder is disposed.
    items[at - 1] = identifier;
    holder->Dispose();
  }
  return true;
}

void CNameTable::Remove(CObject* item) {
  ++changes;
  if (!frame) ++changesOutsideFrames;
  CList::Remove(item);
}

CIdentifier* CNameTable::Lookup(ConstStringPtr name) {
  return LookupIgnoring(name, nullptr);
}

CIdentifier* CNameTable::LookupIgnoring(ConstStringPtr name, const CIdentifier* ignored) {
  for (CNameTable* table = this; table != nullptr; table = table->parent) {
    bool metIgnored = false;
    // A table given up for the ignored identifier returns 0 just as a miss does, so both lead on
    // to the parent.
    int32_t at = table->Find(name, nullptr, ignored, &metIgnored);
    if (at > 0) {
      table->referenced = true;
      return table->IdentifierAt(at);
    }
  }
  return nullptr;
}

void CNameTable::SetNonVolatileFor(CNameTable* table) {
  for (int32_t i = 1; i <= GetNumItems(); ++i) {
    if (auto* variable = dynamic_cast<CVariable*>(IdentifierAt(i))) variable->fixedFor = table;
  }
}

bool CNameTable::HasPersistentProperties() const {
  for (int32_t i = 1; i <= GetNumItems(); ++i) {
    auto* variable = dynamic_cast<CVariable*>(IdentifierAt(i));
    if (variable != nullptr && variable->persistent && variable->property) return true;
  }
  return false;
}

int32_t CNameTable::GetIntegerItem(const char* name) {
  Str255 pName;
  CopyCtoPstr(name, pName, 255);
  auto* variable = dynamic_cast<CVariable*>(Lookup(pName));
  return variable != nullptr ? variable->GetInteger() : 0;
}

void CNameTable::CopyNamesFrom(const CNameTable* other) {
  for (int32_t i = 1; i <= other->GetNumItems(); ++i) {
    CIdentifier* identifier = other->IdentifierAt(i);
    // The lookup covers the parents too, so a name found there is not copied, and the table
    // holding it is marked as referenced.
    if (Lookup(identifier->GetName()) == nullptr) {
      Insert(static_cast<CIdentifier*>(identifier->Copy()));
    }
  }
}

void CAssociativeArray::IAssociativeArray() {
  INameTable(nullptr);
  references = 1;
}

void CAssociativeArray::Dispose() {
  std::free(dense);
  dense = nullptr;
  denseCount = 0;
  CNameTable::Dispose();
}

CObject* CAssociativeArray::Copy() {
  auto* copy = static_cast<CAssociativeArray*>(CNameTable::Copy());
  // The block belongs to the source array and points at its elements; keeping it here would free
  // it twice.
  copy->dense = nullptr;
  copy->denseCount = 0;
  return copy;
}

CIdentifier* CAssociativeArray::SearchNumbered(int32_t number) {
  // Numbers 128 apart share a slot: 44, 172 and 300 all use slot 44. A negative number has none,
  // since its remainder could be negative.
  uint16_t* slot = number >= 0 ? &numberedAt[number % kNumberedSlots] : nullptr;
  // The remembered position may be out of date after removals, so it is bounded first and its key
  // compared next.
  if (slot != nullptr && *slot != 0 && *slot <= numItems) {
    auto* at = static_cast<CIdentifier*>(items[*slot - 1]);
    // A name is in a table once.
    if (IsNumberKey(at->GetName(), number)) {
      referenced = true;
      KeepNumbered(number, at);
      return at;
    }
  }
  Str63 key;
  GetNumberKey(number, key);
  int32_t at = Find(key, nullptr, nullptr, nullptr);
  if (at == 0) return nullptr;
  // A position above 65535 does not fit the slot and is searched for again.
  if (slot != nullptr && at <= UINT16_MAX) *slot = uint16_t(at);
  referenced = true;
  CIdentifier* element = IdentifierAt(at);
  KeepNumbered(number, element);
  return element;
}

CIdentifier* CAssociativeArray::SearchNumberedVariable(int32_t number) {
  CIdentifier* element = SearchNumbered(number);
  return element != nullptr && typeid(*element) == typeid(CVariable) ? element : nullptr;
}

void CAssociativeArray::KeepNumbered(int32_t number, CIdentifier* element) {
  // Small for the array: no more than a few times its count, so the table of numbers
  // stays within a few pointers per element.
  constexpr int32_t kAlwaysDense = 256;
  // Numbers below 256 always qualify; 1000 needs at least 251 elements, since 1000 / 4 is 250.
  if (number < 0 || (number >= kAlwaysDense && number / 4 >= numItems)) return;
  // Entries from before a change may point at disposed elements, so all are cleared before the new
  // stamp makes them valid.
  if (denseChanges != changes) {
    if (dense != nullptr) std::memset(dense, 0, size_t(denseCount) * sizeof *dense);
    denseChanges = changes;
  }
  if (number >= denseCount) {
    // Doubling keeps regrowth rare: with 16 entries, number 20 gives the largest of 21, 32 and 16,
    // so 32.
    int32_t count = std::max({number + 1, denseCount * 2, 16});
    auto* grown = static_cast<uintptr_t*>(std::realloc(dense, size_t(count) * sizeof *dense));
    // The old block and its count stay valid when growing fails; this element is just not kept.
    if (grown == nullptr) return;
    std::memset(grown + denseCount, 0, size_t(count - denseCount) * sizeof *grown);
    dense = grown;
    denseCount = count;
  }
  dense[number] = reinterpret_cast<uintptr_t>(element) |
                  (typeid(*element) == typeid(CVariable) ? kPlainTag : 0);
}

void CAssociativeArray::Release() {
  // Tested before subtracting, so the unsigned count cannot wrap below zero.
  if (references > 1) {
    --references;
    return;
  }
  references = 0;
  DisposeAll();
}
