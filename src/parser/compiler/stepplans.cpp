// Plans of steps: numeric expressions, calls with numeric arguments and loop advances run
// without the general evaluator, with the same outcome. Reading a variable that holds a
// number has no effect, so a plan that meets anything else (a missing name, a text, a
// variable whose class computes its value) gives up before it has changed anything.
#include "parser/compiler/stepplans.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

#include "foundation/text/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/compiler/loops.h"
#include "parser/evaluator.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/keys.h"
#include "parser/nametable.h"

namespace {

// Bounds that keep a plan small; a larger tree is left to the evaluator.
constexpr int kMaxPlanDepth = 32;
constexpr size_t kMaxPlanNodes = 64;

// What dynamic_cast answers for an identifier's class, found once per class.
enum ClassFact : uint8_t {
  kVariable = 1,
  kHandler = 2,
  kLoop = 4,
  kPlainValue = 8,  // reading it copies its value: CVariable's own GetValue
  kPlainVariable = 16,  // a CVariable itself: mutable, assigned by SetValue
  kRange = 32,          // a foreach over a numeric range
};

struct KnownClass {
  const std::type_info* type;
  uint8_t facts;
};

constexpr int kKnownClasses = 16;
thread_local KnownClass tKnownClasses[kKnownClasses];
thread_local int tKnownCount = 0;

uint8_t FactsOf(CIdentifier* identifier) {
  const std::type_info* type = &typeid(*identifier);
  for (int i = 0; i < tKnownCount; ++i) {
    if (tKnownClasses[i].type == type) return tKnownClasses[i].facts;
  }
  uint8_t facts = 0;
  if (dynamic_cast<CVariable*>(identifier) != nullptr) facts |= kVariable;
  if (dynamic_cast<CHandler*>(identifier) != nullptr) facts |= kHandler;
  if (dynamic_cast<CLoopControl*>(identifier) != nullptr) facts |= kLoop;
  // Loop domains keep their current item as their value; no other class outside this
  // list is trusted not to compute what it gives.
  if ((facts & kLoop) != 0 || *type == typeid(CVariable) || *type == typeid(CConstant) ||
      *type == typeid(CHandler)) {
    facts |= kPlainValue;
  }
  if (*type == typeid(CVariable)) facts |= kPlainVariable;
  if (*type == typeid(CForLoopNumericRangeIdent)) facts |= kRange;
  if (tKnownCount < kKnownClasses) tKnownClasses[tKnownCount++] = {type, facts};
  return facts;
}

uint8_t FactsAt(NameSite& site, CIdentifier* found) {
  const std::type_info* type = &typeid(*found);
  if (type != site.type) {
    site.facts = FactsOf(found);
    site.type = type;
  }
  return site.facts;
}

// As MatchPStrings answers 0; names of the same spelling, the usual case, are seen first.
bool SameName(ConstStringPtr a, ConstStringPtr b) {
  if (a[0] != b[0]) return false;
  for (int i = a[0]; i > 0; --i) {
    if (a[i] != b[i]) return MatchPStrings(a, b) == 0;
  }
  return true;
}

// `always`: the node is evaluated whenever the tree is, not only on one side of an and/or.
int16_t PlanNumber(StepPlan& plan, const tValue* node, int depth, bool always) {
  if (node == nullptr || depth > kMaxPlanDepth || plan.nodes.size() >= kMaxPlanNodes) return -1;
  FastNode fast;
  if (node->kind == VNUMBER) {
    fast.number = node->number;
  } else if (IsReferenceKind(node->kind)) {
    // The empty name is found nowhere; the evaluator reports it.
    if (node->ident == nullptr || node->ident->GetName()[0] == 0) return -1;
    fast.kind = FastNode::kRead;
    fast.site.name = node->ident;
    if (always && node->ident == plan.target.name) {
      plan.targetRead = int16_t(plan.nodes.size());
    }
  } else if (node->kind == VTREENODE && node->node.op == TOK_LBRACKET) {
    const tValue* name = node->node.left;
    if (name == nullptr || !IsReferenceKind(name->kind) || name->ident == nullptr ||
        name->ident->GetName()[0] == 0) {
      return -1;
    }
    fast.kind = FastNode::kElement;
    fast.site.name = name->ident;
    fast.left = PlanNumber(plan, node->node.right, depth + 1, always);
    if (fast.left < 0) return -1;
  } else if (node->kind == VTREENODE && node->node.op == TOK_FUNCTION) {
    const tValue* function = node->node.left;
    if (function == nullptr || function->kind != VFUNCTION || function->function.variable == nullptr ||
        !IsPureFunction(function->function.function)) {
      return -1;
    }
    std::vector<int16_t> arguments;
    for (const tValue* link = node->node.right; link != nullptr; link = link->node.right) {
      if (link->kind != VTREENODE || link->node.op != TOK_COMMA) return -1;
      if (arguments.size() == kMaxFastArguments) return -1;
      int16_t argument = PlanNumber(plan, link->node.left, depth + 1, always);
      if (argument < 0) return -1;
      arguments.push_back(argument);
    }
    fast.kind = FastNode::kPureCall;
    fast.function = function;
    fast.numeric = NumericFormOf(function->function.function);
    fast.left = int16_t(plan.callArguments.size());
    fast.right = int16_t(arguments.size());
    plan.callArguments.insert(plan.callArguments.end(), arguments.begin(), arguments.end());
  } else if (node->kind == VTREENODE) {
    const tParseTreeNode& n = node->node;
    if (n.op == TOK_NOT || n.op == TOK_NEGATE) {
      fast.kind = FastNode::kUnary;
      fast.op = n.op;
      fast.left = PlanNumber(plan, n.left, depth + 1, always);
      if (fast.left < 0) return -1;
      plan.nodes.push_back(fast);
      return int16_t(plan.nodes.size() - 1);
    }
    if (n.op == TOK_AND || n.op == TOK_OR) {
      fast.kind = n.op == TOK_AND ? FastNode::kAnd : FastNode::kOr;
    } else if (IsBinaryOperator(n.op)) {
      fast.kind = FastNode::kOperator;
    } else {
      return -1;
    }
    fast.op = n.op;
    if (n.right == nullptr) return -1;
    fast.left = PlanNumber(plan, n.left, depth + 1, always);
    if (fast.left < 0) return -1;
    fast.right = PlanNumber(plan, n.right, depth + 1, always && fast.kind == FastNode::kOperator);
    if (fast.right < 0) return -1;
  } else {
    return -1;
  }
  plan.nodes.push_back(fast);
  return int16_t(plan.nodes.size() - 1);
}

// A call of a function, or of a handler, whose arguments are all numeric expressions.
bool PlanCall(StepPlan& plan, const tValue* tree) {
  const tValue* function = tree->node.left;
  if (function == nullptr || function->kind != VFUNCTION) return false;
  if (function->function.variable == nullptr || function->function.function == nullptr) {
    return false;  // the compiler's loop functions take loop variables as such
  }
  for (const tValue* link = tree->node.right; link != nullptr; link = link->node.right) {
    if (link->kind != VTREENODE || link->node.op != TOK_COMMA) return false;
    if (plan.arguments.size() == kMaxFastArguments) return false;
    int16_t argument = PlanNumber(plan, link->node.left, 1, false);
    if (argument < 0) return false;
    plan.arguments.push_back(argument);
  }
  plan.function = function;
  if (function->function.function == FnDispatch_To_Handler) {
    plan.handler = AsHandler(function->function.variable);
  }
  return true;
}

inline bool IsLeaf(const FastNode& node) {
  return node.kind == FastNode::kConstant || node.kind == FastNode::kRead;
}

// A leaf and a call of a handler with numeric arguments, combined by an arithmetic or
// comparison operator: `x + Handler(i)`.
bool PlanCombinedCall(StepPlan& plan, const tValue* tree) {
  if (tree == nullptr || tree->kind != VTREENODE) return false;
  const tParseTreeNode& n = tree->node;
  if (!IsBinaryOperator(n.op) || n.op == TOK_AND || n.op == TOK_OR || n.left == nullptr ||
      n.right == nullptr || n.right->kind != VTREENODE || n.right->node.op != TOK_FUNCTION) {
    return false;
  }
  const tValue* function = n.right->node.left;
  if (function == nullptr || function->kind != VFUNCTION ||
      function->function.function != FnDispatch_To_Handler) {
    return false;
  }
  int16_t left = PlanNumber(plan, n.left, 1, false);
  if (left < 0 || !IsLeaf(plan.nodes[size_t(left)]) || !PlanCall(plan, n.right) ||
      plan.handler == nullptr) {
    return false;
  }
  plan.combineOp = n.op;
  plan.combineLeft = left;
  return true;
}

// The advance of a foreach: the loop-next function of the loop variable.
bool PlanLoopNext(StepPlan& plan, const tValue* tree) {
  const tValue* function = tree->node.left;
  const tValue* link = tree->node.right;
  if (function == nullptr || function->kind != VFUNCTION ||
      function->function.variable != nullptr || function->function.function != FnLoopNext) {
    return false;
  }
  if (link == nullptr || link->kind != VTREENODE || link->node.op != TOK_COMMA ||
      link->node.right != nullptr) {
    return false;
  }
  const tValue* argument = link->node.left;
  if (argument == nullptr || argument->kind != VLOOPCONTROL || argument->ident == nullptr ||
      argument->ident->GetName()[0] == 0) {
    return false;
  }
  plan.function = function;
  plan.loop.name = argument->ident;
  return true;
}

StepPlan::Shape PlanTree(StepPlan& plan, const tValue* tree) {
  if (tree == nullptr) return StepPlan::kGeneral;
  const tValue* function = tree->kind == VTREENODE && tree->node.op == TOK_FUNCTION ? tree->node.left : nullptr;
  bool pure = function != nullptr && function->kind == VFUNCTION &&
              function->function.variable != nullptr && IsPureFunction(function->function.function);
  if (function != nullptr && !pure) {
    if (PlanLoopNext(plan, tree)) return StepPlan::kLoopNext;
    if (PlanCall(plan, tree)) return StepPlan::kCall;
  } else if (PlanCombinedCall(plan, tree)) {
    return StepPlan::kCall;
  } else {
    plan.root = PlanNumber(plan, tree, 0, true);
    if (plan.root >= 0) return StepPlan::kNumber;
  }
  plan.nodes.clear();
  plan.arguments.clear();
  plan.callArguments.clear();
  plan.function = nullptr;
  plan.handler = nullptr;
  plan.combineOp = 0;
  plan.combineLeft = -1;
  plan.targetRead = -1;
  return StepPlan::kGeneral;
}

// Two numbers combine into a number, never an error, by the evaluator's own rules;
// arithmetic is done here.
[[gnu::always_inline]] inline double Combine(tToken op, double left, double right) {
  // Tried in the order of their use.
  if (op == TOK_PLUS) return left + right;
  if (op == TOK_MINUS) return left - right;
  if (op == TOK_TIMES) return left * right;
  if (op == TOK_DIVIDE) return left / right;
  double result = 0;
  CombineNumbers(op, left, right, &result);
  return result;
}

// The number into a value that is empty, as MakeNumberValue makes it.
void PutNumber(tValue* out, double number) {
  out->kind = VNUMBER;
  out->number = number;
}

[[gnu::always_inline]] inline CIdentifier* Found(NameSite& site, const Scope& scope) {
  if (__builtin_expect(site.epoch == scope.epoch && site.from == scope.table, 1)) {
    return site.found;
  }
  return ResolveName(scope.table, site);
}

// The number a name holds: a parameter of a call without a frame, or a variable. The
// reads are made twice over: `kBare` for calls without a frame (scope.parameters given).
template <bool kBare>
[[gnu::always_inline]] inline bool ReadVariable(FastNode& node, const Scope& scope, double* out) {
  if (kBare && node.site.parameter >= 0 && node.site.parameter < scope.bound) {
    *out = scope.parameters[node.site.parameter];
    return true;
  }
  CIdentifier* found = Found(node.site, scope);
  if (found == nullptr || (node.site.facts & kPlainValue) == 0) return false;
  const tValue& value = static_cast<CVariable*>(found)->value;
  if (value.kind != VNUMBER) return false;
  *out = value.number;
  return true;
}

// The scope is passed by value, so that the fused steps' own stays in registers.
template <bool kBare>
bool ReadCompound(StepPlan& plan, FastNode& node, Scope scope, double* out);

template <bool kBare>
[[gnu::always_inline]] inline bool ReadLeaf(FastNode& node, const Scope& scope, double* out) {
  if (node.kind == FastNode::kConstant) {
    *out = node.number;
    return true;
  }
  return ReadVariable<kBare>(node, scope, out);
}

// Leaves, and operators over two leaves (the usual step), are read in place; deeper trees
// apart.
template <bool kBare>
inline bool ReadNumber(StepPlan& plan, int16_t index, const Scope& scope, double* out) {
  FastNode& node = plan.nodes[size_t(index)];
  if (IsLeaf(node)) return ReadLeaf<kBare>(node, scope, out);
  if (node.kind == FastNode::kOperator) {
    FastNode& left = plan.nodes[size_t(node.left)];
    FastNode& right = plan.nodes[size_t(node.right)];
    if (IsLeaf(left) && IsLeaf(right)) {
      double a = 0, b = 0;
      if (!ReadLeaf<kBare>(left, scope, &a) || !ReadLeaf<kBare>(right, scope, &b)) return false;
      *out = Combine(node.op, a, b);
      return true;
    }
  }
  return ReadCompound<kBare>(plan, node, scope, out);
}

// A call of a pure built-in with the numbers, made as the evaluator makes it. Anything
// but a number answered, or an error raised, declines: the evaluator's call of it again
// answers the same, and nothing else was changed.
bool CallPure(const FastNode& node, const Scope& scope, const double* numbers, double* out) {
  CCompiler* compiler = scope.compiler;
  if (compiler == nullptr || compiler->error != 0) return false;
  if (node.numeric != nullptr) {
    if (!node.numeric(numbers, node.right, out)) return false;
    compiler->pendingCall = *node.function;
    return true;
  }
  // Only the values in use are made, as for the calls of whole steps.
  union Arguments {
    Arguments() {}
    tValue values[kMaxFastArguments];
  } slots;
  tValue* arguments = slots.values;
  tParamList list;
  for (int16_t i = 0; i < node.right; ++i) {
    ::new (static_cast<void*>(&arguments[i])) tValue;
    arguments[i].kind = VNUMBER;
    arguments[i].number = numbers[i];
    list.params.push_back(&arguments[i]);
  }
  tValue result;
  PutNumber(&result, 1);
  int32_t position = compiler->errorPosition;
  compiler->pendingCall = *node.function;
  node.function->function.function(compiler, &list, &result);
  // A built-in may turn an argument into a value of its own (a text made of a number).
  for (int16_t i = 0; i < node.right; ++i) FreeValue(&arguments[i]);
  if (compiler->error != 0 || result.kind != VNUMBER) {
    compiler->error = 0;
    compiler->errorPosition = position;
    FreeValue(&result);
    return false;
  }
  *out = result.number;
  return true;
}

// The number an element of an array holds, found by its key as the evaluator finds it.
// An array that is not a plain variable's, an element not there yet (reading it makes
// it) or not holding a number declines.
// The number an element holds, where a let stores one in place: null when the element
// is not there yet (reading or assigning it makes it), is not a plain variable or does not
// hold a number. A parameter of a call without a frame is a number, never an array.
[[gnu::always_inline]] inline double* HeldNumber(CAssociativeArray* array, int32_t index) {
  CIdentifier* element = array->LookupNumberedVariable(index);
  if (element == nullptr) return nullptr;
  tValue& held = static_cast<CVariable*>(element)->value;
  return held.kind == VNUMBER ? &held.number : nullptr;
}

// The same for an element of the array the site names.
template <bool kBare>
double* ElementNumber(NameSite& site, const Scope& scope, double index) {
  if (kBare && site.parameter >= 0) return nullptr;
  CIdentifier* found = Found(site, scope);
  if (found == nullptr || (site.facts & kPlainVariable) == 0) return nullptr;
  const tValue& array = static_cast<CVariable*>(found)->value;
  if (array.kind != VARRAY || array.array == nullptr) return nullptr;
  return HeldNumber(array.array, TruncateToInt32(index));
}

template <bool kBare>
bool ReadElement(FastNode& node, const Scope& scope, double index, double* out) {
  const double* held = ElementNumber<kBare>(node.site, scope, index);
  if (held == nullptr) return false;
  *out = *held;
  return true;
}

template <bool kBare>
bool ReadPureCall(StepPlan& plan, const FastNode& node, const Scope& scope, double* out) {
  double numbers[kMaxFastArguments];
  for (int16_t i = 0; i < node.right; ++i) {
    if (!ReadNumber<kBare>(plan, plan.callArguments[size_t(node.left + i)], scope, &numbers[i])) {
      return false;
    }
  }
  return CallPure(node, scope, numbers, out);
}

// A tree without and/or, whose nodes are in the order they are evaluated (each after
// what it reads), worked out node by node without recursion. Every node is worked out, as
// the evaluator would, and a read or call that declines declines the whole.
template <bool kBare>
bool ReadInOrder(StepPlan& plan, const Scope& scope, double* out) {
  double numbers[kMaxPlanNodes];
  FastNode* nodes = plan.nodes.data();
  const size_t count = size_t(plan.root) + 1;
  for (size_t i = 0; i < count; ++i) {
    FastNode& node = nodes[i];
    switch (node.kind) {
      case FastNode::kConstant:
        numbers[i] = node.number;
        break;
      case FastNode::kRead:
        if (!ReadVariable<kBare>(node, scope, &numbers[i])) return false;
        break;
      case FastNode::kOperator:
        numbers[i] = Combine(node.op, numbers[node.left], numbers[node.right]);
        break;
      case FastNode::kUnary:
        numbers[i] = ApplyUnaryToNumber(node.op, numbers[node.left]);
        break;
      case FastNode::kElement:
        if (!ReadElement<kBare>(node, scope, numbers[node.left], &numbers[i])) return false;
        break;
      case FastNode::kPureCall: {
        double arguments[kMaxFastArguments];
        for (int16_t a = 0; a < node.right; ++a) {
          arguments[a] = numbers[plan.callArguments[size_t(node.left + a)]];
        }
        if (!CallPure(node, scope, arguments, &numbers[i])) return false;
        break;
      }
      default:
        return false;
    }
  }
  *out = numbers[count - 1];
  return true;
}

template <bool kBare>
bool ReadCompound(StepPlan& plan, FastNode& node, Scope scope, double* out) {
  if (node.kind == FastNode::kPureCall) return ReadPureCall<kBare>(plan, node, scope, out);
  double left = 0;
  if (!ReadNumber<kBare>(plan, node.left, scope, &left)) return false;
  if (node.kind == FastNode::kElement) {
    return ReadElement<kBare>(node, scope, left, out);
  }
  if (node.kind == FastNode::kUnary) {
    *out = ApplyUnaryToNumber(node.op, left);
    return true;
  }
  if (node.kind == FastNode::kOperator) {
    double right = 0;
    if (!ReadNumber<kBare>(plan, node.right, scope, &right)) return false;
    *out = Combine(node.op, left, right);
    return true;
  }
  bool leftTrue = IsTrue(left);
  if (node.kind == FastNode::kAnd && !leftTrue) return *out = 0, true;
  if (node.kind == FastNode::kOr && leftTrue) return *out = 1, true;
  return ReadNumber<kBare>(plan, node.right, scope, out);
}

// The names of the compiler's current table.
inline Scope FrameScope(CCompiler& compiler) {
  Scope scope;
  scope.table = compiler.nameTable;
  scope.compiler = &compiler;
  scope.epoch = gResolvedNamesEpoch;
  return scope;
}

// The argument lists of calls in progress, one per level of nesting, kept for their room.
thread_local std::vector<std::unique_ptr<tParamList>> tArgumentLists;
thread_local size_t tCallNesting = 0;

// The leaf of a combined call's plan and the call's answer combined as the evaluator
// combines them, into `answer`; false, `answer` then the error, when that raised one.
bool CombineWithAnswer(CCompiler& compiler, const StepPlan& plan, double left, tValue* answer) {
  if (answer->kind == VNUMBER) {
    answer->number = Combine(plan.combineOp, left, answer->number);
    return true;
  }
  tValue combined;
  PutNumber(&combined, left);
  {
    ScopedSetting<bool> computing(compiler.treeMode, false);
    compiler.CombineInto(plan.combineOp, &combined, answer);
  }
  FreeValue(answer);
  if (compiler.error != 0) {
    FreeValue(&combined);
    MakeErrorValue(answer, compiler.error);
    return false;
  }
  MoveValue(&combined, answer);
  return true;
}

FastOutcome Call(CCompiler& compiler, StepPlan& plan, tValue* out) {
  // Only the values in use are made: clearing all of them costs more than a short call.
  union Arguments {
    Arguments() {}
    tValue values[kMaxFastArguments];
  } slots;
  tValue* arguments = slots.values;
  size_t count = plan.arguments.size();
  double left = 0;
  if (plan.combineOp != 0 && !ReadNumber<false>(plan, plan.combineLeft, FrameScope(compiler), &left)) {
    return FastOutcome::kDeclined;
  }
  for (size_t i = 0; i < count; ++i) {
    ::new (static_cast<void*>(&arguments[i])) tValue;
    arguments[i].kind = VNUMBER;
    if (!ReadNumber<false>(plan, plan.arguments[i], FrameScope(compiler), &arguments[i].number)) {
      return FastOutcome::kDeclined;
    }
  }
  BeginEvaluation(compiler);
  if (tArgumentLists.size() <= tCallNesting)
    tArgumentLists.push_back(std::make_unique<tParamList>());
  tParamList& list = *tArgumentLists[tCallNesting];
  list.params.clear();
  for (size_t i = 0; i < count; ++i) list.params.push_back(&arguments[i]);
  // As the evaluator calls: the result preset to 1, an error raised inside becomes it.
  MakeNumberValue(out, 1);
  compiler.pendingCall = *plan.function;
  {
    ScopedSetting<size_t> nested(tCallNesting, tCallNesting + 1);
    plan.function->function.function(&compiler, &list, out);
  }
  list.params.clear();
  for (size_t i = 0; i < count; ++i) FreeValue(&arguments[i]);
  if (compiler.error == 0) {
    return plan.combineOp == 0 || CombineWithAnswer(compiler, plan, left, out)
               ? FastOutcome::kDone
               : FastOutcome::kFailed;
  }
  KillOperand(out);
  MakeErrorValue(out, compiler.error);
  return FastOutcome::kFailed;
}

}  // namespace

uint64_t gResolvedNamesEpoch = 1;



CIdentifier* FindName(CNameTable* table, NameSite& site) {
  if (table == nullptr) return nullptr;
  ConstStringPtr name = site.name->GetName();
  CIdentifier* found = nullptr;
  if (site.table == table) {
    // Names are unique within a table, so the one found there is the one Lookup finds.
    CIdentifier* at = table->IdentifierAt(site.index);
    if (at != nullptr && SameName(name, at->GetName())) {
      table->referenced = true;
      found = at;
    }
  }
  if (found == nullptr) {
    found = table->Lookup(name);
    int32_t index = found != nullptr ? table->FindIndex(found) : 0;
    site.table = index > 0 ? table : nullptr;
    site.index = index;
  }
  // A name found nowhere is searched for again: the evaluator reports it.
  if (found != nullptr) {
    FactsAt(site, found);
    site.epoch = gResolvedNamesEpoch;
    site.from = table;
    site.found = found;
  }
  return found;
}

CVariable* AsVariable(CIdentifier* identifier, NameSite& site) {
  if (identifier == nullptr || (FactsAt(site, identifier) & kVariable) == 0) return nullptr;
  return static_cast<CVariable*>(identifier);
}

CHandler* AsHandler(CIdentifier* identifier) {
  if (identifier == nullptr || (FactsOf(identifier) & kHandler) == 0) return nullptr;
  return static_cast<CHandler*>(identifier);
}

namespace {

// Whether the tree is the name plus a text constant, the name being `target`'s.
bool IsAppendOfText(const tValue* tree, const CIdentifier* target) {
  if (tree == nullptr || tree->kind != VTREENODE || tree->node.op != TOK_PLUS) return false;
  const tValue* name = tree->node.left;
  const tValue* text = tree->node.right;
  return name != nullptr && IsReferenceKind(name->kind) && name->ident != nullptr &&
         MatchPStrings(name->ident->GetName(), target->GetName()) == 0 && text != nullptr &&
         text->kind == VTEXT && text->text != nullptr;
}

}  // namespace

void PlanStep(StepPlan& plan, const tStep& step, const std::vector<tStep>& steps) {
  const tValue* tree = nullptr;
  switch (step.op) {
    case STEP_LET:
      tree = step.b;
      if (step.a != nullptr && IsReferenceKind(step.a->kind) && step.a->ident != nullptr &&
          step.a->ident->GetName()[0] != 0) {
        plan.target.name = step.a->ident;
      }
      break;
    case STEP_JUMPIFFALSE:
    case STEP_EVALUATE:
    case STEP_RETURN:
      tree = step.a;
      break;
    default:
      break;
  }
  plan.shape = PlanTree(plan, tree);
  if (plan.shape == StepPlan::kNumber && step.op == STEP_LET && step.a != nullptr &&
      step.a->kind == VTREENODE && step.a->node.op == TOK_LBRACKET) {
    // Planned after the value, which is worked out first, and before the nodes are
    // pointed to.
    const tValue* name = step.a->node.left;
    if (name != nullptr && IsReferenceKind(name->kind) && name->ident != nullptr &&
        name->ident->GetName()[0] != 0) {
      plan.element.name = name->ident;
      plan.targetIndex = PlanNumber(plan, step.a->node.right, 1, true);
    }
  }
  if (plan.shape == StepPlan::kNumber) {
    FastNode& root = plan.nodes[size_t(plan.root)];
    if (IsLeaf(root)) {
      plan.form = StepPlan::kLeaf;
      plan.rootNode = &root;
    } else if (root.kind == FastNode::kOperator && IsLeaf(plan.nodes[size_t(root.left)]) &&
               IsLeaf(plan.nodes[size_t(root.right)])) {
      plan.rootNode = &root;
      plan.leftNode = &plan.nodes[size_t(root.left)];
      plan.rightNode = &plan.nodes[size_t(root.right)];
      plan.form = plan.leftNode->kind == FastNode::kRead &&
                          plan.rightNode->kind == FastNode::kConstant
                      ? StepPlan::kReadConstant
                      : StepPlan::kLeafPair;
      plan.updatesTarget = plan.form == StepPlan::kReadConstant && plan.targetRead == root.left;
    }
  }
  if (plan.shape == StepPlan::kNumber && plan.form == StepPlan::kNodes && plan.root >= 0) {
    plan.inOrder = std::none_of(plan.nodes.begin(), plan.nodes.end(), [](const FastNode& node) {
      return node.kind == FastNode::kAnd || node.kind == FastNode::kOr;
    });
  }
  if (step.op == STEP_LET && plan.shape == StepPlan::kNumber &&
      (plan.target.name != nullptr || plan.targetIndex >= 0)) {
    plan.fused = StepPlan::kNumberLet;
  }
  if (step.op == STEP_RETURN && plan.shape == StepPlan::kNumber) plan.fused = StepPlan::kNumberReturn;
  if (step.op == STEP_LET && plan.shape == StepPlan::kGeneral && plan.target.name != nullptr &&
      IsAppendOfText(tree, plan.target.name)) {
    plan.fused = StepPlan::kTextAppend;
    plan.appended = tree->node.right;
  }
  plan.op = step.op;
  if (plan.shape == StepPlan::kCall && plan.handler != nullptr &&
      (step.op == STEP_LET || step.op == STEP_EVALUATE || step.op == STEP_RETURN)) {
    plan.fused = StepPlan::kHandlerCall;
  }
  const tValue* jump = step.op == STEP_JUMPIFFALSE ? step.b : step.op == STEP_JUMP ? step.a : nullptr;
  if (jump == nullptr || jump->kind != VJUMP || jump->jump < 0 ||
      size_t(jump->jump) >= steps.size()) {
    return;
  }
  plan.jump = jump->jump;
  if (step.op == STEP_JUMPIFFALSE && plan.shape == StepPlan::kNumber) {
    plan.fused = StepPlan::kNumberTest;
  } else if (step.op == STEP_JUMP) {
    plan.fused = StepPlan::kJump;
    const tStep& target = steps[size_t(plan.jump)];
    plan.toLoopTest = target.op == STEP_JUMPIFFALSE && target.b != nullptr &&
                      target.b->kind == VJUMP && target.b->jump >= 0 &&
                      size_t(target.b->jump) <= steps.size();
  }
}

// A loop's body (and a while loop's test) made once into operations on numbered slots:
// each name its steps read or assign is a slot while passes run, found and checked before
// them, so a pass neither searches for a name nor tests what it holds. The slots are the
// sites first (each read and each let target, in order), then the constants, then the
// intermediate results.
struct NumericBody {
  // Arithmetic and comparisons come in eight forms: plus kLeftHeld when the left operand is
  // the number the operation before it left (kept in a register), plus kRightHeld for the
  // right one, plus kUnstored when only the next operation reads the result.
  enum Code : uint8_t {
    kAdd = 0,
    kSubtract = 8,
    kMultiply = 16,
    kDivide = 24,
    kCompare = 32,
    // A comparison and the test of it after it, in one, plus kLeftHeld and kRightHeld.
    kCompareTest = 40,
    kCombine = 44,
    kUnary,
    kAnd,
    kOr,
    kMove,
    kPure,
    kModConstant,  // Mod of a slot by a whole constant: the remainder without a division
    kTest,
    kGoto,
    kEnd,    // of the pass
    kLeave,  // where a while loop's failed test jumps
    // An element of the array in slot `b` by the index in slot `a`: read into `to`, or
    // assigned the number in `to`; one that is not there or holds no number declines.
    kElementRead,
    kElementWrite,
    // The same with the index Mod of slot `a` by a whole constant, as kModConstant.
    kElementReadMod,
    kElementWriteMod
  };
  static constexpr uint8_t kLeftHeld = 1, kRightHeld = 2, kUnstored = 4;
  struct Op {
    Code code = kMove;
    tToken op = 0;
    uint8_t to = 0;
    uint8_t a = 0;
    uint8_t b = 0;   // kPure: the count of arguments
    uint8_t ends = 0;  // 1 on the last operation of a step
    uint8_t mask = 0;  // kCompare: the outcomes of CompareNumbers that make it true
    int16_t next = -1;  // kTest, kGoto: the operation jumped to
    int32_t step = 0;   // the step it is of: where a call that declines leaves the machine
    uint16_t first = 0;  // kPure: where its arguments' slots begin in `arguments`
    const FastNode* call = nullptr;  // kPure, kModConstant
    // kModConstant: the divisor, and 2^64 over it rounded up, for the remainder by
    // multiplication (exact for every 32-bit dividend).
    uint32_t divisor = 0;
    uint64_t reciprocal = 0;
  };
  std::vector<Op> ops;
  std::vector<uint8_t> arguments;
  // A while loop's: its test, the first operations; the body's begin after them.
  size_t testOps = 0;
  std::vector<NameSite*> sites;
  // By site: kReadSite, kAssignedSite, or kArraySite for the name of an array whose
  // elements are read or assigned, its slot holding the array while passes run.
  std::vector<uint8_t> assigned;
  enum SiteUse : uint8_t { kReadSite, kAssignedSite, kArraySite };
  std::vector<double> constants;
  size_t slots = 0;
  int bodySteps = 0;  // the most steps of the body a pass runs
  // Only lets of arithmetic: each pass runs every step, and nothing declines.
  bool straight = false;
  // No tests nor jumps: each pass runs every step unless one declines.
  bool linear = false;
  // As last found: the identifier of each site, the operations with one slot for each
  // identifier (that of its first site), the sites whose slot is their own, and the slots
  // assigned.
  std::vector<CIdentifier*> found;
  std::vector<Op> bound;
  std::vector<uint8_t> boundArguments;
  std::vector<uint8_t> unique;
  std::vector<uint8_t> written;
};

namespace {

constexpr size_t kMaxBodySlots = 240;
// Operand references while a body is made: sites as they are, then these offsets.
constexpr int kConstantRef = 1000;
constexpr int kTemporaryRef = 2000;

// The outcomes of CompareNumbers for which the comparison is true, as CombineNumbers
// answers it; 0 for an operator that is no comparison.
uint8_t ComparisonMask(tToken op) {
  switch (op) {
    case TOK_EQ:
    case TOK_NE:
    case TOK_LT:
    case TOK_LE:
    case TOK_GT:
    case TOK_GE:
    case TOK_EXACT:
      break;
    default:
      return 0;
  }
  const std::pair<uint8_t, std::pair<double, double>> outcomes[] = {
      {kLess, {0, 1}}, {kEqual, {1, 1}}, {kGreater, {1, 0}}, {kUnordered, {std::nan(""), 0}}};
  uint8_t mask = 0;
  for (const auto& [outcome, operands] : outcomes) {
    double result = 0;
    if (!CombineNumbers(op, operands.first, operands.second, &result)) return 0;
    if (result != 0) mask |= outcome;
  }
  return mask;
}

struct BodyMaker {
  NumericBody& body;
  std::vector<int> refs;  // of each operation: to, a, b
  std::vector<int> argumentRefs;
  size_t temporaries = 0;

  int Site(NameSite* site, uint8_t use) {
    body.sites.push_back(site);
    body.assigned.push_back(use);
    return int(body.sites.size() - 1);
  }
  void Emit(NumericBody::Op op, int to, int a, int b) {
    body.ops.push_back(op);
    refs.insert(refs.end(), {to, a, b});
  }
  void End(NumericBody::Code code) {
    NumericBody::Op end;
    end.code = code;
    Emit(end, 0, 0, 0);
  }
  // The reference of the node's number; into `target` when given.
  int Expression(StepPlan& plan, int16_t index, int32_t step, int target) {
    if (index < 0 || size_t(index) >= plan.nodes.size()) return -1;
    FastNode& node = plan.nodes[size_t(index)];
    NumericBody::Op op;
    op.step = step;
    op.op = node.op;
    int a = 0, b = 0;
    switch (node.kind) {
      case FastNode::kConstant:
      case FastNode::kRead: {
        int ref = node.kind == FastNode::kConstant ? kConstantRef + int(body.constants.size())
                                                   : Site(&node.site, NumericBody::kReadSite);
        if (node.kind == FastNode::kConstant) body.constants.push_back(node.number);
        if (target < 0) return ref;
        op.code = NumericBody::kMove;
        Emit(op, target, ref, ref);
        return target;
      }
      case FastNode::kOperator:
      case FastNode::kAnd:
      case FastNode::kOr:
        a = Expression(plan, node.left, step, -1);
        b = Expression(plan, node.right, step, -1);
        if (a < 0 || b < 0) return -1;
        op.code = node.kind == FastNode::kAnd  ? NumericBody::kAnd
                  : node.kind == FastNode::kOr ? NumericBody::kOr
                  : node.op == TOK_PLUS        ? NumericBody::kAdd
                  : node.op == TOK_MINUS       ? NumericBody::kSubtract
                  : node.op == TOK_TIMES       ? NumericBody::kMultiply
                  : node.op == TOK_DIVIDE      ? NumericBody::kDivide
                                               : NumericBody::kCombine;
        if (op.code == NumericBody::kCombine) {
          op.mask = ComparisonMask(node.op);
          if (op.mask != 0) op.code = NumericBody::kCompare;
        }
        break;
      case FastNode::kUnary:
        a = b = Expression(plan, node.left, step, -1);
        if (a < 0) return -1;
        op.code = NumericBody::kUnary;
        break;
      case FastNode::kPureCall: {
        if (ModByConstant(plan, node, op)) {
          a = b = Expression(plan, plan.callArguments[size_t(node.left)], step, -1);
          if (a < 0) return -1;
          op.code = NumericBody::kModConstant;
          break;
        }
        std::vector<int> arguments;
        for (int16_t i = 0; i < node.right; ++i) {
          int argument = Expression(plan, plan.callArguments[size_t(node.left + i)], step, -1);
          if (argument < 0) return -1;
          arguments.push_back(argument);
        }
        op.code = NumericBody::kPure;
        op.call = &node;
        op.first = uint16_t(argumentRefs.size());
        op.b = uint8_t(arguments.size());
        argumentRefs.insert(argumentRefs.end(), arguments.begin(), arguments.end());
        break;
      }
      case FastNode::kElement:
        a = Index(plan, node.left, step, op);
        if (a < 0) return -1;
        b = Site(&node.site, NumericBody::kArraySite);
        op.code = op.divisor != 0 ? NumericBody::kElementReadMod : NumericBody::kElementRead;
        break;
      default:
        return -1;
    }
    int to = target >= 0 ? target : kTemporaryRef + int(temporaries++);
    Emit(op, to, a, b);
    return to;
  }
  // Whether the node is Mod by a whole constant, whose divisor the operation is then given.
  static bool ModByConstant(StepPlan& plan, const FastNode& node, NumericBody::Op& op) {
    if (node.kind != FastNode::kPureCall || node.right != 2 || node.numeric == nullptr ||
        node.numeric != NumericFormOf(Fn_Mod)) {
      return false;
    }
    const FastNode& divisor = plan.nodes[size_t(plan.callArguments[size_t(node.left + 1)])];
    if (divisor.kind != FastNode::kConstant || divisor.number < 1 ||
        divisor.number >= 2147483648.0 || double(uint32_t(divisor.number)) != divisor.number) {
      return false;
    }
    op.call = &node;
    op.divisor = uint32_t(divisor.number);
    op.reciprocal = UINT64_MAX / op.divisor + 1;
    return true;
  }
  // The reference of an element's index; of the dividend when the index is Mod by a whole
  // constant, which the element's operation then works out itself.
  int Index(StepPlan& plan, int16_t index, int32_t step, NumericBody::Op& op) {
    if (index >= 0 && size_t(index) < plan.nodes.size() &&
        ModByConstant(plan, plan.nodes[size_t(index)], op)) {
      return Expression(plan, plan.callArguments[size_t(plan.nodes[size_t(index)].left)], step, -1);
    }
    return Expression(plan, index, step, -1);
  }
  int Slot(int ref) const {
    size_t sites = body.sites.size();
    if (ref < kConstantRef) return ref;
    if (ref < kTemporaryRef) return int(sites) + ref - kConstantRef;
    return int(sites + body.constants.size()) + ref - kTemporaryRef;
  }
};

// The body of the loop whose jump back, at `index`, goes to the test at `plan.jump`: its
// steps lets of numbers into plain names, tests of numbers and jumps forward within it.
// Null for any other body.
std::shared_ptr<NumericBody> MakeBody(StepPlans& plans, const StepPlan& loop, int32_t index,
                                      const std::vector<tStep>& steps) {
  // A jump forward to a test is no loop's.
  const int32_t begin = loop.jump + 1;
  if (begin > index) return nullptr;
  auto body = std::make_shared<NumericBody>();
  BodyMaker maker{*body, {}, {}, 0};
  // A while loop's test is a test that leaves the loop.
  size_t loopTest = 0;
  if (loop.whileTest != nullptr) {
    int condition = maker.Expression(*loop.whileTest, loop.whileTest->root, loop.jump, -1);
    if (condition < 0) return nullptr;
    NumericBody::Op op;
    op.code = NumericBody::kTest;
    op.step = loop.jump;
    op.ends = 1;
    loopTest = body->ops.size();
    maker.Emit(op, condition, condition, condition);
    body->testOps = body->ops.size();
  }
  std::vector<int> firstOp;  // by step of the body, then the pass's end
  std::vector<std::pair<size_t, int32_t>> jumps;
  for (int32_t at = begin; at < index; ++at) {
    firstOp.push_back(int(body->ops.size()));
    StepPlan& step = plans.For(at, steps);
    if (step.fused == StepPlan::kNumberLet && step.targetIndex < 0 && step.target.name != nullptr &&
        step.root >= 0) {
      int target = maker.Site(&step.target, NumericBody::kAssignedSite);
      if (maker.Expression(step, step.root, at, target) < 0) return nullptr;
    } else if (step.fused == StepPlan::kNumberLet && step.targetIndex >= 0 &&
               step.element.name != nullptr && step.root >= 0) {
      // The value, then the index, as the machine works them out.
      int value = maker.Expression(step, step.root, at, -1);
      NumericBody::Op op;
      int element = value < 0 ? -1 : maker.Index(step, step.targetIndex, at, op);
      if (element < 0) return nullptr;
      op.code = op.divisor != 0 ? NumericBody::kElementWriteMod : NumericBody::kElementWrite;
      op.step = at;
      maker.Emit(op, value, element, maker.Site(&step.element, NumericBody::kArraySite));
    } else if ((step.fused == StepPlan::kNumberTest || step.fused == StepPlan::kJump) &&
               step.jump > at && step.jump <= index) {
      int condition = 0;
      if (step.fused == StepPlan::kNumberTest) {
        condition = maker.Expression(step, step.root, at, -1);
        if (condition < 0) return nullptr;
      }
      NumericBody::Op op;
      op.code = step.fused == StepPlan::kNumberTest ? NumericBody::kTest : NumericBody::kGoto;
      op.step = at;
      jumps.emplace_back(body->ops.size(), step.jump);
      maker.Emit(op, condition, condition, condition);
    } else {
      return nullptr;
    }
    body->ops.back().ends = 1;
  }
  firstOp.push_back(int(body->ops.size()));
  maker.End(NumericBody::kEnd);
  for (auto [op, target] : jumps) body->ops[op].next = int16_t(firstOp[size_t(target - begin)]);
  if (loop.whileTest != nullptr) {
    body->ops[loopTest].next = int16_t(body->ops.size());
    maker.End(NumericBody::kLeave);
  }
  // The references become slots.
  body->slots = body->sites.size() + body->constants.size() + maker.temporaries;
  if (body->slots > kMaxBodySlots || body->ops.size() > size_t(INT16_MAX)) {
    return nullptr;
  }
  for (size_t i = 0; i < body->ops.size(); ++i) {
    NumericBody::Op& op = body->ops[i];
    op.to = uint8_t(maker.Slot(maker.refs[i * 3]));
    op.a = uint8_t(maker.Slot(maker.refs[i * 3 + 1]));
    if (op.code != NumericBody::kPure) op.b = uint8_t(maker.Slot(maker.refs[i * 3 + 2]));
  }
  for (int ref : maker.argumentRefs) body->arguments.push_back(uint8_t(maker.Slot(ref)));
  body->bodySteps = index - begin;
  auto none = [&body](auto test) { return std::none_of(body->ops.begin(), body->ops.end(), test); };
  body->linear = loop.whileTest == nullptr && none([](const NumericBody::Op& op) {
                   return op.code == NumericBody::kTest || op.code == NumericBody::kGoto;
                 });
  body->straight = body->linear && none([](const NumericBody::Op& op) {
                     return op.code == NumericBody::kPure || op.code == NumericBody::kModConstant ||
                            op.code == NumericBody::kTest || op.code == NumericBody::kGoto ||
                            op.code == NumericBody::kElementRead ||
                            op.code == NumericBody::kElementWrite ||
                            op.code == NumericBody::kElementReadMod ||
                            op.code == NumericBody::kElementWriteMod;
                   });
  body->found.assign(body->sites.size(), nullptr);
  return body;
}

}  // namespace

StepPlan& StepPlans::Make(int32_t index, const std::vector<tStep>& steps) {
  if (planned_.size() <= size_t(index)) planned_.resize(size_t(index) + 1, nullptr);
  StepPlan& plan = plans_.emplace_back();
  PlanStep(plan, steps[size_t(index)], steps);
  planned_[size_t(index)] = &plan;
  if (plan.fused == StepPlan::kJump && plan.toLoopTest) {
    StepPlan& test = For(plan.jump, steps);
    if (test.shape == StepPlan::kLoopNext) {
      plan.loopTest = &test;
      plan.loopExit = steps[size_t(plan.jump)].b->jump;
      if (size_t(plan.jump) + 1 < steps.size()) plan.loopBody = &For(plan.jump + 1, steps);
    } else if (test.fused == StepPlan::kNumberTest) {
      plan.whileTest = &test;
    }
    if (plan.loopTest != nullptr || plan.whileTest != nullptr) {
      std::vector<StepPlan*> lets;
      for (int32_t at = plan.jump + 1; at < index; ++at) {
        StepPlan& let = For(at, steps);
        if (let.fused != StepPlan::kNumberLet) {
          lets.clear();
          break;
        }
        lets.push_back(&let);
      }
      plan.bodyLets = std::move(lets);
      plan.numericBody = MakeBody(*this, plan, index, steps);
    }
  }
  if ((plan.fused == StepPlan::kNumberLet || plan.fused == StepPlan::kTextAppend) &&
      size_t(index) + 1 < steps.size() &&
      steps[size_t(index) + 1].op == STEP_JUMP) {
    StepPlan& next = For(index + 1, steps);
    if (next.fused == StepPlan::kJump) plan.jumpAfter = &next;
  }
  return plan;
}

namespace {

template <bool kBare>
[[gnu::always_inline]] inline bool FusedNumber(StepPlan& plan, const Scope& scope, double* out) {
  switch (plan.form) {
    case StepPlan::kLeaf:
      return ReadLeaf<kBare>(*plan.rootNode, scope, out);
    case StepPlan::kReadConstant: {
      double left = 0;
      if (!ReadVariable<kBare>(*plan.leftNode, scope, &left)) return false;
      *out = Combine(plan.rootNode->op, left, plan.rightNode->number);
      return true;
    }
    case StepPlan::kLeafPair: {
      double left = 0, right = 0;
      if (!ReadLeaf<kBare>(*plan.leftNode, scope, &left) ||
          !ReadLeaf<kBare>(*plan.rightNode, scope, &right)) {
        return false;
      }
      *out = Combine(plan.rootNode->op, left, right);
      return true;
    }
    default:
      if (plan.inOrder) return ReadInOrder<kBare>(plan, scope, out);
      return ReadNumber<kBare>(plan, plan.root, scope, out);
  }
}

// Where a let stores a number in place: a parameter of a call without a frame, or a plain
// variable that holds a number; null when the machine must assign.
template <bool kBare>
[[gnu::always_inline]] inline double* NumberPlace(NameSite& site, const Scope& scope) {
  if (kBare && site.parameter >= 0 && site.parameter < scope.bound) {
    return &scope.parameters[site.parameter];
  }
  CIdentifier* found = Found(site, scope);
  if (found == nullptr || (site.facts & kPlainVariable) == 0) return nullptr;
  tValue& value = static_cast<CVariable*>(found)->value;
  return value.kind == VNUMBER ? &value.number : nullptr;
}

// The position of the parameter of that name, as a frame's lookup would find it.
int8_t ParameterOf(const CHandler& handler, const CIdentifier* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < handler.parameterNames.size(); ++i) {
    Str255 parameter;
    StdToP(handler.parameterNames[i], parameter);
    if (MatchPStrings(parameter, name->GetName()) == 0) return int8_t(i);
  }
  return -1;
}

// Gives the plan's names their parameter positions in the handler, and learns whether its
// parameters are told apart by name: not when two are spelt alike or one is too long to be
// a variable's name.
void BindParameters(StepPlan& plan, const CHandler& handler) {
  plan.parametersOf = &handler;
  const std::vector<std::string>& names = handler.parameterNames;
  plan.parametersDistinct = names.size() <= kMaxFastArguments;
  for (size_t i = 0; plan.parametersDistinct && i < names.size(); ++i) {
    plan.parametersDistinct = !names[i].empty() && names[i].size() <= size_t(kMaxIdentifierLength);
    Str255 a;
    StdToP(names[i], a);
    for (size_t j = 0; plan.parametersDistinct && j < i; ++j) {
      Str255 b;
      StdToP(names[j], b);
      plan.parametersDistinct = MatchPStrings(a, b) != 0;
    }
  }
  for (FastNode& node : plan.nodes) {
    if (node.kind == FastNode::kRead || node.kind == FastNode::kElement) {
      node.site.parameter = ParameterOf(handler, node.site.name);
    }
  }
  plan.target.parameter = ParameterOf(handler, plan.target.name);
  plan.element.parameter = ParameterOf(handler, plan.element.name);
}

// A let of a number into an element that holds one: the value, then the index, as the
// machine works them out, and the element found last.
template <bool kBare>
[[gnu::noinline]] bool ElementLet(StepPlan& plan, const Scope& scope) {
  double number = 0, index = 0;
  if (!FusedNumber<kBare>(plan, scope, &number) ||
      !ReadNumber<kBare>(plan, plan.targetIndex, scope, &index)) {
    return false;
  }
  double* place = ElementNumber<kBare>(plan.element, scope, index);
  if (place == nullptr) return false;
  *place = number;
  return true;
}

template <bool kBare>
[[gnu::always_inline]] inline bool NumberLet(StepPlan& plan, const Scope& scope) {
  if (__builtin_expect(plan.targetIndex >= 0, 0)) return ElementLet<kBare>(plan, scope);
  double* place = NumberPlace<kBare>(plan.target, scope);
  if (place == nullptr) return false;
  // A place that takes a number in place gives it as a read of the name would.
  if (plan.updatesTarget) {
    *place = Combine(plan.rootNode->op, *place, plan.rightNode->number);
    return true;
  }
  double number = 0;
  if (!FusedNumber<kBare>(plan, scope, &number)) return false;
  *place = number;
  return true;
}

// The text a plain variable holds with the constant appended, in place of the copy the
// evaluator would make, add to and assign back. Declines when the target holds anything
// but a text, or the whole would be too long (the evaluator makes that error).
bool TextAppend(StepPlan& plan, const Scope& scope) {
  CIdentifier* found = Found(plan.target, scope);
  if (found == nullptr || (plan.target.facts & kPlainVariable) == 0) return false;
  tValue& value = static_cast<CVariable*>(found)->value;
  if (value.kind != VTEXT || value.text == nullptr) return false;
  return AppendToText(&value, TextOf(plan.appended));
}

// The step after the jump's target when that is the test of a foreach over a numeric
// range, advanced here: the first step of the body or the loop's exit, with the function
// the test calls; -1 otherwise.
[[gnu::always_inline]] inline int32_t PassLoopTest(StepPlan& plan, const Scope& scope,
                                                  const tValue** function,
                                                  CForLoopNumericRangeIdent** range) {
  if (plan.loopTest == nullptr) return -1;
  StepPlan& test = *plan.loopTest;
  CIdentifier* loop = Found(test.loop, scope);
  if (loop == nullptr || (test.loop.facts & kRange) == 0) return -1;
  *function = test.function;
  *range = static_cast<CForLoopNumericRangeIdent*>(loop);
  return (*range)->Next() ? plan.jump + 1 : plan.loopExit;
}

}  // namespace

namespace {

// AnswerFromParameters, in line in the fused steps: the handler's first steps, tests of
// numbers (and jumps) up to a return of one, run without the machine. Tests change
// nothing, so a step that declines on the way declines the whole, the count untouched.
[[gnu::always_inline]] inline bool Answer(CCompiler& owner, CHandler* handler, CNameTable* module,
                                          double* parameters, size_t bound, uint8_t& counter,
                                          double* answer) {
  StepPlans& plans = PlansOf(owner);
  Scope scope = Scope::WithoutFrame(module, parameters, bound, handler);
  uint8_t counted = counter;
  int32_t pc = handler->entry;
  // A few steps: a handler that branches to its returns, not one that loops.
  for (int steps = 0; steps < kMaxAnsweringSteps; ++steps) {
    StepPlan* plan = plans.Planned(pc);
    if (plan == nullptr || plan->parametersOf != handler || !plan->parametersDistinct ||
        size_t(pc) >= owner.steps.size()) {
      return false;
    }
    // The step the user-stop check comes before is left to the machine when it is due.
    if (counted == 255 && BreakCheckDue()) return false;
    if (plan->fused == StepPlan::kNumberReturn) {
      if (!FusedNumber<true>(*plan, scope, answer)) return false;
      EndCallAnsweredInPlace();
      BeginEvaluation(owner);
      counter = uint8_t(counted + 1);
      return true;
    }
    if (plan->fused == StepPlan::kNumberTest) {
      double condition = 0;
      if (!FusedNumber<true>(*plan, scope, &condition)) return false;
      // Not-a-number counts as true.
      pc = condition == 0 ? plan->jump : pc + 1;
    } else if (plan->fused == StepPlan::kJump && !plan->toLoopTest) {
      pc = plan->jump;
    } else {
      return false;
    }
    ++counted;
  }
  return false;
}

// A call from a fused step of a handler whose first step returns a number worked out from
// its parameters, answered without the machine: what the call leaves is set as
// CallHandlerDirectly sets it, the call and the return are counted in `counter`, and the
// number it answers goes into `answer`. Declines, having changed nothing that road does
// not set again, where that road must take the call.
//
// Split in two for a loop of such calls: whether the call may be answered so at all, and
// the module it is answered in (null when not), which hold from one pass to the next
// while nothing but such calls runs; then the call itself.
[[gnu::always_inline]] inline CNameTable* AnsweringModule(const StepPlan& plan, size_t count) {
  CCompiler* owner = plan.handler->owner;
  if (owner == nullptr || !owner->runPlans || owner->profiling || count > kMaxFastArguments ||
      !DirectCallAllowed()) {
    return nullptr;
  }
  CNameTable* module = owner->moduleTable;
  while (module != nullptr && module->frame) module = module->parent;
  return module;
}
[[gnu::always_inline]] inline bool AnswerInModule(CCompiler& caller, StepPlan& plan,
                                                  CNameTable* module, double* arguments,
                                                  size_t count, uint8_t& counter, double* answer) {
  CHandler* handler = plan.handler;
  // What CallHandlerDirectly sets before the handler runs.
  BeginEvaluation(caller);
  caller.pendingCall = *plan.function;
  if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
  current_handler = handler;
  // The call step is counted first.
  auto called = uint8_t(counter + 1);
  if (!Answer(*handler->owner, handler, module, arguments,
              std::min(handler->parameterNames.size(), count), called, answer)) {
    return false;
  }
  counter = called;
  return true;
}
[[gnu::always_inline]] inline bool AnswerInPlace(CCompiler& caller, StepPlan& plan,
                                                 double* arguments, size_t count,
                                                 uint8_t& counter, double* answer) {
  CNameTable* module = AnsweringModule(plan, count);
  return module != nullptr &&
         AnswerInModule(caller, plan, module, arguments, count, counter, answer);
}

}  // namespace

StepPlans& PlansOf(CCompiler& compiler) {
  return *compiler.plans;
}

bool AnswerFromParameters(CCompiler& owner, CHandler* handler, CNameTable* module,
                          double* parameters, size_t bound, uint8_t& counter, double* answer) {
  return Answer(owner, handler, module, parameters, bound, counter, answer);
}

namespace {

// Where an operation can take an operand from the one before it, in a register, and where
// that one's result then need not be stored: a temporary that only the next operation
// reads. A comparison into a temporary only the test after it reads becomes one operation
// with the test. Made on the operations as bound, where sites of one name share a slot.
void HoldResults(NumericBody& body) {
  using Op = NumericBody::Op;
  std::vector<Op>& ops = body.bound;
  const size_t count = ops.size();
  const size_t temporaries = body.sites.size() + body.constants.size();
  auto heldForm = [](uint8_t code) { return code < NumericBody::kCompareTest; };
  auto produces = [&](uint8_t code) {
    return heldForm(code) || (code >= NumericBody::kCombine && code <= NumericBody::kModConstant) ||
           code == NumericBody::kElementRead || code == NumericBody::kElementReadMod;
  };
  std::vector<int> reads(body.slots + 1, 0);
  std::vector<bool> target(count + 1, false);
  target[0] = true;
  target[body.testOps] = true;
  for (const Op& op : ops) {
    switch (op.code) {
      case NumericBody::kPure:
        for (uint8_t i = 0; i < op.b; ++i) ++reads[body.boundArguments[op.first + i]];
        break;
      case NumericBody::kTest:
        ++reads[op.a];
        target[size_t(op.next)] = true;
        break;
      case NumericBody::kGoto:
        target[size_t(op.next)] = true;
        break;
      case NumericBody::kEnd:
      case NumericBody::kLeave:
        break;
      case NumericBody::kUnary:
      case NumericBody::kMove:
      case NumericBody::kModConstant:
        ++reads[op.a];
        break;
      case NumericBody::kElementWrite:
      case NumericBody::kElementWriteMod:
        // The number assigned is in `to`.
        ++reads[op.to];
        ++reads[op.a];
        break;
      default:
        ++reads[op.a];
        ++reads[op.b];
        break;
    }
  }
  for (size_t i = 1; i < count; ++i) {
    Op& op = ops[i];
    Op& before = ops[i - 1];
    if (target[i] || !heldForm(op.code) || !produces(before.code)) continue;
    int heldReads = 0;
    if (op.a == before.to) {
      op.code = NumericBody::Code(op.code | NumericBody::kLeftHeld);
      ++heldReads;
    }
    if (op.b == before.to) {
      op.code = NumericBody::Code(op.code | NumericBody::kRightHeld);
      ++heldReads;
    }
    if (heldReads > 0 && heldForm(before.code) && before.to >= temporaries &&
        reads[before.to] == heldReads) {
      before.code = NumericBody::Code(before.code | NumericBody::kUnstored);
    }
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    Op& op = ops[i];
    const Op& test = ops[i + 1];
    if ((op.code & ~7) == NumericBody::kCompare && test.code == NumericBody::kTest &&
        test.a == op.to && op.to >= temporaries && reads[op.to] == 1) {
      op.code = NumericBody::Code(NumericBody::kCompareTest | (op.code & 3));
    }
  }
}

// Finds the names of the body's sites through the scope and loads the numbers they hold
// into the slots, the constants after them; false when a site is not a plain variable
// holding a number (a read may be any plain value holding one) or when a name is not found.
bool BindBody(NumericBody& body, const Scope& scope, double* slots) {
  const size_t sites = body.sites.size();
  bool same = true;
  for (size_t s = 0; s < sites; ++s) {
    NameSite& site = *body.sites[s];
    CIdentifier* found = Found(site, scope);
    const uint8_t use = body.assigned[s];
    const tValue* value = found != nullptr ? &static_cast<CVariable*>(found)->value : nullptr;
    if (found == nullptr ||
        (site.facts & (use != NumericBody::kReadSite ? kPlainVariable : kPlainValue)) == 0 ||
        (use == NumericBody::kArraySite ? value->kind != VARRAY || value->array == nullptr
                                        : value->kind != VNUMBER)) {
      // The slots are laid out again next time, from what is found then.
      body.bound.clear();
      return false;
    }
    if (found != body.found[s]) {
      body.found[s] = found;
      same = false;
    }
  }
  if (!same || body.bound.empty()) {
    // Sites of the same identifier share the slot of the first of them.
    std::vector<uint8_t> slotOf(sites);
    body.unique.clear();
    body.written.clear();
    for (size_t s = 0; s < sites; ++s) {
      size_t first = s;
      for (size_t t = 0; t < s; ++t) {
        if (body.found[t] == body.found[s]) {
          first = t;
          break;
        }
      }
      slotOf[s] = uint8_t(first);
      if (first == s) body.unique.push_back(uint8_t(s));
    }
    for (size_t s = 0; s < sites; ++s) {
      if (body.assigned[s] == NumericBody::kAssignedSite &&
          std::find(body.written.begin(), body.written.end(), slotOf[s]) == body.written.end()) {
        body.written.push_back(slotOf[s]);
      }
    }
    auto map = [&](uint8_t slot) { return slot < sites ? slotOf[slot] : slot; };
    body.bound = body.ops;
    for (NumericBody::Op& op : body.bound) {
      op.to = map(op.to);
      op.a = map(op.a);
      if (op.code != NumericBody::kPure) op.b = map(op.b);
    }
    body.boundArguments = body.arguments;
    for (uint8_t& slot : body.boundArguments) slot = map(slot);
    HoldResults(body);
  }
  for (uint8_t s : body.unique) {
    const tValue& value = static_cast<CVariable*>(body.found[s])->value;
    // An array's slot holds the array: only its elements' operations read it. Sites
    // of the same identifier are all of an array or none, as each is checked above.
    slots[s] = body.assigned[s] == NumericBody::kArraySite ? std::bit_cast<double>(value.array)
                                                           : value.number;
  }
  std::copy(body.constants.begin(), body.constants.end(), slots + sites);
  return true;
}

// The numbers of the slots assigned back into their variables.
void StoreBody(const NumericBody& body, const double* slots) {
  for (uint8_t s : body.written) static_cast<CVariable*>(body.found[s])->value.number = slots[s];
}

// Mod of a whole number from 0 below 2^31 by the operation's divisor, as the built-in's
// numeric form answers it, without a division.
[[gnu::always_inline]] inline bool RemainderOf(const NumericBody::Op& op, uint32_t n,
                                               const Scope& scope, uint32_t* remainder) {
  CCompiler* compiler = scope.compiler;
  if (compiler == nullptr || compiler->error != 0) return false;
  uint64_t low = op.reciprocal * n;
  *remainder = uint32_t((static_cast<unsigned __int128>(low) * op.divisor) >> 64);
  compiler->pendingCall = *op.call->function;
  return true;
}
// The same for a number; false for those not whole from 0 below 2^31, which the form
// works out itself.
[[gnu::always_inline]] inline bool WholeRemainder(const NumericBody::Op& op, double number,
                                                 const Scope& scope, uint32_t* remainder) {
  if (!(number >= 0 && number < 2147483648.0)) return false;
  auto n = uint32_t(number);
  return double(n) == number && RemainderOf(op, n, scope, remainder);
}

// How a run of passes goes on after each, and the steps it has counted.
struct PassRun {
  // The machine's count of steps, less 256 once the user-stop check at the next multiple
  // of 256 is found not due.
  int counted = 0;
  int most = 0;  // the body's steps
  // A straight body's: the passes left, `variable` moved on by `step` after each.
  bool straight = false;
  int64_t passes = 0;
  double step = 0;
  // A foreach's range, moved on after each pass and its number put in `variable`; null for
  // a while loop.
  CForLoopNumericRangeIdent* range = nullptr;
  double* variable = nullptr;
  // The slot of a straight run's loop variable when it stays a whole number from 0 below
  // 2^31 over the run, `whole` then the same number as an integer, moved on with it by
  // `wholeStep`; -1 otherwise. A remainder of it needs no test and no conversion.
  int wholeSlot = -1;
  uint32_t whole = 0;
  uint32_t wholeStep = 0;

  // Whether a pass more stays short of a step that would bring the count to a multiple of
  // 256 while the user-stop check there is due; when it is not, passes run on past it (as
  // the steps would, one by one) to the next.
  bool InReach() {
    if (counted + most <= 252) return true;
    if (counted - 256 + most > 252 || BreakCheckDue()) return false;
    counted -= 256;
    return true;
  }
};

// What RunPasses ends on when no call declined.
constexpr int kOutOfReach = -1;  // the passes counted out, or the user-stop check near
constexpr int kTestFailed = -2;  // a while loop's
constexpr int kRangeDone = -3;   // a foreach's

// Runs passes of the body from its first operation, as `run` says, adding the steps they
// complete to its count; the operation of a call that declined, or how it ended. Each
// operation jumps to the next through the table of their labels; the number each leaves
// stays in a register, where the next may take its operand.
[[gnu::noinline]] int RunPasses(const NumericBody& body, double* r, const Scope& scope,
                                PassRun& run) {
#define QS_HELD_FORMS(name) &&name##0, &&name##1, &&name##2, &&name##3, &&name##4, &&name##5, \
                            &&name##6, &&name##7
  static const void* const kLabels[] = {
      QS_HELD_FORMS(add),       QS_HELD_FORMS(subtract),  QS_HELD_FORMS(multiply),
      QS_HELD_FORMS(divide),    QS_HELD_FORMS(compare),   &&compareTest0, &&compareTest1,
      &&compareTest2,           &&compareTest3,           &&combine,      &&unary,
      &&both,                   &&either,                 &&move,         &&pure,
      &&modConstant,            &&test,                   &&jump,         &&end,
      &&leave,                  &&elementRead,            &&elementWrite, &&elementReadMod,
      &&elementWriteMod};
#undef QS_HELD_FORMS
  static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == NumericBody::kElementWriteMod + 1);
  using Op = NumericBody::Op;
  const Op* const ops = body.bound.data();
  const Op* op = ops;
  double held = 0;
  int counted = run.counted;
#define QS_DISPATCH() goto* kLabels[op->code]
#define QS_NEXT()       \
  do {                  \
    counted += op->ends; \
    ++op;               \
    QS_DISPATCH();      \
  } while (false)
#define QS_LEFT(form) ((form) & NumericBody::kLeftHeld ? held : r[op->a])
#define QS_RIGHT(form) ((form) & NumericBody::kRightHeld ? held : r[op->b])
#define QS_FORM(name, form, expression)                            \
  name##form : {                                                   \
    const double x = QS_LEFT(form), y = QS_RIGHT(form);            \
    held = expression;                                             \
    if (((form) & NumericBody::kUnstored) == 0) r[op->to] = held; \
    QS_NEXT();                                                     \
  }
#define QS_FORMS(name, expression)                                               \
  QS_FORM(name, 0, expression) QS_FORM(name, 1, expression) QS_FORM(name, 2, expression) \
  QS_FORM(name, 3, expression) QS_FORM(name, 4, expression) QS_FORM(name, 5, expression) \
  QS_FORM(name, 6, expression) QS_FORM(name, 7, expression)
// Not-a-number counts as true; a test that fails jumps, and completes its step.
#define QS_COMPARE_TEST(form)                                             \
  compareTest##form : {                                                   \
    const double x = QS_LEFT(form), y = QS_RIGHT(form);                   \
    const Op& tested = op[1];                                             \
    if ((CompareNumbers(x, y) & op->mask) == 0) {                         \
      ++counted;                                                          \
      op = ops + tested.next;                                             \
    } else {                                                              \
      counted += tested.ends;                                             \
      op += 2;                                                            \
    }                                                                     \
    QS_DISPATCH();                                                        \
  }
  QS_DISPATCH();
  QS_FORMS(add, x + y)
  QS_FORMS(subtract, x - y)
  QS_FORMS(multiply, x * y)
  QS_FORMS(divide, x / y)
  QS_FORMS(compare, (CompareNumbers(x, y) & op->mask) != 0 ? 1.0 : 0.0)
  QS_COMPARE_TEST(0)
  QS_COMPARE_TEST(1)
  QS_COMPARE_TEST(2)
  QS_COMPARE_TEST(3)
combine:
  held = r[op->to] = Combine(op->op, r[op->a], r[op->b]);
  QS_NEXT();
unary:
  held = r[op->to] = ApplyUnaryToNumber(op->op, r[op->a]);
  QS_NEXT();
both:
  held = r[op->to] = IsTrue(r[op->a]) ? r[op->b] : 0;
  QS_NEXT();
either:
  held = r[op->to] = IsTrue(r[op->a]) ? 1 : r[op->b];
  QS_NEXT();
move:
  held = r[op->to] = r[op->a];
  QS_NEXT();
pure: {
  double arguments[kMaxFastArguments];
  const uint8_t* from = body.boundArguments.data() + op->first;
  for (uint8_t i = 0; i < op->b; ++i) arguments[i] = r[from[i]];
  if (!CallPure(*op->call, scope, arguments, &r[op->to])) {
    run.counted = counted;
    return int(op - ops);
  }
  held = r[op->to];
  QS_NEXT();
}
modConstant: {
  double number = r[op->a];
  uint32_t remainder = 0;
  if (op->a == run.wholeSlot ? RemainderOf(*op, run.whole, scope, &remainder)
                             : WholeRemainder(*op, number, scope, &remainder)) {
    // 0 keeps its sign.
    held = r[op->to] = number == 0 ? number : double(remainder);
    QS_NEXT();
  }
  double arguments[2] = {number, double(op->divisor)};
  if (!CallPure(*op->call, scope, arguments, &r[op->to])) {
    run.counted = counted;
    return int(op - ops);
  }
  held = r[op->to];
  QS_NEXT();
}
// An element that is not there or holds no number declines, having changed nothing.
#define QS_ELEMENT(index, access)                                                    \
  do {                                                                               \
    double* element = HeldNumber(std::bit_cast<CAssociativeArray*>(r[op->b]), index); \
    if (element == nullptr) {                                                        \
      run.counted = counted;                                                         \
      return int(op - ops);                                                          \
    }                                                                                \
    access;                                                                          \
    QS_NEXT();                                                                       \
  } while (false)
// The index Mod of slot `a` by the divisor, as modConstant works it out.
#define QS_ELEMENT_MOD(access)                                                  \
  do {                                                                          \
    uint32_t remainder = 0;                                                     \
    if (op->a == run.wholeSlot ? RemainderOf(*op, run.whole, scope, &remainder)  \
                               : WholeRemainder(*op, r[op->a], scope, &remainder)) { \
      QS_ELEMENT(int32_t(remainder), access);                                   \
    }                                                                           \
    double arguments[2] = {r[op->a], double(op->divisor)}, index = 0;           \
    if (!CallPure(*op->call, scope, arguments, &index)) {                       \
      run.counted = counted;                                                    \
      return int(op - ops);                                                     \
    }                                                                           \
    QS_ELEMENT(TruncateToInt32(index), access);                                 \
  } while (false)
elementRead:
  QS_ELEMENT(TruncateToInt32(r[op->a]), held = r[op->to] = *element);
elementWrite:
  QS_ELEMENT(TruncateToInt32(r[op->a]), *element = r[op->to]);
elementReadMod:
  QS_ELEMENT_MOD(held = r[op->to] = *element);
elementWriteMod:
  QS_ELEMENT_MOD(*element = r[op->to]);
#undef QS_ELEMENT_MOD
#undef QS_ELEMENT
test:
  if (r[op->a] == 0) {
    ++counted;
    op = ops + op->next;
    QS_DISPATCH();
  }
  QS_NEXT();
jump:
  ++counted;
  op = ops + op->next;
  QS_DISPATCH();
end:
  if (run.straight) {
    *run.variable += run.step;
    run.whole += run.wholeStep;
    if (--run.passes > 0) {
      op = ops;
      QS_DISPATCH();
    }
    run.counted = counted;
    return kOutOfReach;
  }
  if (run.range != nullptr) {
    // The jump back and the loop's test.
    counted += 2;
    if (!run.range->Next()) {
      run.counted = counted;
      return kRangeDone;
    }
    *run.variable = run.range->value.number;
  } else {
    ++counted;
  }
  run.counted = counted;
  if (!run.InReach()) return kOutOfReach;
  counted = run.counted;
  op = ops;
  QS_DISPATCH();
leave:
  run.counted = counted;
  return kTestFailed;
#undef QS_COMPARE_TEST
#undef QS_FORMS
#undef QS_FORM
#undef QS_RIGHT
#undef QS_LEFT
#undef QS_NEXT
#undef QS_DISPATCH
}

// A pass of one arithmetic let, `passes` times, the let's target and the loop variable in
// registers: nothing else in the slots changes meanwhile.
template <typename Combining>
[[gnu::always_inline]] inline void RunOneLet(const NumericBody::Op& op, double* r, int loopSlot,
                                             double step, int64_t passes, Combining combine) {
  const int to = op.to, a = op.a, b = op.b;
  double target = r[to];
  double loop = loopSlot >= 0 ? r[loopSlot] : 0;
  const double fixedA = r[a], fixedB = r[b];
  for (int64_t p = 0; p < passes; ++p) {
    double left = a == to ? target : a == loopSlot ? loop : fixedA;
    double right = b == to ? target : b == loopSlot ? loop : fixedB;
    target = combine(left, right);
    loop += step;
  }
  r[to] = target;
  if (loopSlot >= 0) r[loopSlot] = loop;
}

// `passes` passes of a body of lets of arithmetic, the loop variable (when read) moved on
// by the step after each. `r` has a slot past the body's for a loop variable not read.
void RunStraightPasses(const NumericBody& body, double* r, int loopSlot, double step,
                       int64_t passes) {
  const NumericBody::Op* ops = body.bound.data();
  // One operation and the end.
  if (body.bound.size() == 2 && ops[0].to != loopSlot) {
    switch (ops[0].code) {
      case NumericBody::kAdd:
        return RunOneLet(ops[0], r, loopSlot, step, passes, [](double x, double y) { return x + y; });
      case NumericBody::kSubtract:
        return RunOneLet(ops[0], r, loopSlot, step, passes, [](double x, double y) { return x - y; });
      case NumericBody::kMultiply:
        return RunOneLet(ops[0], r, loopSlot, step, passes, [](double x, double y) { return x * y; });
      default:
        break;
    }
  }
  PassRun run;
  run.straight = true;
  run.passes = passes;
  run.step = step;
  run.variable = r + (loopSlot >= 0 ? loopSlot : kMaxBodySlots);
  RunPasses(body, r, Scope(), run);
}

// Whole passes of a foreach over the range (at the body's first step) or of a while loop
// (at its test, `range` null) whose body is made into operations, counted as the machine
// counts them, while they stay in reach of the user-stop check (PassRun::InReach); a call
// that declines leaves the machine at its step, the steps before it counted. False, having
// changed nothing, when the names cannot be bound now.
bool RunBodyPasses(NumericBody& body, const StepPlan& loop, const Scope& scope,
                   CForLoopNumericRangeIdent* range, uint8_t& counter, int32_t& pc) {
  double r[kMaxBodySlots + 1];
  if (!BindBody(body, scope, r)) return false;
  int loopSlot = -1;
  if (range != nullptr) {
    for (uint8_t s : body.unique) {
      if (body.found[s] == range) loopSlot = s;
    }
  }
  PassRun run;
  run.counted = counter;
  run.most = body.bodySteps;
  if (body.linear && range != nullptr) {
    // Every pass runs the same steps unless one declines: the passes in reach are counted
    // out first, and the loop variable moved on here, the range at the end, or at the pass
    // where a step declined, the steps before it counted.
    const int perPass = run.most + 2;
    const double step = double(range->Step());
    int64_t left = range->PassesLeft();
    while (run.InReach()) {
      int64_t passes = std::min<int64_t>((252 - run.counted - run.most) / perPass + 1, left + 1);
      if (body.straight) {
        RunStraightPasses(body, r, loopSlot, step, passes);
        run.counted += perPass * int(passes);
      } else {
        PassRun counted;
        counted.straight = true;
        counted.passes = passes;
        counted.step = step;
        counted.variable = r + (loopSlot >= 0 ? loopSlot : kMaxBodySlots);
        const double first = *counted.variable, last = first + step * double(passes - 1);
        if (loopSlot >= 0 && step >= 0 && first >= 0 && last < 2147483648.0 &&
            double(uint32_t(first)) == first &&
            std::find(body.written.begin(), body.written.end(), uint8_t(loopSlot)) ==
                body.written.end()) {
          counted.wholeSlot = loopSlot;
          counted.whole = uint32_t(first);
          counted.wholeStep = uint32_t(step);
        }
        const int end = RunPasses(body, r, scope, counted);
        // The body's steps of the passes run are counted; the jump back and the test of each
        // pass completed are not.
        const int64_t done = passes - counted.passes;
        run.counted += counted.counted + 2 * int(done);
        if (end >= 0) {
          range->Skip(done);
          pc = body.bound[size_t(end)].step;
          break;
        }
      }
      if (passes > left) {
        range->Skip(left);
        pc = loop.loopExit;
        break;
      }
      range->Skip(passes);
      left -= passes;
    }
  } else if (run.InReach()) {
    run.range = range;
    run.variable = r + (loopSlot >= 0 ? loopSlot : kMaxBodySlots);
    int end = RunPasses(body, r, scope, run);
    if (end >= 0) {
      pc = body.bound[size_t(end)].step;
    } else if (end == kTestFailed) {
      pc = loop.whileTest->jump;
    } else if (end == kRangeDone) {
      pc = loop.loopExit;
    }
  }
  counter = uint8_t(run.counted);
  StoreBody(body, r);
  return true;
}

// The numbers a handler call step reads before the call: the left operand of a combined
// call first, as the evaluator reads it, then the arguments. False when one is not a number.
template <bool kBare>
[[gnu::always_inline]] inline bool ReadCallNumbers(StepPlan& plan, const Scope& scope,
                                                   double* left, double* arguments) {
  if (plan.combineOp != 0 &&
      !ReadLeaf<kBare>(plan.nodes[size_t(plan.combineLeft)], scope, left)) {
    return false;
  }
  for (size_t i = 0; i < plan.arguments.size(); ++i) {
    FastNode& argument = plan.nodes[size_t(plan.arguments[i])];
    bool read = IsLeaf(argument)
                    ? ReadLeaf<kBare>(argument, scope, &arguments[i])
                    : ReadNumber<kBare>(plan, plan.arguments[i], scope, &arguments[i]);
    if (!read) return false;
  }
  return true;
}

template <bool kBare>
FusedEnd RunFusedIn(CCompiler& compiler, StepPlans& plans, uint8_t& stepCounter, Scope& outer,
                    tValue* value) {
  // Kept apart while the steps run: a byte in memory would be read again after every store.
  uint8_t counter = stepCounter;
  // So is the scope of a run in a frame, one of many steps; a call without a frame is
  // mostly one step.
  Scope copied;
  if (!kBare) copied = outer;
  Scope& scope = kBare ? outer : copied;
  // What each step leaves in the compiler as the evaluator would, set once at the end:
  // nothing the steps do in between reads it.
  bool evaluated = false;
  FusedEnd end = FusedEnd::kStep;
  const tValue* called = nullptr;
  int32_t pc = compiler.pc;
  const size_t count = compiler.steps.size();
  while (size_t(pc) < count) {
    // The step that brings the count to a multiple of 256 runs here only while the
    // machine's user-stop check there would find it too soon to ask.
    if (counter == 255 && BreakCheckDue()) break;
    StepPlan* planned = plans.Planned(pc);
    StepPlan* current = planned != nullptr ? planned : &plans.For(pc, compiler.steps);
  dispatch:
    StepPlan& plan = *current;
    if (kBare) {
      if (plan.parametersOf != scope.handler) BindParameters(plan, *scope.handler);
      // Without a frame, names of parameters must be told apart.
      if (!plan.parametersDistinct) break;
    }
    // The usual step first, ahead of the table of the others.
    if (plan.fused == StepPlan::kNumberLet || plan.fused == StepPlan::kTextAppend) {
      bool done = __builtin_expect(plan.fused == StepPlan::kNumberLet, 1)
                      ? NumberLet<kBare>(plan, scope)
                      : !kBare && TextAppend(plan, scope);
      if (!done) goto stop;
      evaluated = true;
      ++pc;
      ++counter;
      if (plan.jumpAfter != nullptr && counter != 255) {
        current = plan.jumpAfter;
        goto dispatch;
      }
      continue;
    }
    if (plan.fused == StepPlan::kJump) {
      const int32_t jumpAt = pc;
      CForLoopNumericRangeIdent* range = nullptr;
      int32_t next =
          plan.toLoopTest && (counter != 254 || !BreakCheckDue())
              ? PassLoopTest(plan, scope, &called, &range)
              : -1;
      if (next >= 0) {
        evaluated = true;
        // The loop's test is a step of its own.
        ++counter;
        pc = next;
      } else {
        pc = plan.jump;
      }
      ++counter;
      if (!kBare && pc == plan.jump && plan.whileTest != nullptr && plan.numericBody != nullptr &&
          RunBodyPasses(*plan.numericBody, plan, scope, nullptr, counter, pc)) {
        evaluated = true;
        continue;
      }
      if (!kBare && pc == plan.jump && plan.whileTest != nullptr && !plan.bodyLets.empty()) {
        // A while loop whose body is lets: whole passes (the test, the lets and the jump)
        // run here while each step stays short of the user-stop check; the machine is left
        // at the test, or where a step declined.
        StepPlan& test = *plan.whileTest;
        const size_t lets = plan.bodyLets.size();
        StepPlan* const* first = plan.bodyLets.data();
        while (size_t(counter) + lets <= 252) {
          double condition = 0;
          if (!FusedNumber<kBare>(test, scope, &condition)) goto stop;
          evaluated = true;
          if (condition == 0) {
            pc = test.jump;
            ++counter;
            break;
          }
          for (size_t k = 0; k < lets; ++k) {
            if (!NumberLet<kBare>(*first[k], scope)) {
              pc = plan.jump + 1 + int32_t(k);
              counter = uint8_t(counter + 1 + k);
              goto stop;
            }
          }
          counter = uint8_t(counter + lets + 2);
        }
        continue;
      }
      if (pc == plan.jump + 1 && size_t(pc) < count && counter != 255) {
        StepPlan& body = *plan.loopBody;
        // A body of one let: its passes run here while three more steps (the let, the jump
        // and the advance) and then the let run below stay short of the user-stop check.
        // The loop variable stays what it was found to be: a let of a number changes no
        // name.
        if (!kBare && body.fused == StepPlan::kNumberLet && body.jumpAfter == &plan &&
            body.updatesTarget) {
          // A let of the target and a constant: the passes in reach are counted out
          // first and the number kept in a register while they run; nothing else reads
          // it or the loop's count in between.
          double* place = NumberPlace<kBare>(body.target, scope);
          if (place == nullptr) goto stop;
          int64_t room = counter <= 251 ? (251 - counter) / 3 + 1 : 0;
          int64_t left = range->PassesLeft();
          int64_t passes = std::min(room, left + 1);
          if (passes > 0) {
            double number = *place;
            double constant = body.rightNode->number;
            tToken op = body.rootNode->op;
            if (op == TOK_PLUS) {
              for (int64_t i = 0; i < passes; ++i) number += constant;
            } else {
              for (int64_t i = 0; i < passes; ++i) number = Combine(op, number, constant);
            }
            *place = number;
            counter = uint8_t(counter + 3 * passes);
            if (passes > left) {
              range->Skip(left);
              pc = plan.loopExit;
              continue;
            }
            range->Skip(passes);
          }
        } else if (!kBare && plan.numericBody != nullptr &&
                   RunBodyPasses(*plan.numericBody, plan, scope, range, counter, pc)) {
          if (pc != plan.jump + 1) continue;
        } else if (!kBare && body.fused == StepPlan::kNumberLet && body.jumpAfter == &plan) {
          while (counter <= 251) {
            if (!NumberLet<kBare>(body, scope)) goto stop;
            counter = uint8_t(counter + 3);
            if (!range->Next()) {
              pc = plan.loopExit;
              break;
            }
          }
          if (pc != plan.jump + 1) continue;
        } else if (!kBare && body.fused == StepPlan::kHandlerCall && jumpAt == plan.jump + 2 &&
                   body.op == STEP_LET && body.target.name != nullptr) {
          // A body of one let of a handler's answer: passes whose call is answered in place
          // run here while all their steps (the call, the handler's, the jump and the
          // advance) stay short of the user-stop check. The target holds a number
          // throughout: nothing else runs in between, and the answer is a number.
          double* place = NumberPlace<kBare>(body.target, scope);
          const size_t given = body.arguments.size();
          CNameTable* module = place != nullptr ? AnsweringModule(body, given) : nullptr;
          compiler.pc = pc;
          while (module != nullptr && counter <= 254 - (kMaxAnsweringSteps + 4)) {
            double arguments[kMaxFastArguments];
            double left = 0;
            if (!ReadCallNumbers<kBare>(body, scope, &left, arguments)) break;
            double answer = 0;
            if (!AnswerInModule(compiler, body, module, arguments, given, counter, &answer)) {
              break;
            }
            *place = body.combineOp != 0 ? Combine(body.combineOp, left, answer) : answer;
            // The jump and the advance.
            counter = uint8_t(counter + 2);
            if (!range->Next()) {
              pc = plan.loopExit;
              break;
            }
          }
          if (pc != plan.jump + 1) continue;
        } else if (!kBare && !plan.bodyLets.empty()) {
          // A body of lets: whole passes run here while each of their steps (the lets, the
          // jump and the advance) stays short of the user-stop check; a let that declines
          // leaves the machine at that let, the ones before it counted.
          const size_t lets = plan.bodyLets.size();
          StepPlan* const* first = plan.bodyLets.data();
          while (size_t(counter) + lets <= 252) {
            for (size_t k = 0; k < lets; ++k) {
              if (!NumberLet<kBare>(*first[k], scope)) {
                pc = plan.jump + 1 + int32_t(k);
                counter = uint8_t(counter + k);
                goto stop;
              }
            }
            counter = uint8_t(counter + lets + 2);
            if (!range->Next()) {
              pc = plan.loopExit;
              break;
            }
          }
          if (pc != plan.jump + 1) continue;
        }
        current = &body;
        goto dispatch;
      }
      continue;
    }
    switch (plan.fused) {
      case StepPlan::kNumberTest: {
        double condition = 0;
        if (!FusedNumber<kBare>(plan, scope, &condition)) goto stop;
        evaluated = true;
        // Not-a-number counts as true.
        pc = condition == 0 ? plan.jump : pc + 1;
        break;
      }
      case StepPlan::kNumberReturn: {
        double number = 0;
        if (!FusedNumber<kBare>(plan, scope, &number)) goto stop;
        value->kind = VNUMBER;
        value->number = number;
        evaluated = true;
        end = FusedEnd::kReturned;
        ++counter;
        goto stop;
      }
      case StepPlan::kHandlerCall: {
        double arguments[kMaxFastArguments];
        size_t given = plan.arguments.size();
        double left = 0;
        if (!ReadCallNumbers<kBare>(plan, scope, &left, arguments)) goto stop;
        // The call is counted before it runs, as the machine counts it, and the steps of
        // the handler count on from there.
        compiler.pc = pc;
        double answer = 0;
        if (AnswerInPlace(compiler, plan, arguments, given, counter, &answer)) {
          if (plan.combineOp != 0) answer = Combine(plan.combineOp, left, answer);
          // As below for a number: nothing was made that needs freeing.
          evaluated = false;
          called = nullptr;
          if (plan.op == STEP_LET || plan.op == STEP_RETURN) {
            double* place = plan.op == STEP_LET && plan.target.name != nullptr
                                ? NumberPlace<kBare>(plan.target, scope)
                                : nullptr;
            if (place == nullptr) {
              value->kind = VNUMBER;
              value->number = answer;
              end = plan.op == STEP_RETURN ? FusedEnd::kReturned : FusedEnd::kCalled;
              goto stop;
            }
            *place = answer;
          } else if (gScriptIntrinsics != nullptr) {
            gScriptIntrinsics->parent = gNameTable;
          }
          ++pc;
          continue;  // counted already
        }
        stepCounter = uint8_t(counter + 1);
        FastOutcome outcome = CallHandlerDirectly(compiler, plan, arguments, given, value);
        if (outcome == FastOutcome::kDeclined) {
          stepCounter = counter;
          goto stop;
        }
        counter = stepCounter;
        // The call may have moved the epoch on; the table is the caller's again.
        scope.epoch = gResolvedNamesEpoch;
        evaluated = false;
        called = nullptr;
        if (outcome == FastOutcome::kFailed ||
            (plan.combineOp != 0 && !CombineWithAnswer(compiler, plan, left, value))) {
          end = FusedEnd::kCallFailed;
          goto stop;
        }
        if (plan.op == STEP_RETURN) {
          end = FusedEnd::kReturned;
          goto stop;
        }
        if (value->kind != VNUMBER) {
          end = FusedEnd::kCalled;
          goto stop;
        }
        if (plan.op == STEP_LET) {
          double* place =
              plan.target.name != nullptr ? NumberPlace<kBare>(plan.target, scope) : nullptr;
          if (place == nullptr) {
            end = FusedEnd::kCalled;
            goto stop;
          }
          *place = value->number;
        } else if (gScriptIntrinsics != nullptr) {
          gScriptIntrinsics->parent = gNameTable;
        }
        FreeValue(value);
        ++pc;
        continue;  // counted already
      }
      default:
        goto stop;
    }
    ++counter;
  }
stop:
  compiler.pc = pc;
  stepCounter = counter;
  outer.epoch = scope.epoch;
  if (evaluated) BeginEvaluation(compiler);
  if (called != nullptr) compiler.pendingCall = *called;
  return end;
}

}  // namespace

FusedEnd RunFusedSteps(CCompiler& compiler, StepPlans& plans, uint8_t& stepCounter,
                       tValue* value) {
  Scope scope = FrameScope(compiler);
  return RunFusedIn<false>(compiler, plans, stepCounter, scope, value);
}

FusedEnd RunFused(CCompiler& compiler, StepPlans& plans, uint8_t& stepCounter, Scope& scope,
                  tValue* value) {
  if (scope.parameters != nullptr && scope.handler != nullptr) {
    // A handler that returns a number worked out from its parameters, the usual one to
    // be called with numbers, is answered without the loop: its one step is counted as
    // the loop counts it, and one that would reach the user-stop check is left to it.
    StepPlan* plan = plans.Planned(compiler.pc);
    if (plan != nullptr && plan->fused == StepPlan::kNumberReturn &&
        (stepCounter != 255 || !BreakCheckDue()) &&
        plan->parametersOf == scope.handler && plan->parametersDistinct &&
        size_t(compiler.pc) < compiler.steps.size()) {
      double number = 0;
      if (FusedNumber<true>(*plan, scope, &number)) {
        value->kind = VNUMBER;
        value->number = number;
        ++stepCounter;
        BeginEvaluation(compiler);
        return FusedEnd::kReturned;
      }
    }
    return RunFusedIn<true>(compiler, plans, stepCounter, scope, value);
  }
  return RunFusedIn<false>(compiler, plans, stepCounter, scope, value);
}

FastOutcome FastValue(CCompiler& compiler, StepPlan& plan, tValue* out) {
  switch (plan.shape) {
    case StepPlan::kNumber: {
      double number = 0;
      if (!ReadNumber<false>(plan, plan.root, FrameScope(compiler), &number)) return FastOutcome::kDeclined;
      BeginEvaluation(compiler);
      PutNumber(out, number);
      return FastOutcome::kDone;
    }
    case StepPlan::kLoopNext: {
      // A loop variable the chain does not hold is passed as the tree names it.
      CIdentifier* loop = ResolveName(compiler.nameTable, plan.loop);
      if (loop == nullptr) loop = const_cast<CIdentifier*>(plan.loop.name);
      if ((FactsAt(plan.loop, loop) & kLoop) == 0) return FastOutcome::kDeclined;
      BeginEvaluation(compiler);
      compiler.pendingCall = *plan.function;
      PutNumber(out, static_cast<CLoopControl*>(loop)->Next() ? 1 : 0);
      return FastOutcome::kDone;
    }
    case StepPlan::kCall:
      return Call(compiler, plan, out);
    default:
      return FastOutcome::kDeclined;
  }
}
