// The built-in functions and named constants of the expression language, and the rules
// every built-in follows. InsertIntrinsics fills a name table (the root table at start-up,
// the private tables of searches and sorts) from two tables kept as data in registry.cpp:
// the functions, each a permanent variable pointing at its implementation, and the number
// constants. Also here: the switch that makes functions with side effects refuse to run
// while formulas are evaluated over records, the test that keeps some calls from being
// folded into constants, and the small services the built-ins share.
//
// A new built-in is one row of the function table: its name, its implementation and its
// flags. The function itself checks its argument count first (CheckArgumentCount), passes
// on an argument that is an error value, and refuses to run under gSuppressUnsafeFuncs
// when it has side effects (RefuseUnsafeCall).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "parser/identifiers.h"
#include "parser/values.h"
#include "platform/mactypes.h"

class CNameTable;
class CParser;
class CRecord;
struct tStringList;

// Error numbers the built-ins raise (items of the expression language's error list).
inline constexpr int16_t kErrWrongArgumentCount = 6;
inline constexpr int16_t kErrTypeConversion = 17;
inline constexpr int16_t kErrNoDocument = 20;
inline constexpr int16_t kErrNumberOutOfRange = 23;
inline constexpr int16_t kErrExpectedArray = 40;
inline constexpr int16_t kErrUnsafeFunction = 48;  // "Programmed Error"
inline constexpr int16_t kErrUserBreak = 51;
inline constexpr int16_t kErrCommandLineMode = 56;

// Set while formulas are evaluated over records (searches, sums, sorts, list
// calculations, and text that came from a document or a file): functions with side
// effects then raise error 48.
extern bool gSuppressUnsafeFuncs;

// Function-table flags.
enum : uint8_t {
  kIntrinsicVolatile = 1,  // its calls are never folded into constants
  kIntrinsicUnsafe = 2,    // has side effects: refuses under gSuppressUnsafeFuncs, never folded
  kIntrinsicNeedsUI = 4,   // registered as Fn_RuntimeError in command-line mode
};

struct tIntrinsic {
  const char* name;
  tBuiltInFunction function;
  uint8_t flags;
};

struct tNamedConstant {
  const char* name;
  int32_t value;
};

// The rows InsertIntrinsics registers, in registration order.
std::span<const tIntrinsic> IntrinsicFunctions();
std::span<const tNamedConstant> IntrinsicConstants();

// And, Or and Not as reserved words, every named constant (a number), NULL (the int 0),
// then every built-in function. Installs IsVolatileFunction as the parser's folding test.
void InsertIntrinsics(CNameTable* table);
// Functions a higher layer implements (the script host's): the folding and purity tests
// read their flags from now on. The rows must live as long as the process; adding the same
// rows again changes nothing.
void AddIntrinsicRows(std::span<const tIntrinsic> rows);
// Registers the rows in the table as InsertIntrinsics does: a row that needs a user
// interface becomes Fn_RuntimeError in command-line mode.
void InsertIntrinsicRows(CNameTable* table, std::span<const tIntrinsic> rows);

// Whether calls of the implementation must never be folded into constants.
bool IsVolatileFunction(tBuiltInFunction implementation);
// Whether the implementation is a built-in of the function table whose answer depends on
// its arguments alone and that changes nothing: called again with the same arguments it
// answers the same, so a call of it may be made and its answer thrown away.
bool IsPureFunction(tBuiltInFunction implementation);

// --- Function variables ---

// A built-in function as a name-table entry: permanent, its value of kind function naming
// the variable itself.
class CFunctionVariable : public CVariable {
 public:
  CObject* Copy() override;  // the copy's value names the copy
};

// A method of a record object: its implementation finds the variable and the record
// through the parser's pending call (PendingObjectFunction).
class CObjectFunction : public CFunctionVariable {
 public:
  CVariable* objectVariable = nullptr;
  CRecord* record = nullptr;
};

// New function variables, not yet inserted.
CVariable* MakeFunction(const char* name, tBuiltInFunction implementation);
CObjectFunction* MakeObjectFunction(const char* name, tBuiltInFunction implementation,
                                    CVariable* variable, CRecord* record);
// The object function being called; null when the call is of a plain function.
CObjectFunction* PendingObjectFunction(const CParser* parser);

// --- Services of the built-ins ---

inline constexpr int32_t kAnyArgumentCount = INT32_MAX;
// False, after raising error 6, unless the count lies within minimum and maximum.
bool CheckArgumentCount(CParser* parser, const tParamList* arguments, int32_t minimum,
                        int32_t maximum);
// True, after raising error 48, while gSuppressUnsafeFuncs is set.
bool RefuseUnsafeCall(CParser* parser);
// Converts the argument in place (texts in the default number format); false, after
// raising the error, when it is or becomes an error value.
bool TextArgument(CParser* parser, tValue* argument);
bool NumberArgument(CParser* parser, tValue* argument);

// Makes `value` (freed first) a text value holding a copy.
void StringToValue(const std::string& text, tValue* value);
void PStringToValue(ConstStringPtr text, tValue* value);

// --- The built-ins of this module ---

// Raises error 56; stands in for a function that needs a user interface.
void Fn_RuntimeError(CParser* parser, tParamList* arguments, tValue* result);
// Does nothing: the result keeps its preset value.
void Fn_Null_NoError(CParser* parser, tParamList* arguments, tValue* result);

// Array functions of scripts (registered in the scripting table).
void Fn_CreateArray(CParser* parser, tParamList* arguments, tValue* result);
void Fn_DeleteElement(CParser* parser, tParamList* arguments, tValue* result);
void Fn_ElementExists(CParser* parser, tParamList* arguments, tValue* result);

// The dump of the table and each of its parents in turn.
std::string NTDump(const CNameTable* table);
void Fn_NTDump(CParser* parser, tParamList* arguments, tValue* result);
void Fn_SysLog(CParser* parser, tParamList* arguments, tValue* result);
void Fn_ImmutableLog(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Alert(CParser* parser, tParamList* arguments, tValue* result);

// The document's audit log: writes one entry of a four-character kind with three texts of
// at most 15 bytes. Installed by whoever keeps the open document's log; null while no
// document is open, when the memo function answers "no context".
extern void (*gAuditLogWriter)(uint32_t kind, ConstStringPtr text1, ConstStringPtr text2,
                               ConstStringPtr text3);

// --- Sample variables for syntax checks ---

// A variable for each item of the names list whose item in the list 1000 higher starts
// with "d" (a date), "n" (a number) or "t" (a text). `lists` is the compiled-in string
// lists unless a caller names others.
void InsertFixedNames(int16_t list, CNameTable* table, const tStringList* lists = nullptr);
// A sample variable for every field of the table that formulas may name, qualified by the
// table's name when asked (the Detail and Build names are already qualified).
void InsertNamesWithDummyData(CNameTable* table, int16_t tableNumber, bool qualified);
