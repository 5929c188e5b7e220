// Two small in-memory tables of fixed-size records, each a key followed by data, kept in
// one growable handle. CStringTable is keyed by P-string names compared as names are
// everywhere (letter case ignored, "@" patterns) and kept in arrival or name order: codes
// with running amounts. CBTable is kept sorted by a typed key and searched by bisection:
// whether a code or sequence number has been met, and a value carried with it.
//
// They are general utilities, but CBTable orders its keys as field values (schm_cmp), so
// both live here with the field codecs rather than in the foundation below them.
//
// Records are plain bytes; nothing they point to is freed. An index outside the table is
// an internal failure.
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"
#include "schema/schema.h"
#include "platform/mactypes.h"

class CStringTable : public CObject {
 public:
  void Dispose() override;  // frees the records, then the table

  // keySize counts the key's length byte; a key is cut to keySize - 1 bytes.
  void IStringTable(int32_t keySize, int32_t dataSize);

  // A null key is the empty name; null data is zeros.
  void Add(ConstStringPtr key, const void* data);
  // Before the first record whose key sorts after the new one: name order, and an equal
  // key goes after those already there.
  void Insert(ConstStringPtr key, const void* data);
  void Release();
  // The first record whose key matches the text as a pattern, or -1.
  int32_t Lookup(ConstStringPtr text) const;
  void FetchData(int32_t index, void* out) const;
  void ChangeData(int32_t index, const void* data);
  void FetchString(int32_t index, StringPtr out) const;  // the key
  void RemoveByIndex(int32_t index);

  // The data of a record starts with a double total (data size 8 or more).
  // Adds to the total of the first matching record, or inserts the key with the amount.
  void AccumulateDouble(ConstStringPtr key, double amount);
  double FetchDouble(ConstStringPtr key) const;  // 0 when no record matches

  int32_t Count() const { return count; }

 private:
  unsigned char* Record(int32_t index) const;
  void CheckIndex(int32_t index) const;
  void MakeRoom();
  void PutRecord(int32_t index, ConstStringPtr key, const void* data);
  // The key as stored: cut to the key size; a null key is empty.
  ConstStringPtr CutKey(ConstStringPtr key, StringPtr name) const;
  int32_t InsertName(ConstStringPtr name, const void* data);

  int32_t count = 0;
  int32_t keySize = 0;
  int32_t dataSize = 0;
  int32_t growth = 4;  // records added to the handle at a time
  Handle records = nullptr;
};

class CBTable : public CObject {
 public:
  void Dispose() override;  // frees the records, then the table

  // Keys are values of a field of that type and size, compared by schm_cmp without
  // flags (integers signed) and with a limit of 256 (strings by CompPStrings).
  void IBTable(tType keyType, int32_t keySize, int32_t dataSize);

  // In key order; the new record's index, or -1 (nothing changed) when an equal key
  // is there already. Null data is zeros.
  virtual int32_t Insert(const void* key, const void* data);
  virtual void Release();
  virtual void FetchData(int32_t index, void* out) const;

  int32_t Add(const void* key, const void* data) { return Insert(key, data); }
  int32_t Lookup(const void* key) const;  // the index of the equal key, or -1
  void ChangeData(int32_t index, const void* data);
  void FetchKey(int32_t index, void* out) const;
  void FetchString(int32_t index, void* out) const { FetchKey(index, out); }

  int32_t Count() const { return count; }

 private:
  unsigned char* Record(int32_t index) const;
  void CheckIndex(int32_t index) const;
  // The key as stored: a string cut to the key size in the buffer of 256 bytes.
  const void* NormalisedKey(const void* key, unsigned char* buffer) const;
  // Found: true and the index; not found: false and where the key would go.
  bool Search(const void* key, int32_t& position) const;

  int32_t count = 0;
  tType keyType = kLong;
  int32_t keySize = 0;
  int32_t dataSize = 0;
  int32_t growth = 1000;  // records added to the handle at a time
  Handle records = nullptr;
  tFieldSchema keyField;
};
