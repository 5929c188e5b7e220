// The software update check: the request, the update document's reader (expat, flat: only
// `if` sections nest), its alerts, the background fetch with its hand-over to the idle pass,
// and SoftwareUpdateCheck, which reads a document, runs its pre-flight elements, checks the
// versions of the files it offers and hands what the user accepts to the installation.
// Nothing is installed unless the user saw the offer and accepted it.
#include "app/network/updatecheck.h"

#include <expat.h>
#include <glib.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/shell/appcommands.h"
#include "app/document/globals.h"
#include "app/shell/idle.h"
#include "app/shell/preload.h"
#include "app/network/services.h"
#include "app/shell/shellhelpers.h"
#include "app/network/updateinstall.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/error.h"
#include "foundation/net/http.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "platform/events.h"
#include "platform/urlopen.h"

UpdateCheckHooks gUpdateCheckHooks;

namespace {

constexpr char kRequestPath[] = "services/get_update_info.php";
constexpr char kParseErrorPath[] = "xml_parse_error.php";
constexpr size_t kAlertTextLimit = 255;

// The last alert shown in this run: the same one again is not shown.
std::string gLastAlertReason;
std::string gLastAlertExplanation;

bool UpdateStartsWithNoCase(const std::string& text, const char* prefix) {
  return g_ascii_strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The text must begin with these five bytes exactly. A shorter reply, or one with a blank line in
// front, does not count as a document.
bool IsUpdateDocument(const std::string& text) { return text.compare(0, 5, "<?xml") == 0; }

// The address without its query and fragment, ending in "/".
std::string BaseOf(const std::string& address) {
  std::string base = address.substr(0, address.find_first_of("?#"));
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

std::string Escaped(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

bool OpensInBrowser(const std::string& address) {
  return UpdateStartsWithNoCase(address, "https://") || UpdateStartsWithNoCase(address, "http://");
}

}  // namespace

// ---- Elements ----

UpdateElement::UpdateElement(std::string name, Attributes attributes)
    : name_(std::move(name)), attributes_(std::move(attributes)) {}

// Answers a reference, so a missing attribute needs an object that outlives the call, hence the
// static empty string. Callers cannot tell a missing attribute from an empty one. XML names are
// case-sensitive, so "Phase" and "phase" may both be present; the first in document order wins.
const std::string& UpdateElement::Attribute(const char* name) const {
  static const std::string empty;
  for (const auto& [key, value] : attributes_)
    if (strcasecmp(key.c_str(), name) == 0) return value;
  return empty;
}

bool UpdateElement::AttributeIsTrue(const char* name) const {
  return strcasecmp(Attribute(name).c_str(), "true") == 0;
}

// PreFlight and Install test the same attribute in opposite ways, so an alert belongs to exactly
// one phase. A missing or misspelt "phase" puts it in the install phase.
int16_t AlertElem::PreFlight() {
  if (strcasecmp(Attribute("phase").c_str(), "pre") == 0) DoAlert();
  return 0;
}

int16_t AlertElem::Install() {
  if (strcasecmp(Attribute("phase").c_str(), "pre") != 0) DoAlert();
  return 0;
}

void AlertElem::DoAlert() {
  std::string reason = Attribute("reason").substr(0, kAlertTextLimit);
  std::string explanation = Attribute("explanation").substr(0, kAlertTextLimit);
  // Only the latest alert is remembered, so the sequence A, A, B, A shows A, B and A. The
  // comparison uses the shortened texts, and the pair is stored before the answer is known, so a
  // cancelled alert is not repeated either. At the start both stored texts are empty, so an alert
  // with neither text is skipped along with its "open_url".
  if (reason == gLastAlertReason && explanation == gLastAlertExplanation) return;
  gLastAlertReason = reason;
  gLastAlertExplanation = explanation;
  bool accepted;
  if (AttributeIsTrue("yesno")) {
    const std::string& action = Attribute("actionbutton");
    accepted = YesNoAlert(reason.c_str(), explanation.c_str(), nullptr, action.empty() ? kNoButton : action.c_str(),
                          "Cancel");
  } else {
    _SimpleAlert(reason.c_str(), explanation.c_str(), 3, nullptr, nullptr, nullptr, nullptr, 0);
    // A plain alert offers no refusal, so it counts as accepted and its address opens once it has
    // been shown.
    accepted = true;
  }
  const std::string& address = Attribute("open_url");
  if (!accepted || address.empty()) return;
  // The address comes from the document, so only web addresses go on to LaunchURL; another scheme
  // could start some other program.
  if (!OpensInBrowser(address)) {
    ConsoleOutput("[ERROR] update alert address refused: %s ", address.c_str());
    return;
  }
  std::string error;
  if (!platform::LaunchURL(address, &error)) ConsoleOutput("[ERROR] cannot open %s: %s ", address.c_str(), error.c_str());
}

// ---- The reader ----

struct CSAXSoftwareUpdate::Reading {
  // Passed to the expat handlers as their user data; it needs to live only as long as the one
  // Parse call.
  CSAXSoftwareUpdate* reader;
  uint32_t skipDepth = 0;  // enclosing `if` sections whose condition failed
};

namespace {

void StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* reading = static_cast<CSAXSoftwareUpdate::Reading*>(data);
  const bool isIf = std::strcmp(name, "if") == 0;
  // Inside a failed section nothing is recorded or evaluated, and only nested `if` elements are
  // counted, so that the right end tag finishes the skipping. A failed `if` holding another one
  // takes the depth through 1, 2, 1, 0.
  if (reading->skipDepth > 0) {
    if (isIf) ++reading->skipDepth;
    return;
  }
  UpdateElement::Attributes list;
  // expat passes names and values in turn, with a null at the end. They are copied because they
  // belong to the parser.
  for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) list.emplace_back(attributes[i], attributes[i + 1]);
  CSAXSoftwareUpdate& reader = *reading->reader;
  if (isIf) {
    UpdateElement section("if", std::move(list));
    // A section whose condition holds leaves no trace. EndElement then sees depth 0 and ignores
    // its end tag, so a failed `if` inside a true one goes from 1 back to 0 and the rest of the
    // outer section is read normally.
    if (!EvaluateUpdateCondition(section.Attribute("condition"))) reading->skipDepth = 1;
  } else if (std::strcmp(name, "newfile") == 0) {
    auto file = std::make_unique<UpdateFile>(name, std::move(list));
    if (!file->Attribute("crypto").empty()) {
      ConsoleOutput("[ERROR] encrypted update file \"%s\" dropped ", file->GetDisplayName().c_str());
    } else {
      reader.files.push_back(std::move(file));
    }
  } else if (std::strcmp(name, "alert") == 0) {
    reader.elements.push_back(std::make_unique<AlertElem>(name, std::move(list)));
  } else if (std::strcmp(name, "software_update") != 0) {
    // Elements of other names are kept as plain ones, which is how "motd" reaches
    // PreFlightElements. The root "software_update" is left out; otherwise the element list would
    // never be empty and the "up to date" message could not appear.
    reader.elements.push_back(std::make_unique<UpdateElement>(name, std::move(list)));
  }
}

void EndElement(void* data, const XML_Char* name) {
  auto* reading = static_cast<CSAXSoftwareUpdate::Reading*>(data);
  if (std::strcmp(name, "if") == 0 && reading->skipDepth > 0) --reading->skipDepth;
}

}  // namespace

CSAXSoftwareUpdate::CSAXSoftwareUpdate() = default;
// Defined here, where UpdateFile is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete the files.
CSAXSoftwareUpdate::~CSAXSoftwareUpdate() = default;

bool CSAXSoftwareUpdate::Parse(const std::string& document) {
  // Only the error text is reset. The lists are added to, so each document needs a reader of its
  // own.
  error_.clear();
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    error_ = "no XML parser";
    return false;
  }
  Reading reading{this};
  XML_SetUserData(parser, &reading);
  XML_SetElementHandler(parser, StartElement, EndElement);
  // Documents from the network never reach outside themselves.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  // The whole document goes in as one final piece, so an unclosed element is reported as an error.
  // XML_Parse takes an int length, hence the cap before the cast.
  bool good = XML_Parse(parser, document.data(), int(std::min<size_t>(document.size(), INT32_MAX)), XML_TRUE) ==
              XML_STATUS_OK;
  if (!good) {
    // The code and line number are read before the parser that holds them is freed.
    error_ = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(parser));
  }
  XML_ParserFree(parser);
  return good;
}

UpdateElement* CSAXSoftwareUpdate::GetElement(const char* name, int n) const {
  // n drops only on a matching name, because && skips the decrement otherwise. With n = 2 the
  // first match lowers it to 1 and the second to 0, which is the answer; an n of 0 finds nothing.
  for (const auto& element : elements)
    if (element->Name() == name && --n == 0) return element.get();
  return nullptr;
}

// ---- Addresses ----

std::string UpdateRequestURL(const std::string& address, bool background) {
  std::string url = BaseOf(address) + kRequestPath + "?vers=" + Escaped(kVersionNumber) + "&plat=linux&proc=" +
                    Escaped(GetArchitectureStr()) + "&os_ver=" + Escaped(GetOSVersionStr()) + "&release=0";
  if (background) url += "&silent=true";
  return url;
}

std::string UpdateFileURL(const std::string& address, const std::string& pathOnServer) {
  std::string url;
  if (UpdateStartsWithNoCase(pathOnServer, "http")) {
    url = pathOnServer;
  } else {
    size_t start = pathOnServer.find_first_not_of('/');
    url = BaseOf(address) + (start == std::string::npos ? "" : pathOnServer.substr(start));
  }
  // Both kinds of path pass this test, so a full URL in the document gets no exemption.
  return IsDownloadableURL(url) ? url : std::string();
}

// ---- Background fetch and hand-over ----

namespace {

// Lives for the whole process: a fetch thread may still end after main returns.
struct FetchState {
  std::mutex mutex;
  std::condition_variable ended;
  bool running = false;
  bool waiting = false;
  std::string document;
};
FetchState& Fetch() {
  static FetchState* state = new FetchState;
  return *state;
}

}  // namespace

bool StartBackgroundFetch(const std::string& url, const char* failureLine) {
  FetchState& state = Fetch();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // The test and the set share one lock; with two separate locks, two callers could both see
    // false and both start a fetch.
    if (state.running) return false;
    state.running = true;
  }
  // Copied into a string because the detached thread outlives this call and perhaps the caller's
  // text.
  std::string line = failureLine ? failureLine : "background fetch failed";
  // The default stack: libcurl with TLS needs more than a small one.
  std::thread([url, line] {
    std::string text;
    int16_t error = DownloadURLThreadSafe(url.c_str(), &text);
    if (error == 0 && IsUpdateDocument(text)) {
      // Posted before running is cleared, so whoever returns from WaitForBackgroundFetch finds the
      // document waiting. The call must stay outside the lock below: PostFetchedDocument takes the
      // same mutex, which is not recursive.
      PostFetchedDocument(std::move(text));
    } else {
      ConsoleOutput("[ERROR] %s ", line.c_str());
    }
    FetchState& state = Fetch();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Cleared after success and failure alike, or no later fetch could start and a waiter would
    // block forever.
    state.running = false;
    state.ended.notify_all();
  }).detach();
  return true;
}

bool BackgroundFetchRunning() {
  FetchState& state = Fetch();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.running;
}

void WaitForBackgroundFetch() {
  FetchState& state = Fetch();
  std::unique_lock<std::mutex> lock(state.mutex);
  // The condition is checked before the first wait and after each wake-up, so the call returns at
  // once when no fetch runs, and a spurious wake-up does no harm.
  state.ended.wait(lock, [&] { return !state.running; });
}

void PostFetchedDocument(std::string document) {
  FetchState& state = Fetch();
  std::lock_guard<std::mutex> lock(state.mutex);
  // There is one slot: a document that was not taken yet is replaced by the newer one.
  state.document = std::move(document);
  state.waiting = true;
}

bool FetchedDocumentWaiting() {
  FetchState& state = Fetch();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.waiting;
}

bool TakeFetchedDocument(std::string* document) {
  FetchState& state = Fetch();
  std::lock_guard<std::mutex> lock(state.mutex);
  // When nothing waits, the caller's string is left as it was.
  if (!state.waiting) return false;
  state.waiting = false;
  *document = std::move(state.document);
  // A moved-from string has an unspecified value, so it is emptied explicitly.
  state.document.clear();
  return true;
}

// ---- The check ----

namespace {

bool ShiftHeld() { return (platform::CurrentEventModifierFlags() & platform::kShiftKeyFlag) != 0; }

// Tells the service that its document could not be read; a quiet run stops there.
void ReportParseError(const std::string& address, const std::string& reason, bool quiet) {
  ConsoleOutput("[ERROR] update document not read: %s ", reason.c_str());
  if (address.empty()) return;  // a document handed in with no service set
  std::string reply;
  std::string url = BaseOf(address) + kParseErrorPath + "?vers=" + Escaped(kVersionNumber);
  // The report is sent in a quiet run too. The error code is not used; only the text
  // "error_logged" in the reply decides which message an interactive run shows.
  DownloadURL(url.c_str(), &reply);
  if (quiet) return;
  if (reply.find("error_logged") != std::string::npos) {
    SimpleAlert("There is a problem with the Software Updates Service",
                "The problem has been logged - please try again later.");
  } else {
    std::string website = ServiceAddress(ServiceKind::kWebsite);
    std::string text = "The problem could not be logged - please let us know by email (" +
                       (website.empty() ? std::string("through the Quillstack website") : website) + ")";
    _SimpleAlert("There is a problem with the Software Updates Service", text.c_str(), 3, nullptr, nullptr, nullptr,
                 nullptr, 0);
  }
}

void PreFlightElements(CSAXSoftwareUpdate& reader) {
  // Cleared even when the document has no "motd", so that old news does not outlive a newer
  // document.
  if (gUpdateCheckHooks.clearNews) gUpdateCheckHooks.clearNews();
  for (size_t i = 0; i < reader.elements.size();) {
    UpdateElement& element = *reader.elements[i];
    element.PreFlight();
    if (element.Name() == "motd") {
      if (gUpdateCheckHooks.readNews) gUpdateCheckHooks.readNews(element);
      // The hook has read the element by now; erasing destroys it, and the reference must not be
      // used afterwards. The next element moves into place i, so i stays. Elements other than
      // "motd" remain in the list.
      reader.elements.erase(reader.elements.begin() + long(i));
    } else {
      ++i;
    }
  }
}

// The version check of every file; answers how many are optional.
size_t CheckVersions(CSAXSoftwareUpdate& reader, bool forced) {
  size_t optional = 0;
  for (size_t i = 0; i < reader.files.size();) {
    UpdateFile& file = *reader.files[i];
    file.CheckVersion();
    if (file.HaveThisVersion()) {
      // Files already present are normally removed from the list. A forced check, or Shift held at
      // this moment, keeps them as optional. Take three files, one already present and one other
      // marked optional: a normal check leaves two files and answers 1, a forced one leaves three
      // and answers 2.
      if (forced || ShiftHeld()) {
        file.SetOptionalFlag(true);
        ++optional;
      } else {
        reader.files.erase(reader.files.begin() + long(i));
        // Skips the ++i below, since the next file has moved into this place.
        continue;
      }
    } else if (file.GetOptionalFlag()) {
      ++optional;
    }
    ++i;
  }
  return optional;
}

// The offer; false when cancelled. Shown only with windows: without them nothing is
// installed and the offer is only logged.
bool Offer(CSAXSoftwareUpdate& reader, bool forced, size_t optional) {
  // An unforced check opens no window when only optional files are left. That covers an empty list
  // too, where 0 equals 0. A forced check skips the window only when there is no file at all.
  bool skip = gNoGUI || !gUpdateCheckHooks.runOffer || (!forced && optional == reader.files.size()) ||
              (forced && reader.files.empty());
  if (skip) {
    for (const auto& file : reader.files) {
      if (gNoGUI || !gUpdateCheckHooks.runOffer)
        ConsoleOutput("update offered, not installed without a user interface: %s %s",
                      file->GetDisplayName().c_str(), file->Attribute("version").c_str());
      // Nobody has chosen these files, so their flags are cleared. The answer is still true
      // because nothing was cancelled.
      file->SetInstallFlag(false);
    }
    return true;
  }
  for (const auto& file : reader.files) {
    if (file->Attribute("changelog").empty() || !gUpdateCheckHooks.runChangelogOffer) continue;
    SetAlertParams(file->Attribute("description"), file->GetDisplayName());
    // The first file with a change log decides the whole offer, and the loop ends here. The
    // general window is reached only when no file has a change log or its hook is not installed.
    return gUpdateCheckHooks.runChangelogOffer(*file);
  }
  return gUpdateCheckHooks.runOffer(reader);
}

}  // namespace

void SoftwareUpdateCheck(bool quiet, const char* address, const std::string& document) {
  // Stops a second check from starting inside one that is still on the stack. The flag has no
  // lock, so calls must come from one thread; the fetch thread only posts its document.
  static bool inProgress = false;
  if (inProgress) return;
  inProgress = true;
  // Clears the flag on every return below; a return that missed it would block all later checks.
  struct Restore {
    ~Restore() { inProgress = false; }
  } restore;

  // Looked up for a handed-in document as well, since the error report and the installation use
  // it. It may be empty then, which is no reason to stop.
  std::string service = address ? std::string(address) : ServiceAddress(ServiceKind::kUpdate);
  std::string response = document;
  bool handedIn = !document.empty();
  bool messagesQuiet = quiet || handedIn;
  bool forced = false;
  if (!handedIn) {
    if (service.empty()) {
      if (!quiet)
        _SimpleAlert("No update service is set",
                     "Give the update service's address as \"update\" in the [Services] group of the preferences.", 3,
                     nullptr, nullptr, nullptr, nullptr, 0);
      return;
    }
    // A quiet check ends here after starting the fetch. The document comes back later through
    // SoftwareUpdateCheckWithDocument, and that second call does the reading and the offer.
    if (quiet) {
      if (!BackgroundFetchRunning() &&
          StartBackgroundFetch(UpdateRequestURL(service, true), "silent software update check failed")) {
        // The next date is set when the fetch starts, not when it succeeds, so a failed check
        // waits a full period as well. The period is in days: 7 adds 7 * 86400 = 604800 seconds,
        // and a negative one counts as 0.
        gGlobals.app.softwareUpdateNextCheck =
            CurrentDate() + tDate(std::max<int>(gGlobals.app.softwareUpdatePeriodicity, 0)) * 86400u;
      }
      return;
    }
    // Read before the settings window opens, so that letting go of Shift there does not change the
    // kind of check.
    forced = ShiftHeld();
    if (gUpdateCheckHooks.runSetup && !gUpdateCheckHooks.runSetup()) return;
    std::string url = UpdateRequestURL(service, false);
    int16_t error = DownloadURL(url.c_str(), &response);
    if (error != 0 || !IsUpdateDocument(response)) {
      // Fills the ^0 of the message. It shows 0 when the download worked but the reply was not an
      // XML document.
      SetAlertParams(std::to_string(error));
      SimpleAlert("Could not contact Software Updates Server",
                  "Please check your internet settings or try again later. \r(result code = ^0)");
      return;
    }
  }

  CSAXSoftwareUpdate reader;
  // On an error the reader may hold part of the document, so the check ends before any of its
  // alerts or files are used.
  if (!reader.Parse(response)) {
    ReportParseError(service, reader.ErrorText(), messagesQuiet);
    return;
  }
  PreFlightElements(reader);
  size_t optional = CheckVersions(reader, forced);
  // In a normal check, files that are all optional count as no news. Two optional files give 2 ==
  // 2, so nothing, while a forced check offers them. Remaining elements still carry the check on,
  // because an alert may be due in the install phase.
  bool nothing = forced ? reader.files.empty() : reader.files.size() == optional;
  if (nothing && reader.elements.empty()) {
    if (!messagesQuiet)
      SimpleAlert("There are no new software updates at this time", "Your software is up to date.");
    return;
  }
  bool accepted = Offer(reader, forced, optional);
  // Called after a cancelled offer too, with accepted false, so that the installation code sees
  // both outcomes.
  InstallAcceptedFiles(reader, service, accepted);
}

void SoftwareUpdateCheckWithDocument(const std::string& document) { SoftwareUpdateCheck(true, nullptr, document); }

void InstallUpdateCheckHooks() {
  // The hand-over and the start-up check may be quiet; the menu command passes quiet as false, so
  // it is the one that can open the settings window and report that nothing is new.
  gIdleServices.softwareUpdateCheck = SoftwareUpdateCheckWithDocument;
  gPreloadHooks.softwareUpdateCheck = [](bool quiet) { SoftwareUpdateCheck(quiet, nullptr, std::string()); };
  RegisterCommandMaker(1018, {nullptr, [](int32_t) {
                                SoftwareUpdateCheck(false, nullptr, std::string());
                                return true;
                              }});
}

void ResetUpdateCheckState() {
  gLastAlertReason.clear();
  gLastAlertExplanation.clear();
}
