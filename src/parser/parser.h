// The expression parser of the whole program: a recursive-descent parser over the
// lexer's tokens that either computes the value while it reads (search formulas, report
// cells, form fields) or builds a parse tree of value nodes that is folded once and
// evaluated many times (searches, sorts, compiled scripts). The value operations the
// parser applies, the tree evaluator and the conversions between kinds are declared here
// with the class and defined in evaluator.cpp.
//
// A tree's nodes live on the operand stack of the parser that built it (or in the
// compiler's operand blocks); they stay valid until that parser parses again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parser/lexer.h"

class CNameTable;

// Sets a variable for the rest of a scope and restores it on the way out, also when an
// error throws (the script compiler's errors do).
template <class T>
class ScopedSetting {
 public:
  ScopedSetting(T& variable, T value) : variable_(variable), saved_(variable) { variable = value; }
  ~ScopedSetting() { variable_ = saved_; }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  T& variable_;
  T saved_;
};

class CParser : public CLexer {
 public:
  // A tree deeper than this is refused (error 5) rather than walked, and so is an
  // expression nested deeper than kMaxNesting: both bound the recursion of untrusted text.
  static constexpr int kMaxTreeDepth = 2000;
  static constexpr int kMaxNesting = 256;

  CParser();
  void IParser();

  // --- Parsing ---

  // Parses `text` against the chain that starts at `table` and puts the value (the tree in
  // tree mode, an error value after an error) into `result`, freeing what it held. An
  // empty text gives the empty text. Answers whether no error was raised.
  bool Parse(const char* text, tValue* result, CNameTable* table);
  // Parse without calling functions; unknown names are declared as numbers.
  bool CheckSyntax(const char* text, tValue* result, CNameTable* table);
  // Parse in tree mode: `result` is the tree.
  bool BuildParseTree(const char* text, tValue* result, CNameTable* table);
  // Whether the last parse failed, and where.
  bool GetError(int32_t* position) const;
  // Drops the collected messages; when on, collects at most `limit` from now on.
  void CollectErrors(bool on, int16_t limit);
  const std::vector<std::string>& CollectedErrors() const { return collectedErrors; }

  // --- Trees ---

  // A new node on the operand stack.
  tValue* MakeTree(tToken op, tValue* left, tValue* right);
  // A new operand of kind text (a copy of `text`; no handle for null), number, date (the
  // number as seconds), jump or error (the number rounded); any other kind is fatal.
  tValue* MakeOperand(tVarType kind, double number, const char* text);
  // Folds constant parts in place; answers whether `tree` itself was replaced.
  bool OptimiseParseTree(tValue* tree);
  // Appends the tree as text.
  void CatParseTree(const tValue* tree, std::string& out);
  // Whether every argument of a call's argument chain is a constant.
  bool IsConstantParamTree(const tValue* chain) const;
  // Appends the left operand of each link of an argument chain.
  void StoreParameterList(tParamList* list, const tValue* chain) const;

  // --- Evaluation (evaluator.cpp) ---

  // Evaluates a tree with the variables of the current name-table chain and pushes the
  // value onto the operand stack.
  tValue* EvaluateTree(const tValue* tree);
  // Evaluates a tree into `result` (freeing what it held; not the tree itself) and frees
  // every operand the evaluation used, so a tree can be evaluated once per record. The
  // parser's error is cleared first; answers whether none was raised.
  bool Evaluate(const tValue* tree, tValue* result);

  // The binary operators. At once the result is usually `left` changed in place, or the
  // operand that is an error; in tree mode a new node.
  tValue* Add(tValue* left, tValue* right);
  tValue* Subtract(tValue* left, tValue* right);
  tValue* Multiply(tValue* left, tValue* right);
  tValue* ApplyOperator(tToken op, tValue* left, tValue* right);
  // The operator applied at once, its value left in `left`; `right` is freed.
  void CombineInto(tToken op, tValue* left, tValue* right);
  // -1, 0 or 1, converting in place as the comparison operators do; values that cannot be
  // ordered (not-a-number, an error) answer 1.
  int16_t Compare(tValue* left, tValue* right);
  // 0 when equal under "==", else non-zero.
  int16_t CompareExact(tValue* left, tValue* right);

  // Converts in place to a number or an error value.
  void ForceNumeric(tValue* value);
  // Converts in place to text; false when the value is (or became) an error. Format -2 and
  // date form 0 are the expression defaults, the document's defaults in form printing.
  bool ForceText(tValue* value, int16_t format = -2, int8_t dateForm = 0);
  // The value as the user reads it: into a C buffer of `size` bytes, a P-string of at
  // most `maximum` bytes, or a standard string; texts are cut on whole characters.
  void ValueToText(tValue* value, char* buffer, int32_t size);
  void ValueToPStr(tValue* value, StringPtr out, int16_t maximum);
  std::string ValueToString(tValue* value);

  // --- Virtual operations the script compiler overrides ---

  virtual void SyntaxColouring(tToken token, int32_t start, int32_t end);
  virtual bool FileAccessAllowed();
  virtual void GetModuleName(StringPtr name);
  virtual void GetModuleMeta(std::string& meta);
  // Told of every call put into a tree.
  virtual void UsingFunction(const tValue* function);

  // --- State ---

  tValue pendingCall;         // the function value of the call being made
  bool formPrinting = false;  // numbers and dates take the document's default forms
  bool warnings = false;      // collect the warning text a built-in function leaves
  Str255 warningText = {0};
  int16_t uncollectedError = 0;  // the one error number never collected

 protected:
  void ParseVariableText(CVariable* variable, const char* text, tValue* result, int16_t* innerError,
                         StringPtr innerUnknownName) override;
  // Reads a field of the record a loop control variable is on; false when it is on none.
  // Only the loop domains know loop records.
  virtual bool ReadRecordField(const tFieldSpec& field, tValue* result);

  // The grammar levels, loosest first; the compiler parses parts of statements with them.
  enum Level : int {
    kOrLevel,
    kAndLevel,
    kComparisonLevel,
    kSumLevel,
    kProductLevel,
    kFactorLevel
  };
  tValue* ParseLevel(int level);
  tValue* ParseFactor();

 private:
  tValue* ParseCall();
  tValue* ParseIndex(tValue* name);
  tValue* ErrorOperand();
  void CollectParseError(const tValue* result);
  bool Optimise(tValue* node, int depth);
  bool FoldAndOr(tValue* node);
  bool OptimiseCall(tValue* node, int depth);
  void Print(const tValue* node, std::string& out, int depth);

  // evaluator.cpp
  void EvaluateInto(const tValue* node, tValue* out, int depth);
  void EvaluateReference(const CIdentifier* name, tValue* out);
  void EvaluateCall(const tValue* node, tValue* out, int depth);
  bool EvaluateConstantLookup(const tValue* node, tValue* out);
  void EvaluateElement(const tValue* node, tValue* out, int depth);
  void EvaluateAndOr(const tValue* node, tValue* out, int depth);
  void CallFunction(const tValue* function, tValue** arguments, int32_t count, tValue* result);
  void ApplyBinary(tToken op, tValue* left, tValue* right);
  void ApplyUnary(tToken op, tValue* operand);
  void ForceNumber(tValue* value);
  void BadCode(tValue* out);
  uint8_t CompareOutcome(tValue* left, tValue* right, bool exact);
  std::string TextOfValue(tValue* value);
  void PopOperandsTo(int16_t count);

  int nesting = 0;
  bool collecting = false;
  int16_t collectLimit = 0;
  std::vector<std::string> collectedErrors;
  tValue errorOperand;
};

// Whether calls of a built-in function must never be folded into constants (random
// numbers, searches, balances). The built-in registry installs its test; until then no
// call is folded.
extern bool (*gVolatileFunctionTest)(tBuiltInFunction implementation);

// The shared parser used for conversions; made by the application at start-up.
extern CParser* gParser;
// gParser, or while there is none a plain parser made on first use.
CParser& ConversionParser();
