// The script compiler: reads a script line by line, compiles top-level declarations at
// once (properties, constants, external handlers) and each handler's statements into steps
// whose operands are parse trees kept in the compiler's own operand store. Loops and
// branches become conditional and plain jumps; a jump's target is a shared jump value
// filled in when the target is known, so every break of a loop is patched at once.
//
// The first error of a line ends the compilation: Error throws while compiling, and
// Compile turns the error into "<text> at line L, character C".
#include <cstring>

#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "schema/schema.h"
#include "parser/values.h"
#include "parser/compiler/compiler.h"
#include "parser/compiler/loops.h"
#include "parser/compiler/stepplans.h"
#include "parser/evaluator.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"

namespace {


// The range 51 to 76 holds the table loops and 100 to 104 the later additions. TOK_LOOP_TABLE (81)
// lies between the accepted 80 and 82 and is left out on purpose, so a foreach naming it ends in
// error 1. The parenthesised range form is recognised by its bracket in ForeachStatement and never
// asks here.
bool IsLoopType(tToken token) {
  return (token >= TOK_LOOP_FIRSTTABLE && token <= TOK_LOOP_LASTTABLE) ||
         token == TOK_LOOP_TEXT || token == TOK_LOOP_ARRAY || token == TOK_LOOP_TEXTFILE ||
         (token >= TOK_LOOP_CONTACTS && token <= TOK_LOOP_ASSETLOG);
}

}  // namespace

// Besides preparing the parser, this points the global handler dispatch at FnDispatch_To_Handler.
// The assignment is process-wide, and each compiler made sets the same value.
CCompiler::CCompiler() : plans(std::make_unique<StepPlans>()) {
  IParser();
  gHandlerDispatch = FnDispatch_To_Handler;
}

CCompiler::~CCompiler() {
  Reset();
}

void CCompiler::Dispose() {
  Reset();
  clients.clear();
  CParser::Dispose();
}

// Leaves the client list alone, so modules that call this one stay registered when it is compiled
// again; only Dispose forgets them. Jump values and trees die here too, so no step pointer may be
// kept across a call.
void CCompiler::Reset() {
  FreeOperands();
  for (CIdentifier* identifier : keepAlive) identifier->Dispose();
  keepAlive.clear();
  for (tValue& operand : treeOperands) KillOperand(&operand);
  treeOperands.clear();
  steps.clear();
  steps.shrink_to_fit();
  plans->Clear();
  lineNumber = 0;
  charOffset = 0;
  line.clear();
  inComment = false;
  progressThreshold = nullptr;
  interruptDisable = nullptr;
  // The map is keyed by the addresses of variables released above. An entry left behind could
  // match a new variable that happens to get the same address.
  loopTables.clear();
}

void CCompiler::FreeOperands() {
  CLexer::KillOperandStack();
}

// A step's index in the list is what jump values hold, so steps may only be appended, never
// inserted or removed, once a jump has been set. Each step takes the line being compiled at the
// moment of the call.
void CCompiler::AddStep(tToken op, tValue* a, tValue* b) {
  // Room grows by a fixed 100 steps whenever the list is full.
  if (steps.size() == steps.capacity()) steps.reserve(steps.capacity() + kStepGrowth);
  tStep step;
  step.op = op;
  step.a = a;
  step.b = b;
  step.line = lineNumber;
  steps.push_back(step);
}

// Null and empty names are ignored and a known name is not added twice. The comparison is exact,
// so spellings that differ in case count as different clients.
void CCompiler::AddClient(ConstStringPtr name) {
  if (name == nullptr || name[0] == 0) return;
  std::string client = PToStd(name);
  for (const std::string& known : clients) {
    if (known == client) return;
  }
  clients.push_back(client);
}

void CCompiler::MakeHandlerCall(CHandler* handler, tValue* function) {
  CParser::MakeHandlerCall(handler, function);
  // Private handlers, handlers without an owner and this module's own handlers need no
  // registration. The owner is set when Handler compiles the declaration.
  if (handler != nullptr && handler->isPublic && handler->owner != nullptr &&
      handler->owner != this) {
    handler->owner->AddClient(moduleName);
  }
}

// Operands made outside tree mode live only until the next call, because the operand stack is
// emptied first. Anything a later line needs must be copied or made in tree mode.
bool CCompiler::GetLine() {
  FreeOperands();
  token = TOK_BAD;
  tokenValue = nullptr;
  error = 0;
  errorPosition = 0;
  unknownName[0] = 0;
  callDepth = 0;
  // Adds the length of the previous line plus one for its ending. A CR LF pair also counts as one:
  // after "abc" the offset grows by 4 with either kind of ending.
  if (lineNumber > 0) charOffset += int32_t(line.size()) + 1;
  // A line ending at the very end of the text opens no further empty line: "a" plus a line feed
  // leaves the read position at 2, the size of the text, and the next call answers false.
  if (readPosition >= source.size()) {
    line.clear();
    SetText("");
    token = TOK_ENDSCRIPT;
    return false;
  }
  // A line ends at a line feed, a carriage return, or the pair of them.
  size_t end = source.find_first_of("\r\n", readPosition);
  if (end == std::string::npos) end = source.size();
  line.assign(source, readPosition, end - readPosition);
  readPosition = end;
  if (readPosition < source.size()) {
    bool pair = source[readPosition] == '\r' && readPosition + 1 < source.size() &&
                source[readPosition + 1] == '\n';
    readPosition += pair ? 2 : 1;
  }
  ++lineNumber;
  SetText(line.c_str());
  // Statement keywords are visible for the first word of a line only. Each statement that reads on
  // switches the parent to the intrinsics before its next token, so code that adds a statement
  // must do the same.
  if (moduleTable != nullptr) moduleTable->parent = gScriptStatementKeywords;
  return true;
}

// --- Compiling ---

bool CCompiler::Compile(const char* script, CNameTable* module, std::string& message) {
  Reset();
  profiling = false;
  message.clear();
  source = script != nullptr ? script : "";
  readPosition = 0;
  moduleTable = module;
  nameTable = module;
  treeMode = false;
  compiling = true;
  try {
    Program();
  } catch (const Exception& thrown) {
    // GetLine clears the error number for each line, so a nonzero one belongs to the current line.
    // Exceptions thrown by other code have not set it, and their own code is used instead.
    int16_t number = error != 0 ? error : int16_t(thrown.GetErrorCode());
    // An error inside a handler leaves its local table open. Closing it moves the names to the
    // keep-alive list, where the next Reset releases them.
    if (localTable != nullptr) LeaveHandler();
    if (number == 9) {
      message = "Unknown identifier \"" + PToStd(unknownName) + "\" at line " +
                std::to_string(lineNumber);
    } else {
      // The error position counts from 0 and the message from 1, so position 0 reads as character
      // 1.
      message = ScriptErrorText(number) + " at line " + std::to_string(lineNumber) + ", character " +
                std::to_string(errorPosition + 1);
    }
    ConsoleOutput("[ERROR] %s", message.c_str());
  }
  // From here on Error only records and no longer throws. The settings below are restored by hand
  // because an exception may have skipped the code that does so, such as the decrement of the call
  // depth in a foreach range.
  compiling = false;
  treeMode = false;
  declarationKind = VNONE;
  callDepth = 0;
  continueTarget = nullptr;
  breakTarget = nullptr;
  currentHandler = nullptr;
  FreeOperands();
  nameTable = module;
  if (module != nullptr) module->parent = gScriptProperties;
  // Both forms of error text contain " at line ", so a failure can't leave the message empty.
  return message.empty();
}

void CCompiler::Program() {
  while (GetLine()) {
    // A handler leaves tree mode on. Declarations need it off, since their values are worked out
    // at once and not stored as trees.
    treeMode = false;
    nameTable = moduleTable;
    GetToken();
    switch (token) {
      case TOK_END:
        break;  // empty, or only a comment
      case TOK_PROPERTY:
      case TOK_PERSISTENT:
      case TOK_CONSTANT:
      case TOK_USES:
        Declaration(token);
        break;
      case TOK_ON:
        if (!declarationsOnly) Handler();
        break;
      default:
        Error(1);
    }
  }
}

// The declaration kind applies only while the name itself is read; left set, it would also affect
// the names in the value that follows. Error 46 covers a name that resolves to something outside
// this table or to something other than a variable.
CVariable* CCompiler::DeclaredName(tVarType kind) {
  lastDeclared = nullptr;
  {
    ScopedSetting<tVarType> declaring(declarationKind, kind);
    GetToken();
  }
  if (token != TOK_IDENT && token != TOK_DECLIDENT) Error(1);
  Str63 name;
  StdToP(std::string_view(text + tokenStart, size_t(position - tokenStart)), name);
  CVariable* variable = nullptr;
  {
    // The name must be this table's own, not one it falls through to.
    ScopedSetting<CNameTable*> alone(nameTable->parent, nullptr);
    variable = dynamic_cast<CVariable*>(nameTable->Lookup(name));
  }
  if (variable == nullptr) Error(46);
  return variable;
}

void CCompiler::Declaration(tToken keyword) {
  if (keyword == TOK_USES) {
    moduleTable->parent = gScriptIntrinsics;
    {
      ScopedSetting<tVarType> declaring(declarationKind, VHANDLER);
      GetToken();
    }
    if (token != TOK_FUNCTION) Error(1);
    // A built-in function also arrives as a function token but has no handler behind it, which
    // gives error 43.
    if (dynamic_cast<CHandler*>(tokenValue->function.variable) == nullptr) Error(43);
    GetToken();
    return EndOfLine();
  }
  bool persistent = false, shared = false;
  // The full form is "persistent shared property name = value"; "local" may stand in place of
  // "shared" and means the same as leaving both out.
  if (keyword == TOK_PERSISTENT) {
    persistent = true;
    GetToken();
    if (token == TOK_SHARED || token == TOK_LOCAL) {
      shared = token == TOK_SHARED;
      GetToken();
    }
    if (token != TOK_PROPERTY) Error(1);
    keyword = TOK_PROPERTY;
  }
  moduleTable->parent = gScriptIntrinsics;
  bool constant = keyword == TOK_CONSTANT;
  CVariable* variable = DeclaredName(constant ? VCONST : VIDENT);
  // A name can't change between constant and property: declaring it again as the other kind is
  // error 46.
  if (constant != (variable->GetIdentClass() == VCONST)) Error(46);
  GetToken();
  tValue initial;
  // A constant enters this branch even without an equals sign, so that Check reports the missing
  // value.
  if (token == TOK_EQ || constant) {
    Check(TOK_EQ);
    tValue* value = ParseLevel(kOrLevel);
    // The end of the line is checked before the variable is touched, so trailing text can't leave
    // a half-made declaration. The value is then copied because its operand is freed by the next
    // GetLine.
    EndOfLine();
    CopyOperand(value, &initial);
  } else {
    // The early return also skips the flags below, so declaring a property again without a value
    // keeps its earlier persistence and sharing.
    EndOfLine();
    // A property declared without a value starts as 0; declared again it keeps its value.
    if (variable->value.kind != VIDENT) return;
    MakeNumberValue(&initial, 0);
  }
  variable->SetValue(&initial);
  if (!constant) {
    variable->property = true;
    variable->persistent = persistent;
    variable->shared = shared;
  }
}

void CCompiler::Handler() {
  treeMode = true;
  moduleTable->parent = gScriptIntrinsics;
  bool isPublic = false;
  {
    ScopedSetting<tVarType> declaring(declarationKind, VHANDLER);
    GetToken();
    if (token == TOK_PUBLIC) {
      isPublic = true;
      GetToken();
    }
  }
  if (token != TOK_FUNCTION) Error(1);
  auto* handler = dynamic_cast<CHandler*>(tokenValue->function.variable);
  if (handler != nullptr) {
    ScopedSetting<CNameTable*> alone(moduleTable->parent, nullptr);
    if (moduleTable->Lookup(handler->GetName()) != handler) handler = nullptr;
  }
  if (handler == nullptr) Error(43);  // a built-in function, or another module's handler

  localTable = new CNameTable;
  localTable->INameTable(moduleTable);
  nameTable = localTable;
  currentHandler = handler;
  handler->owner = this;
  // The handler starts at the next step to be added. All handlers of the module share one list.
  handler->entry = int32_t(steps.size());
  // The handler object may have been compiled before, so its old parameters must go first.
  handler->parameterNames.clear();
  handler->isPublic = isPublic;
  handler->elevated = false;

  GetToken();
  if (token == TOK_LPAREN) {
    // At least one name must follow the opening bracket: a handler without parameters is written
    // without brackets, and an empty pair is error 1.
    for (;;) {
      {
        ScopedSetting<tVarType> declaring(declarationKind, VPARAM);
        GetToken();
      }
      if (token != TOK_IDENT && token != TOK_DECLIDENT) Error(1);
      handler->parameterNames.emplace_back(text + tokenStart, size_t(position - tokenStart));
      GetToken();
      if (token != TOK_COMMA) break;
    }
    Check(TOK_RPAREN);
  }
  // "public" may stand before the name or here, and may be mixed with "elevated" in any order.
  for (;;) {
    if (token == TOK_PUBLIC) {
      handler->isPublic = true;
    } else if (token == TOK_ELEVATED) {
      handler->elevated = true;
    } else {
      break;
    }
    GetToken();
  }
  EndOfLine();

  Block({TOK_ENDHANDLER});
  GetToken();
  EndOfLine();
  LeaveHandler();
  // Ends a handler whose last statement is no return. Without it, execution would run on into the
  // steps of the next handler. It also gives jumps to the end of the body a step to land on.
  AddStep(STEP_RETURN, nullptr, nullptr);
}

// The handler's names stay alive for the trees that name them; the table goes.
void CCompiler::LeaveHandler() {
  // Item numbers start at 1. Loop variables that ForgetLocalName has already moved are no longer
  // in the table, so none is listed twice and later disposed of twice.
  for (int32_t i = 1; i <= localTable->GetNumItems(); ++i) {
    keepAlive.push_back(localTable->IdentifierAt(i));
  }
  localTable->Dispose();  // the list, not its names
  localTable = nullptr;
  currentHandler = nullptr;
  nameTable = moduleTable;
}

// A nested loop over the same variable has already let it go.
void CCompiler::ForgetLocalName(CVariable* variable) {
  ScopedSetting<CNameTable*> alone(localTable->parent, nullptr);
  if (localTable->Lookup(variable->GetName()) != variable) return;
  localTable->Remove(variable);
  keepAlive.push_back(variable);
}

// On return the terminator is still the current token; the caller must read on and check that the
// line ends. Nested blocks come about by recursion through Statement.
tToken CCompiler::Block(std::initializer_list<tToken> terminators) {
  for (;;) {
    if (!GetLine()) Error(1);  // the text ended inside the block
    treeMode = true;
    nameTable = localTable;
    GetToken();
    if (token == TOK_END) continue;
    for (tToken terminator : terminators) {
      if (token == terminator) return terminator;
    }
    Statement();
  }
}

void CCompiler::EndOfLine() {
  if (token != TOK_END) Error(1);
}

tValue* CCompiler::Expression() {
  return ParseLevel(kOrLevel);
}

// The returned value has a stable address and is shared by all steps that jump to the same place,
// so setting its target later reaches them all.
tValue* CCompiler::Jump(int32_t target) {
  ScopedSetting<bool> stored(treeMode, true);
  return MakeOperand(VJUMP, target, nullptr);
}

tValue* CCompiler::LoopCall(tBuiltInFunction function, tValue* chain) {
  tValue call;
  call.kind = VFUNCTION;
  call.function = {nullptr, function};  // no variable: the evaluator passes loop variables as such
  return MakeTree(TOK_FUNCTION, MakeXOperand(&call), chain);
}

void CCompiler::Statement() {
  switch (token) {
    case TOK_LET:
      return LetStatement();
    case TOK_RETURN: {
      moduleTable->parent = gScriptIntrinsics;
      GetToken();
      tValue* value = token == TOK_END ? nullptr : Expression();
      EndOfLine();
      return AddStep(STEP_RETURN, value, nullptr);
    }
    case TOK_FOREACH:
      return ForeachStatement();
    case TOK_WHILE:
      return WhileStatement();
    case TOK_IF:
      return IfStatement();
    case TOK_BREAK:
    case TOK_CONTINUE: {
      // The targets are null outside a loop, giving error 36 for break and 37 for continue. Inside
      // nested loops they are those of the innermost one.
      tValue* target = token == TOK_BREAK ? breakTarget : continueTarget;
      if (target == nullptr) Error(token == TOK_BREAK ? 36 : 37);
      GetToken();
      EndOfLine();
      return AddStep(STEP_JUMP, target, nullptr);
    }
    default:
      return ExpressionStatement();
  }
}

void CCompiler::LetStatement() {
  moduleTable->parent = gScriptIntrinsics;
  lastDeclared = nullptr;
  {
    ScopedSetting<tVarType> declaring(declarationKind, VIDENT);
    GetToken();
  }
  tValue* target = tokenValue;
  CVariable* variable = nullptr;
  if ((token == TOK_IDENT || token == TOK_DECLIDENT) && target != nullptr &&
      IsReferenceKind(target->kind)) {
    variable = dynamic_cast<CVariable*>(target->ident);
  }
  if (variable == nullptr || !variable->Mutable() ||
      (variable->GetIdentClass() != VIDENT && variable->GetIdentClass() != VFIELD)) {
    Error(39);
  }
  // True when this very statement has made the variable. It then has no elements to index, so "let
  // a[1] = 5" without an earlier "a" is reported as an unknown identifier.
  bool created = lastDeclared == variable;
  GetToken();
  if (token == TOK_LBRACKET) {
    if (created) {
      variable->GetName(unknownName);
      Error(9);
    }
    GetToken();
    tValue* index = ParseLevel(kSumLevel);
    Check(TOK_RBRACKET);
    target = MakeTree(TOK_LBRACKET, target, index);
  }
  Check(TOK_EQ);
  tValue* value = Expression();
  EndOfLine();
  AddStep(STEP_LET, target, value);
}

// Example: with the loop created in step 10, step 11 fetches the next item or jumps to 16, steps
// 12 to 14 are the body, step 15 jumps back to 11 and step 16 ends the loop. Continue goes to 11
// and break to 16, so a break also passes through the end-of-loop step.
void CCompiler::ForeachStatement() {
  moduleTable->parent = gScriptIntrinsics;
  {
    // Only the handler's own table: an outer name of the same spelling does not interfere.
    ScopedSetting<CNameTable*> alone(localTable->parent, nullptr);
    ScopedSetting<tVarType> declaring(declarationKind, VLOOPCONTROL);
    GetToken();
  }
  if (token != TOK_DECLIDENT || tokenValue == nullptr) Error(1);
  tValue* loopReference = tokenValue;
  auto* loopVariable = dynamic_cast<CVariable*>(loopReference->ident);
  if (loopVariable == nullptr || loopVariable->GetIdentClass() != VLOOPCONTROL) Error(52);
  GetToken();
  if (token != TOK_IN) Error(1);
  moduleTable->parent = gScriptLoopTypeKeywords;
  GetToken();
  moduleTable->parent = gScriptIntrinsics;

  tToken loopType = token;
  tValue* arguments[3] = {};
  int32_t count = 0;
  if (token == TOK_LPAREN) {
    loopType = TOK_LOOP_RANGE;
    ++callDepth;  // commas separate the bounds, whatever the decimal separator
    GetToken();
    arguments[count++] = ParseLevel(kOrLevel);
    Check(TOK_COMMA);
    arguments[count++] = ParseLevel(kOrLevel);
    if (token == TOK_COMMA) {
      GetToken();
      arguments[count++] = ParseLevel(kOrLevel);
    }
    --callDepth;
    Check(TOK_RPAREN);
  } else if (IsLoopType(token)) {
    GetToken();
    arguments[count++] = Expression();
  } else {
    Error(1);
  }
  EndOfLine();
  int16_t tableNumber = TokenToFileNum(loopType);
  // Must be set before the body is compiled, as MakeRecordField looks here to resolve
  // variable.field. Loops over ranges, texts and the like have no table number and so offer no
  // fields.
  if (tableNumber >= 0) loopTables[loopVariable] = tableNumber;

  // The arguments form a chain of comma nodes linked to the right, headed by the loop type. "(1,
  // 10)" becomes 2, 1, 10, where 2 is TOK_LOOP_RANGE.
  tValue* first = MakeTree(TOK_COMMA, MakeOperand(VNUMBER, loopType, nullptr), nullptr);
  tValue* last = first;
  for (int32_t i = 0; i < count; ++i) {
    last->node.right = MakeTree(TOK_COMMA, arguments[i], nullptr);
    last = last->node.right;
  }
  AddStep(STEP_LET, loopReference, LoopCall(FnCreateLoop, first));

  // Taken after the creating step was added, so that continue fetches the next item and does not
  // start the loop afresh.
  ScopedSetting<tValue*> savedContinue(continueTarget, Jump(int32_t(steps.size())));
  ScopedSetting<tValue*> savedBreak(breakTarget, Jump(0));
  AddStep(STEP_JUMPIFFALSE, LoopCall(FnLoopNext, MakeTree(TOK_COMMA, loopReference, nullptr)),
          breakTarget);
  Block({TOK_ENDFOR});
  GetToken();
  EndOfLine();
  AddStep(STEP_JUMP, continueTarget, nullptr);
  breakTarget->jump = int32_t(steps.size());
  AddStep(STEP_ENDLOOP, loopReference, nullptr);
  ForgetLocalName(loopVariable);
}

void CCompiler::WhileStatement() {
  moduleTable->parent = gScriptIntrinsics;
  GetToken();
  tValue* condition = Expression();
  EndOfLine();
  // Parsing the condition adds no steps, so this is the index of the conditional jump below, and
  // each pass tests the condition again.
  ScopedSetting<tValue*> savedContinue(continueTarget, Jump(int32_t(steps.size())));
  ScopedSetting<tValue*> savedBreak(breakTarget, Jump(0));
  AddStep(STEP_JUMPIFFALSE, condition, breakTarget);
  Block({TOK_ENDWHILE});
  GetToken();
  EndOfLine();
  AddStep(STEP_JUMP, continueTarget, nullptr);
  breakTarget->jump = int32_t(steps.size());
}

// Example for if, elseif and else with one step each, starting at 20: 20 tests and jumps to 23, 21
// is the body, 22 jumps to the end; 23 tests and jumps to 26, 24 is the body, 25 jumps to the end;
// 26 is the else body and the end is 27.
void CCompiler::IfStatement() {
  tValue* end = Jump(0);
  moduleTable->parent = gScriptIntrinsics;
  GetToken();
  tValue* condition = Expression();
  EndOfLine();
  tValue* next = Jump(0);
  AddStep(STEP_JUMPIFFALSE, condition, next);
  bool sawElse = false;
  for (;;) {
    tToken ending = Block({TOK_ELSEIF, TOK_ELSE, TOK_ENDIF});
    if (ending == TOK_ENDIF) {
      GetToken();
      EndOfLine();
      if (next != nullptr) next->jump = int32_t(steps.size());
      break;
    }
    if (sawElse) Error(1);  // nothing may follow the else branch but endif
    AddStep(STEP_JUMP, end, nullptr);
    // Set after the jump above was added, so that a false condition lands behind it, on the next
    // test or the else body.
    if (next != nullptr) next->jump = int32_t(steps.size());
    next = nullptr;
    moduleTable->parent = gScriptIntrinsics;
    GetToken();
    if (ending == TOK_ELSEIF) {
      condition = Expression();
      EndOfLine();
      next = Jump(0);
      AddStep(STEP_JUMPIFFALSE, condition, next);
    } else {
      sawElse = true;
      EndOfLine();
    }
  }
  end->jump = int32_t(steps.size());
}

void CCompiler::ExpressionStatement() {
  moduleTable->parent = gScriptIntrinsics;
  if (token == TOK_DO || token == TOK_ONSERVER) GetToken();
  tValue* tree = Expression();
  // An equals sign at the top of an expression is a comparison whose result would be lost, as in
  // "x = 5" written without "let", so it is refused.
  if (tree->kind == VTREENODE && tree->node.op == TOK_EQ) Error(45);
  EndOfLine();
  AddStep(STEP_EVALUATE, tree, nullptr);
}

// --- Overridden parser operations ---

void CCompiler::SyntaxColouring(tToken, int32_t, int32_t) {}

void CCompiler::Error(int16_t number) {
  CLexer::Error(number);
  if (compiling) throw Exception(number, "script compilation error");
}

// Tree mode decides how long an operand lives: until Reset in the compiler's own store, or until
// the next line on the parser's stack.
tValue* CCompiler::MakeXOperand(tValue* value) {
  if (!treeMode) return CParser::MakeXOperand(value);
  treeOperands.emplace_back();
  CopyOperandDestructive(value, &treeOperands.back());
  return &treeOperands.back();
}

bool CCompiler::FileAccessAllowed() {
  return !restricted;
}

void CCompiler::GetModuleName(StringPtr name) {
  CopyPString(moduleName, name);
}

void CCompiler::GetModuleMeta(std::string& meta) {
  meta.clear();
  if (moduleTable == nullptr) return;
  Str255 name;
  CopyCtoPstr("meta", name, 255);
  // With the parent detached, only the module's own "meta" counts; without one the text stays
  // empty.
  ScopedSetting<CNameTable*> alone(moduleTable->parent, nullptr);
  if (auto* variable = dynamic_cast<CVariable*>(moduleTable->Lookup(name))) {
    meta = variable->GetString();
  }
}

bool CCompiler::MakeRecordField(CVariable* loopVariable, ConstStringPtr fieldName,
                                tFieldSpec* field) {
  auto walked = loopTables.find(loopVariable);
  if (walked == loopTables.end()) return false;
  int16_t number = FindFieldNum(walked->second, fieldName);
  if (number < 0) return false;
  *field = {loopVariable, walked->second, number};
  return true;
}

bool CCompiler::ReadRecordField(const tFieldSpec& field, tValue* result) {
  if (field.loopVariable == nullptr || nameTable == nullptr || gLoopRecordFieldReader == nullptr) {
    return false;
  }
  // Looks the loop up by name in the current table, not through the variable seen at compile time,
  // because each call of a handler runs in its own frame with its own loop.
  auto* loop = dynamic_cast<CLoopControl*>(nameTable->Lookup(field.loopVariable->GetName()));
  CRecord* record = loop != nullptr ? loop->GetRecord() : nullptr;
  return record != nullptr && gLoopRecordFieldReader(record, field.field, result);
}

void CCompiler::UsingFunction(const tValue* function) {
  // Merely naming the profile function in the script switches timing on; Compile clears the flag
  // first, so it follows the latest text.
  if (function != nullptr && function->kind == VFUNCTION &&
      function->function.function == Fn_GetProfile) {
    profiling = true;
  }
}
