// The domains a foreach loop walks: a numeric range, the items of a text, the lines of a
// text file or of a downloaded URL, the keys of an array, and the records of a selection.
// A domain is a loop control variable: its value is the current item, and Next moves it
// on. FnCreateLoop makes one when the loop starts, FnLoopNext advances it before each
// pass, and the loop's end step disposes of it.
#pragma once

#include <cstdint>
#include <string>

#include "parser/identifiers.h"

class CNameTable;
class CParser;
class CRecord;

// A domain keeps its current item as its value and never computes it in GetValue: the
// machine's plans read the value of a domain directly.
class CLoopControl : public CVariable {
 public:
  tVarType GetIdentClass() const override { return VLOOPCONTROL; }
  bool Mutable() const override { return false; }
  // Moves to the next item; false when there is none.
  virtual bool Next() = 0;
  // The record the loop is on; none for domains that are not tables.
  virtual CRecord* GetRecord() { return nullptr; }

  CNameTable* table = nullptr;  // the table it was made for
  int32_t word = 0;
};

// A numeric range, from its first bound to its second by a step, bounds included; the
// machine advances it in place of a call.
class CForLoopNumericRangeIdent final : public CLoopControl {
 public:
  void Set(int32_t from, int32_t to, int32_t step) {
    to_ = to;
    step_ = step;
    current_ = int64_t(from) - step;
  }
  bool Next() override {
    // A step of 0 makes no pass.
    bool inside = step_ > 0 ? current_ + step_ <= to_ : step_ < 0 && current_ + step_ >= to_;
    if (!inside) return false;
    current_ += step_;
    Show();
    return true;
  }
  // How many more calls of Next would answer true.
  int64_t PassesLeft() const {
    int64_t room = step_ > 0 ? int64_t(to_) - current_ : step_ < 0 ? current_ - to_ : 0;
    return room > 0 ? room / (step_ > 0 ? int64_t(step_) : -int64_t(step_)) : 0;
  }
  int32_t Step() const { return step_; }
  // What that many calls of Next leave, at most PassesLeft of them.
  void Skip(int64_t passes) {
    if (passes <= 0) return;
    current_ += passes * step_;
    Show();
  }

 private:
  void Show() {
    if (value.kind == VNUMBER) {
      value.number = double(current_);  // nothing to free, nothing else to clear
    } else {
      SetNumber(&value, double(current_));
    }
  }

  int32_t to_ = 0;
  int32_t step_ = 1;
  int64_t current_ = 0;  // wide, so that a bound near the limits cannot overflow
};

// Makes the domain named "__forloop" from (loop type, the domain's arguments...) and
// answers it as a value of kind loopcontrol, which owns the domain until the let step
// inserts it under the loop variable's name.
void FnCreateLoop(CParser* parser, tParamList* arguments, tValue* result);
// 1 when the loop variable (the argument) found a next item, else 0; error 17 when the
// argument holds no domain.
void FnLoopNext(CParser* parser, tParamList* arguments, tValue* result);

// The domain of a table loop type over a selection of that table; null after raising the
// error when there is none.
CLoopControl* MakeSelectionLoop(CParser* parser, tToken type, tValue* selection);

// Reads a field of a table loop's current record as the field variables of expressions
// read it; installed by the record fields of expressions, null until then (the name is
// then read as the loop variable itself). Answers whether it read the field.
extern bool (*gLoopRecordFieldReader)(CRecord* record, int16_t field, tValue* result);

// Takes the item before the first delimiter (all of the text when there is none) into
// `item` and leaves what follows in `text`, without the spaces after the delimiter when
// asked. False when there was neither a delimiter nor anything before it.
bool GetNextDelimitedItemFromText(tValue* text, tValue* item, char delimiter, bool skipBlanks);

// Downloads the URL's body into a new file that only this process can have created, in a
// private folder of its own under the temporary folder. Only http and https URLs that name
// a host are fetched, plain http only from this machine, and redirects only to https.
// 0 and the file's path on success; otherwise libcurl's error code: unsupported protocol
// for a URL refused, an HTTP error for a response of 400 or more.
int32_t DownloadURLToPrivateFile(const std::string& url, std::string* path);
// Removes a file made by DownloadURLToPrivateFile and its private folder.
void RemovePrivateDownload(const std::string& path);
