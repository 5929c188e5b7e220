// Events raised in the loaded scripts: the handler name built from the event and its
// window's context, looked up at every level of that name in every loaded script.
//
// The walk is over a snapshot of the list, and an entry is taken only while it is still
// registered and loaded: a handler may unload or replace any script, its own too, or close
// the window the event is about.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <cstdarg>
#include <cstring>

#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/chore.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "parser/compiler/compiler.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "scripthost/hostinternal.h"

// Turns what happens in forms, lists and postings into script calls. An event method builds a
// colon-separated name and wraps its arguments as Values; RaiseWindowEvent then dispatches window
// events through InvokeForCollection and marks the title bar if a handler ran. InvokeForCollection
// runs matching handlers at each level of the name, in list order, from a plan that Resolve
// caches. InvokeFirstFound instead searches from the last script back and stops at one handler.
// The dispatches leave their count in handlersRun, and gInFragileHandler is set while a fragile
// event is being raised.
bool gInFragileHandler = false;

using namespace scripthost;

// For these codes InvokeForCollection stops at the first handler that returns the number 0 and
// answers false. For other codes a returned 0 is ignored and the walk goes on.
bool EventRefuses(int16_t code) {
  switch (code) {
    case kEventUserLoggedIn:
    case kEventValidate:
    case kEventValidateField:
    case kEventValidateCell:
    case kEventAllowPostTransactions:
    case kEventAllowDeleteRecords:
      return true;
    default:
      return false;
  }
}

namespace {

// Drops everything from the last colon on; false when nothing is left to try.
bool Shorten(Str255 name) {
  // "ItemHit:Invoice:Total" has its last colon at byte 16, so the length becomes 15 and
  // "ItemHit:Invoice" is left; the next call leaves "ItemHit", and the one after finds no colon
  // and returns false. A colon in first place would leave an empty name, which also ends the
  // search.
  for (int i = name[0]; i >= 1; --i) {
    if (name[i] == ':') {
      name[0] = uint8_t(i - 1);
      return name[0] > 0;
    }
  }
  return false;
}

// Text that is too long loses its end, so the general parts at the front survive and the shorter
// levels can still match. The length byte alone ends the name; no zero byte is written.
void MakeHandlerName(const std::string& text, Str255 out) {
  size_t length = std::min(text.size(), size_t(kMaxHandlerNameBytes));
  out[0] = uint8_t(length);
  std::memcpy(out + 1, text.data(), length);
}

// A window or list as scripts receive it: an object reference.
Value Reference(const void* object) {
  // The address travels as a 64-bit number, so no part of a pointer is lost. The number doesn't
  // keep the object alive.
  return Value(int64_t(reinterpret_cast<intptr_t>(object)));
}

// Set for the handlers of the event, cleared after them.
class FragileScope {
 public:
  explicit FragileScope(bool fragile) { gInFragileHandler = fragile; }
  ~FragileScope() { gInFragileHandler = false; }
};

// Only compares form with the application's directors and never reads through it here, so
// RaiseWindowEvent can ask about a form that a handler may have closed.
bool FormIsDirector(CForm* form) {
  return form != nullptr && gApplication != nullptr && gApplication->directors != nullptr &&
         gApplication->directors->Includes(form);
}

void MarkTitle(CForm* form) {
  if (form != nullptr && form->window != nullptr) form->window->MarkTitleBar();
}

// Without a form the part is empty but its colons stay: an ItemHit then gives "ItemHit:::", which
// still shortens step by step to plain "ItemHit".
std::string Ident(CForm* form) {
  return form != nullptr ? form->ScriptGetWindowIdentString() : std::string();
}

std::string More(CForm* form) {
  return form != nullptr ? form->ScriptGetWindowMoreContext() : std::string();
}

std::string FieldName(CForm* form, int item) {
  std::string name;
  if (form != nullptr) form->ScriptGetFieldName(int16_t(item), name);
  return name;
}

}  // namespace

// ---- Dispatch --------------------------------------------------------------------------------

namespace {

// The levels of a handler name: the name, then each shorter form down to its first part.
// A name of 63 bytes has at most 32 colons. Kept on the stack: a dispatch over a few
// scripts without handlers costs little more than its lookups.
struct NameLevels {
  // With 63 bytes this gives 63 / 2 + 2 = 33 places. The count check in the loop keeps the array
  // within bounds whatever the name holds.
  static constexpr size_t kMost = kMaxHandlerNameBytes / 2 + 2;
  explicit NameLevels(ConstStringPtr name) {
    Str255 current;
    CutName(name, kMaxHandlerNameBytes, current);
    // An empty name leaves count at 0, so loops over the levels do nothing.
    if (current[0] == 0) return;
    for (;;) {
      CopyPString(current, levels[count].bytes);
      ++count;
      if (count == kMost || !Shorten(current)) break;
    }
  }
  size_t size() const { return count; }
  struct Level {
    // One length byte and the longest name; the constructor cuts the name before storing it, so
    // each level fits.
    unsigned char bytes[kMaxHandlerNameBytes + 1];
  };
  Level levels[kMost];
  size_t count = 0;
};

// What a level resolves to beyond the scripts' own tables: the tables every script's own
// table hangs under are the same, so they are searched once per level and dispatch, and
// again only after a handler ran (it may have changed them).
class SharedLookups {
 public:
  // Keeps a reference to the levels, not a copy, so the NameLevels must outlive this object. Both
  // users declare the levels first.
  SharedLookups(const NameLevels& names, CNameTable* chain) : names(names), chain(chain) {}
  CIdentifier* At(size_t level) {
    // A miss is remembered as well: known is set even when found holds null, so a name absent from
    // the shared tables is searched for once, not once per script.
    if (!known[level]) {
      found[level] = chain != nullptr ? chain->Lookup(names.levels[level].bytes) : nullptr;
      known[level] = true;
    }
    return found[level];
  }
  void Forget() { std::fill(std::begin(known), std::end(known), false); }
  CNameTable* Chain() const { return chain; }

 private:
  const NameLevels& names;
  CNameTable* chain;
  CIdentifier* found[NameLevels::kMost] = {};
  bool known[NameLevels::kMost] = {};
};

// The handler a level resolves to in the script: its own table first, then the shared
// tables it hangs under.
CHandler* ResolveLevel(CNativeScript* script, const NameLevels& names, size_t level, SharedLookups& shared) {
  CNameTable* table = script->table;
  if (table == nullptr) return nullptr;
  ConstStringPtr name = names.levels[level].bytes;
  CIdentifier* hit = nullptr;
  // Lookup climbs to the parent table by itself. Unhooking the parent for one call confines the
  // search to the script's own table, and the shared part is then answered from the remembered
  // lookups. The parent has to be put back before anything else uses the table. A table hanging
  // elsewhere is searched the ordinary way, up its own chain.
  if (table->parent == shared.Chain()) {
    table->parent = nullptr;
    hit = table->Lookup(name);
    table->parent = shared.Chain();
    if (hit == nullptr) hit = shared.At(level);
  } else {
    hit = table->Lookup(name);
  }
  // The first hit decides, whatever it is: a variable of that name in the script's own table hides
  // a shared handler, and the level then counts as having none.
  auto* handler = dynamic_cast<CHandler*>(hit);
  return handler != nullptr && handler->owner != nullptr ? handler : nullptr;
}

}  // namespace

// What every lookup of a dispatch depends on: the list and the tables of the scripts and of
// what they share (a call's frame is none of them).
NativeHelperScript::Stamp NativeHelperScript::CurrentStamp() const {
  return {listChanges, CNameTable::changesOutsideFrames};
}

// Finds the handlers for a name, reusing the last answer while the stamp is unchanged. The
// reference points into the cache, and a later call may overwrite that place, so a caller about to
// run handlers must copy what it needs first.
const NativeHelperScript::Resolution& NativeHelperScript::Resolve(ConstStringPtr full) {
  // The 32-bit FNV-1a hash over the length byte and the text. It only picks the place in the
  // cache; two names that share a place replace each other, and the comparison of the whole name
  // keeps one from getting the other's handlers.
  uint32_t hash = 2166136261u;
  for (int i = 0; i <= full[0]; ++i) hash = (hash ^ full[i]) * 16777619u;
  Resolution& entry = resolutions[hash % kResolutions];
  const Stamp now = CurrentStamp();
  if (entry.known && entry.stamp == now && std::memcmp(entry.name, full, size_t(full[0]) + 1) == 0)
    return entry;
  // The entry counts as unknown until it is filled completely, so a half-built list can't be taken
  // for an answer.
  entry.known = false;
  entry.handlers.clear();
  const NameLevels names(full);
  SharedLookups shared(names, gScriptProperties);
  // Entries are ordered by script and, within a script, from the full name to the shortest, which
  // is the order they run in. An empty result is kept too, so an event nobody handles costs little
  // the next time.
  for (size_t index = 0; index < scripts.size(); ++index) {
    CNativeScript* script = scripts[index];
    if (!script->loaded) continue;
    for (size_t level = 0; level < names.size(); ++level)
      if (CHandler* handler = ResolveLevel(script, names, level, shared))
        entry.handlers.push_back({index, level, handler});
  }
  std::memcpy(entry.name, full, size_t(full[0]) + 1);
  entry.stamp = now;
  entry.known = true;
  return entry;
}

// Lends each running dispatch its own buffers, chosen by nesting depth: an event takes set 0, one
// raised by its handler takes set 1, and the sets are used again later. Scopes must end in the
// reverse order of their start, as locals do.
class NativeHelperScript::CopiesScope {
 public:
  explicit CopiesScope(NativeHelperScript& host) : host_(host) {
    // A set is made only when the nesting gets deeper than before. The sets sit behind unique_ptr,
    // so growing the vector doesn't move those that outer dispatches still refer to.
    if (host.dispatchesRunning == host.dispatchCopies.size())
      host.dispatchCopies.push_back(std::make_unique<DispatchCopies>());
    copies_ = host.dispatchCopies[host.dispatchesRunning++].get();
  }
  ~CopiesScope() { --host_.dispatchesRunning; }
  CopiesScope(const CopiesScope&) = delete;
  CopiesScope& operator=(const CopiesScope&) = delete;
  DispatchCopies& operator*() const { return *copies_; }

 private:
  NativeHelperScript& host_;
  DispatchCopies* copies_;
};

// Runs each matching level, not just the best one: a script with handlers "Before:Main" and
// "Before" gets both calls, the longer name first. Returns false only when a handler refused an
// event that EventRefuses lists; no scripts, no name or no handler all mean true.
bool NativeHelperScript::InvokeForCollection(int16_t code, ConstStringPtr name,
                                             Arguments arguments) {
  handlersRun = 0;
  SetIntrinsicsParent();
  if (scripts.empty() || name == nullptr) return true;
  Str255 full;
  CutName(name, kMaxHandlerNameBytes, full);
  if (full[0] == 0) return true;
  const Resolution& resolved = Resolve(full);
  if (resolved.handlers.empty()) return true;
  ScriptRunScope running;
  // A handler may change the list or any table, and raise events of its own (which may
  // resolve afresh in the same place): the walk keeps its own copies, and once anything
  // changed it looks every later level up again.
  const CopiesScope copies(*this);
  std::vector<ResolvedHandler>& planned = (*copies).planned;
  std::vector<CNativeScript*>& snapshot = (*copies).snapshot;
  // From here on the walk uses the copies and not the cache entry, which an event raised by a
  // handler may rewrite.
  planned.assign(resolved.handlers.begin(), resolved.handlers.end());
  // A script added during the walk isn't in the snapshot and doesn't get this event.
  snapshot.assign(scripts.begin(), scripts.end());
  const uint64_t listAtStart = listChanges;
  const Stamp atStart = CurrentStamp();
  const bool refusing = EventRefuses(code);
  std::optional<NameLevels> names;  // made once anything changed
  std::optional<SharedLookups> shared;
  size_t next = 0;  // the plan's entry to run next while nothing changed
  // Starts at the first script that has a handler; the plan shows that those before it have none.
  for (size_t index = planned.front().script; index < snapshot.size(); ++index) {
    CNativeScript* script = snapshot[index];
    for (size_t level = 0;; ++level) {
      CHandler* handler = nullptr;
      if (!names) {
        // While nothing has changed, the plan leads. Its end finishes the dispatch, and an entry
        // for another script moves the outer loop on. Taking over the planned level matters for a
        // later switch to lookups: if the handler at level 0 changes a table, the loop goes on
        // with level 1, even where the plan would have jumped to level 2.
        if (next == planned.size()) return true;
        if (planned[next].script != index) break;
        level = planned[next].level;
        handler = planned[next++].handler;
      } else if (level >= names->size()) {
        break;
      }
      // A handler may have unloaded or replaced this script, its own too.
      if (listChanges != listAtStart && !Holds(script)) break;
      if (!script->loaded) break;
      if (names) {
        handler = ResolveLevel(script, *names, level, *shared);
        if (handler == nullptr) continue;
      }
      tValue result = RunWithArguments(handler, script->table, arguments);
      // Counted after the handler returns, because an event raised inside it sets handlersRun back
      // to 0. The count is thus at least 1 once a handler ran, which is what RaiseWindowEvent
      // tests.
      ++handlersRun;
      // Only the number 0 refuses; a handler that returns nothing or another kind of value agrees.
      // The test comes before KillOperand, which releases the result on both paths.
      const bool refused = refusing && result.kind == VNUMBER && result.number == 0;
      KillOperand(&result);
      if (refused) return false;
      if (names) {
        // Once lookups have replaced the plan, each handler that runs may have changed the shared
        // tables again, so the remembered answers are dropped every time.
        shared->Forget();
      } else if (!(CurrentStamp() == atStart)) {
        // The first change ends the use of the plan for the rest of this dispatch. The levels must
        // be made before the shared lookups, which refer to them.
        names.emplace(full);
        shared.emplace(*names, gScriptProperties);
      }
    }
  }
  return true;
}

// Runs one handler at most. Here a returned 0 gives false for any event, since the code isn't
// looked at; when no handler is found the answer is true.
bool NativeHelperScript::InvokeFirstFound(int16_t /*code*/, ConstStringPtr name,
                                          Arguments arguments) {
  handlersRun = 0;
  SetIntrinsicsParent();
  if (name == nullptr) return true;
  ScriptRunScope running;
  std::vector<CNativeScript*> snapshot = scripts;
  Str255 full;
  CutName(name, kMaxHandlerNameBytes, full);
  // The script last in the list comes first, and all levels of the name are tried in it before the
  // one ahead of it. A short match in a later script therefore wins over a full match in an
  // earlier one.
  for (auto at = snapshot.rbegin(); at != snapshot.rend(); ++at) {
    CNativeScript* script = *at;
    if (!Holds(script) || !script->loaded) continue;
    Str255 current;
    CopyPString(full, current);
    if (current[0] == 0) continue;
    for (;;) {
      if (CHandler* handler = HandlerNamed(script, current)) {
        tValue result = RunWithArguments(handler, script->table, arguments);
        ++handlersRun;
        const bool answer = !(result.kind == VNUMBER && result.number == 0);
        KillOperand(&result);
        return answer;
      }
      if (!Shorten(current)) break;
    }
  }
  return true;
}

// Calls one handler of one script, without falling back to shorter names. The split is at the
// first colon: "Tools:Run:Fast" asks the script "Tools" for "Run:Fast". A name without a colon, a
// script that isn't loaded and a form's script are passed over silently.
void NativeHelperScript::InvokeFullyQualified(ConstStringPtr name, Arguments arguments) {
  if (name == nullptr) return;
  std::string whole = PToStd(name);
  size_t colon = whole.find(':');
  if (colon == std::string::npos) return;
  Str255 scriptName, handlerName;
  StdToP(whole.substr(0, colon), scriptName);
  StdToP(whole.substr(colon + 1), handlerName);
  CNativeScript* script = GetNamedScript(scriptName);
  if (script == nullptr || !script->loaded || script->isForm) return;
  ScriptRunScope running;
  tValue result = script->InvokeForResult(handlerName, arguments);
  KillOperand(&result);
}

// Exactly count arguments must follow, each a pointer to a Value that outlives the call; the
// compiler can't check this through the ellipsis.
bool NativeHelperScript::NativeInvokeForCollection(int16_t code, ConstStringPtr name, int count, ...) {
  va_list list;
  va_start(list, count);
  const CollectedArguments arguments = CollectArguments(count, list);
  va_end(list);
  return InvokeForCollection(code, name, arguments);
}

bool NativeHelperScript::NativeInvokeFirstFound(int16_t code, ConstStringPtr name, int count, ...) {
  va_list list;
  va_start(list, count);
  const CollectedArguments arguments = CollectArguments(count, list);
  va_end(list);
  return InvokeFirstFound(code, name, arguments);
}

void NativeHelperScript::NativeInvokeFullyQualified(ConstStringPtr name, int count, ...) {
  va_list list;
  va_start(list, count);
  const CollectedArguments arguments = CollectArguments(count, list);
  va_end(list);
  InvokeFullyQualified(name, arguments);
}

// Also true when only a shorter form exists: asking for "Before:Main" succeeds if a loaded script
// has just "Before". No handler is run.
bool NativeHelperScript::HasHandler(const char* name) {
  if (name == nullptr) return false;
  SetIntrinsicsParent();
  Str255 current;
  StdToP(std::string(name).substr(0, 255), current);
  Str255 full;
  CopyPString(current, full);
  for (CNativeScript* script : scripts) {
    if (!script->loaded) continue;
    // Shorten cuts the name in place, so each script has to start again from the full one.
    CopyPString(full, current);
    for (;;) {
      if (HandlerNamed(script, current) != nullptr) return true;
      if (!Shorten(current)) break;
    }
  }
  return false;
}

// Looks only in each script's own table, with the parent unhooked for the lookup, so a name found
// in the shared tables isn't reported once per script. Returns null, not an empty list, when
// nothing matches. The list holds the scripts' own identifiers, not copies.
CList* NativeHelperScript::FindPropertiesMatching(ConstStringPtr name) {
  CList* found = nullptr;
  if (name == nullptr) return nullptr;
  for (CNativeScript* script : scripts) {
    if (!script->loaded || script->isForm || script->table == nullptr) continue;
    CNameTable* parent = script->table->parent;
    script->table->parent = nullptr;
    CIdentifier* hit = script->table->Lookup(name);
    script->table->parent = parent;
    if (hit == nullptr) continue;
    if (found == nullptr) {
      found = new CList;
      found->IList();
    }
    found->Append(hit);
  }
  return found;
}

void NativeHelperScript::SendSMTPMail(bool builtIn, const std::string& recipients, const std::string& attachmentPath,
                                      ConstStringPtr subject, const std::string& message,
                                      ConstStringPtr attachmentName) {
  Value to(recipients), path(attachmentPath), title(subject), body(message), name(attachmentName);
  // The leading octal escapes are the P-string lengths: \016 is 14 for "__SendSMTPMail" and \014
  // is 12 for "SendSMTPMail". A changed name needs a changed length.
  const char* handler = builtIn ? "\016__SendSMTPMail" : "\014SendSMTPMail";
  NativeInvokeFirstFound(kEventNone, reinterpret_cast<ConstStringPtr>(handler), 5, &to, &path, &title, &body,
                         &name);
}

// ---- Events ----------------------------------------------------------------------------------

bool NativeHelperScript::UserLoggedIn() {
  return NativeInvokeForCollection(kEventUserLoggedIn, reinterpret_cast<ConstStringPtr>("\014UserLoggedIn"), 0);
}

bool NativeHelperScript::UserLoggingOut() {
  NativeInvokeForCollection(kEventUserLoggingOut, reinterpret_cast<ConstStringPtr>("\016UserLoggingOut"), 0);
  return true;
}

bool NativeHelperScript::WantMessages(CForm* /*form*/) {
  return true;
}

namespace {

// How the title bar is marked after a handler ran: kForm needs the form to have escaped disposal,
// kDirector needs it to be still among the application's directors, and kNone leaves it alone.
enum class Watch { kNone, kForm, kDirector };

struct WindowEvent {
  int16_t code;
  const char* event;
  bool fragile;
  Watch mark;
};

}  // namespace

// The window events share one road: name, arguments, dispatch, mark.
static bool RaiseWindowEvent(NativeHelperScript* host, CForm* form, const WindowEvent& kind,
                             const std::string& name, std::initializer_list<const Value*> list) {
  // Points into the caller's braced list, which lives until this call returns; the Values it names
  // are the caller's locals.
  const Arguments arguments(list.begin(), list.size());
  FragileScope fragile(kind.fragile);
  Str255 handler;
  MakeHandlerName(name, handler);
  // A form is watched from its making on; one that is not (made elsewhere) is watched
  // for the dispatch alone.
  const bool watchedBefore = form != nullptr && !Disposed(form);
  if (kind.mark == Watch::kForm && form != nullptr && !watchedBefore) DetectDisposal(form);
  bool answer = host->InvokeForCollection(kind.code, handler, arguments);
  // Asked again after the dispatch, since a handler may have closed the window; form may be read
  // only if this holds.
  const bool alive = form != nullptr && !Disposed(form);
  if (host->handlersRun > 0) {
    if (kind.mark == Watch::kForm && alive) MarkTitle(form);
    if (kind.mark == Watch::kDirector && FormIsDirector(form)) MarkTitle(form);
  }
  // Ends only a watch that was started here. One that existed before belongs to others and stays.
  if (kind.mark == Watch::kForm && alive && !watchedBefore) ForgetDisposal(form);
  return answer;
}

static bool RaiseFormEvent(NativeHelperScript* host, CForm* form, int16_t code, const char* event, bool fragile,
                           Watch watch) {
  Value window = Reference(form);
  // A window "Invoice" without further context gives "Before:Invoice:", which is tried as it
  // stands, then as "Before:Invoice", then as "Before".
  std::string name = std::string(event) + ":" + Ident(form) + ":" + More(form);
  return RaiseWindowEvent(host, form, {code, event, fragile, watch}, name, {&window});
}

// A form without a visible window raises nothing.
void NativeHelperScript::Before(CForm* form) {
  if (form == nullptr || form->window == nullptr || !form->window->IsVisible()) return;
  RaiseFormEvent(this, form, kEventBefore, "Before", true, Watch::kForm);
}

// Of the events raised through RaiseFormEvent, this is the one a handler can refuse, by returning
// 0.
bool NativeHelperScript::Validate(CForm* form) {
  return RaiseFormEvent(this, form, kEventValidate, "Validate", false, Watch::kDirector);
}

void NativeHelperScript::CancelForm(CForm* form) {
  RaiseFormEvent(this, form, kEventCancel, "Cancel", true, Watch::kDirector);
}

void NativeHelperScript::After(CForm* form) {
  RaiseFormEvent(this, form, kEventAfter, "After", false, Watch::kDirector);
}

void NativeHelperScript::DisposeForm(CForm* form) {
  RaiseFormEvent(this, form, kEventClose, "Close", true, Watch::kDirector);
}

void NativeHelperScript::Dawdle(CForm* form) {
  RaiseFormEvent(this, form, kEventDawdle, "Dawdle", false, Watch::kDirector);
  if (gWatch != nullptr) gWatch->StopSpinning();
}

void NativeHelperScript::ItemHit(CForm* form, int item) {
  // Stays true for an item number out of range. Items count from 1 and the vector from 0, so item
  // 3 is items[2]; both the form's count and the vector's size are checked before it is read.
  bool fragile = true;
  if (form != nullptr && item >= 1 && item <= form->itemCount && size_t(item) <= form->items.size())
    fragile = form->items[size_t(item - 1)].kind == kItemEditText;
  Value window = Reference(form);
  std::string itemName = FieldName(form, item);
  Value itemValue(itemName);
  std::string name = "ItemHit:" + Ident(form) + ":" + itemName + ":" + More(form);
  RaiseWindowEvent(this, form, {kEventItemHit, "ItemHit", fragile, Watch::kForm}, name, {&window, &itemValue});
}

// The field's name goes both into the handler name and to the handler as its second argument, so
// one handler for the whole window can tell the fields apart.
static bool RaiseFieldEvent(NativeHelperScript* host, CForm* form, int16_t code, const char* event, int item,
                            const std::string& text) {
  Value window = Reference(form);
  std::string field = FieldName(form, item);
  Value fieldValue(field), textValue(text);
  std::string name = std::string(event) + ":" + Ident(form) + ":" + field + ":" + More(form);
  return RaiseWindowEvent(host, form, {code, event, true, Watch::kDirector}, name,
                          {&window, &fieldValue, &textValue});
}

void NativeHelperScript::EnterField(CForm* form, int item, const std::string& text) {
  RaiseFieldEvent(this, form, kEventEnterField, "EnterField", item, text);
}

bool NativeHelperScript::ValidateField(CForm* form, int item, const std::string& text) {
  return RaiseFieldEvent(this, form, kEventValidateField, "ValidateField", item, text);
}

void NativeHelperScript::ExitedField(CForm* form, int item, const std::string& text) {
  RaiseFieldEvent(this, form, kEventExitedField, "ExitedField", item, text);
}

static bool RaiseCellEvent(NativeHelperScript* host, CForm* form, int16_t code, const char* event, CPane* list,
                           int row, int column, const std::string& text) {
  Value window = Reference(form), listValue = Reference(list);
  // The braces matter: with round brackets, Value rowValue(double(row)) would declare a function
  // instead of making a value.
  Value rowValue{double(row)}, columnValue{double(column)}, textValue(text);
  std::string listName = form != nullptr ? NoSpaces(form->ScriptGetListName(list)) : std::string();
  std::string columnName =
      form != nullptr ? NoSpaces(form->ScriptGetListColumnName(list, int16_t(column))) : std::string();
  std::string name = std::string(event) + ":" + Ident(form) + ":" + listName + ":" + columnName + ":" + More(form);
  return RaiseWindowEvent(host, form, {code, event, true, Watch::kDirector}, name,
                          {&window, &listValue, &rowValue, &columnValue, &textValue});
}

bool NativeHelperScript::ValidateCell(CForm* form, CPane* list, int row, int column, const std::string& text) {
  return RaiseCellEvent(this, form, kEventValidateCell, "ValidateCell", list, row, column, text);
}

void NativeHelperScript::ExitedCell(CForm* form, CPane* list, int row, int column, const std::string& text) {
  RaiseCellEvent(this, form, kEventExitedCell, "ExitedCell", list, row, column, text);
}

void NativeHelperScript::EnterCell(CForm* form, CPane* list, int row, int column, const std::string& text) {
  RaiseCellEvent(this, form, kEventEnterCell, "EnterCell", list, row, column, text);
}

void NativeHelperScript::TweakColumnList(CForm* form, CPane* list) {
  Value window = Reference(form), listValue = Reference(list);
  std::string listName = form != nullptr ? NoSpaces(form->ScriptGetListName(list)) : std::string();
  Value paneName(listName);
  std::string name = "TweakColumnList:" + Ident(form) + ":" + listName + ":" + More(form);
  RaiseWindowEvent(this, form, {kEventTweakColumnList, "TweakColumnList", true, Watch::kNone}, name,
                   {&window, &listValue, &paneName});
}

// The name ends with the pane and has no further context part. A null address reaches the script
// as an empty string.
void NativeHelperScript::LoadingURLCallback(CForm* form, CPane* pane, const char* address) {
  Value window = Reference(form);
  std::string paneName = form != nullptr ? form->ScriptGetListName(pane) : std::string();
  Value paneValue(paneName), addressValue(std::string(address != nullptr ? address : ""));
  std::string name = "URLCallback:" + Ident(form) + ":" + paneName;
  RaiseWindowEvent(this, form, {kEventURLCallback, "URLCallback", false, Watch::kNone}, name,
                   {&window, &paneValue, &addressValue});
}

void NativeHelperScript::PostedTransactions(CSelection* posted) {
  // There is no window here and so no RaiseWindowEvent; the flag has to be set by hand, as in the
  // two methods below.
  FragileScope fragile(true);
  Value selection(posted);
  NativeInvokeForCollection(kEventPostedTransactions, reinterpret_cast<ConstStringPtr>("\022PostedTransactions"), 1,
                            &selection);
}

bool NativeHelperScript::AllowPostTransactions(CSelection* toPost) {
  FragileScope fragile(true);
  Value selection(toPost);
  return NativeInvokeForCollection(kEventAllowPostTransactions,
                                   reinterpret_cast<ConstStringPtr>("\025AllowPostTransactions"), 1, &selection);
}

bool NativeHelperScript::AllowDeleteRecords(const std::string& tableName, CSelection* records) {
  FragileScope fragile(true);
  // The table isn't part of the handler name, so a handler meant for one table has to look at its
  // first argument.
  Value table(tableName), selection(records);
  return NativeInvokeForCollection(kEventAllowDeleteRecords,
                                   reinterpret_cast<ConstStringPtr>("\022AllowDeleteRecords"), 2, &table,
                                   &selection);
}

// ---- Posted transactions, lists --------------------------------------------------------------

namespace {

// Owns the selection until Dispose, which frees it before the base class ends the chore. Perform
// only lends it to the handlers.
class CPostedTransactionsChore : public CChore {
 public:
  explicit CPostedTransactionsChore(CSelection* posted) : selection(posted) {}
  void Dispose() override {
    if (selection != nullptr) selection->Dispose();
    selection = nullptr;
    CChore::Dispose();
  }
  void Perform(int32_t& /*sleep*/) override {
    if (gHelperScript != nullptr && selection != nullptr) gHelperScript->PostedTransactions(selection);
  }

  CSelection* selection = nullptr;
};

}  // namespace

// Takes over the selection, so the caller must not dispose of it. With an application the handlers
// run later, from the urgent chore; without one they run before this returns.
void PostedTransactionsAsync(CSelection* posted) {
  if (posted == nullptr) return;
  auto* chore = new CPostedTransactionsChore(posted);
  if (gApplication != nullptr) {
    gApplication->AssignUrgentChore(chore);
    return;
  }
  // No main queue (a tool without an application): the posting is over already.
  int32_t sleep = 0;
  chore->Perform(sleep);
  chore->Dispose();
}

CForm* FindList(CPane* list) {
  if (list == nullptr || gApplication == nullptr || gApplication->directors == nullptr) return nullptr;
  // The list counts from 1. Directors that aren't forms and forms numbered 0 are passed over, and
  // the first form that owns the pane is the answer.
  for (int32_t i = 1; i <= gApplication->directors->GetNumItems(); ++i) {
    auto* form = dynamic_cast<CForm*>(static_cast<CObject*>(gApplication->directors->NthItem(i)));
    if (form != nullptr && form->formNumber != 0 && form->OwnsList(list)) return form;
  }
  return nullptr;
}
