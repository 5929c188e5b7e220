// The e-mail settings of output, the address dialog's class-wide variables (the dialog,
// CMailForm in the lists, derives from this holder): what it collected (recipients, subject,
// message, one message per record or not) and what the PDF output and the spool file's
// PDF writer read and preset, kept class-wide so that callers can set them before a run
// and read them after. The send itself belongs to the e-mail subsystem, reached through
// gSendFileAsAttachmentAndDelete; with none a send fails, the file is deleted and the
// failure logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mactypes.h"

class CFileSpec;
class CSelection;

class CMailFormVariables {
 public:
  // The recipients: a handle of text, addresses separated by commas, each bare or a name
  // with the address in angle brackets. The caller disposes of it.
  static Handle recipientHandle;
  static Str255 subject;
  static std::string message;  // may hold embedded formulas between "<<" and ">>"
  // 0x10000 a name's first contact, 0x20000 its second, or one contact role bit 1 << n.
  static int32_t toContact;
  static uint8_t allowSeparateAddresses;  // the caller can send one message per record
  static uint8_t useSeparateAddresses;    // the user chose one message per record
  // Selects, in the names given (the Name table), those the output is addressed to.
  static void (*addresseeSearchFn)(CSelection* names, void* context);
  static void* addresseeSearchContext;

  // Replaces the recipients by a copy of the text; an empty text leaves none.
  static void SetRecipients(std::string_view recipients);
  static std::string Recipients();
  static void ForgetRecipients();
};

// The subject of e-mailed PDFs (may hold embedded formulas between "<<" and ">>") and the
// name of the temporary PDFs made for sending.
extern Str255 gPDFMailSubject;
extern Str255 gPDFJobName;

// Sends one file as an attachment to the recipients (a handle of text) with a subject
// (a handle holding a P-string), an attachment name (or none) and a message; takes the
// file over (the reference is set to none) and deletes it once sent. True when sent.
using SendAttachmentFunction = bool (*)(Handle recipients, CFileSpec*& attachment, Handle subject,
                                        ConstStringPtr attachmentName, const std::string& message);
extern SendAttachmentFunction gSendFileAsAttachmentAndDelete;

// Sends through gSendFileAsAttachmentAndDelete; with none installed the send fails, the
// file is deleted, the specification disposed of and the failure logged.
bool SendAttachmentAndDelete(Handle recipients, CFileSpec*& attachment, Handle subject,
                             ConstStringPtr attachmentName, const std::string& message);
