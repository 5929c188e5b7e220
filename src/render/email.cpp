// Sending output by e-mail. Both routes hand over the file's own path; a name the receiver
// should see goes into the MIME part (SMTP) or onto a copy in a private folder of this
// process (the mail program), so the caller's file and its neighbours are never renamed
// or deleted. Every recipient is parsed before anything is sent: a bad one refuses the
// send by name.
#include "render/email.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/document/apppreferences.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/command.h"
#include "foundation/text/encoders.h"
#include "foundation/core/error.h"
#include "foundation/files/filespec.h"
#include "foundation/files/leftovers.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/smtp/smtp.h"
#include "foundation/files/textfile.h"
#include "framework/forms/form.h"
#include "framework/forms/urltext.h"
#include "model/document/currentuser.h"
#include "model/business/servicerecords.h"
#include "platform/memory.h"
#include "platform/files.h"
#include "platform/keychain.h"
#include "platform/urlopen.h"
#include "render/mailsettings.h"
#include "render/spoolwait.h"
#include "schema/schema.h"

// Sends one file to a list of recipients by one of three routes: SMTP when the preferences ask for
// it, else the user's helper program if there is one, else a mailto link with the file shown for
// attaching. The public send calls turn handles into strings, choose the route, report errors and
// dispose of the file object. Files that a mail program may still be reading go onto a shared
// list, which is emptied at quit together with this process's folder. A separate sweep removes the
// folders of processes that have ended. The hooks must be installed before other code can reach
// the sending through them.
EmailHooks gEmailHooks;

namespace {

// Stands for an attachment object that yields no path; no route is tried then.
constexpr OSErr kNoPathError = -8888;
// A send the user stopped: the caller gets false, but no error is reported.
constexpr OSErr kUserCancelled = -128;
// SendBySmtp knows a success by finding this text in the log, so the wording here and in the
// logged line must stay the same.
constexpr char kSentText[] = "Email was sent successfully";
// The process id follows the dot; RemoveLeftoverEmailAttachments reads it back from the folder's
// name.
constexpr char kMailFolderPrefix[] = "mail-attachments.";
constexpr int16_t kLoginKeepsEmailPrivate = 0x10;

// Paths are collected during sends and removed by CleanUpTempEmailAttachments, because a mail
// program may open the file long after the send call has returned.
std::vector<std::string> tempFilesToDeleteOnExit;

void ShowCoachTip(const std::string& text, int16_t sound) {
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(text, sound);
}

// Takes the whole handle as text, with no length byte, unlike SubjectOf.
std::string TextOf(Handle handle) {
  if (!handle || !*handle) return {};
  return std::string(*handle, size_t(GetHandleSize(handle)));
}

std::string SubjectOf(Handle subject) {
  if (!subject || !*subject || GetHandleSize(subject) < 1) return {};
  auto* bytes = reinterpret_cast<const unsigned char*>(*subject);
  // The handle holds a Pascal string, and its length byte is not relied on beyond the handle's
  // size: a length of 200 in a handle of 6 bytes gives 5 characters.
  size_t length = std::min<size_t>(bytes[0], size_t(GetHandleSize(subject)) - 1);
  return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the leaf.
std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// This process's folder for files kept for the mail program: "<user temp>/mail-attachments.<pid>".
std::string MailFolder(bool make) {
  std::string temp;
  // With make the temporary folder is asked for by the call that can fail; without it only its
  // name is worked out, so cleaning up does not create what it is about to delete.
  if (make ? UserTemporaryFolderPath(temp) != noErr : (temp = UserTemporaryFolderName()).empty()) return {};
  std::string folder = temp + "/" + kMailFolderPrefix + std::to_string(getpid());
  // Mode 0700 keeps other users out. A folder that already exists is accepted, since later sends
  // of this process share it.
  if (make && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return folder;
}

// A name that stays in its folder: no "/" or NUL, not "." or "..", at most 255 bytes.
std::string SafeLeafName(const std::string& name) {
  std::string leaf;
  // "Invoice 3/4" becomes "Invoice 3-4", so the name cannot lead into another folder.
  for (char c : OneLineHeaderText(name)) leaf += (c == '/' || c == 0) ? '-' : c;
  if (leaf.empty() || leaf == "." || leaf == "..") leaf = "Attachment";
  if (leaf.size() > 255) leaf.resize(255);
  return leaf;
}

// The file under the name the receiver should see: the file itself when its name is that,
// else a copy in a new folder of this process's own; empty with the reason on failure.
std::string NamedCopy(const std::string& path, const std::string& name, std::string* reason) {
  std::string leaf = SafeLeafName(name);
  // Nothing is copied when the file already has the wanted name; callers tell the two cases apart
  // by comparing the paths.
  if (Leaf(path) == leaf) return path;
  std::string folder = MailFolder(true);
  if (folder.empty()) {
    *reason = "no private folder for the attachment";
    return {};
  }
  char pattern[PATH_MAX];
  std::snprintf(pattern, sizeof pattern, "%s/send-XXXXXX", folder.c_str());
  // Replaces the X's in pattern with a unique ending and makes the folder, so two attachments of
  // the same name do not collide.
  if (!mkdtemp(pattern)) {
    *reason = std::string("no private folder for the attachment: ") + std::strerror(errno);
    return {};
  }
  std::string copy = std::string(pattern) + "/" + leaf;
  std::error_code failure;
  // The error_code form reports through failure instead of throwing.
  std::filesystem::copy_file(path, copy, failure);
  if (failure) {
    *reason = "the attachment could not be copied: " + failure.message();
    return {};
  }
  return copy;
}

// NamedCopy for the mail program, the copy deleted at quit; empty, logged, on failure.
std::string FileUnderName(const std::string& path, const std::string& name) {
  std::string reason;
  std::string named = NamedCopy(path, name, &reason);
  if (named.empty()) ConsoleOutput("[ERROR] Email not made: %s", reason.c_str());
  else if (named != path) tempFilesToDeleteOnExit.push_back(named);
  return named;
}

// Asked while the mail goes out: a print run's spooling window steps, and its Cancel stops the send.
bool SpoolWindowStopped() {
  // The window is stepped before its flag is read, so a Cancel handled in this step counts at
  // once.
  SpoolingProgressIdle();
  return gSpoolWindow && gSpoolWindow->cancelled;
}

OSErr SendBySmtp(const std::string& recipients, const std::string& path, const std::string& subject,
                 const std::string& message, const std::string& name) {
  std::string replyTo;
  // The answer is ignored on purpose: even when it is false, replyTo holds the address from the
  // preferences.
  GetReplyTo(replyTo);
  // Remembered for the end: a run with a window shows its progress there, and a coach tip appears
  // only without one.
  bool hadWindow = HaveSpoolWindow();
  Str255 status;
  StdToP("Sending email to " + OneLineHeaderText(recipients), status);
  if (hadWindow) ChangeSpoolingMessage(status);
  // The outcome is read from the log afterwards, so an earlier error must not be taken for this
  // send's.
  ClearLastError();
  // A script may take the send over; when it answers true the standard SMTP route is skipped.
  bool byScript = gEmailHooks.scriptSendSMTPMail &&
                  gEmailHooks.scriptSendSMTPMail(recipients, path, subject, message, name);
  if (!byScript) {
    const tAppData& app = gGlobals.app;
    SmtpMail mail;
    mail.server = PToStd(app.smtp);
    if (app.useAuth) {
      mail.user = PToStd(app.smtpUser);
      mail.password = PToStd(app.smtpPass);
    }
    mail.from = replyTo;
    mail.recipients = recipients;
    mail.copySender = app.bccToSelf;
    mail.subject = subject;
    mail.text = message;
    mail.attachmentPath = path;
    mail.attachmentName = name;
    mail.stopped = SpoolWindowStopped;
    StandardSendSMTPMail(mail);
    // The copy of the password is needed only for the send and is wiped as soon as that returns.
    platform::WipeSecret(mail.password);
  }
  std::string outcome = GetLastErrorFromLog();
  // Tested before the log text, so a send the user stopped brings up no failure alert.
  if (gSpoolWindow && gSpoolWindow->cancelled) return kUserCancelled;
  if (outcome.find(kSentText) != std::string::npos) {
    if (!hadWindow) ShowCoachTip("Message sent to " + OneLineHeaderText(recipients), 0);
    return noErr;
  }
  if (outcome.empty()) return noErr;
  // Answer 1 yields noErr although this mail failed, which lets a run go on with its next mail.
  // Another answer yields kUserCancelled, and the caller gets false without a second message.
  return SimpleAlert("Could not send the email", outcome.c_str(), 2, nullptr, "Continue", "Stop") == 1
             ? noErr
             : kUserCancelled;
}

std::string MailtoPart(const std::string& text) { return URLEncode(text, '%'); }

// mailto:a@x,b@y?subject=...&body=... with every part percent-encoded; the file cannot
// travel in it, so the file manager shows it for the user to attach.
OSErr SendByMailto(const std::string& recipients, const std::string& path, const std::string& subject,
                   const std::string& message, const std::string& name) {
  std::vector<MailAddress> addresses;
  std::string bad;
  if (!ParseMailAddresses(recipients, &addresses, &bad)) {
    ConsoleOutput("[ERROR] Email not made: \"%s\" is not a mail address", bad.c_str());
    return paramErr;
  }
  std::string url = "mailto:";
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::string& address = addresses[i].address;
    // The last @ separates the domain, as a quoted local part may contain one. Both sides are
    // encoded apart so that the separator itself stays literal.
    size_t at = address.rfind('@');
    url += (i ? "," : "") + MailtoPart(address.substr(0, at)) + "@" + MailtoPart(address.substr(at + 1));
  }
  std::string body;
  for (size_t i = 0; i < message.size(); ++i) {
    // Each kind of line end becomes one CR LF. In "a\r\nb" the CR is passed over and the LF adds
    // the pair; a lone CR or LF adds it directly.
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    body += (message[i] == '\r' || message[i] == '\n') ? std::string("\r\n") : std::string(1, message[i]);
  }
  url += "?subject=" + MailtoPart(OneLineHeaderText(subject));
  if (!body.empty()) url += "&body=" + MailtoPart(body);
  // Done before the mail program opens, so a failed copy does not leave the user with a message
  // that has nothing to attach.
  std::string named = FileUnderName(path, name);
  if (named.empty()) return ioErr;
  if (!MyOpenLongURL(url.c_str(), url.size())) return paramErr;
  std::string reason;
  // The message window has already been asked for at this point; a failure here still fails the
  // send, because the user cannot see what to attach.
  if (!platform::RevealFile(named, &reason)) {
    ConsoleOutput("[ERROR] the attachment %s could not be shown: %s", named.c_str(), reason.c_str());
    return ioErr;
  }
  ShowCoachTip("Attach \"" + Leaf(named) + "\", shown in the file manager, to the new message", 0);
  return noErr;
}

// The user's own helper: its arguments are the file, the recipients, the subject and the
// message; what it prints (beyond a line end) is shown; a helper that fails fails the send.
OSErr SendByHelper(const std::string& helper, const std::string& recipients, const std::string& path,
                   const std::string& subject, const std::string& message, const std::string& name) {
  std::string named = FileUnderName(path, name);
  if (named.empty()) return ioErr;
  // The first entry is the program's own path, as argv expects; the helper's real arguments start
  // with the file.
  std::vector<std::string> arguments = {helper, named, recipients, subject, message};
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must stay unchanged until the helper
  // has been started.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  FILE* out = private_popen(helper.c_str(), "r", &pid, argv.data());
  if (!out) {
    ConsoleOutput("[ERROR] %s could not be started: %s", helper.c_str(), std::strerror(errno));
    return ioErr;
  }
  std::string output;
  char buffer[1024];
  // Reads to the end even when no more is kept, so a talkative helper does not block on a full
  // pipe. The size is tested before a block is added, so the text can pass 100000 by up to 1023
  // bytes.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
    if (output.size() < 100000) output.append(buffer, n);
  int status = private_pclose(out);
  if (pid < 0 || status != 0) {
    ConsoleOutput("[ERROR] %s failed (status %d): %s", helper.c_str(), status, output.c_str());
    return ioErr;
  }
  // One or two characters may be just a line end and are not worth a tip.
  if (output.size() > 2) ShowCoachTip(output, 0);
  return noErr;
}

std::string StandardHelperPath() {
  std::string folder = gStandardScriptsFolderSpec.GetNativePathString();
  if (folder.empty()) return {};
  std::string helper = folder + "/mail_client_helper";
  struct stat info{};
  // Wants a regular file that this user may run; stat follows links, so a link to such a file will
  // do. An empty answer sends the caller to the mailto route.
  if (stat(helper.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(helper.c_str(), X_OK) != 0) return {};
  return helper;
}

// Passes the attachment on by reference, so the hook's caller also finds its pointer set to null
// afterwards.
bool SendFileAsAttachmentAndDeleteHook(Handle recipients, CFileSpec*& attachment, Handle subject,
                                       ConstStringPtr attachmentName, const std::string& message) {
  return SendFileAsAttachmentAndDelete(recipients, attachment, subject, attachmentName, message);
}

std::string ReplyToHook() {
  std::string address;
  // GetReplyTo fills in the preferences' address even when it answers false; the hook passes on
  // only an address found in the user's login.
  return GetReplyTo(address) ? address : std::string();
}

void SendTestMessage(const std::string& recipient, const std::string& subject, const std::string& attachmentName,
                     const std::string& text) {
  // The recipient goes in as bare bytes and the subject with its length byte, because TextOf and
  // SubjectOf read them that way.
  Handle to = NewHandle(Size(recipient.size()));
  if (to) std::memcpy(*to, recipient.data(), recipient.size());
  Str255 subjectText, name;
  StdToP(subject, subjectText);
  StdToP(attachmentName, name);
  Handle subjectHandle = NewHandle(Size(subjectText[0]) + 1);
  if (subjectHandle) std::memcpy(*subjectHandle, subjectText, size_t(subjectText[0]) + 1);
  CFileSpec* file = WriteStringToTempFile(text);
  // The send takes over the file object, while the two handles remain this function's to dispose
  // of. The text serves both as the file's content and as the message.
  if (!file) ConsoleOutput("[ERROR] temp mail file creation failed");
  else SendFileAsAttachmentAndDelete(to, file, subjectHandle, name, text);
  DisposeHandle(to);
  DisposeHandle(subjectHandle);
}

}  // namespace

bool SendFileAsAttachment(Handle recipientsHandle, CFileSpec* attachment, Handle subjectHandle,
                          ConstStringPtr attachmentName, const std::string& message) {
  bool madeHere = false;
  if (!attachment) {
    attachment = WriteStringToTempFile("An enclosed file");
    if (!attachment) {
      ConsoleOutput("[ERROR] temp mail file creation failed");
      return false;
    }
    madeHere = true;
  }
  std::string path = attachment->GetNativePathString();
  OSErr error = noErr;
  if (path.empty()) {
    error = kNoPathError;
  } else {
    std::string recipients = TextOf(recipientsHandle);
    std::string subject = SubjectOf(subjectHandle);
    // A name from the caller comes first, then the fixed name for a file made here, then the
    // file's own leaf. A null and an empty Pascal string both count as no name.
    std::string name = attachmentName && attachmentName[0] ? PToStd(attachmentName)
                       : madeHere                          ? std::string("Message Body.txt")
                                                           : Leaf(path);
    if (gGlobals.app.useSmtp) {
      error = SendBySmtp(recipients, path, subject, message, name);
    } else {
      std::string helper = StandardHelperPath();
      error = helper.empty() ? SendByMailto(recipients, path, subject, message, name)
                             : SendByHelper(helper, recipients, path, subject, message, name);
    }
  }
  // A cancel is the user's own choice and is not reported, but the function still answers false.
  if (error != noErr && error != kUserCancelled) CError::CheckOSError(error);
  // The mail program may still read a file made here; it goes at quit with the others.
  if (madeHere && !path.empty()) tempFilesToDeleteOnExit.push_back(path);
  // The object is disposed of on success and failure alike, so the caller must not use it again.
  // The file on disk is left alone.
  attachment->Dispose();
  return error == noErr;
}

bool SendFileAsAttachmentAndDelete(Handle recipients, CFileSpec*& attachment, Handle subject,
                                   ConstStringPtr attachmentName, const std::string& message) {
  if (attachment) {
    std::string path = attachment->GetNativePathString();
    // The path is noted before the send because the object that knows it will be gone afterwards.
    // The file itself stays until quit, even if the send fails.
    if (!path.empty()) tempFilesToDeleteOnExit.push_back(path);
  }
  CFileSpec* taken = attachment;
  // Cleared before the send, which disposes of the object; the caller is thus not left with a
  // dangling pointer. A null attachment passes through, and a file is made for it.
  attachment = nullptr;
  return SendFileAsAttachment(recipients, taken, subject, attachmentName, message);
}

void CleanUpTempEmailAttachments() {
  std::error_code ignored;
  // A file that has already gone is no problem: the error_code form does not throw and the result
  // is ignored.
  for (const std::string& path : tempFilesToDeleteOnExit) std::filesystem::remove(path, ignored);
  tempFilesToDeleteOnExit.clear();
  std::string folder = MailFolder(false);
  // Takes away the send folders made by NamedCopy, which the loop above has only emptied.
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

void RemoveLeftoverEmailAttachments() {
  std::string temp = UserTemporaryFolderName();
  std::error_code failure;
  if (temp.empty()) return;
  // If the folder cannot be opened, the iterator starts at its end and nothing is done.
  for (const auto& entry : std::filesystem::directory_iterator(temp, failure)) {
    std::string leaf = entry.path().filename().string();
    // The prefix must stand at the very start of the name, and a symbolic link is passed over
    // whatever it points to.
    if (leaf.rfind(kMailFolderPrefix, 0) != 0 || entry.is_symlink()) continue;
    char* end = nullptr;
    // The rest of the name must be a positive number and nothing else: "mail-attachments.4312"
    // gives 4312, while "mail-attachments.43x" stops at the x and is passed over. This process's
    // own folder is also left.
    long owner = std::strtol(leaf.c_str() + std::strlen(kMailFolderPrefix), &end, 10);
    if (owner <= 0 || *end != 0 || owner == getpid()) continue;
    // A running owner may still be waiting for its mail program.
    if (kill(pid_t(owner), 0) == 0 || errno != ESRCH) continue;
    // Reached only when kill reported ESRCH, that is, no process has this id. A refusal for lack
    // of permission means that the owner exists, and its folder stays.
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

bool GetReplyTo(std::string& address) {
  // Set before any test, so callers have the preferences' address whichever way the function
  // returns. True means it was replaced by the one in the current user's login.
  address = PToStd(gGlobals.app.replyTo);
  if (!DocumentIsOpen()) return false;
  Str255 initials;
  CurrentUserInitials(initials);
  if (initials[0] == 0) return false;
  CSelection* logins = CSelection::New(kLoginFile, "");
  auto* login = new CLogin;
  login->IRecord(logins);
  logins->AllRecords();
  int found = 0;
  std::string email;
  bool keptPrivate = false;
  for (logins->FirstRecord(); !logins->EndSelection(); logins->NextRecord()) {
    login->Read();
    Str255 text;
    login->GetText(CLogin::kInitials, text);
    // The loop goes on after a match because the number of matches decides below.
    if (PToStd(text) != PToStd(initials)) continue;
    ++found;
    login->GetText(CLogin::kEmail, text);
    email = PToStd(text).substr(0, 63);
    keptPrivate = (login->GetShort(CLogin::kFlags) & kLoginKeepsEmailPrivate) != 0;
  }
  login->Dispose();
  logins->Dispose();
  // Two logins with the same initials cannot be told apart, so neither address is used. The same
  // fallback holds for a login that keeps its address private or has none.
  if (found != 1 || keptPrivate || email.empty()) return false;
  address = email;
  return true;
}

OSType GetPreferredEmailAppName(std::string& name) {
  name = platform::DefaultApplicationName("mailto");
  // The name always gets some text to show, even without a mail program; the returned type is 0 in
  // both cases.
  if (name.empty()) name = "can't find email client";
  return 0;
}

void InstallEmailHooks() {
  // Lets code elsewhere send files and test messages through function pointers instead of calling
  // this file's functions directly.
  gSendFileAsAttachmentAndDelete = SendFileAsAttachmentAndDeleteHook;
  gAppPrefsHooks.getReplyTo = ReplyToHook;
  gAppPrefsHooks.sendTestMessage = SendTestMessage;
}
