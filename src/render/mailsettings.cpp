// The e-mail settings of output and the way to the send.
#include "render/mailsettings.h"

#include <cstring>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "platform/memory.h"

// Holds the mail settings of an output run in static storage and passes a finished file to the
// installed sender. SetRecipients, Recipients and ForgetRecipients work on one shared handle, so
// setting new recipients disposes of the old handle. Without a sender, SendAttachmentAndDelete
// removes the file itself and answers false.
Handle CMailFormVariables::recipientHandle = nullptr;
Str255 CMailFormVariables::subject = {0};
std::string CMailFormVariables::message;
int32_t CMailFormVariables::toContact = 0x10000;
uint8_t CMailFormVariables::allowSeparateAddresses = 0;
uint8_t CMailFormVariables::useSeparateAddresses = 0;
void (*CMailFormVariables::addresseeSearchFn)(CSelection* names, void* context) = nullptr;
void* CMailFormVariables::addresseeSearchContext = nullptr;

Str255 gPDFMailSubject = {0};
Str255 gPDFJobName = {0};
SendAttachmentFunction gSendFileAsAttachmentAndDelete = nullptr;

void CMailFormVariables::SetRecipients(std::string_view recipients) {
  ForgetRecipients();
  if (recipients.empty()) return;
  // The handle holds the bare bytes with no terminating zero, so its size is the text's length. If
  // it cannot be allocated, there are no recipients.
  recipientHandle = NewHandle(Size(recipients.size()));
  if (recipientHandle) std::memcpy(*recipientHandle, recipients.data(), recipients.size());
}

std::string CMailFormVariables::Recipients() {
  if (!recipientHandle || !*recipientHandle) return {};
  return std::string(*recipientHandle, size_t(GetHandleSize(recipientHandle)));
}

void CMailFormVariables::ForgetRecipients() {
  DisposeHandle(recipientHandle);
  recipientHandle = nullptr;
}

bool SendAttachmentAndDelete(Handle recipients, CFileSpec*& attachment, Handle subject,
                             ConstStringPtr attachmentName, const std::string& message) {
  if (gSendFileAsAttachmentAndDelete)
    return gSendFileAsAttachmentAndDelete(recipients, attachment, subject, attachmentName, message);
  // The path is taken now because the log line needs it and the specification is disposed of
  // below.
  std::string path = attachment ? attachment->GetNativePathString() : std::string();
  ConsoleOutput("[ERROR] e-mail cannot be sent here; %s was not sent",
                path.empty() ? "the message" : path.c_str());
  if (attachment) {
    // The file is removed first, while the specification that names it still exists.
    attachment->ThrowOut();
    attachment->Dispose();
    attachment = nullptr;
  }
  return false;
}
