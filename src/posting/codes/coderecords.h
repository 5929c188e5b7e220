// Inside the code changes: a selection of one table with a record of its class bound to
// it, ended with the scope, and the small code helpers the department kinds share.
// Searches use the relation "=", where "@" ends a pattern and letter case is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "platform/mactypes.h"
#include "posting/codes/codekinds.h"

// The department of a foreign-currency account's delta ledger: no department of a group.
inline constexpr char kDeltaDept[] = "~~DEL";

// A scoped walk of one table with the searches and visits the department kinds make.
template <class Record>
class CodeRecords : public tWalk<Record> {
 public:
  explicit CodeRecords(int16_t table) : tWalk<Record>(table) {}

  CSelection& Sel() { return *this->selection; }
  Record& Rec() { return *this->record; }

  // mode: kSearchNew, kSearchNarrow, kSearchExtend or kSearchRemove.
  CodeRecords& Where(int16_t field, const std::string& value, int16_t mode = kSearchNew) {
    Str255 p;
    StdToP(value, p);
    this->selection->Search(mode, field, kRelEqual, p);
    return *this;
  }
  // Every member from the first, read (with its lock when asked) before the visit.
  template <class Visit>
  void Each(bool lock, Visit visit) {
    for (Sel().FirstRecord(); !Sel().EndSelection(); Sel().NextRecord()) {
      Load(lock);
      visit(Rec());
    }
  }
  // Makes the record the one member and reads it (with its lock when asked).
  Record& Only(int32_t recordNumber, bool lock) {
    Sel().ClearSelection();
    Sel().AddToSelection(recordNumber);
    Sel().FirstRecord();
    Load(lock);
    return Rec();
  }

 private:
  void Load(bool lock) {
    if (lock)
      Rec().ReadWithLock();
    else
      Rec().Read();
  }
};

// Letter case folded, as code comparisons go.
std::string FoldedCode(const std::string& code);
inline bool SameCode(const std::string& a, const std::string& b) { return FoldedCode(a) == FoldedCode(b); }
// The parts of "account-dept" (ExtractAccount, ExtractDept).
std::string AccountPartOf(const std::string& code);
std::string DeptPartOf(const std::string& code);
std::string CodeText(ConstStringPtr p);
// A code as a message shows it.
inline std::string InQuotes(const std::string& code) { return "\"" + code + "\""; }

// A standard string as a P-string for the length of an expression.
class PText {
 public:
  explicit PText(const std::string& text) { StdToP(text, p_); }
  operator ConstStringPtr() const { return p_; }

 private:
  Str255 p_;
};

// The journal's kind for a record rewrite nested in the caller's change of a record.
inline constexpr int16_t kTransCodeRewrite = 4;

// Runs body in a database transaction of the kind nested in the caller's: when body
// answers false (with the text it set), throws, or a record write is refused, everything
// it wrote is taken back and the answer is false with the text in why (when given).
bool RunAbortable(int16_t kind, const std::function<bool(std::string&)>& body, std::string* why);
