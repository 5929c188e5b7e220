// The shell's small shared operations.
#include "app/shell/shellhelpers.h"

#include <cstring>

#include "app/document/apprecords.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/associativelist.h"
#include "foundation/core/dates.h"
#include "foundation/core/error.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/bartender.h"
#include "framework/views/desktop.h"
#include "framework/core/director.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"

ShellHelperHooks gShellHelperHooks;

// OpenReport passes the count 4 to the file dialog separately, so the two must change together.
const OSType kReportFileTypes[4] = {MakeFourCC("CREP"), MakeFourCC("RCHN"), MakeFourCC("SREP"),
                                    MakeFourCC("ADF_")};

namespace {

constexpr OSErr kFileNotFound = -43;
constexpr uint32_t kShellSecondsPerDay = 86'400;
constexpr uint32_t kBackupLeeway = 21'600;  // a backup due within six hours is due now

void BringToFront(CDirector* director) {
  if (director && director->window) director->window->Select();
}

// Without the hook the answer is null, as if no window showed the file, and the callers go on to
// open it.
CDirector* WindowShowing(const std::string& path) {
  return gShellHelperHooks.windowShowing ? gShellHelperHooks.windowShowing(path) : nullptr;
}

// The caller owns the new object and must dispose of it or hand it on. A type of 0 leaves the type
// that IDataFile set up.
CXDataFile* NewDataFile(CFileSpec* file, OSType type) {
  auto* data = new CXDataFile;
  data->IDataFile();
  data->Specify(file);
  if (type != 0) data->fileType = type;
  return data;
}

CWindow* FrontWindow() {
  if (!gDesktop) return nullptr;
  return gDesktop->GetTopWindow();
}

}  // namespace

// ---- Opening report and form documents -----------------------------------------------

void OpenReport(OSType type, CFileSpec* file) {
  // Set only when the user picks the file here. It marks the spec as this function's own, to be
  // disposed of at the end; a spec passed in stays the caller's.
  CFileSpec* chosen = nullptr;
  if (!file) {
    GotoNamedFolder(kReportsFolder);
    chosen = new CFileSpec;
    Str255 prompt;
    StdToP("Please choose a report", prompt);
    if (!chosen->AskOpen(prompt, kReportFileTypes, 4)) {
      chosen->Dispose();
      return;
    }
    file = chosen;
    // The type passed in is replaced, since it cannot describe a file chosen just now.
    type = file->GetFileType();
  }
  if (gWatch) gWatch->Waiting();
  if (CDirector* open = WindowShowing(file->GetNativePathString()))
    BringToFront(open);
  else
    OpenReportDoc(NewDataFile(file, type));
  if (chosen) chosen->Dispose();
}

CDirector* OpenReportDoc(CXDataFile* file) {
  // Takes over the file object: each way out disposes of it, except the last, which hands it to
  // the openAnalysis hook.
  if (!file->Exists()) {
    file->Dispose();
    CError::CheckOSError(kFileNotFound);
    return nullptr;
  }
  // OpenReport has already looked for a window, but a direct caller may not have. The object is
  // not needed when a window shows the file.
  if (CDirector* open = WindowShowing(file->GetNativePathString())) {
    BringToFront(open);
    file->Dispose();
    return open;
  }
  if (file->FileType() != MakeFourCC("ADF_") || !gShellHelperHooks.openAnalysis) {
    file->Dispose();
    return nullptr;
  }
  return gShellHelperHooks.openAnalysis(file);
}

void OpenForm(OSType type, CFileSpec* file) {
  // With type 0 there is nothing to test against, so the existence check is skipped and the type
  // is read from the file further down.
  if (type != 0 && !file->TestExists(type)) {
    CError::CheckOSError(kFileNotFound);
    return;
  }
  if (CDirector* open = WindowShowing(file->GetNativePathString())) {
    BringToFront(open);
    return;
  }
  if (type == 0) type = file->GetFileType();
  CXDataFile* data = NewDataFile(file, type);
  // A file with the macro does not fall back on the designer: without an openFormGroup hook it is
  // disposed of below, as is a file for which no designer hook is set.
  if (gShellHelperHooks.hasFormGroupMacro && gShellHelperHooks.hasFormGroupMacro(data)) {
    if (gShellHelperHooks.openFormGroup) return gShellHelperHooks.openFormGroup(data);
  } else if (gShellHelperHooks.openFormDesigner) {
    return gShellHelperHooks.openFormDesigner(data, type);
  }
  data->Dispose();
}

// ---- Menus, about, help -----------------------------------------------------------------

void AdjustEditMenu(ConstStringPtr name, bool plural) {
  if (!gBartender) return;
  auto set = [](int32_t command, const char* verb, ConstStringPtr noun, const char* tail) {
    Str255 text;
    StdToP(verb, text);
    ConcatPStrings(text, noun);
    ConcatCtoPString(text, tail);
    gBartender->SetCmdText(command, text);
  };
  set(3008, "New ", name, "");
  Str255 noun;
  // The plural is made on a copy, after "New" has been set, so that command keeps the singular
  // while the other three take the plural.
  CopyPString(name, noun);
  if (plural) Pluralise(noun);
  set(3011, "Duplicate ", noun, "");
  set(3010, "Delete ", noun, "");
  set(3009, CurrentUserIsReadOnly() ? "View " : "Modify ", noun, "...");
}

void GetVersionNumberStr(StringPtr out) {
  StdToP(kVersionNumber, out);
}

void DoAbout() {
  SetAlertParams(kVersionNumber, std::string("Build date: ") + BuildDate(), kProcessorName);
  if (gShellHelperHooks.openAbout) gShellHelperHooks.openAbout();
}

void GetFrontWindowHelpKeyWords(StringPtr out) {
  // A search key that has been set takes precedence over the front window.
  if (gHelpSearchKey[0]) {
    StdToP(gHelpSearchKey, out);
    return;
  }
  CWindow* window = FrontWindow();
  auto* form = window ? dynamic_cast<CForm*>(window->GetSupervisor()) : nullptr;
  // Without such a form the output is not written, so the caller must give it a value beforehand.
  if (form && form->formNumber != 0) form->GetHelpKeywords(out);
}

// ---- Backups ------------------------------------------------------------------------------

bool AutoBackupDue(bool enabled, int32_t intervalDays, uint32_t lastBackup, uint32_t now) {
  if (!enabled) return false;
  // Worked out in 64 bits, because the 32-bit sum could wrap. With a last backup at 1,000,000 and
  // an interval of one day, the due time is 1,086,400, and the answer turns true once now passes
  // 1,064,800, six hours earlier.
  int64_t due = int64_t(lastBackup) + int64_t(intervalDays) * kShellSecondsPerDay;
  return due < int64_t(now) + kBackupLeeway;
}

bool DoAutoBackup() {
  AutoBackupSetting setting = ReadAutoBackupSetting();
  return AutoBackupDue(setting.enabled, setting.intervalDays, setting.lastBackup,
                       uint32_t(CurrentDateTime()));
}

// ---- Command texts ------------------------------------------------------------------------

bool ParseCommand(std::string& command, AssociativeList& parameters) {
  if (!command.empty() && (command.back() == '\r' || command.back() == '\n')) command.pop_back();
  if (!command.empty() && command[0] == '=') {
    // The value is added before the command is overwritten, because the view points into the
    // command's own text. "=1+2" becomes the command "evaluate" with expr "1+2".
    parameters.AddValue("expr", std::string_view(command).substr(1));
    command = "evaluate";
    return true;
  }
  size_t blank = command.find(' ');
  if (blank == std::string::npos) return true;
  // The rest is copied out before the command is cut at the blank. The cut remains even when a
  // parameter below turns out to be malformed, and parameters read before the bad one stay added.
  std::string rest = command.substr(blank + 1);
  command.resize(blank);
  rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                 : rest.find_first_not_of(' '));
  // The command line's texts are UTF-8, as is the program's text: values need no conversion.
  for (size_t equals; (equals = rest.find('=')) != std::string::npos;) {
    std::string key = rest.substr(0, equals);
    if (equals + 1 >= rest.size()) {
      ConsoleOutput("[ERROR] malformed parameter");
      return false;
    }
    // Whatever character follows the equals sign is the delimiter, so a value may hold blanks and
    // equals signs but not its own delimiter. In name='A b' the equals sign is at 4 and the
    // closing quote at 9, so three characters are taken from index 6.
    char delimiter = rest[equals + 1];
    size_t closing = rest.find(delimiter, equals + 2);
    if (closing == std::string::npos) {
      ConsoleOutput("[ERROR] unmatched param delimiter");
      return false;
    }
    parameters.AddValue(key, std::string_view(rest).substr(equals + 2, closing - equals - 2));
    size_t next = rest.find_first_not_of(' ', closing + 1);
    rest.erase(0, next == std::string::npos ? rest.size() : next);
  }
  return true;
}

void InitMemory(int16_t, int32_t, int32_t) {}
void RequestMemory(uint8_t, uint8_t) {}
void MemoryIdle() {}
void SetFrameWindowTitle() {}
