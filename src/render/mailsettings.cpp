// The e-mail settings of output and the way to the send.
#include "render/mailsettings.h"

#include <cstring>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "platform/memory.h"

Handle CMailForm::recipientHandle = nullptr;
Str255 CMailForm::subject = {0};
std::string CMailForm::message;
int32_t CMailForm::toContact = 0x10000;
uint8_t CMailForm::allowSeparateAddresses = 0;
uint8_t CMailForm::useSeparateAddresses = 0;
void (*CMailForm::addresseeSearchFn)(void* context) = nullptr;
void* CMailForm::addresseeSearchContext = nullptr;

Str255 gPDFMailSubject = {0};
Str255 gPDFJobName = {0};
SendAttachmentFunction gSendFileAsAttachmentAndDelete = nullptr;

void CMailForm::SetRecipients(std::string_view recipients) {
  ForgetRecipients();
  if (recipients.empty()) return;
  recipientHandle = NewHandle(Size(recipients.size()));
  if (recipientHandle) std::memcpy(*recipientHandle, recipients.data(), recipients.size());
}

std::string CMailForm::Recipients() {
  if (!recipientHandle || !*recipientHandle) return {};
  return std::string(*recipientHandle, size_t(GetHandleSize(recipientHandle)));
}

void CMailForm::ForgetRecipients() {
  DisposeHandle(recipientHandle);
  recipientHandle = nullptr;
}

bool SendAttachmentAndDelete(Handle recipients, CFileSpec*& attachment, Handle subject,
                             ConstStringPtr attachmentName, const std::string& message) {
  if (gSendFileAsAttachmentAndDelete)
    return gSendFileAsAttachmentAndDelete(recipients, attachment, subject, attachmentName, message);
  std::string path = attachment ? attachment->GetNativePathString() : std::string();
  ConsoleOutput("[ERROR] e-mail cannot be sent here; %s was not sent",
                path.empty() ? "the message" : path.c_str());
  if (attachment) {
    attachment->ThrowOut();
    attachment->Dispose();
    attachment = nullptr;
  }
  return false;
}
