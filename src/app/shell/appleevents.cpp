// The application's Apple events, dispatched by class and id.
#include "app/shell/appleevents.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/shell/cmdlineactions.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/shell/preload.h"
#include "app/shell/quillapp.h"
#include "framework/core/entryqueue.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/core/appdelegate.h"
#include "framework/core/appleevent.h"
#include "framework/core/application.h"
#include "framework/core/director.h"
#include "framework/core/documentchore.h"
#include "framework/views/window.h"
#include "framework/core/chore.h"
#include "foundation/core/log.h"
#include "model/ledgers/periods.h"
#include "parser/compiler/compiler.h"
#include "parser/formularoot.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/aedesc.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/memory.h"

// Sorts an Apple event by class and then by id, runs the matching handler and leaves the outcome
// as a result code on the event, with a value or an error text in the reply where there is one.
// Handlers of the application's own class return their code to DoQuillEvent, which sets it in one
// place; the other classes set theirs themselves. What may run depends on shared state: the open
// document, its marker, and whether something modal is up. Work done elsewhere in the program is
// reached through this table of function pointers, each tested for null before it is called.
AppleEventHooks gAppleEventHooks;

namespace {

constexpr int32_t kAppleEventQuitCommand = 1;
constexpr int32_t kPreferencesCommand = 3101;
constexpr int32_t kMessagesOfTheDayCommand = 2002;
// A Str255 holds a length byte and at most 255 bytes of text, so this is the longest date
// AECalcPeriod can pass to PtoD.
constexpr Size kMaxDateText = 255;
constexpr uint32_t kAppleEventMarkerOffset = 8;  // the open-state marker in section 1

// The position is the meaning: entry 0 belongs to code 500, and the 17 entries reach code 516. An
// entry put in or taken out in the middle would shift the text of every later code, so new texts
// go at the end.
const char* const kErrorTexts[] = {
    "cannot service AE requests at this time (modal dialog up)",
    "the named import map could not be found",
    "the logical file name is not valid",
    "errors in import",
    "could not understand the expression",
    "user chose not to quit",
    "no document is open",
    "report not found",
    "user cancelled report generation",
    "Record was locked by another user",
    "Privilege violation",
    "Import failed",
    "Window reference is not valid",
    "Not implemented",
    "Invalid index",
    "Field may not be changed",
    "Value is not valid in this field",
};

// The two tests can disagree. A document may be open here while its marker says otherwise, and
// OpenDocuments and DoCloseEvent answer that state with kAEModalUpErr instead of treating the
// document as absent.
bool DocumentReady() {
  return DocumentIsOpenHere() && gGlobals.Long(1, kAppleEventMarkerOffset) == kMarkerOpen;
}

bool AnythingModalUp() {
  return gModal || gProgress != nullptr || gAlertIsUp > 0;
}

// The whole text of a parameter: errAEDescNotFound when absent, -1700 when it is of a type
// that does not read as text.
OSErr ReadText(CAppleEvent* event, OSType keyword, std::string* text) {
  DescType type = 0;
  Size size = 0;
  // The first call passes no buffer and only learns the size; the second copies the text into a
  // string of that size.
  OSErr error =
      AEGetParamPtr(event->GetAEEvent(), keyword, typeChar, &type, nullptr, 0, &size);
  if (error != noErr) return error;
  // A negative size turned into size_t would ask for an enormous string.
  if (size < 0) return errAECoercionFail;
  text->assign(size_t(size), '\0');
  // An empty parameter is a success with empty text, which lets callers tell it from a missing one
  // (errAEDescNotFound).
  if (size == 0) return noErr;
  error = AEGetParamPtr(event->GetAEEvent(), keyword, typeChar, &type, text->data(), size, &size);
  if (error == noErr) text->resize(size_t(size));
  return error;
}

// An error answered with a text of its own, which the sender shows.
OSErr ReplyError(CAppleEvent* event, OSErr code, const std::string& message) {
  AEDesc descriptor;
  AECreateDesc(typeChar, message.data(), Size(message.size()), &descriptor);
  // The put's own result is dropped on purpose of the return value: the caller gets its code back
  // even when the reply cannot take the text.
  AddResultToReply(&descriptor, event->GetAEReply(), code, message.c_str());
  AEDisposeDesc(&descriptor);
  return code;
}

// The code, with the text of list 152 as the reply's error string for the application's
// own class.
void SetCode(CAppleEvent* event, OSErr code, bool withText) {
  // The code is set before the reply is looked at, so an event without a reply still carries it.
  // For noErr the text lookup comes back empty, and nothing is written under the error keyword.
  event->SetErrorResult(code);
  std::string text = AppleEventErrorText(code);
  if (!withText || text.empty() || !event->GetAEReply()) return;
  AEDesc result;
  AECreateDesc(typeChar, text.data(), Size(text.size()), &result);
  AddResultToReply(&result, event->GetAEReply(), code, text.c_str());
}

void UpdateAllMenus() {
  if (gApplication) gApplication->UpdateMenus();
}

void ShowWelcome() {
  if (gAppDelegateHooks.welcomePage) gAppDelegateHooks.welcomePage();
}

// Each known id ends in one code, which is set on the event after the switch; an unknown id
// returns early and leaves the event's code as it was. Handlers therefore return their code and
// need not set it.
void DoQuillEvent(CAppleEvent* event) {
  // A user logged in without the Scripting privilege; a document without logins allows it.
  if (LoggedInUserHasPrivSet() && !LoggedInUserHasPriv(kScriptingPrivilege)) {
    SetCode(event, kAEPrivilegeErr, true);
    return;
  }
  OSErr code = errAEEventNotHandled;
  // A hook that is not installed answers kAENotImplementedErr, which has a text in the list, so
  // the sender gets words as well as a number.
  auto run = [&code, event](OSErr (*handler)(CAppleEvent*)) {
    code = handler ? handler(event) : OSErr(kAENotImplementedErr);
  };
  switch (event->GetEventID()) {
    case MakeFourCC("IMPO"):
      // The modal test comes first: with a dialog up and no document open the sender hears 500,
      // not 506.
      if (AnythingModalUp()) code = kAEModalUpErr;
      else if (!DocumentReady()) code = kAENoDocumentErr;
      else run(gAppleEventHooks.importRecords);
      break;
    case MakeFourCC("EXPO"):
      // Export is held back only by a progress window, not by an alert or a modal form as import
      // and reports are.
      if (gProgress) code = kAEModalUpErr;
      else if (!DocumentReady()) code = kAENoDocumentErr;
      else run(gAppleEventHooks.exportRecords);
      break;
    case MakeFourCC("DRep"):
      if (AnythingModalUp()) code = kAEModalUpErr;
      else if (!DocumentReady()) code = kAENoDocumentErr;
      else run(gAppleEventHooks.doReport);
      break;
    // No document is required here, since an expression such as plain arithmetic needs none.
    // AEEvaluate finds out for itself whether the expression asked the document for something.
    case MakeFourCC("Eval"):
      code = AEEvaluate(event);
      break;
    case MakeFourCC("NewD"):
    case MakeFourCC("Save"):
    case MakeFourCC("Cmnd"):
      // A new document or a save would open or close one under whatever is up.
      code = EntryMustWait() ? kAEModalUpErr : AERunAction(event);
      break;
    case MakeFourCC("calP"):
      if (!DocumentReady()) code = kAENoDocumentErr;
      else code = AECalcPeriod(event);
      break;
    case MakeFourCC("Post"):
      if (EntryMustWait()) code = kAEModalUpErr;
      else if (!DocumentReady()) code = kAENoDocumentErr;
      else code = AEPostSearched(event);
      break;
    default:
      return;
  }
  // A handler that already put its error string leaves it; the others get list 152's.
  bool hasText = AEGetParamPtr(event->GetAEReply(), kErrorStringKeyword, typeWildCard, nullptr,
                               nullptr, 0, nullptr) == noErr;
  SetCode(event, code, !hasText);
}

// The file's Finder information here: its type from the catalogue, else from its name's
// extension; a file that is not there answers fnfErr.
OSErr FinderFileType(const std::string& path, OSType* type) {
  platform::CatalogEntry entry;
  // The catalogue entry is used only to learn that the file exists; the type is then asked of a
  // CFileSpec for the same path.
  if (path.empty() || platform::GetCatalogEntry(path, entry) != noErr) return fnfErr;
  CFileSpec spec;
  spec.Specify(path.c_str());
  *type = spec.GetFileType();
  return noErr;
}

bool IsReportType(OSType type) {
  constexpr OSType kReports[] = {MakeFourCC("ADF_"), MakeFourCC("CREP"), MakeFourCC("HREP"),
                                 MakeFourCC("RCHN"), MakeFourCC("SREP"), MakeFourCC("REPT")};
  return std::find(std::begin(kReports), std::end(kReports), type) != std::end(kReports);
}

// After the files: a document opened brings the navigator and today's messages forward;
// with none the welcome window shows.
void AfterOpening(bool opened, OSType lastType) {
  if (opened) {
    if (DocumentIsOpenHere()) DoApplicationCommand(kNavigatorCommand);
    CDirector* messages = CommandWindow(kMessagesOfTheDayCommand);
    if (messages && messages->window && IsCompatibleFileType(lastType)) messages->window->Select();
  } else {
    ShowWelcome();
  }
  // The checks run on both branches, after the windows above have been shown.
  StartUpChecks();
}

// The documents of the direct object, as paths. Accounts documents open at once; other
// files (reports, plug-ins, statements) open from the main loop.
void OpenDocuments(CAppleEvent* event) {
  // Set before anything can refuse the event, so the flag records that it arrived, not that it
  // succeeded.
  gOAPP_Or_ODOC_Received = true;
  bool print = event->GetEventID() == MakeFourCC("pdoc");
  if (print) {
    OSErr error = event->RequestInteraction(-1);
    if (error != noErr) return event->SetErrorResult(error);
  }
  // Under a question, a modal form or a document operation the open would run inside it.
  if (EntryMustWait()) return event->SetErrorResult(kAEModalUpErr);
  AEDesc list;
  OSErr error = event->GetDescList(keyDirectObject, &list);
  long count = 0;
  if (error == noErr) error = AECountItems(&list, &count);
  // A missing or empty list brings up the welcome window, as a plain launch does. A direct object
  // that is absent is no failure: errAEDescNotFound is answered as noErr, while other errors go
  // back unchanged.
  if (error != noErr || count == 0 || !event->GetAEReply() || !event->GotRequiredParams()) {
    AEDisposeDesc(&list);
    ShowWelcome();
    StartUpChecks();
    return event->SetErrorResult(error == errAEDescNotFound ? OSErr(noErr) : error);
  }
  OSErr code = noErr;
  // Only an accounts document opened in the loop sets this. Printing, or handing over nothing but
  // reports and other files, leaves it false, and AfterOpening then shows the welcome window.
  bool opened = false;
  OSType lastType = 0;
  // Apple event lists count from 1. The first failure ends the loop but undoes nothing: of three
  // paths with the second missing, the first stays open, the third is not tried, and the event
  // answers fnfErr.
  for (long i = 1; i <= count && code == noErr; ++i) {
    AEDesc item;
    if ((code = AEGetNthDesc(&list, i, typeChar, nullptr, &item)) != noErr) break;
    // The path is copied out because the descriptor is disposed on the next line, before the path
    // is used.
    std::string path(item.data.begin(), item.data.end());
    AEDisposeDesc(&item);
    OSType type = 0;
    if ((code = FinderFileType(path, &type)) != noErr) break;
    // When printing, a file that is no report, or a report with no document open, is passed over
    // without an error, and the loop goes on to the next file.
    if (print) {
      if (DocumentIsOpenHere() && IsReportType(type) && gAppleEventHooks.printReport)
        gAppleEventHooks.printReport(path);
      continue;
    }
    if (!IsCompatibleFileType(type)) {
      // On the heap because the open happens later, from the main loop, when this function has
      // returned. The type found above is stored in it.
      auto* spec = new CFileSpec;
      spec->Specify(path.c_str());
      spec->SetKnownFileType(type);
      AsynchronousDocumentOpen(spec);
      continue;
    }
    // A document that is open but not marked so is in a passing state, and opening another over it
    // is refused.
    if (DocumentIsOpenHere() && !DocumentReady()) {
      code = kAEModalUpErr;
      break;
    }
    // The call's own success is not enough: a document must also be open afterwards, or the file
    // counts as not opened.
    if (OpenNamedDocument(path) && DocumentIsOpenHere()) {
      opened = true;
      lastType = type;
    } else {
      code = kAENotOpenedErr;
    }
  }
  AEDisposeDesc(&list);
  event->SetErrorResult(code);
  AfterOpening(opened, lastType);
}

void DoCoreEvent(CAppleEvent* event) {
  switch (event->GetEventID()) {
    case MakeFourCC("oapp"):
      gOAPP_Or_ODOC_Received = true;
      if (!event->GotRequiredParams()) return;
      // Success is set before the modal test, so a launch event that arrives under an alert or
      // modal form is still answered noErr, though no window is shown.
      event->SetErrorResult(noErr);
      if (gModal || gAlertIsUp > 0) return;
      ShowWelcome();
      StartUpChecks();
      UpdateAllMenus();
      return;
    case MakeFourCC("odoc"):
    case MakeFourCC("pdoc"):
      return OpenDocuments(event);
    case MakeFourCC("pref"): {
      OSErr error = event->RequestInteraction(-1);
      if (error != noErr) return event->SetErrorResult(error);
      // The answer says only that the event was accepted. It stays noErr when something is up and
      // the preferences are not shown.
      event->SetErrorResult(noErr);
      if (EntryMustWait() || !gApplication) return;
      UpdateAllMenus();
      gApplication->DoCommand(kPreferencesCommand);
      return;
    }
    case MakeFourCC("quit"):
      if (!EntryMustWait() && event->GotRequiredParams() && gApplication) {
        UpdateAllMenus();
        gApplication->DoCommand(kAppleEventQuitCommand);
      }
      // The answer comes from whether the application has really terminated, not from the command.
      // It therefore also covers the cases where the command was never sent, or where the user
      // backed out: all of them answer 505.
      event->SetErrorResult(platform::QSApplication::Shared().IsTerminated()
                                ? OSErr(noErr)
                                : OSErr(kAEUserWouldNotQuitErr));
      return;
    default:
      return;
  }
}

// Under an alert, modal form, progress window or document operation nothing closes: the
// window up belongs to whatever runs on the document.
void DoCloseEvent(CAppleEvent* event) {
  if (EntryMustWait()) return SetCode(event, kAEModalUpErr, true);
  OSErr code = noErr;
  if (DocumentIsOpenHere()) {
    // Read before anything closes, because DocumentReady is false once the document has gone.
    code = DocumentReady() ? OSErr(noErr) : OSErr(kAEModalUpErr);
    // As File > Close: the document's windows go first, and any of them may refuse.
    if (static_cast<CQuillApp*>(gApplication)->CloseAll(true)) CloseOpenDocument();
  }
  // One test covers every way the close can fail: if a window refused or the document itself
  // stayed, it is still open here. The welcome window appears only when no document is left.
  if (DocumentIsOpenHere()) return SetCode(event, kAEUserWouldNotQuitErr, true);
  ShowWelcome();
  SetCode(event, code, true);
}

// A URL names nothing to do yet: its text is read and let go.
void DoURLEvent(CAppleEvent* event) {
  gOAPP_Or_ODOC_Received = true;
  std::string url;
  OSErr error = ReadText(event, keyDirectObject, &url);
  // A missing URL is let through to the same kAENotOpenedErr that a readable one gets; only a
  // parameter that fails to read answers its own error.
  if (error != noErr && error != errAEDescNotFound) return event->SetErrorResult(error);
  if (url == "quillstack:/") url = "quillstack://";
  event->SetErrorResult(kAENotOpenedErr);
}

}  // namespace

// Classes and ids without a branch return with the event's code untouched. The branches set codes
// themselves, so nothing needs to be done after the switch.
void DispatchAppleEvent(CAppleEvent* event) {
  if (!event) return;
  switch (event->GetEventClass()) {
    case kQuillEventClass:
      return DoQuillEvent(event);
    case kCoreEventClass:
      return DoCoreEvent(event);
    case kMiscEventClass:
      if (event->GetEventID() == MakeFourCC("clos")) DoCloseEvent(event);
      return;
    case kURLEventClass:
      return DoURLEvent(event);
    case kSystemEventClass:
      // Only an application in the background is resumed; the event gets no code either way.
      if (event->GetEventID() == MakeFourCC("dlog") && gInBackground && gApplication)
        gApplication->Resume();
      return;
    default:
      return;
  }
}

void CQuillApp::DoAppleEvent(CAppleEvent* event) {
  DispatchAppleEvent(event);
}

// Parses the direct object as a formula, forces the value to text and puts that text in the reply.
// From the creation of the name table to the end there is no early return, so each outcome passes
// the same clean-up.
OSErr AEEvaluate(CAppleEvent* event) {
  std::string text;
  OSErr error = ReadText(event, keyDirectObject, &text);
  if (error != noErr && error != errAEDescNotFound) return error;
  if (!event->GotRequiredParams()) return noErr;
  // Hot links come with the panels' dispatcher.
  if (!text.empty() && text[0] == '[') return gModal ? kAEModalUpErr : kAENotImplementedErr;

  auto* names = new CNameTable;
  // With no global name table the formula root stands in, so an expression can be evaluated when
  // no table has been set up.
  names->INameTable(gNameTable ? gNameTable : FormulaRoot());
  auto* parser = new CParser;
  parser->IParser();
  tValue value;
  // gFormat is shared by the whole program. Its plain-output setting is saved here and put back
  // straight after the parse, on success and failure alike; otherwise later formatting would keep
  // the setting of this one evaluation.
  bool plain = gFormat && gFormat->PlainOutput();
  if (gFormat) gFormat->SetPlainOutput(true);
  // The counter is compared with its earlier value, not with zero, so that answers counted by
  // earlier evaluations do not spoil this one.
  const int noContextBefore = gNoContextAnswers;
  // The text is forced only if the parse succeeded. When either step fails, value is what the
  // error message is read from below.
  bool good = parser->Parse(text.c_str(), &value, names) && parser->ForceText(&value, 9, 0);
  if (gFormat) gFormat->SetPlainOutput(plain);
  OSErr answer;
  if (good && gNoContextAnswers != noContextBefore) {
    // A query of the document asked with none open: its "no context" is no value.
    answer = ReplyError(event, kAENoDocumentErr, AppleEventErrorText(kAENoDocumentErr));
  } else if (good) {
    // This view does not own its characters. KillOperand must stay after the reply has been
    // filled.
    std::string_view result = TextOf(&value);
    AEDesc descriptor;
    OSErr made = CreateTextDescriptor(result.data(), long(result.size()), &descriptor);
    // A failure to make the descriptor is passed as the error, so a bad descriptor never goes into
    // the reply as a result.
    answer = AddResultToReply(&descriptor, event->GetAEReply(), made, nullptr);
    AEDisposeDesc(&descriptor);
  } else {
    // The parser's message goes back to the sender, who has no other way to see it.
    answer = ReplyError(event, kAEEvaluationErr, parser->ValueToString(&value));
  }
  KillOperand(&value);
  parser->Dispose();
  names->Dispose();
  return answer;
}

// The hook does the posting and fills two strings: the result on success, the reason on failure.
// This function only reads the search and carries one of the two into the reply.
OSErr AEPostSearched(CAppleEvent* event) {
  std::string search;
  OSErr error = ReadText(event, keyDirectObject, &search);
  // Unlike in AEEvaluate and AERunAction, a missing direct object is an error here and is not
  // taken as an empty search.
  if (error != noErr) return error;
  if (!event->GotRequiredParams()) return noErr;
  if (!gAppleEventHooks.postSearched) return kAENotImplementedErr;
  std::string result, errorText;
  const OSErr code = gAppleEventHooks.postSearched(search, &result, &errorText);
  // With a reason, the text goes into the reply here and DoQuillEvent leaves it alone. Without one
  // the bare code returns, and DoQuillEvent adds the list's text if there is one.
  if (code != noErr) return errorText.empty() ? code : ReplyError(event, code, errorText);
  AEDesc descriptor;
  OSErr made = CreateTextDescriptor(result.data(), long(result.size()), &descriptor);
  OSErr answer = AddResultToReply(&descriptor, event->GetAEReply(), made, nullptr);
  AEDisposeDesc(&descriptor);
  return answer;
}

// Turns the event id into the name of a command-line action, with the texts for both outcomes
// prepared before it runs, then passes the direct object as the action's argument.
OSErr AERunAction(CAppleEvent* event) {
  std::string value;
  OSErr error = ReadText(event, keyDirectObject, &value);
  // The argument may be missing, since a save needs none; the action then gets an empty string.
  if (error != noErr && error != errAEDescNotFound) return error;
  if (!event->GotRequiredParams()) return noErr;
  const char* name = nullptr;
  std::string failure;
  std::string done;
  switch (event->GetEventID()) {
    case MakeFourCC("NewD"):
      name = "new";
      failure = "the document \"" + value + "\" was not made";
      done = "made \"" + value + "\"";
      break;
    case MakeFourCC("Save"):
      // Checked here because DoQuillEvent tests only EntryMustWait for these three ids.
      if (!DocumentIsOpenHere()) return kAENoDocumentErr;
      name = "save";
      failure = "the document was not saved";
      done = "saved";
      break;
    default:
      name = "command";
      failure = "command " + value + " is not available";
      done = "command " + value + " done";
      break;
  }
  const CommandLineActionKind* action = FindCommandLineAction(name);
  if (action == nullptr) return kAENotImplementedErr;
  // Code 601 has no text in the list, so the reason is written here. A failed 'Cmnd' with "3101"
  // answers "command 3101 is not available (the log says why)".
  if (!action->run(value)) return ReplyError(event, kAEActionFailedErr, failure + " (the log says why)");
  AEDesc descriptor;
  OSErr made = CreateTextDescriptor(done.data(), long(done.size()), &descriptor);
  OSErr answer = AddResultToReply(&descriptor, event->GetAEReply(), made, nullptr);
  AEDisposeDesc(&descriptor);
  return answer;
}

// Answers how far the period of a date lies from the current period, as a 16-bit integer and not
// as text.
OSErr AECalcPeriod(CAppleEvent* event) {
  std::string text;
  OSErr error = ReadText(event, keyDirectObject, &text);
  // A missing date becomes an empty one, for which parsed is 0 below.
  if (error == errAEDescNotFound) text.clear();
  else if (error != noErr) return error;
  // A date is short: a longer text is refused rather than cut.
  if (Size(text.size()) > kMaxDateText) return ReplyError(event, errAECoercionFail, "the date is too long");
  if (!event->GotRequiredParams()) return noErr;
  Str255 date;
  StdToP(text, date);
  // Zero stands for no date. It also results when there is no gFormat to read the text with.
  tDate parsed = text.empty() || !gFormat ? 0 : gFormat->PtoD(date);
  // A text that reads as no date would answer the first open period's offset, which looks
  // like a real answer: the sender is told instead.
  if (parsed == 0) return ReplyError(event, errAECoercionFail, "\"" + text + "\" is not a date");
  tPeriod period = gPeriods.FindPeriod(parsed, true);
  int16_t offset = gPeriods.Difference(gPeriods.CurrentPeriod(), period);
  AEDesc descriptor;
  OSErr made = AECreateDesc(typeSInt16, &offset, sizeof offset, &descriptor);
  OSErr answer = AddResultToReply(&descriptor, event->GetAEReply(), made, nullptr);
  AEDisposeDesc(&descriptor);
  return answer;
}

OSErr CreateTextDescriptor(const void* text, long length, AEDesc* result) {
  if (!result) return errAENotAEDesc;
  // A null pointer is allowed only for an empty text, so callers may pass the data of an empty
  // string.
  if (length < 0 || (length > 0 && !text)) return errAENotAEDesc;
  Handle units = UTF8TextToUnicodeCharsHandle(text, int32_t(length), 0);
  if (!units && length > 0) return memFullErr;
  // The size is taken from the handle, since the converted text differs in length from the UTF-8.
  // AECreateDesc copies the bytes, so the handle can be disposed whether or not the call
  // succeeded.
  OSErr error = AECreateDesc(typeUnicodeText, units ? *units : nullptr, GetHandleSize(units), result);
  DisposeHandle(units);
  return error;
}

OSErr AddResultToReply(AEDesc* result, AEDesc* reply, int16_t error, const char* errorText) {
  // A null reply means the sender wants no answer. Nothing is written and the error passes through
  // unchanged.
  if (!result || !reply || reply->descriptorType == typeNull ||
      result->descriptorType == typeNull)
    return error;
  if (error == noErr) return AEPutParamDesc(reply, keyDirectObject, result);
  OSErr put;
  if (result->descriptorType == typeChar && errorText) {
    // International text: script and language codes 0, then the text.
    std::vector<unsigned char> bytes(4, 0);
    // The closing zero is not copied: "Not implemented" has 15 characters and gives 19 bytes with
    // the four of the codes.
    bytes.insert(bytes.end(), errorText, errorText + std::strlen(errorText));
    put = AEPutParamPtr(reply, kErrorStringKeyword, kInternationalTextType, bytes.data(),
                        Size(bytes.size()));
  } else if (result->descriptorType == typeChar) {
    put = AEPutParamDesc(reply, kErrorStringKeyword, result);
  } else if (result->descriptorType == typeSInt32) {
    put = AEPutParamDesc(reply, kErrorNumberKeyword, result);
  } else {
    // An error can be carried only by a text or a long. Any other descriptor, such as
    // typeUnicodeText, gets this code in place of the caller's error.
    return -10001;
  }
  // A failed put hides the original error, because the sender did not receive its text.
  return put != noErr ? put : error;
}

std::string AppleEventErrorText(int code) {
  int item = code - 499;
  // Code 500 is item 1 and 513 is item 14, "Not implemented". Code 519 would be item 20, past the
  // 17 texts, and so answers an empty string, as do noErr and negative system errors.
  if (item < 1 || item > int(std::size(kErrorTexts))) return {};
  return kErrorTexts[item - 1];
}

// Code 506 gives "506: no document is open"; 601, which has no text, gives "601".
std::string AppleEventFailureLine(int code) {
  std::string text = AppleEventErrorText(code);
  return text.empty() ? std::to_string(code) : std::to_string(code) + ": " + text;
}

// OpenDocuments uses this to choose between opening a file at once and leaving it to the main
// loop.
bool IsCompatibleFileType(OSType type) {
  for (OSType accepted :
       {MakeFourCC("QSD6"), MakeFourCC("QSD7"), MakeFourCC("QSD8"), MakeFourCC("QSgz"),
        MakeFourCC("QPA5"), MakeFourCC("QPB3"), MakeFourCC("QPB5"), MakeFourCC("QPBM"),
        MakeFourCC("QPC3"), MakeFourCC("QPC5"), MakeFourCC("XMLX")})
    if (type == accepted) return true;
  return false;
}

OSErr HandleAppleEventHere(const AEDesc* event, AEDesc* reply) {
  if (!gApplication) return errAEEventNotHandled;
  return gApplication->HandleAppleEvent(event, reply, 0);
}

namespace {

// Keeps its own copy of the text, because it runs after the caller of PostAppleEventToSelf has
// returned and the caller's string may be gone.
class CSelfEventChore : public CChore {
 public:
  CSelfEventChore(OSType eventClass, OSType eventID, std::string text)
      : eventClass_(eventClass), eventID_(eventID), text_(std::move(text)) {}

  void Perform(int32_t&) override {
    AEDesc event;
    AEDesc reply;
    AECreateAppleEvent(eventClass_, eventID_, nullptr, 0, 0, &event);
    // The reply is a real event and not a null descriptor: OpenDocuments needs a reply to go on,
    // and AddResultToReply writes nothing into a null one.
    AECreateAppleEvent(0, 0, nullptr, 0, 0, &reply);
    AEPutParamPtr(&event, keyDirectObject, typeChar, text_.data(), Size(text_.size()));
    // The event goes straight to the application object in this process. Nobody reads the reply,
    // so the code is all that is left to report.
    OSErr code = HandleAppleEventHere(&event, &reply);
    if (code != noErr)
      ConsoleOutput("[INFO] %s: %s", text_.c_str(), AppleEventFailureLine(code).c_str());
  }

 private:
  OSType eventClass_;
  OSType eventID_;
  std::string text_;
};

}  // namespace

void PostAppleEventToSelf(OSType eventClass, OSType eventID, const std::string& text) {
  // Without an application object the event is dropped and nothing is logged.
  if (gApplication) gApplication->AssignUrgentChore(new CSelfEventChore(eventClass, eventID, text));
}
