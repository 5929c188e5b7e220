// The virtual machine of scripts: runs a handler's steps in a frame of its own, calls
// handlers from expressions, stops at the user's request, limits recursion, reports a
// failing chain of calls once, and profiles scripts that ask for it.
//
// Scripts run on the caller's thread, which is the main thread: alerts, the progress
// window and the user's stop all live there. Handler calls nest through the expression
// evaluator, so every level of script recursion is several C++ frames deep; besides the
// limit of 300 levels, a call that would leave too little of the native stack fails as a
// call too deep, so no script can overflow the stack of the thread it runs on.
//
// Steps whose trees have a plan (stepplans.h) run without the tree evaluator; runs of
// steps that only read numbers, store one, jump or return one go in one go, with the
// names they read found once: a frame's own variables stay found across calls, checked in
// place. A handler called with numbers (from such a step, an expression or C++) starts
// without a frame, its parameters numbers held by position; the frame is made, holding
// them as they stand, only when a step needs the general machine, and binds them to the
// parameter variables the last call at that depth left. The frames of calls are kept per
// call depth, so a pass of a loop of numeric steps or of handler calls allocates nothing,
// and a call in which only such steps ran leaves every name found, the caller's and its
// own.
//
// At run time the compiler's Error only records the error (the evaluator's locals are
// not exception-safe); each step checks for it and throws a run-time error from here.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "parser/values.h"
#include "parser/compiler/compiler.h"
#include "parser/compiler/stepplans.h"
#include "parser/evaluator.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"

CHandler* current_handler = nullptr;
bool gExecutingPrivilegedHandler = false;

namespace {

constexpr int16_t kErrStackLimit = 55;
constexpr int16_t kErrHandlerNotDefined = 54;
constexpr uint32_t kBreakCheckTicks = 10;
// The native stack a call leaves for the steps it runs and the built-ins they call; a call
// that would leave less fails as too deep. A quarter of the stack where that is less.
constexpr size_t kStackReserveBytes = size_t(1) << 20;

int32_t gCallDepth = 0;
bool gReported = false;  // the failure of the current chain has been shown
CCompiler* gRunningCompiler = nullptr;  // the compiler whose step is running
bool gScriptProgressShown = false;      // until the outermost call ends
uint8_t gStepCounter = 0;
uint32_t gLastBreakCheck = 0;

// Whether this thread's stack is too nearly used up for one more handler call. Each level
// of script recursion costs several evaluator frames, so the limit of 300 levels alone
// would not keep a small stack, or a call made from deep inside an expression, safe.
// The lowest address of this thread's stack that a call may reach: the stack's end plus
// the reserve. Worked out on the thread's first call; 1 where the stack is unknown.
uintptr_t LowestUsableStack() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 1;
  void* lowest = nullptr;
  size_t size = 0;
  bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
  pthread_attr_destroy(&attributes);
  if (!known) return 1;
  return reinterpret_cast<uintptr_t>(lowest) + std::min(kStackReserveBytes, size / 4);
}

thread_local uintptr_t tLowestUsableStack = 0;

inline bool NativeStackExhausted() {
  if (tLowestUsableStack == 0) tLowestUsableStack = LowestUsableStack();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < tLowestUsableStack;
}

// What the end of every call leaves: the progress window a long script showed closes with
// the outermost call, and no handler's privilege outlasts its call.
void EndCall() {
  if (gCallDepth == 0 && gScriptProgressShown) {
    gScriptProgressShown = false;
    if (gProgressHooks.close) gProgressHooks.close();
  }
  gExecutingPrivilegedHandler = false;
}

void ReferenceName(const tValue* reference, StringPtr name) {
  name[0] = 0;
  if (reference != nullptr && IsReferenceKind(reference->kind) && reference->ident != nullptr) {
    reference->ident->GetName(name);
  }
}

// The frames of handler calls made by scripts, a few per call depth. When a call ends its
// table and its plain variables are kept for the next call at that depth, so that calls
// allocate nothing once their depth has been reached before. When the call left nothing
// in its frame but its parameters, untouched but for their values, they stay in the table
// (their values freed), and the next call of the same handler with as many arguments
// finds them there instead of making and inserting them again.
class FramePool {
 public:
  // A frame over the module for a call at this depth; null while that one is in use. It
  // may still hold the parameters the last call there left.
  // Of the frames kept at the depth, the handler's own by a hash of it: handlers called in
  // turn (an event's at each level of its name, in script after script) each find their
  // parameters again, unless another took the place since.
  CNameTable* Acquire(int32_t depth, CNameTable* module, const CHandler* handler) {
    if (depth < 0 || depth > CCompiler::kMaxCallDepth + 1) return nullptr;
    while (depths_.size() <= size_t(depth)) {
      depths_.emplace_back();
      depths_.back().slots.resize(depths_.size() <= kEventDepths ? kKeptFrames : kKeptDeeper);
    }
    Depth& at = depths_[size_t(depth)];
    if (at.inUse) return nullptr;
    at.active = Place(at, handler);
    at.inUse = true;
    Slot& slot = at.slots[at.active];
    if (slot.table == nullptr) {
      slot.table = new CNameTable;
      slot.table->INameTable(module);
    }
    slot.table->parent = module;
    slot.table->referenced = false;
    slot.table->frame = true;
    return slot.table;
  }
  // Whether the frame holds, in this order, parameters of exactly these names from the
  // last call of the handler; otherwise it is emptied.
  bool HoldsParameters(int32_t depth, const CHandler* handler, const std::string* names,
                       size_t count) {
    Slot& slot = Active(depth);
    bool holds = slot.keptFor == handler && slot.parameters.size() == count;
    for (size_t i = 0; holds && i < count; ++i) {
      // A name cut to fit a variable is never held: it is made again.
      ConstStringPtr kept = slot.parameters[i]->GetName();
      const std::string& name = names[i];
      holds = kept[0] == name.size();
      // Names are short: a call of memcmp costs more than the bytes.
      for (size_t at = 0; holds && at < name.size(); ++at) holds = kept[at + 1] == uint8_t(name[at]);
    }
    if (!holds) Empty(slot);
    return holds;
  }
  CVariable* Parameter(int32_t depth, size_t index) {
    return Active(depth).parameters[index];
  }
  // A variable of the name as MakeVariable(name, VNUMBER, 0.0) makes it, a parameter of
  // the call.
  CVariable* Variable(int32_t depth, ConstStringPtr name) {
    Slot& slot = Active(depth);
    CVariable* variable = nullptr;
    if (slot.spare.empty()) {
      variable = MakeVariable(name, VNUMBER, 0.0);
    } else {
      variable = slot.spare.back();
      slot.spare.pop_back();
      variable->IVariable(name);
      MakeNumberValue(&variable->value, 0.0);
    }
    slot.parameters.push_back(variable);
    return variable;
  }
  // Ends the call of `handler` in the frame; `clean`: only fused steps ran in it, so it
  // holds its parameters as they were bound.
  void Release(int32_t depth, CNameTable* frame, const CHandler* handler, bool clean) {
    Depth& at = depths_[size_t(depth)];
    at.inUse = false;
    Slot& slot = at.slots[at.active];
    if (clean || OnlyParameters(slot, frame)) {
      for (CVariable* parameter : slot.parameters) FreeValue(&parameter->value);
      slot.keptFor = handler;
      return;
    }
    Empty(slot);
  }

 private:
  static constexpr size_t kSpareVariables = 8;
  // Events call their handlers from the first depths: there enough are kept that those of
  // an event over a hundred scripts, three each, keep theirs; deeper calls keep a few.
  static constexpr size_t kEventDepths = 4;
  static constexpr size_t kKeptFrames = 1024;
  static constexpr size_t kKeptDeeper = 16;
  static constexpr size_t kProbes = 8;
  struct Slot {
    CNameTable* table = nullptr;
    std::vector<CVariable*> spare;
    std::vector<CVariable*> parameters;  // of the last call, in order
    const CHandler* keptFor = nullptr;   // whose parameters the idle table holds
  };
  struct Depth {
    std::vector<Slot> slots;
    size_t active = 0;  // the slot of the call in progress, or of the last one
    bool inUse = false;
  };
  // The handler's own place among the few after its hash, else a free one there, else
  // its first (whose frame is then emptied for it).
  static size_t Place(const Depth& at, const CHandler* handler) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(handler);
    const size_t kept = at.slots.size();
    const size_t home = size_t((key >> 4) ^ (key >> 14)) % kept;
    size_t free = kept;
    for (size_t probe = 0; probe < kProbes; ++probe) {
      const size_t place = (home + probe) % kept;
      const Slot& slot = at.slots[place];
      if (slot.keptFor == handler) return place;
      if (free == kKeptFrames && slot.keptFor == nullptr) free = place;
    }
    return free != kept ? free : home;
  }
  Slot& Active(int32_t depth) {
    Depth& at = depths_[size_t(depth)];
    return at.slots[at.active];
  }

  // Whether the table holds the call's parameters and nothing else, each still a plain
  // variable with nothing but its value changed.
  static bool OnlyParameters(const Slot& slot, CNameTable* frame) {
    if (frame->GetNumItems() != int32_t(slot.parameters.size())) return false;
    for (CVariable* parameter : slot.parameters) {
      // Membership first: a parameter replaced by the call is not to be read.
      if (frame->FindIndex(parameter) == 0) return false;
      if (typeid(*parameter) != typeid(CVariable)) return false;
      const CVariable& v = *parameter;
      if (v.permanent || v.evaluating || !v.isVolatile || v.persistent || v.shared ||
          v.property || v.fixedFor != nullptr || v.objectNumber != 0) {
        return false;
      }
    }
    return true;
  }

  // Empties the frame as DisposeAll would, keeping it and its plain variables.
  void Empty(Slot& slot) {
    CNameTable* frame = slot.table;
    slot.parameters.clear();
    slot.keptFor = nullptr;
    if (frame == nullptr) return;
    for (int32_t i = frame->GetNumItems(); i >= 1 && slot.spare.size() < kSpareVariables; --i) {
      CIdentifier* item = frame->IdentifierAt(i);
      if (typeid(*item) != typeid(CVariable)) continue;
      auto* variable = static_cast<CVariable*>(item);
      frame->Remove(variable);
      KillOperand(&variable->value);
      // Made new again in place, so that nothing of its last use is left on it.
      variable->~CVariable();
      slot.spare.push_back(::new (static_cast<void*>(variable)) CVariable);
    }
    frame->DisposeItems();
  }

  std::vector<Depth> depths_;
};

// Scripts run on the main thread, one chain of calls at a time.
FramePool& ScriptFrames() {
  static FramePool* pool = new FramePool;
  return *pool;
}

// The frame of one call of a handler, from the pool unless its depth's frame is taken, and
// emptied however the call ends.
class CallFrame {
 public:
  CallFrame(CNameTable* module, const CHandler* handler) : depth_(gCallDepth), handler_(handler) {
    table_ = ScriptFrames().Acquire(depth_, module, handler);
    pooled_ = table_ != nullptr;
    if (!pooled_) {
      table_ = new CNameTable;
      table_->INameTable(module);
      table_->frame = true;
    }
  }
  ~CallFrame() {
    if (pooled_) {
      ScriptFrames().Release(depth_, table_, handler_, clean_ && !replaced_);
    } else {
      table_->DisposeAll();
    }
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  CNameTable* Table() const { return table_; }
  // Only fused steps ran in the frame.
  void SetClean(bool clean) { clean_ = clean; }
  // Gives the parameters of these names the numbers; true when they are the variables
  // the last call at this depth left, found where they were.
  bool BindNumbers(const std::string* names, const double* numbers, size_t count) {
    if (pooled_ && ScriptFrames().HoldsParameters(depth_, handler_, names, count)) {
      for (size_t i = 0; i < count; ++i) {
        // Freed when the last call ended: nothing to free, nothing else to clear.
        tValue& value = ScriptFrames().Parameter(depth_, i)->value;
        value.kind = VNUMBER;
        value.number = numbers[i];
      }
      return true;
    }
    for (size_t i = 0; i < count; ++i) {
      Str255 name;  // the variable cuts it to its length
      StdToP(names[i], name);
      CVariable* parameter = pooled_ ? ScriptFrames().Variable(depth_, name)
                                     : MakeVariable(name, VNUMBER, 0.0);
      parameter->value.number = numbers[i];
      // A parameter of the same name as an earlier one replaces it, which is then gone.
      if (table_->Insert(parameter)) replaced_ = true;
    }
    return false;
  }
  // Gives the parameters of these names the arguments' values, each moved out of its
  // argument.
  void BindParameters(const std::string* names, tValue* const* arguments, size_t count) {
    if (pooled_ && ScriptFrames().HoldsParameters(depth_, handler_, names, count)) {
      // Plain variables whose values were freed when the last call ended.
      for (size_t i = 0; i < count; ++i) {
        MoveValue(arguments[i], &ScriptFrames().Parameter(depth_, i)->value);
      }
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      Str255 name;  // the variable cuts it to its length
      StdToP(names[i], name);
      CVariable* parameter = pooled_ ? ScriptFrames().Variable(depth_, name)
                                     : MakeVariable(name, VNUMBER, 0.0);
      parameter->SetValue(arguments[i]);
      table_->Insert(parameter);
    }
  }

 private:
  int32_t depth_;
  const CHandler* handler_;
  CNameTable* table_ = nullptr;
  bool pooled_ = false;
  bool clean_ = false;
  bool replaced_ = false;  // a parameter replaced another of its name
};

}  // namespace

namespace {

// The plan of every step while plans are off: the evaluator runs its tree.
StepPlan& NoPlan() {
  static StepPlan general = [] {
    StepPlan plan;
    plan.shape = StepPlan::kGeneral;
    return plan;
  }();
  return general;
}

}  // namespace

// Saves what a call changes in the compiler and restores it however the call ends.
class ScriptMachine {
 public:
  // `how`, when given: the frame is as the last call in it left it, so names found there
  // stay found; a failure at the entry belongs to a chain whose report is made already.
  ScriptMachine(CCompiler& compiler, CNameTable* frame, int32_t entry, const StepsEntry* how)
      : compiler_(compiler),
        table_(compiler.nameTable),
        pc_(compiler.pc),
        base_(compiler.operandBase),
        treeMode_(compiler.treeMode),
        compiling_(compiler.compiling),
        running_(gRunningCompiler) {
    ++gCallDepth;
    gRunningCompiler = &compiler;
    if (how == nullptr || how->failure == 0) gReported = false;
    if (how == nullptr || !how->namesKept) ForgetResolvedNames();
    // The operands of the calls in progress are set aside, so that each call has the
    // whole operand stack; none of them is touched until this call ends.
    saved_.assign(compiler.operands, compiler.operands + compiler.operandCount);
    for (int16_t i = 0; i < compiler.operandCount; ++i) compiler.operands[i] = tValue();
    compiler.operandCount = 0;
    compiler.operandBase = 0;
    compiler.nameTable = frame;
    compiler.pc = entry;
    compiler.treeMode = false;
    compiler.compiling = false;
  }
  ~ScriptMachine() {
    compiler_.FreeOperands();
    std::copy(saved_.begin(), saved_.end(), compiler_.operands);
    compiler_.operandCount = int16_t(saved_.size());
    compiler_.nameTable = table_;
    compiler_.pc = pc_;
    compiler_.operandBase = base_;
    compiler_.treeMode = treeMode_;
    compiler_.compiling = compiling_;
    --gCallDepth;
    gRunningCompiler = running_;
    // Fused steps change no name table: what the caller found stays found.
    if (!clean_) ForgetResolvedNames();
    EndCall();
  }
  ScriptMachine(const ScriptMachine&) = delete;
  ScriptMachine& operator=(const ScriptMachine&) = delete;

  // Runs the steps until a return; throws Exception on a run-time error.
  void Run(CHandler* handler, tValue* result, const StepsEntry* how);
  // Whether only fused steps ran, and calls of handlers in which only they ran.
  bool Clean() const { return clean_; }
  void Unclean() { clean_ = false; }

 private:
  void CountStep();
  // Evaluates a step's tree, by its plan where it can; a raised error becomes a run-time
  // error. Answers whether the plan gave the value.
  bool StepValue(const tValue* tree, StepPlan& plan, tValue* out);
  void Let(const tStep& step, StepPlan& plan);
  // Assigns the value of a let step to its target; true when that only set the number of
  // a variable that held one.
  bool Assign(const tStep& step, StepPlan& plan, tValue& value);
  void EndLoop(const tStep& step);
  // What an evaluate step does with its value: an error stops the handler.
  void Discard(tValue& value);
  // Ends the step at the program counter, a handler call whose value the fused steps could
  // not place, or that failed; true when the step was a return.
  bool FinishCall(FusedEnd end, tValue& value, tValue* result);

 public:
  // Calls made directly from fused steps: in a frame, or without one while they can.
  static bool RunInFrame(CCompiler& owner, CHandler* handler, CNameTable* module,
                         const double* numbers, size_t bound, int32_t entry, StepsEntry& how,
                         tValue* out);
  // `parameters`: the arguments, which become the parameters and change with them.
  static bool RunWithoutFrame(CCompiler& owner, CHandler* handler, CNameTable* module,
                              double* parameters, size_t bound, tValue* out);

 private:

  CCompiler& compiler_;
  CNameTable* table_;
  int32_t pc_;
  int16_t base_;
  bool treeMode_;
  bool compiling_;
  CCompiler* running_;
  std::vector<tValue> saved_;
  bool clean_ = true;
};

bool ScriptMachine::StepValue(const tValue* tree, StepPlan& plan, tValue* out) {
  if (tree == nullptr) compiler_.RuntimeError(41);
  FastOutcome outcome = FastValue(compiler_, plan, out);
  // Only a numeric plan leaves every name where it was.
  if (outcome != FastOutcome::kDone || plan.shape != StepPlan::kNumber) ForgetResolvedNames();
  if (outcome == FastOutcome::kDone) return true;
  if (outcome == FastOutcome::kDeclined && compiler_.Evaluate(tree, out)) {
    ForgetResolvedNames();
    return false;
  }
  ForgetResolvedNames();
  int16_t number = compiler_.error;
  KillOperand(out);
  compiler_.RuntimeError(number);
}

void ScriptMachine::Let(const tStep& step, StepPlan& plan) {
  tValue value;
  StepValue(step.b, plan, &value);
  Assign(step, plan, value);
}

bool ScriptMachine::Assign(const tStep& step, StepPlan& plan, tValue& value) {
  const tValue* target = step.a;
  CNameTable* frame = compiler_.nameTable;
  if (value.kind == VLOOPCONTROL) {
    // A new loop domain takes the loop variable's name in the frame.
    auto* domain = dynamic_cast<CVariable*>(value.ident);
    if (domain == nullptr) compiler_.RuntimeError(41);
    Str63 name;
    ReferenceName(target, name);
    domain->SetName(name);
    frame->Insert(domain);
    return false;
  }
  CVariable* variable = nullptr;
  bool made = false;
  if (target->kind == VTREENODE && target->node.op == TOK_LBRACKET) {
    Str63 name;
    ReferenceName(target->node.left, name);
    auto* array = dynamic_cast<CVariable*>(frame->Lookup(name));
    if (array == nullptr || !array->IsArray()) {
      KillOperand(&value);
      compiler_.RuntimeError(kErrExpectedArray);
    }
    tValue index;
    if (!compiler_.Evaluate(target->node.right, &index)) {
      int16_t number = compiler_.error;
      KillOperand(&index);
      KillOperand(&value);
      compiler_.RuntimeError(number);
    }
    variable = array->GetIndexedValue(&index);
    made = true;  // the element may be new
    KillOperand(&index);
  } else {
    Str63 written;
    ConstStringPtr name = written;
    if (plan.target.name != nullptr) {
      name = plan.target.name->GetName();
      variable = AsVariable(ResolveName(frame, plan.target), plan.target);
    } else {
      ReferenceName(target, written);
      variable = dynamic_cast<CVariable*>(frame->Lookup(written));
    }
    if (variable != nullptr && !variable->Mutable()) {
      KillOperand(&value);
      compiler_.RuntimeError(39);
    }
    if (variable == nullptr) {
      variable = MakeVariable(name, VNUMBER, 0.0);
      frame->Insert(variable);
      made = true;
    }
  }
  // A number over a number frees nothing, and only the number of such a value is set: a
  // whole copy of the value just made would stall the processor's store forwarding.
  if (variable->value.kind == VNUMBER && value.kind == VNUMBER) {
    variable->value.number = value.number;
    return !made;
  }
  variable->SetValue(&value);
  return false;
}

void ScriptMachine::Discard(tValue& value) {
  if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
  if (value.kind == VERROR) {
    compiler_.error = value.error;
    compiler_.runtimeText = GetLastErrorFromLog();
    throw Exception(value.error, compiler_.runtimeText.c_str());
  }
  KillOperand(&value);
}

void ScriptMachine::EndLoop(const tStep& step) {
  Str63 name;
  ReferenceName(step.a, name);
  CNameTable* frame = compiler_.nameTable;
  CIdentifier* domain = nullptr;
  {
    ScopedSetting<CNameTable*> alone(frame->parent, nullptr);
    domain = frame->Lookup(name);
  }
  if (domain == nullptr) return;
  frame->Remove(domain);
  domain->Dispose();
}

bool DirectCallAllowed() {
  return gCallDepth < CCompiler::kMaxCallDepth && !NativeStackExhausted();
}

void EndCallAnsweredInPlace() {
  gReported = false;
  EndCall();
}

bool BreakCheckDue() {
  return GetCurrentTicks() - gLastBreakCheck >= kBreakCheckTicks;
}

// Every 256 steps, at most every 10 ticks, the user may stop the script.
void ScriptMachine::CountStep() {
  if (++gStepCounter != 0) return;
  uint32_t now = GetCurrentTicks();
  if (now - gLastBreakCheck < kBreakCheckTicks) return;
  gLastBreakCheck = now;
  bool stop = compiler_.UserBreak();
  ForgetResolvedNames();
  if (stop) {
    compiler_.error = kErrUserBreak;
    throw Exception(kErrUserBreak, "user stopped script");
  }
}

void ScriptMachine::Run(CHandler* handler, tValue* result, const StepsEntry* how) {
  using Clock = std::chrono::steady_clock;
  bool elevated = handler != nullptr && handler->elevated;
  StepPlans& plans = *compiler_.plans;
  if (how != nullptr && (how->failure != 0 || how->called != nullptr)) {
    gExecutingPrivilegedHandler = elevated;
    tValue failed;
    if (how->failure != 0) MakeErrorValue(&failed, how->failure);
    FusedEnd end = how->failure != 0 ? FusedEnd::kCallFailed : FusedEnd::kCalled;
    if (FinishCall(end, how->failure != 0 ? failed : *how->called, result)) return;
  }
  for (;;) {
    gExecutingPrivilegedHandler = elevated;
    // Steps that only read numbers, store one, jump, return one or call a handler with
    // numbers run in one go; the names they found stay found for the next such step. The
    // step they stop before runs here.
    if (compiler_.runPlans && !compiler_.profiling) {
      tValue value;
      FusedEnd end = RunFusedSteps(compiler_, plans, gStepCounter, &value);
      if (end != FusedEnd::kStep) {
        if (FinishCall(end, value, result)) return;
        continue;
      }
    }
    CountStep();
    if (compiler_.operandCount > compiler_.operandBase) compiler_.FreeOperands();
    if (compiler_.pc < 0 || size_t(compiler_.pc) >= compiler_.steps.size()) {
      compiler_.RuntimeError(41);
    }
    StepPlan& plan = compiler_.runPlans ? plans.For(compiler_.pc, compiler_.steps) : NoPlan();
    tStep& step = compiler_.steps[size_t(compiler_.pc)];
    clean_ = false;
    Clock::time_point started;
    if (compiler_.profiling) started = Clock::now();
    bool jumped = false;
    switch (step.op) {
      case STEP_LET:
        Let(step, plan);
        break;
      case STEP_JUMPIFFALSE: {
        tValue condition;
        StepValue(step.a, plan, &condition);
        if (condition.kind != VNUMBER) compiler_.ForceNumeric(&condition);
        if (condition.kind == VERROR) compiler_.RuntimeError(condition.error);
        if (!IsTrue(condition.number)) {
          compiler_.pc = step.b->jump;
          jumped = true;
        }
        break;
      }
      case STEP_EVALUATE: {
        tValue value;
        StepValue(step.a, plan, &value);
        Discard(value);
        break;
      }
      case STEP_JUMP:
        compiler_.pc = step.a->jump;
        jumped = true;
        break;
      case STEP_RETURN:
        if (step.a != nullptr) {
          tValue value;
          StepValue(step.a, plan, &value);
          MoveValue(&value, result);
        }
        return;
      case STEP_ENDLOOP:
        EndLoop(step);
        break;
      default:
        compiler_.RuntimeError(41);
    }
    if (compiler_.profiling) {
      step.micros += std::chrono::duration<double, std::micro>(Clock::now() - started).count();
    }
    ForgetResolvedNames();
    if (!jumped) ++compiler_.pc;
  }
}

bool ScriptMachine::FinishCall(FusedEnd end, tValue& value, tValue* result) {
  if (end == FusedEnd::kReturned) {
    MoveValue(&value, result);
    return true;
  }
  if (end == FusedEnd::kCallFailed) {
    // As a failing call raises its error in the caller's step.
    ForgetResolvedNames();
    int16_t number = value.error;
    FreeValue(&value);
    compiler_.RuntimeError(number);
  }
  const tStep& step = compiler_.steps[size_t(compiler_.pc)];
  switch (step.op) {
    case STEP_LET:
      if (!Assign(step, compiler_.plans->For(compiler_.pc, compiler_.steps), value)) {
        clean_ = false;
        ForgetResolvedNames();
      }
      break;
    case STEP_EVALUATE:
      Discard(value);
      break;
    default:
      MoveValue(&value, result);
      return true;
  }
  ++compiler_.pc;
  return false;
}

// The handler's steps in a frame of the pool, the parameters given the numbers.
bool ScriptMachine::RunInFrame(CCompiler& owner, CHandler* handler, CNameTable* module, const double* numbers,
                size_t bound, int32_t entry, StepsEntry& how, tValue* out) {
  CallFrame frame(module, handler);
  bool clean = false;
  how.namesKept = frame.BindNumbers(handler->parameterNames.data(), numbers, bound);
  how.clean = &clean;
  bool succeeded = owner.RunSteps(handler, entry, frame.Table(), out, &how);
  frame.SetClean(clean);
  return succeeded;
}

// The handler's steps without a frame while they are fused steps, its parameters numbers
// by position; a frame holding them as they then stand is made only for a step that needs
// one, which runs on from there. Answers as RunSteps does.
bool ScriptMachine::RunWithoutFrame(CCompiler& owner, CHandler* handler, CNameTable* module,
                                    double* parameters, size_t bound, tValue* out) {
  Scope scope = Scope::WithoutFrame(module, parameters, bound, handler);
  // What the machine sets for a call, and sets back after it.
  int32_t callerPc = owner.pc;
  owner.pc = handler->entry;
  ++gCallDepth;
  gReported = false;
  tValue value;
  FusedEnd end = RunFused(owner, *owner.plans, gStepCounter, scope, &value);
  --gCallDepth;
  int32_t stop = owner.pc;
  owner.pc = callerPc;
  if (end == FusedEnd::kReturned) {
    MoveValue(&value, out);
    EndCall();
    return true;
  }
  StepsEntry how;
  if (end == FusedEnd::kCalled) how.called = &value;
  if (end == FusedEnd::kCallFailed) how.failure = value.error;
  bool succeeded = RunInFrame(owner, handler, module, parameters, bound, stop, how, out);
  FreeValue(&value);
  return succeeded;
}

FastOutcome CallHandlerDirectly(CCompiler& caller, StepPlan& plan, double* arguments,
                                size_t count, tValue* out) {
  CHandler* handler = plan.handler;
  CCompiler* owner = handler->owner;
  // Too deep a call fails through the general road, which reports it.
  if (owner == nullptr || count > kMaxFastArguments || gCallDepth >= CCompiler::kMaxCallDepth ||
      NativeStackExhausted()) {
    return FastOutcome::kDeclined;
  }
  // What the evaluator and the built-in behind handler calls leave; the result preset to 1.
  BeginEvaluation(caller);
  caller.pendingCall = *plan.function;
  if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
  out->kind = VNUMBER;
  out->number = 1;
  CNameTable* module = owner->moduleTable;
  while (module != nullptr && module->frame) module = module->parent;
  size_t bound = std::min(handler->parameterNames.size(), count);
  current_handler = handler;
  bool succeeded = false;
  if (owner->runPlans && !owner->profiling) {
    succeeded = ScriptMachine::RunWithoutFrame(*owner, handler, module, arguments, bound, out);
  } else {
    StepsEntry how;
    succeeded = ScriptMachine::RunInFrame(*owner, handler, module, arguments, bound, handler->entry, how, out);
  }
  if (succeeded) return FastOutcome::kDone;
  // As FnDispatch_To_Handler raises the callee's failure in the caller.
  caller.Error(out->error);
  if (caller.error == 0) return FastOutcome::kDone;
  KillOperand(out);
  MakeErrorValue(out, caller.error);
  return FastOutcome::kFailed;
}

bool CCompiler::VM(CHandler* handler, int32_t entry, CNameTable* frame, tValue* result) {
  // The result may be an operand the machine sets aside, so the call works on its own.
  tValue value;
  CopyValue(result, &value);
  bool succeeded = RunSteps(handler, entry, frame, &value);
  MoveValue(&value, result);
  return succeeded;
}

namespace {

// Makes the failure the call's result and, unless the chain has already shown one, logs it
// and shows it with the line of the step of `at` that failed.
void ReportFailure(CCompiler& at, const Exception& failure, tValue* result) {
  gExecutingPrivilegedHandler = false;
  auto number = int16_t(failure.GetErrorCode());
  KillOperand(result);
  MakeErrorValue(result, number);
  if (gReported) return;
  gReported = true;
  int32_t failingLine =
      at.pc >= 0 && size_t(at.pc) < at.steps.size() ? at.steps[size_t(at.pc)].line : at.lineNumber;
  ConsoleOutput("[ERROR] runtime exception at line %d", int(failingLine));
  std::string message = ScriptErrorText(number);
  if (message.empty()) message = "Error code = " + std::to_string(number) + ": " + failure.what();
  if (number != kErrUserBreak) at.ReportError(failingLine, message);
}

}  // namespace

bool CCompiler::RunSteps(CHandler* handler, int32_t entry, CNameTable* frame, tValue* result,
                         const StepsEntry* how) {
  bool* clean = how != nullptr ? how->clean : nullptr;
  if (clean != nullptr) *clean = false;
  if (gCallDepth >= kMaxCallDepth || NativeStackExhausted()) {
    // The call that would go too deep fails at the step that made it.
    error = kErrStackLimit;
    Exception failure(kErrStackLimit, "stack overflow (recursive handler?)");
    ReportFailure(gRunningCompiler != nullptr ? *gRunningCompiler : *this, failure, result);
    return false;
  }
  ScriptMachine machine(*this, frame, entry, how);
  try {
    machine.Run(handler, result, how);
    if (clean != nullptr) *clean = machine.Clean();
    return true;
  } catch (const Exception& failure) {
    machine.Unclean();
    ReportFailure(*this, failure, result);
    error = int16_t(failure.GetErrorCode());
    return false;
  }
}

void CCompiler::RuntimeError(int16_t number) {
  error = number;
  runtimeText = ScriptErrorText(number) + " at address " + std::to_string(pc);
  throw Exception(number, runtimeText.c_str());
}

void CCompiler::ReportError(int32_t failingLine, const std::string& message) {
  char title[400];
  std::snprintf(title, sizeof title, "Run-time error in script %s at line %d",
                PToStd(moduleName).c_str(), int(failingLine));
  std::string text = "Error: " + message;
  SimpleAlert(title, text.c_str());
}

bool CCompiler::UserBreak() {
  if (gNoGUI) return false;
  if (gWatch != nullptr) gWatch->Waiting();
  // Every privilege is held here, stopping scripts (43) included.
  bool cancel = CWaitCursor::UserCancel();
  if (interruptDisable == nullptr && moduleTable != nullptr) {
    auto cached = [this](const char* name, double initial) {
      Str255 pName;
      CopyCtoPstr(name, pName, 255);
      auto* variable = dynamic_cast<CVariable*>(moduleTable->Lookup(pName));
      if (variable == nullptr) {
        variable = MakeVariable(pName, VNUMBER, initial);
        moduleTable->Insert(variable);
      }
      return variable;
    };
    progressThreshold = cached("script_progress_threshold_ticks", 40);
    interruptDisable = cached("script_interrupt_disable", 0);
  }
  bool disabled = interruptDisable != nullptr && interruptDisable->GetInteger() != 0;
  int32_t threshold = progressThreshold != nullptr ? progressThreshold->GetInteger() : 40;
  bool longWait = gWatch != nullptr && gWatch->Spinning() &&
                  int64_t(GetCurrentTicks() - gWatch->start) > int64_t(threshold);
  if (cancel || !longWait) return cancel && !disabled;
  // A script that keeps the user waiting shows a progress window whose Stop ends it.
  if (!gScriptProgressShown && gProgressHooks.openForScript != nullptr) {
    // The script host's pending progress message is not kept yet.
    gProgressHooks.openForScript("", true);
    gScriptProgressShown = true;
  }
  if (gProgressHooks.update) gProgressHooks.update();
  if (!(gProgressHooks.stopped && gProgressHooks.stopped())) return false;
  gWatch->StopSpinning();
  return !disabled;
}

std::string CCompiler::Profile() const {
  std::string out;
  if (steps.size() < 2) return out;
  double total = 0;
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    total += steps[i].micros;
    bool groupEnds = i + 2 == steps.size() || steps[i + 1].line != steps[i].line;
    if (!groupEnds) continue;
    if (total > 1000) {
      char entry[64];
      std::snprintf(entry, sizeof entry, "%4d: %7.f ms\n", int(steps[i].line), total / 1000);
      out += entry;
    }
    total = 0;
  }
  return out;
}

// --- Calling handlers ---

namespace {

// The general road of a call: a frame made for it, the arguments moved into its
// parameters. Kept apart so that calls with numbers do not pay for its setup.
[[gnu::noinline]] bool RunInNewFrame(CHandler* handler, CNameTable* module,
                                     tValue* const* values, size_t count, tValue* result) {
  CallFrame frame(module, handler);
  frame.BindParameters(handler->parameterNames.data(), values, count);
  current_handler = handler;
  return handler->owner->VM(handler, handler->entry, frame.Table(), result);
}

}  // namespace

bool RunHandler(CHandler* handler, CNameTable* table, tParamList* arguments, tValue* result) {
  if (handler == nullptr || handler->GetIdentClass() != VHANDLER) QS_FAIL("not a handler");
  FreeValue(result);
  MakeNumberValue(result, 1);
  if (handler->owner == nullptr) {
    MakeErrorValue(result, kErrHandlerNotDefined);
    return false;
  }
  CNameTable* module = table;
  while (module != nullptr && module->frame) module = module->parent;
  int32_t given = arguments != nullptr ? arguments->Count() : 0;
  size_t count = std::min(handler->parameterNames.size(), size_t(std::max(given, 0)));
  tValue* const* values = arguments != nullptr ? arguments->params.data() : nullptr;
  CCompiler& owner = *handler->owner;
  // Numbers only, and not too deep (which the machine reports): the call starts without a
  // frame, as calls from fused steps do.
  bool numbers = owner.runPlans && !owner.profiling && count <= kMaxFastArguments &&
                 gCallDepth < CCompiler::kMaxCallDepth && !NativeStackExhausted();
  for (size_t i = 0; numbers && i < count; ++i) numbers = values[i]->kind == VNUMBER;
  if (numbers) {
    double parameters[kMaxFastArguments];
    for (size_t i = 0; i < count; ++i) {
      parameters[i] = values[i]->number;
      FreeValue(values[i]);  // moved into the parameter
    }
    current_handler = handler;
    // The caller may have changed any table since it last found names.
    ForgetResolvedNames();
    double answer = 0;
    if (AnswerFromParameters(owner, handler, module, parameters, count, gStepCounter, &answer)) {
      FreeValue(result);
      result->kind = VNUMBER;
      result->number = answer;
      return true;
    }
    // The result may be an operand the machine sets aside, so the call works on its own.
    tValue value;
    CopyValue(result, &value);
    bool succeeded = ScriptMachine::RunWithoutFrame(owner, handler, module, parameters, count, &value);
    MoveValue(&value, result);
    return succeeded;
  }
  return RunInNewFrame(handler, module, values, count, result);
}

void FnDispatch_To_Handler(CParser* parser, tParamList* arguments, tValue* result) {
  if (parser == nullptr) {
    KillOperand(result);
    return MakeErrorValue(result, kErrHandlerNotDefined);
  }
  auto* handler = parser->pendingCall.kind == VFUNCTION
                      ? AsHandler(parser->pendingCall.function.variable)
                      : nullptr;
  if (handler == nullptr) return parser->Error(kErrHandlerNotDefined);
  // A failure earlier in the same step stops the handlers after it from running.
  if (parser->error != 0) return;
  if (handler->owner == nullptr) {
    Str63 name;
    handler->GetName(name);
    CHandler* bound = nullptr;
    if (PToStd(name).find(':') != std::string::npos && parser->nameTable != nullptr) {
      bound = dynamic_cast<CHandler*>(parser->nameTable->LookupIgnoring(name, handler));
    }
    if (bound == nullptr || bound->owner == nullptr) {
      ConsoleOutput("[ERROR] handler %#s not defined or not loaded", name);
      KillOperand(result);
      MakeErrorValue(result, kErrHandlerNotDefined);
      return;
    }
    handler = bound;
  }
  if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
  if (!RunHandler(handler, handler->owner->moduleTable, arguments, result)) {
    parser->Error(result->error);
  }
}

void Fn_GetProfile(CParser* parser, tParamList*, tValue* result) {
  auto* compiler = dynamic_cast<CCompiler*>(parser);
  KillOperand(result);
  MakeTextValue(result, compiler != nullptr ? compiler->Profile() : std::string());
}
