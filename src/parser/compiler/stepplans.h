// The shapes of step that the virtual machine runs without walking the parse tree through
// the general evaluator: arithmetic, comparisons, not and negation of numbers held by
// variables and constants, calls of functions and handlers with such arguments, and the
// advance of a loop. A plan is made once per step, the first time the step runs; each name
// it reads remembers where it was found, so a local variable is not searched for again on
// every pass.
//
// A plan only stands in for the evaluator where the outcome is the same: it reads nothing
// but numbers and changes nothing until it is sure to finish, and otherwise declines and
// leaves the step to the evaluator. Private to the compiler's folder.
//
// Runs of such steps go in one go (RunFused), calls of script handlers with numbers
// included. A handler so called starts without a frame: its parameters are numbers held by
// position, and a frame holding them is made only when a step of it needs the general
// machine, which then runs on from that step. A handler whose first steps test numbers
// worked out from its parameters and then return one is answered in place, and a loop
// whose body is one let of a variable and a constant runs its passes with the number in a
// register, and one whose body is one let of such a handler's answer runs its passes in one
// loop. A let of a text variable plus a text constant appends in place. A loop whose
// body is lets and branches on numbers runs as operations on slots, its names found once
// per run of passes (NumericBody, stepplans.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <deque>
#include <memory>
#include <typeinfo>
#include <vector>

#include "parser/identifiers.h"
#include "parser/intrinsics/numberfns.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"

class CCompiler;
class CIdentifier;
class CNameTable;
struct tStep;

// Names found while nothing but a plan's own reads and number stores has run since are
// found again without a search: every name table and identifier is as it was. Anything
// else the machine does (a call, the evaluator, a new variable, a loop's start or end, a
// user-stop check, a call starting or ending) moves this on; a name found in the first
// table of the chain is then checked again in place, the others searched for again.
extern uint64_t gResolvedNamesEpoch;
inline void ForgetResolvedNames() {
  ++gResolvedNamesEpoch;
}

// A name a step reads or assigns, with what it resolved to in the current epoch, and where
// it was last found: the position in the first table of the chain, checked before use, so
// a stale entry costs only a lookup.
struct NameSite {
  const CIdentifier* name = nullptr;  // the name as the tree holds it
  uint64_t epoch = 0;                 // `found` is the answer from `from` while this holds
  CNameTable* from = nullptr;
  CIdentifier* found = nullptr;
  CNameTable* table = nullptr;
  int32_t index = 0;
  // The class of what was found last and what it is (ClassFact bits), so that the cast of
  // the same class is not worked out again; those of `found` while the epoch holds.
  const std::type_info* type = nullptr;
  uint8_t facts = 0;
  // The position of the handler parameter of this name, for calls made without a frame
  // (StepPlan::parametersOf); -1 for any other name.
  int8_t parameter = -1;
};

// A node of a numeric expression: a constant, a variable read, an operator or a
// short-circuit and/or over two other nodes, not or negation of one, or a call of a pure
// built-in (IsPureFunction) whose arguments are such nodes: `left` is the first of them
// in the plan's `callArguments` and `right` their count.
struct FastNode {
  // kElement: a number held by an element of the array the site names, the index `left`.
  enum Kind : uint8_t { kConstant, kRead, kOperator, kAnd, kOr, kUnary, kPureCall, kElement };
  Kind kind = kConstant;
  tToken op = 0;
  int16_t left = -1;
  int16_t right = -1;
  double number = 0;
  NameSite site;
  const tValue* function = nullptr;  // kPureCall: the call's function value
  tNumericForm numeric = nullptr;    // kPureCall: the built-in's form on numbers, if any
};

struct NumericBody;

struct StepPlan {
  enum Shape : uint8_t { kUnplanned, kGeneral, kNumber, kCall, kLoopNext };
  // Steps the machine runs in one go when it is not profiling: a let of a numeric
  // expression, a branch on one, and a jump (one back to the test of a foreach over a
  // numeric range advances the loop there).
  // A step that calls a script handler with numeric arguments (let, evaluate or return)
  // calls it directly too.
  // A let of a name's text and a text constant appends to the text in place.
  enum Fused : uint8_t {
    kNotFused,
    kNumberLet,
    kNumberTest,
    kJump,
    kNumberReturn,
    kHandlerCall,
    kTextAppend
  };
  Shape shape = kUnplanned;  // of the step's value tree
  Fused fused = kNotFused;
  std::vector<FastNode> nodes;
  int16_t root = -1;                 // kNumber: the expression
  // kNumber: a leaf, or an operator over two leaves, is read without walking the nodes.
  enum Form : uint8_t { kNodes, kLeaf, kLeafPair, kReadConstant };
  Form form = kNodes;
  // kNodes: the tree has no and/or, and is worked out node by node in the order planned.
  bool inOrder = false;
  FastNode* rootNode = nullptr;  // kLeaf, kLeafPair: in `nodes`, complete once planned
  FastNode* leftNode = nullptr;  // kLeafPair, kReadConstant
  FastNode* rightNode = nullptr;
  std::vector<int16_t> arguments;    // kCall: each argument's expression
  std::vector<int16_t> callArguments;  // the arguments of the kPureCall nodes
  const tValue* function = nullptr;  // kCall, kLoopNext: the call's function value
  CHandler* handler = nullptr;       // kCall: the script handler it calls, if any
  // kCall of a handler as the right operand of an operator whose left is a leaf: the
  // operator, and the leaf, read before the call as the evaluator reads it.
  tToken combineOp = 0;
  int16_t combineLeft = -1;
  NameSite loop;                     // kLoopNext: the loop variable
  NameSite target;                   // a let's target when it is a plain name
  // A let's target when it is an element of an array: the array's name, and the index's
  // expression (-1 when it is not one the plan reads).
  NameSite element;
  int16_t targetIndex = -1;
  // kNumber: a read of the target's name that every evaluation makes. A let of the form
  // target op constant reads the number where it stores it.
  int16_t targetRead = -1;
  bool updatesTarget = false;
  int32_t jump = -1;                 // kNumberTest, kJump: the target
  bool toLoopTest = false;           // kJump: the target may be a foreach's test
  // kJump: the plan of the target when it is the advance of a foreach, and the loop's exit.
  StepPlan* loopTest = nullptr;
  int32_t loopExit = -1;
  StepPlan* loopBody = nullptr;  // the plan of the first step of that loop's body
  // kJump: the plan of the target when it is the test of a while loop.
  StepPlan* whileTest = nullptr;
  // The plans of that body's steps (of either loop) when each is a let of a numeric expression, in order,
  // this jump straight after them; empty otherwise.
  std::vector<StepPlan*> bodyLets;
  // kJump back to a loop's test: the loop's body (and a while loop's test) made into
  // operations on slots, when its steps are lets and tests of numbers and jumps within it.
  std::shared_ptr<NumericBody> numericBody;
  // kNumberLet, kTextAppend: the plan of the next step when that is a jump (the end of a
  // loop's body), which runs straight after it.
  StepPlan* jumpAfter = nullptr;
  const tValue* appended = nullptr;  // kTextAppend: the text constant
  tToken op = 0;                     // the step's operation
  // The handler whose parameters the sites' `parameter` positions are of, and whether its
  // parameters can be told apart by name at all (a call without a frame needs that).
  const CHandler* parametersOf = nullptr;
  bool parametersDistinct = false;
};

// Where the names of fused steps are found: the first table of the chain and the epoch,
// neither of which changes while they run except by a call, after which the epoch is read
// again. A handler called without a frame has its parameters here by position, the table
// being the module's: a frame would hold the parameters and nothing else.
struct Scope {
  CNameTable* table = nullptr;
  CCompiler* compiler = nullptr;  // the parser the built-ins of kPureCall nodes are given
  uint64_t epoch = 0;
  double* parameters = nullptr;  // a call without a frame: the parameters' numbers
  int32_t bound = 0;             // how many parameters the call gave values
  const CHandler* handler = nullptr;

  // The scope of a call of the handler without a frame, in the current epoch.
  static Scope WithoutFrame(CNameTable* module, double* parameters, size_t bound,
                            const CHandler* handler) {
    Scope scope;
    scope.table = module;
    scope.compiler = handler != nullptr ? handler->owner : nullptr;
    scope.epoch = gResolvedNamesEpoch;
    scope.parameters = parameters;
    scope.bound = int32_t(bound);
    scope.handler = handler;
    return scope;
  }
};

// The plans of a compiler's steps by step index, made as the steps first run. Plans keep
// their addresses while more are added, since a call in progress holds its step's plan.
class StepPlans {
 public:
  // The step's plan, made now if the step has none yet.
  StepPlan& For(int32_t index, const std::vector<tStep>& steps) {
    if (size_t(index) < planned_.size() && planned_[size_t(index)] != nullptr) {
      return *planned_[size_t(index)];
    }
    return Make(index, steps);
  }
  // The step's plan; null while it has none.
  StepPlan* Planned(int32_t index) const {
    return size_t(index) < planned_.size() ? planned_[size_t(index)] : nullptr;
  }
  void Clear() {
    planned_.clear();
    plans_.clear();
  }

 private:
  StepPlan& Make(int32_t index, const std::vector<tStep>& steps);

  std::deque<StepPlan> plans_;
  std::vector<StepPlan*> planned_;  // by step index; null until planned
};

// KillOperand and CopyOperand done in place for the values that own nothing (numbers and
// empty values, what calls of handlers pass and answer most); the others through them.
inline bool OwnsNothing(const tValue* value) {
  return value->kind == VNUMBER || value->kind == VNONE;
}
// A copy field by field: a value just made by parts, as a number is, would stall the
// wider loads of a whole copy until its stores had landed. Each word goes through a
// register of its own, or the compiler joins two words into one such wider load.
inline void CopyFields(const tValue* source, tValue* destination) {
  destination->kind = source->kind;
  for (size_t i = 0; i < std::size(source->words); ++i) {
    uint64_t word = source->words[i];
    asm("" : "+r"(word));
    destination->words[i] = word;
  }
}
inline void FreeValue(tValue* value) {
  if (!OwnsNothing(value)) return KillOperand(value);
  std::memset(static_cast<void*>(value), 0, sizeof *value);
}
inline void CopyValue(const tValue* source, tValue* destination) {
  if (!OwnsNothing(source)) return CopyOperand(source, destination);
  CopyFields(source, destination);
}

// Frees `to` and moves `from` into it, leaving `from` empty, in place when neither owns
// anything.
inline void MoveValue(tValue* from, tValue* to) {
  if (from == to) return;
  if (!OwnsNothing(from) || !OwnsNothing(to)) {
    KillOperand(to);
    return CopyOperandDestructive(from, to);
  }
  CopyFields(from, to);
  from->kind = VNONE;
  for (uint64_t& word : from->words) word = 0;
}

enum class FastOutcome : uint8_t {
  kDeclined,  // nothing was changed; the evaluator must run the tree
  kDone,      // the value is in `out`
  kFailed,    // the compiler's error is set, as the evaluator would have left it
};

// How a run of fused steps ended.
enum class FusedEnd : uint8_t {
  kStep,        // the step at the program counter is for the machine
  kReturned,    // a return: its value is given
  kCalled,      // the handler call of the step at the program counter gave the value; the
                // machine is to assign it (or return it, or discard it)
  kCallFailed,  // the handler call of that step failed; the value is the error
};

// How a call's steps begin when the call began without a frame and needs one now.
struct StepsEntry {
  bool namesKept = false;       // the frame holds the parameter variables of the last call
  bool* clean = nullptr;        // learns whether only fused steps ran
  tValue* called = nullptr;     // kCalled: the value of the call step at the entry
  int16_t failure = 0;          // kCallFailed: the error of the call step at the entry
};

// Plans the step's value tree and its let target; `steps` are the compiler's, for what a
// jump leads to.
void PlanStep(StepPlan& plan, const tStep& step, const std::vector<tStep>& steps);
// The value of a planned tree into `out`, which is empty on entry. Without a plan for the
// step, or when the plan declines, the caller evaluates the tree.
FastOutcome FastValue(CCompiler& compiler, StepPlan& plan, tValue* out);
// What Lookup from `table` answers for the site's name, remembered for the epoch, and
// where it is in that table itself.
CIdentifier* FindName(CNameTable* table, NameSite& site);
inline CIdentifier* ResolveName(CNameTable* table, NameSite& site) {
  if (site.epoch == gResolvedNamesEpoch && site.from == table) return site.found;
  // A name found in the table itself is still what Lookup finds while the identifier at
  // its place there bears the name and is of the same class: names are unique within a
  // table. So a frame's own variables outlast calls and whatever else moved the epoch on.
  if (table != nullptr && site.table == table) {
    auto* at = static_cast<CIdentifier*>(table->NthItem(site.index));
    if (at != nullptr && &typeid(*at) == site.type) {
      ConstStringPtr a = site.name->GetName();
      ConstStringPtr b = at->GetName();
      bool same = a[0] == b[0];
      for (int i = a[0]; same && i > 0; --i) same = a[i] == b[i];
      if (same) {
        table->referenced = true;
        site.epoch = gResolvedNamesEpoch;
        site.from = table;
        site.found = at;
        return at;
      }
    }
  }
  return FindName(table, site);
}
// Whether the machine's user-stop check, made when the step count reaches a multiple of
// 256, would ask now (vm.cpp); when not, the check does nothing but let the count wrap.
bool BreakCheckDue();
// Runs steps from the compiler's program counter for as long as they are fused steps that
// apply now, each counted in `stepCounter`. It stops before a step that is not fused or
// that declines (having changed nothing for it), and before the count would reach a
// multiple of 256 while the machine's check there is due. A let into a variable that
// does not hold a number, or a test of a loop that is not a numeric range, declines. A
// return, or a handler call whose value the machine must assign, ends the run.
FusedEnd RunFusedSteps(CCompiler& compiler, StepPlans& plans, uint8_t& stepCounter,
                       tValue* value);
// The same from the compiler's program counter with the names found through `scope`.
FusedEnd RunFused(CCompiler& compiler, StepPlans& plans, uint8_t& stepCounter, Scope& scope,
                  tValue* value);
// Calls the step's handler with the numbers, as FnDispatch_To_Handler and RunHandler call
// it, into `out`, which is empty on entry (vm.cpp). The arguments, kMaxFastArguments of
// room, are the call's to use. Declines, having changed nothing, where the general road
// must take the call (too deep a call fails there).
FastOutcome CallHandlerDirectly(CCompiler& caller, StepPlan& plan, double* arguments,
                                size_t count, tValue* out);
// A call of a handler whose first steps test numbers worked out from its parameters and
// then return one, which starts without a frame with the parameters given, answered
// without the machine as
// RunWithoutFrame would answer it: the return is counted in `counter` and the call's end
// made; the bookkeeping of its start is the caller's. Declines, having changed nothing,
// where the machine must run the handler.
bool AnswerFromParameters(CCompiler& owner, CHandler* handler, CNameTable* module,
                          double* parameters, size_t bound, uint8_t& counter, double* answer);
// The compiler's plans (for the fused steps).
StepPlans& PlansOf(CCompiler& compiler);
// Whether a call may go one level deeper: not past the recursion limit nor too near the
// end of the native stack (vm.cpp).
bool DirectCallAllowed();
// What the end of a call answered without the machine leaves, as the end of any call.
void EndCallAnsweredInPlace();
// What Evaluate clears before it walks a tree.
inline void BeginEvaluation(CParser& parser) {
  parser.error = 0;
  parser.errorPosition = 0;
  parser.unknownName[0] = 0;
}
constexpr size_t kMaxFastArguments = 8;
// How many steps of a handler answered in place run at most (AnswerFromParameters).
constexpr int kMaxAnsweringSteps = 8;
// The identifier as a variable, as dynamic_cast answers, remembered per class.
CVariable* AsVariable(CIdentifier* identifier, NameSite& site);
CHandler* AsHandler(CIdentifier* identifier);
