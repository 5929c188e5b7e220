// E-mail of output: one file sent as an attachment, by SMTP when the user switched it on,
// else through the desktop's mail program (a "mail_client_helper" of the Scripts folder,
// or a mailto: address with the file shown in the file manager). Files made only to be
// sent are deleted when the program quits; a killed run's are removed at the next start.
#pragma once

#include <string>

#include "platform/mactypes.h"

class CFileSpec;

// What the script host lends: a script's own "SendSMTPMail" handler, run with the five
// texts (recipients, attachment path, subject, message, attachment name). False when no
// script has one, and the program's own handler sends.
struct EmailHooks {
  bool (*scriptSendSMTPMail)(const std::string& recipients, const std::string& attachmentPath,
                             const std::string& subject, const std::string& message,
                             const std::string& attachmentName) = nullptr;
};
extern EmailHooks gEmailHooks;

// Sends the file (taken over and disposed of; null: a short text file) to the recipients
// (a handle of text) with the subject (a handle holding a P-string), the name the receiver
// sees (null or empty: the file's own) and the message. True when sent. The caller's file
// is never renamed and nothing beside it is touched.
bool SendFileAsAttachment(Handle recipients, CFileSpec* attachment, Handle subject, ConstStringPtr attachmentName,
                          const std::string& message);
// As SendFileAsAttachment; the file is deleted when the program quits (the mail program
// may read it after the call) and the reference is set to null.
bool SendFileAsAttachmentAndDelete(Handle recipients, CFileSpec*& attachment, Handle subject,
                                   ConstStringPtr attachmentName, const std::string& message);
// Deletes the files sent with SendFileAsAttachmentAndDelete and the named copies made for
// the mail program. At quit.
void CleanUpTempEmailAttachments();
// Removes what killed runs left for sending. At start.
void RemoveLeftoverEmailAttachments();

// The sender and reply-to address: the logged-in user's own e-mail (true) when the
// document has exactly one login of the user's initials and it is not marked to keep the
// address private, else the preferences' reply-to address (false).
bool GetReplyTo(std::string& address);
// The desktop's mail program's name ("can't find email client" when none); the creator
// code is 0 here, programs having none.
OSType GetPreferredEmailAppName(std::string& name);

// Fills the preferences window's reply-to and test-message hooks and the output devices'
// way to send.
void InstallEmailHooks();
