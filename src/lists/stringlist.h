// Strings and string lists of the program's object world: a string object holding one
// P-string, a numbered string (a name with a field number) and an ordered list of them.
// Dialogs hold field names, sort keys and column titles in these lists and show them in
// string list panes. Positions in a list count from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

// One P-string in a handle of its own; no handle is the empty string.
class CString : public CObject {
 public:
  void IString();
  // Replaces the text with a copy of the P-string.
  virtual void SetString(ConstStringPtr text);
  // The text (empty when there is none).
  virtual void GetString(StringPtr out) const;
  std::string Text() const;
  // A copy with a handle of its own.
  CObject* Copy() override;
  void Dispose() override;

 protected:
  Handle text_ = nullptr;
};

// A string with a number: a field name and its field number.
class CNameString : public CString {
 public:
  int32_t GetNumber() const { return number_; }
  void SetNumber(int32_t number) { number_ = number; }

 private:
  int32_t number_ = 0;
};

// An ordered list of strings that owns them: disposing of the list disposes of its
// strings, and a copy holds copies.
class CStringList : public CXList {
 public:
  void IStringList() { IList(); }
  // Appends the text as a new string.
  virtual void AddString(ConstStringPtr text);

  int32_t Count() const { return numItems; }
  // The string at position n, or null outside 1 to Count().
  CString* StringAt(int32_t n) const;
  // The text of item n; empty when n is out of range.
  void GetString(int32_t n, StringPtr out) const;
  std::string Text(int32_t n) const;
  // Replaces the text of item n when it exists, otherwise appends it.
  void PutString(int32_t n, ConstStringPtr text);
  // The position of the last item equal to the text, letter case ignored; -1 when none.
  int32_t FindString(ConstStringPtr text) const;
  // Removes item n (nothing outside 1 to Count()) and disposes of it.
  void DeleteString(int32_t n);
  // Orders the items by the comparison of two positions counted from 0 (negative, zero,
  // positive); the list is handed to the comparison, so sorts of different lists never
  // share state.
  using Comparison = std::function<int(CStringList& list, int32_t a, int32_t b)>;
  void Sort(const Comparison& compare);
  // All items joined by ";", every occurrence of c inside an item replaced by a blank.
  std::string GetDelimString(char c) const;

  void Dispose() override;  // the strings too
};
