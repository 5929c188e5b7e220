// Plans of steps: numeric expressions, calls with numeric arguments and loop advances run
// without the general evaluator, with the same outcome. Reading a variable that holds a
// number has no effect, so a plan that meets anything else (a missing name, a text, a
// variable whose class computes its value) gives up before it has changed anything.
#include "parser/compiler/stepplans.h"

#include <memory>
#include <new>
#include <typeinfo>

#include "foundation/pstring.h"
#include "parser/compiler/compiler.h"
#include "parser/compiler/loops.h"
#include "parser/evaluator.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"

namespace {

// Bounds that keep a plan small; a larger tree is left to the evaluator.
constexpr int kMaxPlanDepth = 32;
constexpr size_t kMaxPlanNodes = 64;
constexpr size_t kMaxFastArguments = 8;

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
  if (tree->kind == VTREENODE && tree->node.op == TOK_FUNCTION) {
    if (PlanLoopNext(plan, tree)) return StepPlan::kLoopNext;
    if (PlanCall(plan, tree)) return StepPlan::kCall;
  } else {
    plan.root = PlanNumber(plan, tree, 0, true);
    if (plan.root >= 0) return StepPlan::kNumber;
  }
  plan.nodes.clear();
  plan.arguments.clear();
  plan.function = nullptr;
  plan.handler = nullptr;
  plan.targetRead = -1;
  return StepPlan::kGeneral;
}

// Two numbers combine into a number, never an error, by the evaluator's own rules;
// arithmetic is done here.
inline double Combine(tToken op, double left, double right) {
  switch (op) {
    case TOK_PLUS:
      return left + right;
    case TOK_MINUS:
      return left - right;
    case TOK_TIMES:
      return left * right;
    case TOK_DIVIDE:
      return left / right;
    default: {
      double result = 0;
      CombineNumbers(op, left, right, &result);
      return result;
    }
  }
}

// The number into a value that is empty, as MakeNumberValue makes it.
void PutNumber(tValue* out, double number) {
  out->kind = VNUMBER;
  out->number = number;
}

inline bool ReadVariable(CCompiler& compiler, FastNode& node, double* out) {
  CIdentifier* found = ResolveName(compiler.nameTable, node.site);
  if (found == nullptr || (node.site.facts & kPlainValue) == 0) return false;
  const tValue& value = static_cast<CVariable*>(found)->value;
  if (value.kind != VNUMBER) return false;
  *out = value.number;
  node.read = found;
  return true;
}

bool ReadCompound(CCompiler& compiler, StepPlan& plan, const FastNode& node, double* out);

inline bool ReadLeaf(CCompiler& compiler, FastNode& node, double* out) {
  if (node.kind == FastNode::kConstant) {
    *out = node.number;
    return true;
  }
  return ReadVariable(compiler, node, out);
}

inline bool IsLeaf(const FastNode& node) {
  return node.kind == FastNode::kConstant || node.kind == FastNode::kRead;
}

// Leaves, and operators over two leaves (the usual step), are read in place; deeper trees
// apart.
inline bool ReadNumber(CCompiler& compiler, StepPlan& plan, int16_t index, double* out) {
  FastNode& node = plan.nodes[size_t(index)];
  if (IsLeaf(node)) return ReadLeaf(compiler, node, out);
  if (node.kind == FastNode::kOperator) {
    FastNode& left = plan.nodes[size_t(node.left)];
    FastNode& right = plan.nodes[size_t(node.right)];
    if (IsLeaf(left) && IsLeaf(right)) {
      double a = 0, b = 0;
      if (!ReadLeaf(compiler, left, &a) || !ReadLeaf(compiler, right, &b)) return false;
      *out = Combine(node.op, a, b);
      return true;
    }
  }
  return ReadCompound(compiler, plan, node, out);
}

bool ReadCompound(CCompiler& compiler, StepPlan& plan, const FastNode& node, double* out) {
  double left = 0;
  if (!ReadNumber(compiler, plan, node.left, &left)) return false;
  if (node.kind == FastNode::kUnary) {
    *out = ApplyUnaryToNumber(node.op, left);
    return true;
  }
  if (node.kind == FastNode::kOperator) {
    double right = 0;
    if (!ReadNumber(compiler, plan, node.right, &right)) return false;
    *out = Combine(node.op, left, right);
    return true;
  }
  bool leftTrue = IsTrue(left);
  if (node.kind == FastNode::kAnd && !leftTrue) return *out = 0, true;
  if (node.kind == FastNode::kOr && leftTrue) return *out = 1, true;
  return ReadNumber(compiler, plan, node.right, out);
}

// The argument lists of calls in progress, one per level of nesting, kept for their room.
thread_local std::vector<std::unique_ptr<tParamList>> tArgumentLists;
thread_local size_t tCallNesting = 0;

FastOutcome Call(CCompiler& compiler, StepPlan& plan, tValue* out) {
  // Only the values in use are made: clearing all of them costs more than a short call.
  union Arguments {
    Arguments() {}
    tValue values[kMaxFastArguments];
  } slots;
  tValue* arguments = slots.values;
  size_t count = plan.arguments.size();
  for (size_t i = 0; i < count; ++i) {
    ::new (static_cast<void*>(&arguments[i])) tValue;
    arguments[i].kind = VNUMBER;
    if (!ReadNumber(compiler, plan, plan.arguments[i], &arguments[i].number)) {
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
  if (compiler.error == 0) return FastOutcome::kDone;
  KillOperand(out);
  MakeErrorValue(out, compiler.error);
  return FastOutcome::kFailed;
}

}  // namespace

uint64_t gResolvedNamesEpoch = 1;

void BeginEvaluation(CCompiler& compiler) {
  compiler.error = 0;
  compiler.errorPosition = 0;
  compiler.unknownName[0] = 0;
}

bool ReadPlannedNumber(CCompiler& compiler, StepPlan& plan, int16_t node, double* out) {
  return ReadNumber(compiler, plan, node, out);
}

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
  if (step.op == STEP_LET && plan.shape == StepPlan::kNumber && plan.target.name != nullptr) {
    plan.fused = StepPlan::kNumberLet;
  }
  if (step.op == STEP_RETURN && plan.shape == StepPlan::kNumber) plan.fused = StepPlan::kNumberReturn;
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

StepPlan& StepPlans::Make(int32_t index, const std::vector<tStep>& steps) {
  if (planned_.size() <= size_t(index)) planned_.resize(size_t(index) + 1, nullptr);
  StepPlan& plan = plans_.emplace_back();
  PlanStep(plan, steps[size_t(index)], steps);
  planned_[size_t(index)] = &plan;
  return plan;
}

namespace {

inline bool NumberLet(CCompiler& compiler, StepPlan& plan) {
  CIdentifier* found = ResolveName(compiler.nameTable, plan.target);
  if (found == nullptr || (plan.target.facts & kPlainVariable) == 0) return false;
  tValue& value = static_cast<CVariable*>(found)->value;
  if (value.kind != VNUMBER) return false;
  double number = 0;
  if (!ReadNumber(compiler, plan, plan.root, &number)) return false;
  value.number = number;
  return true;
}

// The step after the jump's target when that is the test of a foreach over a numeric
// range, advanced here: the first step of the body or the loop's exit, with the function
// the test calls; -1 otherwise.
inline int32_t PassLoopTest(CCompiler& compiler, StepPlan& plan, StepPlans& plans,
                            const tValue** function) {
  if (plan.targetPlan == nullptr) plan.targetPlan = &plans.For(plan.jump, compiler.steps);
  StepPlan& test = *plan.targetPlan;
  if (test.shape != StepPlan::kLoopNext) return -1;
  CIdentifier* loop = ResolveName(compiler.nameTable, test.loop);
  if (loop == nullptr || (test.loop.facts & kRange) == 0) return -1;
  *function = test.function;
  if (static_cast<CForLoopNumericRangeIdent*>(loop)->Next()) return plan.jump + 1;
  return compiler.steps[size_t(plan.jump)].b->jump;
}

}  // namespace

bool RunFusedSteps(CCompiler& compiler, StepPlans& plans, uint8_t& stepCounter, double* returned) {
  // Kept apart while the steps run: a byte in memory would be read again after every store.
  uint8_t counter = stepCounter;
  // What each step leaves in the compiler as the evaluator would, set once at the end:
  // nothing the steps do in between reads it.
  bool evaluated = false;
  bool returning = false;
  const tValue* called = nullptr;
  int32_t pc = compiler.pc;
  const size_t count = compiler.steps.size();
  while (pc >= 0 && size_t(pc) < count && counter != 255) {
    StepPlan& plan = plans.For(pc, compiler.steps);
    if (plan.fused == StepPlan::kNumberLet) {
      if (!NumberLet(compiler, plan)) break;
      evaluated = true;
      ++pc;
    } else if (plan.fused == StepPlan::kNumberTest) {
      double condition = 0;
      if (!ReadNumber(compiler, plan, plan.root, &condition)) break;
      evaluated = true;
      // Not-a-number counts as true.
      pc = condition == 0 ? plan.jump : pc + 1;
    } else if (plan.fused == StepPlan::kJump) {
      int32_t next =
          plan.toLoopTest && counter != 254 ? PassLoopTest(compiler, plan, plans, &called) : -1;
      if (next >= 0) {
        evaluated = true;
        // The loop's test is a step of its own.
        ++counter;
        pc = next;
      } else {
        pc = plan.jump;
      }
    } else if (plan.fused == StepPlan::kNumberReturn) {
      if (!ReadNumber(compiler, plan, plan.root, returned)) break;
      evaluated = true;
      returning = true;
      ++counter;
      break;
    } else {
      break;
    }
    ++counter;
  }
  compiler.pc = pc;
  stepCounter = counter;
  if (evaluated) BeginEvaluation(compiler);
  if (called != nullptr) compiler.pendingCall = *called;
  return returning;
}

FastOutcome FastValue(CCompiler& compiler, StepPlan& plan, tValue* out) {
  switch (plan.shape) {
    case StepPlan::kNumber: {
      double number = 0;
      if (!ReadNumber(compiler, plan, plan.root, &number)) return FastOutcome::kDeclined;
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
