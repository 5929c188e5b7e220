// The virtual machine of scripts: runs a handler's steps in a frame of its own, calls
// handlers from expressions, stops at the user's request, limits recursion, reports a
// failing chain of calls once, and profiles scripts that ask for it.
//
// Handler calls nest through the expression evaluator, so every level of script recursion
// is several C++ frames deep. The outermost call therefore runs on the script thread,
// whose stack is large enough for the deepest recursion the machine allows, while the
// caller waits: scripts still run one at a time, as if on the caller's thread.
//
// Steps whose trees have a plan (stepplans.h) run without the tree evaluator, and the
// frames of calls made by scripts are kept per call depth, so a pass of a loop of numeric
// steps or of handler calls allocates nothing.
//
// At run time the compiler's Error only records the error (the evaluator's locals are
// not exception-safe); each step checks for it and throws a run-time error from here.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/exceptions.h"
#include "foundation/fail.h"
#include "foundation/log.h"
#include "foundation/pstring.h"
#include "foundation/stringlists.h"
#include "foundation/waitcursor.h"
#include "parser/compiler/compiler.h"
#include "parser/compiler/stepplans.h"
#include "parser/evaluator.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"

CHandler* current_handler = nullptr;
bool gExecutingPrivilegedHandler = false;

namespace {

constexpr int16_t kErrorTextList = 144;
constexpr int16_t kErrStackLimit = 55;
constexpr int16_t kErrHandlerNotDefined = 54;
constexpr uint32_t kBreakCheckTicks = 10;
// Room for the deepest recursion with every level's evaluator frames, sanitizers included.
constexpr size_t kScriptStackBytes = size_t(256) << 20;

int32_t gCallDepth = 0;
bool gReported = false;  // the failure of the current chain has been shown
uint8_t gStepCounter = 0;
uint32_t gLastBreakCheck = 0;
thread_local bool tOnScriptStack = false;

std::string ErrorText(int16_t number) {
  Str255 text;
  GetIndStringFromResource(text, kErrorTextList, number);
  return PToStd(text);
}

void NameOf(const tValue* reference, StringPtr name) {
  name[0] = 0;
  if (reference != nullptr && IsReferenceKind(reference->kind) && reference->ident != nullptr) {
    reference->ident->GetName(name);
  }
}

// The thread whose large stack scripts run on. It is made on first use and lives until the
// process ends (never destroyed, so no waiting thread outlives its lock); callers hand it
// one body at a time and wait for it, so scripts never run concurrently.
class ScriptThread {
 public:
  static ScriptThread* Instance() {
    static ScriptThread* thread = Make();
    return thread;
  }

  // Runs the body there and waits; whatever the body throws is thrown again here.
  void Run(const std::function<void()>& body) {
    std::lock_guard<std::mutex> caller(callers_);
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &body;
    failure_ = nullptr;
    wake_.notify_one();
    finished_.wait(lock, [this] { return job_ == nullptr; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static ScriptThread* Make() {
    auto* thread = new ScriptThread;
    pthread_attr_t attributes;
    pthread_t handle;
    bool made = pthread_attr_init(&attributes) == 0;
    if (made) {
      pthread_attr_setstacksize(&attributes, kScriptStackBytes);
      pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
      made = pthread_create(&handle, &attributes, Serve, thread) == 0;
      pthread_attr_destroy(&attributes);
    }
    if (made) return thread;
    delete thread;
    return nullptr;
  }

  static void* Serve(void* argument) {
    auto* self = static_cast<ScriptThread*>(argument);
    tOnScriptStack = true;
    std::unique_lock<std::mutex> lock(self->mutex_);
    for (;;) {
      self->wake_.wait(lock, [self] { return self->job_ != nullptr; });
      lock.unlock();
      std::exception_ptr failure;
      try {
        (*self->job_)();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      self->failure_ = failure;
      self->job_ = nullptr;
      self->finished_.notify_one();
    }
    return nullptr;
  }

  std::mutex callers_;  // one caller at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void()>* job_ = nullptr;
  std::exception_ptr failure_;
};

// The frames of handler calls made by scripts, one per call depth. When a call ends its
// table and its plain variables are kept for the next call at that depth, so that calls
// allocate nothing once their depth has been reached before.
class FramePool {
 public:
  // A frame over the module for a call at this depth; null while that one is in use.
  CNameTable* Acquire(int32_t depth, CNameTable* module) {
    if (depth < 0 || depth > CCompiler::kMaxCallDepth + 1) return nullptr;
    if (slots_.size() <= size_t(depth)) slots_.resize(size_t(depth) + 1);
    Slot& slot = slots_[size_t(depth)];
    if (slot.inUse) return nullptr;
    if (slot.table == nullptr) {
      slot.table = new CNameTable;
      slot.table->INameTable(module);
    }
    slot.inUse = true;
    slot.table->parent = module;
    slot.table->referenced = false;
    slot.table->frame = true;
    return slot.table;
  }
  // A variable of the name as MakeVariable(name, VNUMBER, 0.0) makes it.
  CVariable* Variable(int32_t depth, ConstStringPtr name) {
    std::vector<CVariable*>& spare = slots_[size_t(depth)].spare;
    if (spare.empty()) return MakeVariable(name, VNUMBER, 0.0);
    CVariable* variable = spare.back();
    spare.pop_back();
    variable->IVariable(name);
    MakeNumberValue(&variable->value, 0.0);
    return variable;
  }
  // Empties the frame as DisposeAll would, keeping it and its plain variables.
  void Release(int32_t depth, CNameTable* frame) {
    Slot& slot = slots_[size_t(depth)];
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
    slot.inUse = false;
  }

 private:
  static constexpr size_t kSpareVariables = 8;
  struct Slot {
    CNameTable* table = nullptr;
    bool inUse = false;
    std::vector<CVariable*> spare;
  };
  std::vector<Slot> slots_;
};

// The frames of the script thread; scripts run there one at a time.
FramePool& ScriptFrames() {
  static FramePool* pool = new FramePool;
  return *pool;
}

// The frame of one call, from the pool on the script thread and made afresh elsewhere, and
// emptied however the call ends.
class CallFrame {
 public:
  explicit CallFrame(CNameTable* module) : depth_(gCallDepth) {
    if (tOnScriptStack) table_ = ScriptFrames().Acquire(depth_, module);
    pooled_ = table_ != nullptr;
    if (!pooled_) {
      table_ = new CNameTable;
      table_->INameTable(module);
      table_->frame = true;
    }
  }
  ~CallFrame() {
    if (pooled_) {
      ScriptFrames().Release(depth_, table_);
    } else {
      table_->DisposeAll();
    }
  }
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  CNameTable* Table() const { return table_; }
  CVariable* Parameter(ConstStringPtr name) {
    return pooled_ ? ScriptFrames().Variable(depth_, name) : MakeVariable(name, VNUMBER, 0.0);
  }

 private:
  int32_t depth_;
  CNameTable* table_ = nullptr;
  bool pooled_ = false;
};

}  // namespace

// Saves what a call changes in the compiler and restores it however the call ends.
class ScriptMachine {
 public:
  ScriptMachine(CCompiler& compiler, CNameTable* frame, int32_t entry)
      : compiler_(compiler),
        table_(compiler.nameTable),
        pc_(compiler.pc),
        base_(compiler.operandBase),
        treeMode_(compiler.treeMode),
        compiling_(compiler.compiling) {
    ++gCallDepth;
    gReported = false;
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
    gExecutingPrivilegedHandler = false;
  }
  ScriptMachine(const ScriptMachine&) = delete;
  ScriptMachine& operator=(const ScriptMachine&) = delete;

  // Runs the steps until a return; throws Exception on a run-time error.
  void Run(CHandler* handler, tValue* result);

 private:
  // Evaluates a step's tree, by its plan where it can; a raised error becomes a run-time
  // error. Answers whether the plan gave the value.
  bool StepValue(const tValue* tree, StepPlan& plan, tValue* out);
  void Let(const tStep& step, StepPlan& plan);
  void EndLoop(const tStep& step);

  CCompiler& compiler_;
  CNameTable* table_;
  int32_t pc_;
  int16_t base_;
  bool treeMode_;
  bool compiling_;
  std::vector<tValue> saved_;
};

bool ScriptMachine::StepValue(const tValue* tree, StepPlan& plan, tValue* out) {
  if (tree == nullptr) compiler_.RuntimeError(41);
  FastOutcome outcome = FastValue(compiler_, plan, out);
  if (outcome == FastOutcome::kDone) return true;
  if (outcome == FastOutcome::kDeclined && compiler_.Evaluate(tree, out)) return false;
  int16_t number = compiler_.error;
  KillOperand(out);
  compiler_.RuntimeError(number);
}

void ScriptMachine::Let(const tStep& step, StepPlan& plan) {
  tValue value;
  bool planned = StepValue(step.b, plan, &value);
  const tValue* target = step.a;
  CNameTable* frame = compiler_.nameTable;
  if (value.kind == VLOOPCONTROL) {
    // A new loop domain takes the loop variable's name in the frame.
    auto* domain = dynamic_cast<CVariable*>(value.ident);
    if (domain == nullptr) compiler_.RuntimeError(41);
    Str63 name;
    NameOf(target, name);
    domain->SetName(name);
    frame->Insert(domain);
    return;
  }
  CVariable* variable = nullptr;
  if (target->kind == VTREENODE && target->node.op == TOK_LBRACKET) {
    Str63 name;
    NameOf(target->node.left, name);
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
    KillOperand(&index);
  } else {
    Str63 written;
    ConstStringPtr name = written;
    if (plan.target.name != nullptr) {
      name = plan.target.name->GetName();
      CIdentifier* found = planned && plan.targetRead >= 0
                               ? plan.nodes[size_t(plan.targetRead)].read
                               : ResolveName(frame, plan.target);
      variable = AsVariable(found, plan.target);
    } else {
      NameOf(target, written);
      variable = dynamic_cast<CVariable*>(frame->Lookup(written));
    }
    if (variable != nullptr && !variable->Mutable()) {
      KillOperand(&value);
      compiler_.RuntimeError(39);
    }
    if (variable == nullptr) {
      variable = MakeVariable(name, VNUMBER, 0.0);
      frame->Insert(variable);
    }
  }
  // A number over a number frees nothing, and only the number of such a value is set: a
  // whole copy of the value just made would stall the processor's store forwarding.
  if (variable->value.kind == VNUMBER && value.kind == VNUMBER) {
    variable->value.number = value.number;
    return;
  }
  variable->SetValue(&value);
}

void ScriptMachine::EndLoop(const tStep& step) {
  Str63 name;
  NameOf(step.a, name);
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

void ScriptMachine::Run(CHandler* handler, tValue* result) {
  using Clock = std::chrono::steady_clock;
  if (gCallDepth > CCompiler::kMaxCallDepth) {
    compiler_.error = kErrStackLimit;
    throw Exception(kErrStackLimit, "stack overflow (recursive handler?)");
  }
  bool elevated = handler != nullptr && handler->elevated;
  for (;;) {
    gExecutingPrivilegedHandler = elevated;
    if (++gStepCounter == 0) {
      uint32_t now = GetCurrentTicks();
      if (now - gLastBreakCheck >= kBreakCheckTicks) {
        gLastBreakCheck = now;
        if (compiler_.UserBreak()) {
          compiler_.error = kErrUserBreak;
          throw Exception(kErrUserBreak, "user stopped script");
        }
      }
    }
    if (compiler_.operandCount > compiler_.operandBase) compiler_.FreeOperands();
    if (compiler_.pc < 0 || size_t(compiler_.pc) >= compiler_.steps.size()) {
      compiler_.RuntimeError(41);
    }
    tStep& step = compiler_.steps[size_t(compiler_.pc)];
    StepPlan& plan = compiler_.plans->For(compiler_.pc, step);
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
        if (gScriptIntrinsics != nullptr) gScriptIntrinsics->parent = gNameTable;
        if (value.kind == VERROR) {
          compiler_.error = value.error;
          compiler_.runtimeText = GetLastErrorFromLog();
          throw Exception(value.error, compiler_.runtimeText.c_str());
        }
        KillOperand(&value);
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
          KillOperand(result);
          CopyOperandDestructive(&value, result);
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
    if (!jumped) ++compiler_.pc;
  }
}

bool CCompiler::VM(CHandler* handler, int32_t entry, CNameTable* frame, tValue* result) {
  if (!tOnScriptStack) {
    // Without the script thread (none could be made) the call runs here, on whatever
    // stack there is.
    if (ScriptThread* thread = ScriptThread::Instance()) {
      bool succeeded = false;
      thread->Run([&] { succeeded = VM(handler, entry, frame, result); });
      return succeeded;
    }
  }
  // The result may be an operand the machine sets aside, so the call works on its own.
  tValue value;
  CopyOperand(result, &value);
  bool succeeded = RunSteps(handler, entry, frame, &value);
  KillOperand(result);
  CopyOperandDestructive(&value, result);
  return succeeded;
}

bool CCompiler::RunSteps(CHandler* handler, int32_t entry, CNameTable* frame, tValue* result) {
  ScriptMachine machine(*this, frame, entry);
  try {
    machine.Run(handler, result);
    return true;
  } catch (const Exception& failure) {
    gExecutingPrivilegedHandler = false;
    auto number = int16_t(failure.GetErrorCode());
    KillOperand(result);
    MakeErrorValue(result, number);
    if (!gReported) {
      gReported = true;
      int32_t failingLine =
          pc >= 0 && size_t(pc) < steps.size() ? steps[size_t(pc)].line : lineNumber;
      ConsoleOutput("[ERROR] runtime exception at line %d", int(failingLine));
      std::string message = ErrorText(number);
      if (message.empty()) {
        message = "Error code = " + std::to_string(number) + ": " + failure.what();
      }
      if (number != kErrUserBreak) ReportError(failingLine, message);
    }
    error = number;
    return false;
  }
}

void CCompiler::RuntimeError(int16_t number) {
  error = number;
  runtimeText = ErrorText(number) + " at address " + std::to_string(pc);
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
  if (interruptDisable != nullptr && interruptDisable->GetInteger() != 0) return false;
  return cancel;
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

bool RunHandler(CHandler* handler, CNameTable* table, tParamList* arguments, tValue* result) {
  if (handler == nullptr || handler->GetIdentClass() != VHANDLER) QS_FAIL("not a handler");
  KillOperand(result);
  MakeNumberValue(result, 1);
  if (handler->owner == nullptr) {
    MakeErrorValue(result, kErrHandlerNotDefined);
    return false;
  }
  CNameTable* module = table;
  while (module != nullptr && module->frame) module = module->parent;
  CallFrame frame(module);
  int32_t given = arguments != nullptr ? arguments->Count() : 0;
  for (size_t i = 0; i < handler->parameterNames.size() && int32_t(i) < given; ++i) {
    Str63 name;
    StdToP(handler->parameterNames[i], name);
    CVariable* parameter = frame.Parameter(name);
    parameter->SetValue((*arguments)[int32_t(i)]);
    frame.Table()->Insert(parameter);
  }
  current_handler = handler;
  return handler->owner->VM(handler, handler->entry, frame.Table(), result);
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
