// The open document's life from its file to its close: opened through a working copy with
// its session journal restored or begun, created complete before it takes its name, saved
// and closed so that at every instant the document file and the journal together hold
// every completed change. The document file itself is only ever replaced whole; it always
// carries the marker 'CLSD', and only the working copy says 'OPEN'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "database/openerrors.h"
#include "platform/mactypes.h"

// Refusals of the open road, beside the file system's own errors.
inline constexpr OSErr kDocumentNotClosedErr = -30031;  // marker not 'CLSD': message 31
inline constexpr OSErr kDocumentAlreadyOpenErr = -30032;
inline constexpr OSErr kDocumentJournalLeftErr = -30033;  // the user left the journal in place
inline constexpr OSErr kDocumentTooNewErr = -30034;        // a later format: message 70
inline constexpr OSErr kDocumentTooOldErr = -30035;        // an earlier format, not converted
inline constexpr OSErr kFolderNotWritableErr = -30037;
inline constexpr OSErr kDocumentInUseErr = -30038;         // another process holds it
inline constexpr OSErr kDocumentPasswordErr = -30039;      // its password was not given right
inline constexpr OSErr kDocumentInDropboxUseErr = -30040;  // another computer's in-use file
inline constexpr OSErr kLoginAbortedErr = -30041;          // "login aborted by script"
inline constexpr OSErr kReindexReadOnlyErr = -30042;       // needs its indexes rebuilt: message 229
inline constexpr OSErr kDocumentDamagedErr = -30043;       // a save refused: the structure check failed
inline constexpr OSErr kLooksLikeBackupErr = kBackupArchiveErr;  // not a document, but like a backup archive

// Whether a document was opened or made here (the file system object alone may be a
// test's or a conversion's).
bool DocumentIsOpenHere();
// Whether the open document is open only for reading (no working copy).
bool DocumentIsReadOnly();
// The working copy's path while one is in use; empty otherwise. The copy of a large
// document may still be being made: it is whole once the document was first written.
const std::string& WorkingCopyPath();
// Documents up to that many bytes have their working copy whole when the open returns (every
// document unless set); a larger one's copy goes on behind the open until it first writes.
void SetOpenWaitsForCopyUpTo(uint64_t bytes);
// The largest document whose indexes the open compares with its records (some 3 ms a
// megabyte, twice to three times the open itself at any size); a larger one's indexes are
// checked at the open for their shape and entry counts only, and Diagnostics compares them.
inline constexpr uint32_t kOpenComparesIndexesUpTo = uint32_t(2) << 20;
// Whether path names the file of the document open here (under any name or link).
bool IsTheOpenDocument(const std::string& path);
// Whether the open document keeps a session journal: the preference as it stood when the
// document was opened, which holds until it is opened again.
bool DocumentKeepsJournal();

// The type a file's first bytes tell when it carries none: a document (its super block in
// either byte order) or a backup archive; 0 for anything else.
OSType TypeOfFileHead(const uint8_t* head, size_t length);

// Why an action on a document failed, in words for a message: the refusals above, the file
// system's errors in the system's own text, anything else by its number.
std::string DocumentErrorText(OSErr error);

// Opens the document at path; its journal of an unfinished session is replayed and the
// result saved. A file that may not be written (or on a volume that may not) opens
// read-only, used in place without a working copy or journal, and so does one whose blocks
// fail their structure check, with the offer to run Diagnostics. noErr, or the error with
// nothing left open and the globals cleared: a file of another type, a document of
// another format version or not closed properly, one in a folder that may not be written,
// one another process holds (or, in a Dropbox folder, another computer), or one whose
// password was not given right. A backup archive is restored (the user is asked first).
// With a document open, closeOpen closes it only once the file is known to be one this
// program opens (an archive: once restored); without closeOpen the open one refuses. The
// open document itself is left as it is (noErr): nothing is saved or reopened.
OSErr OpenDocumentFile(const std::string& path, const std::function<bool()>& closeOpen = {});
// A new document at path, made complete under a temporary name beside it and then renamed
// over whatever was there, and opened.
OSErr CreateDocumentFile(const std::string& path);
// Saves the open document: on failure the error is shown and answered, and the document
// stays open and writable with its journal, its file as last saved.
OSErr SaveOpenDocument();
// Goes back to a point of the session the user picks from the journal (all of it: a
// revert); the document is reopened from its file and the kept operations replayed and
// saved. noErr also when the user cancelled.
OSErr RollbackOpenDocument();
// Discards every change since the last save: the journal ends and the document is opened
// again from its file.
OSErr RevertOpenDocument();
// Closes the open document without saving and deletes its file and journal: a new document
// whose set-up was not accepted.
OSErr DiscardOpenDocument();
// Saves and closes the open document. On failure the document stays open as after a
// failed save.
OSErr CloseOpenDocument();

// Named points of save and close, for tests that end the process at each of them.
extern void (*gDocumentLifecyclePoint)(const char* where);
