// The expression language's one value record, tValue, and the rules for who owns what
// it points to. Every operand, result, variable value and parse-tree node is a tValue:
// a kind byte and three 64-bit words of payload. A value owns its text, uneval and expr
// handles, its list (element by element) and its selection; it holds one reference on an
// array or table; it borrows identifiers, handlers and functions. KillOperand and
// CopyOperand are the only places that know these rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mactypes.h"

class CObject;
class CParser;
class CIdentifier;
class CVariable;
class CHandler;
class CAssociativeArray;
class Table;
struct AEDesc;
struct tValue;
struct tParamList;

// A token of the lexer; the codes are in parser/tokens.h.
using tToken = uint8_t;

// The kind of a value. The text the name-table dump prints for each is VarTypeName's.
enum tVarType : uint8_t {
  VNONE = 0,          // empty
  VTEXT = 1,          // text: a handle of NUL-terminated UTF-8, owned
  VNUMBER = 2,        // number
  VDATE = 3,          // date (tDate)
  VRESERVED = 4,      // token of a keyword
  VFUNCTION = 5,      // function: its variable and its implementation
  VFIELD = 6,         // reference in a tree; the field number as a field variable's own value
  VUNEVAL = 7,        // expression text evaluated on first read, then replaced by its result
  VEXPR = 8,          // expression text evaluated on every read
  VLIST = 9,          // a handle of consecutive values, each owned
  VTREENODE = 10,     // parse-tree node
  VVAR = 11,          // reference to a global variable
  VINT = 12,          // signed 64-bit integer
  VAEDESC = 13,       // Apple event descriptor, borrowed
  VVARIANT = 14,      // script-host variant, borrowed
  VTABLE = 15,        // table, one reference held
  VSELECTION = 16,    // selection, owned; copying the value copies the selection
  VJUMP = 17,         // step index of compiled code
  VHANDLER = 18,      // script handler
  VIDENT = 19,        // reference to a plain variable
  VPARAM = 20,        // handler parameter not yet given a value
  VCONST = 21,        // reference to a named constant
  VLOOPCONTROL = 22,  // loop control variable
  VARRAY = 23,        // associative array, one reference held
  VRECORD = 24,       // field of a loop record
  VERROR = 255,       // error number: an item of string list 144
};

// "n/a", "text", ...; the empty text for a code that is not a kind.
const char* VarTypeName(uint8_t kind);

// A built-in function. The caller presets the result; the function reports failure by
// the parser's Error or by making the result an error value. It may convert its
// arguments in place but never keeps a pointer to them.
using tBuiltInFunction = void (*)(CParser* parser, tParamList* arguments, tValue* result);

struct tFunctionInfo {
  CVariable* variable;  // the function's own variable (a handler for a script call)
  tBuiltInFunction function;
};

struct tParseTreeNode {
  tToken op;
  tValue* left;  // none for a leaf's missing operand
  tValue* right;
};

struct tFieldSpec {
  CVariable* loopVariable;
  int16_t table;
  int16_t field;
};

struct tValue {
  tVarType kind = VNONE;
  union {
    uint64_t words[3] = {};
    Handle text;             // VTEXT, VUNEVAL, VEXPR; VLIST: the elements
    double number;           // VNUMBER
    uint32_t date;           // VDATE
    tToken token;            // VRESERVED
    tFunctionInfo function;  // VFUNCTION
    int16_t fieldNumber;     // VFIELD as a record-field variable's own value
    tParseTreeNode node;     // VTREENODE
    CIdentifier* ident;      // references: VFIELD, VVAR, VIDENT, VCONST, VLOOPCONTROL in trees
    int64_t integer;         // VINT
    AEDesc* aedesc;          // VAEDESC
    void* variant;           // VVARIANT
    Table* table;            // VTABLE
    // VSELECTION: a CSelection, held through its CObject base so that copying and freeing
    // go through its own Copy and Dispose.
    CObject* selection;
    int32_t jump;              // VJUMP
    CHandler* handler;         // VHANDLER
    CAssociativeArray* array;  // VARRAY
    tFieldSpec field;          // VRECORD
    int16_t error;             // VERROR
  };
};

static_assert(sizeof(tValue) == 32, "a value is a kind byte and three 64-bit words");

// Frees what the value owns (one reference of an array) and makes it empty.
void KillOperand(tValue* value);
// Copies source into destination, which is overwritten without being freed: text,
// uneval and expr handles are duplicated, a list element by element, an array gains a
// reference and a selection is copied by its Copy. Running out of memory is fatal.
void CopyOperand(const tValue* source, tValue* destination);
// Moves the value: destination is overwritten without being freed, source becomes empty.
void CopyOperandDestructive(tValue* source, tValue* destination);

// The one cap on text: no text value holds more bytes than this, so a formula or a script
// that keeps growing a text gets an error value of its own, which names the cap, and the
// program goes on. Whatever builds a text larger than its arguments checks it before
// building (TextFits); MakeTextValue and every append refuse beyond it.
inline constexpr size_t kMaxTextBytes = size_t(16) << 20;
inline constexpr int16_t kErrTextTooLong = 60;  // one past the listed script errors
inline bool TextFits(size_t bytes) { return bytes <= kMaxTextBytes; }
// Whether `text` with `more` added stays within the cap; false without changing it.
bool AppendWithin(std::string& text, std::string_view more);
// Appends `more` to the text value's own bytes; false, the value unchanged, when the
// whole would not fit.
bool AppendToText(tValue* value, std::string_view more);

// The message of a script error number, as scripts and formulas show it.
std::string ScriptErrorText(int16_t number);

// Makers: the destination is overwritten without being freed.
// A new handle, NUL-terminated; error kErrTextTooLong for a text beyond the cap.
void MakeTextValue(tValue* value, std::string_view text);
void MakeNumberValue(tValue* value, double number);
void MakeDateValue(tValue* value, uint32_t date);
void MakeErrorValue(tValue* value, int16_t error);
// Frees what the value held, then makes it the number: how a built-in sets its result.
void SetNumber(tValue* value, double number);

// Toward zero into 32 bits; out-of-range numbers saturate and not-a-number gives 0.
inline int32_t TruncateToInt32(double number) {
  if (number != number) return 0;
  if (number <= double(INT32_MIN)) return INT32_MIN;
  if (number >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(number);
}

// The text of a text value, up to its NUL and never beyond its handle; empty without a
// handle and for an error value.
std::string_view TextOf(const tValue* value);
// The number of values a list value holds.
int32_t ListCount(const tValue* list);
// Element from 0 below ListCount; the pointer moves when the list's handle is resized.
tValue* ListElement(const tValue* list, int32_t index);

// The pointers of a call's arguments: the first few are held in place, so that an
// ordinary call, a built-in's or a handler's, allocates nothing; more go to the heap.
class tArgumentSlots {
 public:
  tArgumentSlots() = default;
  tArgumentSlots(const tArgumentSlots& other) { *this = other; }
  tArgumentSlots& operator=(const tArgumentSlots& other) {
    if (this == &other) return *this;
    clear();
    reserve(other.size_);
    for (size_t i = 0; i < other.size_; ++i) data_[i] = other.data_[i];
    size_ = other.size_;
    return *this;
  }
  ~tArgumentSlots() {
    if (data_ != held_) delete[] data_;
  }

  void push_back(tValue* value) {
    if (size_ == capacity_) reserve(2 * capacity_);
    data_[size_++] = value;
  }
  void reserve(size_t wanted) {
    if (wanted <= capacity_) return;
    auto* grown = new tValue*[wanted];
    for (size_t i = 0; i < size_; ++i) grown[i] = data_[i];
    if (data_ != held_) delete[] data_;
    data_ = grown;
    capacity_ = wanted;
  }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  tValue** data() { return data_; }
  tValue* const* data() const { return data_; }
  tValue*& operator[](size_t index) { return data_[index]; }
  tValue* operator[](size_t index) const { return data_[index]; }
  tValue** begin() { return data_; }
  tValue** end() { return data_ + size_; }
  tValue* const* begin() const { return data_; }
  tValue* const* end() const { return data_ + size_; }

 private:
  static constexpr size_t kHeld = 8;
  tValue* held_[kHeld];
  tValue** data_ = held_;
  size_t size_ = 0;
  size_t capacity_ = kHeld;
};

// The arguments of one call. The parser collects at most kMaxArguments; spreading list
// arguments may give more. The values belong to the caller, which frees them after the
// call.
inline constexpr int32_t kMaxArguments = 64;
struct tParamList {
  tArgumentSlots params;

  int32_t Count() const { return int32_t(params.size()); }
  tValue* operator[](int32_t index) const { return params[size_t(index)]; }
};
