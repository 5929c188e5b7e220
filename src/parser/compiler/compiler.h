// The scripting language: CCompiler turns a script's text, line by line, into a flat list
// of steps (assign, branch, evaluate, jump, return, end a loop) whose operands are parse
// trees of the expression language, and its virtual machine runs a handler's steps with a
// fresh frame of variables per call. The keyword tables and the scripting name tables the
// compiler resolves words through are made once per process by InitScriptingNametables.
//
// The compiler is the parser that runs its own steps: built-in functions raise their
// errors through it, and a failing step becomes one run-time error reported once per
// chain of calls.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "parser/parser.h"

class CNameTable;
class CHandler;
class CVariable;
class StepPlans;
struct StepsEntry;
struct StepPlan;
enum class FastOutcome : uint8_t;

// The keyword tokens of scripts, after the expression tokens of parser/tokens.h.
enum : tToken {
  TOK_LET = 27,
  TOK_PROPERTY = 29,
  TOK_CONSTANT = 30,
  TOK_ON = 31,
  TOK_RETURN = 32,
  TOK_ENDHANDLER = 33,
  TOK_FOREACH = 34,
  TOK_ONSERVER = 45,
  TOK_IN = 36,
  TOK_ENDFOR = 37,
  TOK_WHILE = 38,
  TOK_ENDWHILE = 39,
  TOK_IF = 40,
  TOK_ELSEIF = 41,
  TOK_ELSE = 42,
  TOK_ENDIF = 43,
  TOK_DO = 44,
  TOK_BREAK = 46,
  TOK_CONTINUE = 47,
  TOK_PUBLIC = 95,
  TOK_ELEVATED = 96,
  TOK_PERSISTENT = 97,
  TOK_LOCAL = 98,
  TOK_SHARED = 99,
  TOK_USES = 105,
  // Loop types: the domain of a foreach.
  TOK_LOOP_RANGE = 2,  // the parenthesised numeric form
  TOK_LOOP_FIRSTTABLE = 51,
  TOK_LOOP_LASTTABLE = 76,
  TOK_LOOP_TEXT = 80,
  TOK_LOOP_TABLE = 81,  // a keyword, but no domain
  TOK_LOOP_ARRAY = 82,
  TOK_LOOP_TEXTFILE = 83,
  TOK_LOOP_CONTACTS = 100,
  TOK_LOOP_ASSETLOG = 104,
};

// Step operations; the operator of a step is one of the keyword tokens.
enum : tToken {
  STEP_LET = 27,
  STEP_JUMPIFFALSE = 40,
  STEP_EVALUATE = 44,
  STEP_JUMP = 48,
  STEP_RETURN = 49,
  STEP_ENDLOOP = 50,
};

struct tStep {
  tToken op = 0;
  tValue* a = nullptr;
  tValue* b = nullptr;
  int32_t line = 0;
  double micros = 0;  // accumulated while profiling
};

class CCompiler : public CParser {
 public:
  static constexpr int32_t kMaxCallDepth = 300;
  static constexpr int32_t kStepGrowth = 100;

  CCompiler();
  ~CCompiler() override;
  void Dispose() override;  // Reset, then the client list, then the parser

  // Compiles the whole text against the module's table. The message is empty on success,
  // otherwise "<error text> at line L, character C" or, for an unknown name,
  // "Unknown identifier \"name\" at line L"; it is logged too. Answers whether it succeeded.
  bool Compile(const char* script, CNameTable* module, std::string& message);
  // Frees the steps, their operands and the names the steps' trees refer to.
  void Reset();
  void AddStep(tToken op, tValue* a, tValue* b);
  // Reads the next line of the script; false at its end (the token becomes end of script).
  bool GetLine();
  void AddClient(ConstStringPtr moduleName);

  // --- The virtual machine (vm.cpp) ---

  // Runs the handler's steps from `entry` with `frame` as the current table until a return,
  // which leaves its value in `result` (unchanged by a return without one). A failure
  // leaves an error value there, is reported once per chain and answers false.
  bool VM(CHandler* handler, int32_t entry, CNameTable* frame, tValue* result);
  bool UserBreak();
  // Records the error and throws it, naming the step.
  [[noreturn]] void RuntimeError(int16_t number);
  void ReportError(int32_t line, const std::string& message);
  // Milliseconds per source line, for scripts that ask for their profile.
  std::string Profile() const;

  // --- Overridden parser operations ---

  void SyntaxColouring(tToken token, int32_t start, int32_t end) override;
  // While compiling, the first error ends the compilation at once.
  void Error(int16_t number) override;
  tValue* MakeXOperand(tValue* value) override;
  bool FileAccessAllowed() override;
  void GetModuleName(StringPtr name) override;
  void GetModuleMeta(std::string& meta) override;
  void UsingFunction(const tValue* function) override;

  // --- State ---

  int32_t lineNumber = 0;
  int32_t charOffset = 0;
  int32_t pc = 0;
  std::vector<tStep> steps;
  bool declarationsOnly = false;  // properties files: handler lines are skipped
  bool restricted = false;        // local files may not be read
  bool profiling = false;
  // Off, every step's tree goes through the evaluator: what the plans must agree with.
  bool runPlans = true;
  Str31 moduleName = {0};  // the owning script's name
  CNameTable* moduleTable = nullptr;
  std::vector<std::string> clients;  // modules that use this module's public handlers

 protected:
  // A public handler of another module named here learns that this module uses it.
  void MakeHandlerCall(CHandler* handler, tValue* function) override;
  // The field of the table a table loop's variable walks, named as variable.field.
  bool MakeRecordField(CVariable* loopVariable, ConstStringPtr fieldName,
                       tFieldSpec* field) override;
  // Reads such a field of the loop's current record.
  bool ReadRecordField(const tFieldSpec& field, tValue* result) override;

 private:
  void Program();
  void Declaration(tToken keyword);
  void Handler();
  // Compiles lines until one starts with one of the tokens; answers that token.
  tToken Block(std::initializer_list<tToken> terminators);
  void Statement();
  void LetStatement();
  void ForeachStatement();
  void WhileStatement();
  void IfStatement();
  void ExpressionStatement();
  void EndOfLine();
  // Reads the name being declared with the declaration kind; the variable it names.
  CVariable* DeclaredName(tVarType kind);
  tValue* Expression();
  tValue* Jump(int32_t target);
  tValue* LoopCall(tBuiltInFunction function, tValue* chain);
  void ForgetLocalName(CVariable* variable);
  void LeaveHandler();
  void FreeOperands();
  // `how`: a call that began without a frame and needs one from `entry` on.
  bool RunSteps(CHandler* handler, int32_t entry, CNameTable* frame, tValue* result,
                const StepsEntry* how = nullptr);

  // The script text and the read position of the next line.
  std::string source;
  size_t readPosition = 0;
  std::string line;
  bool compiling = false;
  std::deque<tValue> treeOperands;      // the operands of steps; stable addresses
  std::vector<CIdentifier*> keepAlive;  // names declared inside handlers, named by trees
  CNameTable* localTable = nullptr;     // the handler being compiled
  CHandler* currentHandler = nullptr;
  tValue* continueTarget = nullptr;
  tValue* breakTarget = nullptr;
  std::string runtimeText;              // the text of the exception being thrown
  CVariable* progressThreshold = nullptr;  // the cached control variables of UserBreak
  CVariable* interruptDisable = nullptr;
  // The table each table loop's variable walks, so that its fields can be named.
  std::unordered_map<const CVariable*, int16_t> loopTables;
  std::unique_ptr<StepPlans> plans;  // how the machine runs each step, made as it first runs

  friend class ScriptMachine;
  friend FastOutcome CallHandlerDirectly(CCompiler&, StepPlan&, double*, size_t, tValue*);
  friend StepPlans& PlansOf(CCompiler&);
};

// --- Scripting name tables ---

// The root table of built-ins (the application makes it at start-up).
extern CNameTable* gNameTable;
extern CNameTable* gScriptIntrinsics;
extern CNameTable* gScriptStatementKeywords;
extern CNameTable* gScriptLoopTypeKeywords;
extern CNameTable* gScriptProperties;

// Makes the four tables once: the intrinsics (parent gNameTable) with the other keywords
// and the functions of the scripting language that this layer provides, the statement and
// loop-type keywords (both with parent the intrinsics), and the shared properties.
void InitScriptingNametables();
void InsertStatementReservedWords(CNameTable* table);
void InsertLoopTypeKeywords(CNameTable* table);
// The other keywords and the script functions of this layer: GetProfile and the array
// functions. The script host adds its own functions to the same table.
void InsertScriptLanguageIntrinsics(CNameTable* table);
// The table number a table loop type walks; -1 for every other token.
int16_t TokenToFileNum(tToken token);

// --- Running handlers (vm.cpp) ---

extern CHandler* current_handler;
extern bool gExecutingPrivilegedHandler;

// Runs a handler with the arguments as its parameters (each moved out of the list) in a
// fresh frame over the module table above `table`. The result is preset to 1. Answers
// false when the handler failed (the result is then the error).
bool RunHandler(CHandler* handler, CNameTable* table, tParamList* arguments, tValue* result);
// The built-in behind every call of a handler.
void FnDispatch_To_Handler(CParser* parser, tParamList* arguments, tValue* result);
void Fn_GetProfile(CParser* parser, tParamList* arguments, tValue* result);
