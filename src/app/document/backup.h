// Backup archives: one file holding the document and, when asked, the custom plug-ins
// folder, each file a member laid out as a gzip member whose content is the file in
// MacBinary form, raw-deflated. The writer builds the archive under a temporary name and
// renames it in only when it is complete; the reader restores into one chosen folder and
// nothing outside it, each member through a temporary file renamed in after its CRC
// checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CFileSpec;

// Errors of a member the reader refuses, beside the file system's and zlib's.
// kBadMemberHeaderErr also refuses an archive whose members do not match its layout: a
// second document, or a data fork shorter than its MacBinary header says.
inline constexpr OSErr kBadMemberHeaderErr = 1;  // identification, method, flags or name
inline constexpr OSErr kMemberCRCErr = 996;
inline constexpr OSErr kNoMacBinaryHeaderErr = 910;

inline constexpr OSType kBackupType = MakeFourCC("QSgz");
inline constexpr OSType kBackupWithPlugInsType = MakeFourCC("QSGZ");
inline constexpr OSType kBackupCreator = MakeFourCC("QSAP");
inline constexpr int16_t kBackupMaxDepth = 10;

// CRC-16/XMODEM of a MacBinary header (bytes 0 to 123).
uint16_t MacBinaryCRC16(const uint8_t* bytes, size_t count);

// The archive's name for a document name (null: the open document's): "Backup of Dova
// [241231].qsgz", or "Dova backup [241231].qsgz" name first; a bracketed part of the
// name is dropped first.
void GetBackupName(ConstStringPtr documentName, StringPtr out, bool nameFirst);
void GetBackupNameOn(ConstStringPtr documentName, StringPtr out, bool nameFirst, tDate today);

// The 128-byte MacBinary III header of a file; false when its catalogue entry cannot be
// read or a fork is 4 GiB or more. Either length pointer may be null.
bool ConstructMacBinaryHeader(const std::string& path, uint8_t header[128],
                              uint32_t* dataLength, uint32_t* resourceLength);

// Appends one member for the file at sourcePath to the archive open at archiveFd (at its
// end). A null member name is the file's name plus ".bin". The source bytes read are
// added to byteCount. noErr or the error.
OSErr CompressToGZIPMember(const std::string& sourcePath, int archiveFd, const char* memberName,
                           uint64_t& byteCount);

// The save panel of a backup: its name and whether to take the plug-ins (offered when
// the custom plug-ins folder exists, first when asked for). False when cancelled.
bool AskBackupDestination(ConstStringPtr documentName, bool& includePlugins, std::string& path);
// Makes a backup. A null destination asks the user for one (and whether to take the
// plug-ins); a null document name is the open document's; an empty documentFile the open
// document's saved file. The destination is replaced only when the archive is complete.
// True when an archive was written; a failure has been shown to the user. With the
// document included, its last-backup date is set in the globals (the caller writes them).
bool MakeZipBackup(const CFileSpec* destination, ConstStringPtr documentName,
                   bool includeDocument, bool includePlugins, const char* prefix,
                   const char* filter, bool includePictures, const std::string& documentFile);

// The largest file a restore writes, whatever the room below its folder.
inline constexpr uint64_t kMaxRestoredFile = uint64_t(16) << 30;

// Whether a restored file of this size may be written where `available` bytes are free:
// noErr, fsDataTooBigErr above kMaxRestoredFile, else dskFulErr above the room.
OSErr RestoredSizeRefusal(uint64_t size, uint64_t available);

// What a restore did beside its result.
struct RestoreReport {
  int membersRead = 0;    // members read whole, restored or passed over
  int membersFailed = 0;  // refused names, links in the way, files that could not be made
  OSErr laterError = noErr;  // an error after a complete member, which the result hides
  std::string writtenPath;   // the target file as finally named, empty when none
};

// Restores every member of the archive below the folder; members without a folder part
// are passed over (only ":folder.conf" is restored). The whole archive is read once before
// anything is written: a member larger than the room below the folder (free space and the
// process's file-size limit) or than kMaxRestoredFile refuses it. noErr or the error.
OSErr RestoreArchiveIntoFolder(const std::string& archive, const std::string& folder,
                               RestoreReport* report = nullptr);
// Unpacks the archive into the file at destination (replaced only when its member is
// whole), the other members below its folder; with rename the file takes its stored
// name when that is free. destination then names the file written. An archive holding a
// second member without a folder part is refused before anything is written.
OSErr UnpackZipFile(const std::string& archive, std::string& destination, OSType creator,
                    OSType type, bool rename, RestoreReport* report = nullptr);
// The type and creator of the archive's first member, by its name or its MacBinary
// header; 0 when neither tells.
void UnpackHeaderOnlyForFileTypeDiscovery(const std::string& archive, OSType& type,
                                          OSType& creator);
// Whether the file begins like a member (either identification, method 8).
bool LooksLikeBackupArchive(const std::string& path);
// The same test of the file's first bytes.
bool BeginsLikeBackupArchive(const uint8_t* head, size_t length);

// Restores a backup the user opened: asked first and a place chosen when no folder is
// given. 0, userCanceledErr when declined, fnfErr when the panel was cancelled, or the
// error (shown to the user). A restored document opens; with one open already, only when
// closeOpen closes that one.
OSErr UnzipBackup(const std::string& archive, const std::string* destinationFolder,
                  const std::function<bool()>& closeOpen = {});

// The backup offered when the document closes: asks when one is due and makes it.
void OfferBackupAtClose();
