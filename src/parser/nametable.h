// Name tables: the sorted lists of identifiers through which expressions and scripts
// resolve names, each chained to a parent so that a lookup falls through from a record's
// or a handler call's table to the root table of built-ins. A table owns its
// identifiers. CAssociativeArray is the reference-counted table that scripts use as an
// array or a record, its elements named by their keys.
//
// Names compare as P-strings byte by byte with only the ASCII letters folded, so Total,
// TOTAL and total are one name while an accented capital and its small letter are two.
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CIdentifier;

class CNameTable : public CList {
 public:
  void INameTable(CNameTable* parent);

  // Puts the identifier at its sorted place and answers false. When the name is taken,
  // a permanent holder stays and the newcomer is disposed, otherwise the holder is
  // disposed and replaced; either way the answer is true and the caller must not use
  // the newcomer again without looking the name up.
  bool Insert(CIdentifier* identifier);
  void Remove(CObject* item) override;
  // Searches this table, then its parents; marks the table where the name is found.
  CIdentifier* Lookup(ConstStringPtr name);
  // As Lookup, but a table whose search meets `ignored` is given up for its parent.
  CIdentifier* LookupIgnoring(ConstStringPtr name, const CIdentifier* ignored);
  void SetNonVolatileFor(CNameTable* table);
  bool HasPersistentProperties() const;
  // The named variable's integer through the chain; 0 when there is none.
  int32_t GetIntegerItem(const char* name);
  // Inserts a copy of every identifier of `other` whose name this chain does not resolve.
  void CopyNamesFrom(const CNameTable* other);

  CIdentifier* IdentifierAt(int32_t index) const;  // from 1, null outside the table
  CNameTable* parent = nullptr;
  bool referenced = false;  // a lookup succeeded in this table
  bool frame = false;       // the table of one handler call
  // Moved on whenever an identifier is put in or taken out, so that what was found in
  // the table can be trusted again while it holds.
  uint64_t changes = 0;
  // Moved on with the changes of every table but a call's frame: what was found through
  // any chain of tables can be trusted again while it holds.
  static inline uint64_t changesOutsideFrames = 0;

 protected:
  // Binary search: the position from 1 of the name, or 0 with `insertAt` its sorted place.
  int32_t Find(ConstStringPtr name, int32_t* insertAt, const CIdentifier* ignored,
               bool* metIgnored) const;
};

class CAssociativeArray : public CNameTable {
 public:
  // An empty array without a parent, holding one reference for its maker.
  void IAssociativeArray();
  void Dispose() override;
  CObject* Copy() override;  // the copy finds its elements afresh
  void Retain() { ++references; }
  // Drops one reference; the last disposes every element and the array.
  void Release();
  uint32_t References() const { return references; }
  // Lookup of the element whose key GetArrayKey makes for the number. The elements of
  // small non-negative numbers are kept by number as last found, while the table has not
  // changed since; the others are searched for by their key.
  CIdentifier* LookupNumbered(int32_t number) {
    if (uint32_t(number) < uint32_t(denseCount) && denseChanges == changes) {
      if (uintptr_t element = dense[number]) {
        referenced = true;
        return reinterpret_cast<CIdentifier*>(element & ~kPlainTag);
      }
    }
    return SearchNumbered(number);
  }
  // As LookupNumbered, but null also for an element of any class but CVariable itself;
  // the mark of that is kept with the element, whose class never changes.
  CIdentifier* LookupNumberedVariable(int32_t number) {
    if (uint32_t(number) < uint32_t(denseCount) && denseChanges == changes &&
        (dense[number] & kPlainTag) != 0) {
      referenced = true;
      return reinterpret_cast<CIdentifier*>(dense[number] & ~kPlainTag);
    }
    return SearchNumberedVariable(number);
  }

 private:
  CIdentifier* SearchNumbered(int32_t number);
  CIdentifier* SearchNumberedVariable(int32_t number);
  // The number's element kept in `dense` when the number is small for the array.
  void KeepNumbered(int32_t number, CIdentifier* element);

  static constexpr int32_t kNumberedSlots = 128;
  uint32_t references = 0;
  // The element of each number below `denseCount`, 0 when not known, its lowest bit set
  // when it is of class CVariable itself; all of them as the table was at `denseChanges`.
  static constexpr uintptr_t kPlainTag = 1;
  uintptr_t* dense = nullptr;
  int32_t denseCount = 0;
  uint64_t denseChanges = 0;
  // For the numbers past those: positions from 1 by number modulo the slots, 0 when not
  // known, each checked against the key before it is trusted.
  uint16_t numberedAt[kNumberedSlots] = {};
};
