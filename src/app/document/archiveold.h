// Documents of older formats: the question the open road asks, the advice for a file too old
// to convert, and the archiving of an old file once it has been converted. The conversion
// itself needs the whole-document XML dump and load, which this build does not have: asked to
// convert, it says so and changes nothing.
#pragma once

#include <string>

#include "platform/mactypes.h"

class CApplication;
class CFileSpec;

// Writes a backup archive holding the file at oldPath in the same folder, under the file's
// backup name, and answers the archive's path, empty when none was written.
std::string WriteOldFileArchive(const std::string& oldPath);
// Tests put a failing writer here; with none an old file is never removed.
struct OldFileHooks {
  std::string (*writeArchive)(const std::string& oldPath) = WriteOldFileArchive;
};
extern OldFileHooks gOldFileHooks;

// Whether the type is that of an accounts document of an older edition or format, or of a
// whole-document XML dump.
bool IsOlderDocumentType(OSType type);
// The open road's answer to an older document: asks whether to convert it and, told to,
// converts it and archives the old file. Answers whether a new document was made.
bool OfferConversion(CFileSpec& spec, OSType type);
// Converts the old file of the type into a new document at newSpec; answers whether one was
// made. Types older than the previous format are refused with advice.
bool TransmogrifyOldFile(CApplication* application, CFileSpec* old, OSType type, CFileSpec* newSpec);
// Archives the old file beside it and deletes it once the archive is written; a file whose
// name says "(archived)" is left alone.
void ArchiveOldFile(CFileSpec& old);
