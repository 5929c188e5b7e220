// The scanner of the expression language and of script lines, and the state it shares
// with the parser built on it: the text and read position, the first error, the operand
// stack on which every literal and name read is placed, and the name-table chain. Names
// are resolved as they are read, so a name comes back as the token of what it denotes
// (a variable, a function call, a keyword) together with its value.
//
// The text is untrusted: every read is bounded by the text's length, literals by their
// limits, and nothing here crashes on any byte sequence.
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"
#include "parser/tokens.h"
#include "parser/values.h"
#include "platform/mactypes.h"

class CNameTable;
class CVariable;
class CHandler;

// The built-in that runs a script handler when a call of it is evaluated; the virtual
// machine installs it. While it is null a handler call gives error 54.
extern tBuiltInFunction gHandlerDispatch;

class CLexer : public CObject {
 public:
  static constexpr int16_t kOperandStackSize = 200;
  static constexpr int32_t kMaxTextLiteral = 2048;  // a text literal this long or longer is refused

  ~CLexer() override;  // frees every operand

  // Reads `text` from its start. A block comment left open by the previous text stays
  // open, so that the script compiler can feed a script one line at a time.
  void SetText(const char* text);
  // Starts a new text from a clean state: also closes an open block comment, returns to
  // the top level (call depth 0), clears the current token, the error and the unknown
  // name, and frees the operands above the base. Parse begins with it, so nothing of one expression
  // leaks into the next.
  void ResetScanner(const char* text);

  // Reads the next token; for identifiers, constants, function calls and declared names
  // `value` points at its value on the operand stack, otherwise it is null.
  void Lex(tToken* token, tValue** value);
  // Advances by one token; the end (of text or of script) repeats.
  void GetToken();
  // Advances when the current token is the expected one, otherwise raises error 4 for
  // ")", 3 for "(", or logs the expectation and raises error 1.
  void Check(tToken expected);

  // Keeps the first error number and its position.
  virtual void Error(int16_t error);
  // Moves the value onto the operand stack and returns the stacked copy. On a full stack
  // the value is freed, error 5 raised and an error value 5 returned instead.
  virtual tValue* MakeXOperand(tValue* value);
  // Frees the operands above the base.
  virtual void KillOperandStack();

  // --- State, read and set by the parser and the script compiler ---
  tToken token = TOK_BAD;  // current token
  tValue* tokenValue = nullptr;
  const char* text = "";  // NUL-terminated
  int32_t textLength = 0;
  int32_t position = 0;  // read position from 0
  int32_t tokenStart = 0;
  int32_t lineOffset = 0;  // subtracted from the positions errors report
  int16_t error = 0;       // first error of the text; 0 when none
  int32_t errorPosition = 0;
  Str63 unknownName = {0};  // the name error 9 was raised for

  tValue operands[kOperandStackSize];
  int16_t operandCount = 0;
  int16_t operandBase = 0;  // KillOperandStack frees only above it

  CNameTable* nameTable = nullptr;   // start of the lookup chain; names are declared here
  int16_t callDepth = 0;             // inside the parentheses of a call
  tVarType declarationKind = VNONE;  // the kind given to names being declared; 0 when none
  bool inComment = false;            // inside a block comment
  bool syntaxCheck = false;          // unknown names are declared as numbers
  bool treeMode = false;             // names become references
  CVariable* lastDeclared = nullptr;

 protected:
  // Parses the expression text of an uneval or expr variable against the same chain into
  // result and gives its first error and unknown name. The parser supplies it; without a
  // parser the text cannot be evaluated and gives error 10.
  virtual void ParseVariableText(CVariable* variable, const char* text, tValue* result,
                                 int16_t* innerError, StringPtr innerUnknownName);
  // The function value that calls a script handler through gHandlerDispatch.
  virtual void MakeHandlerCall(CHandler* handler, tValue* function);
  // Whether a field of the table a loop control variable walks is named so; fills `field`.
  // Only the loop domains know loop tables: false until then.
  virtual bool MakeRecordField(CVariable* loopVariable, ConstStringPtr fieldName,
                               tFieldSpec* field);

 private:
  void LexName(tToken* token, tValue** value);
  void LexText(tToken* token, tValue** value);
  void LexDate(tToken* token, tValue** value);
  void LexNumber(tToken* token, tValue** value);
  void ResolveFound(CVariable* variable, tToken* token, tValue** value);
  void EvaluateVariableText(CVariable* variable, tValue* result);
  void PushError(int16_t number, tToken kind, tToken* token, tValue** value);
  bool SkipCommentAndBlanks();
  unsigned char At(int32_t offset) const;  // the byte there, 0 past the end

  tValue overflowValue;
};
