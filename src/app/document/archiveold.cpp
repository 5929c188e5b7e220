// Older documents: refusals with advice, the conversion's entry and the old file's archive.
#include "app/document/archiveold.h"

#include <filesystem>
#include <iterator>
#include <string>

#include "app/document/backup.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "platform/files.h"

// Handles documents in older formats, from recognising the type to archiving the original.
// OfferConversion asks the user, hands the file to TransmogrifyOldFile, and calls ArchiveOldFile
// only if that answers true, so a refusal or failure leaves the original where it is.
// ArchiveOldFile writes its archive through the gOldFileHooks pointer and deletes the original
// only when a non-empty archive path comes back.
OldFileHooks gOldFileHooks;

namespace {

constexpr OSType kVersion6Type = MakeFourCC("QSD6");
constexpr OSType kPreviousType = MakeFourCC("QSD7");
constexpr OSType kXMLDumpType = MakeFourCC("XMLX");
// Accounts documents of the older editions, which only the fourth version can bring forward.
constexpr OSType kEditionFourTypes[] = {MakeFourCC("QPB3"), MakeFourCC("QPBM"), MakeFourCC("QPC3"),
                                        MakeFourCC("QPD+"), MakeFourCC("QPD-")};
constexpr OSType kOlderTypes[] = {kVersion6Type,      kPreviousType,      MakeFourCC("QPA5"),
                                  MakeFourCC("QPB3"), MakeFourCC("QPB5"), MakeFourCC("QPBM"),
                                  MakeFourCC("QPC3"), MakeFourCC("QPC5"), kXMLDumpType};
// Matched with its exact case anywhere in the file's own name; folder names are not searched.
constexpr const char* kArchivedMarker = "(archived)";

bool OneOf(OSType type, const OSType* types, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (types[i] == type) return true;
  return false;
}

}  // namespace

bool IsOlderDocumentType(OSType type) {
  return OneOf(type, kOlderTypes, std::size(kOlderTypes));
}

bool OfferConversion(CFileSpec& spec, OSType type) {
  if (!YesNoAlert("Convert document to version 9?", "Do you want to convert this document to Quillstack 9 format?",
                  nullptr, "Convert", "Don't Convert"))
    return false;
  CFileSpec newSpec = spec;
  if (!TransmogrifyOldFile(nullptr, &spec, type, &newSpec)) return false;
  ArchiveOldFile(spec);
  return true;
}

bool TransmogrifyOldFile(CApplication*, CFileSpec* old, OSType type, CFileSpec*) {
  // Only these three types get past the age check. QPB3 is also in kEditionFourTypes, so its
  // advice names Quillstack 4; QPA5 is not, so its advice names Quillstack 7.
  if (type != kVersion6Type && type != kPreviousType && type != kXMLDumpType) {
    const bool editionFour = OneOf(type, kEditionFourTypes, std::size(kEditionFourTypes));
    ConsoleOutput("[ERROR] %s is too old for conversion", old->GetNativePathString().c_str());
    SimpleAlert("File is too old for conversion",
                editionFour ? "Please open in Quillstack 4 first" : "Please open in Quillstack 7 first", 2);
    return false;
  }
  // Converting needs the document dumped and loaded as XML, which this build cannot do.
  ConsoleOutput("[ERROR] %s was not converted: this build cannot convert older documents",
                old->GetNativePathString().c_str());
  SimpleAlert("Cannot convert the document",
              "This version of Quillstack cannot convert older documents. The document has not been changed.", 2);
  return false;
}

std::string WriteOldFileArchive(const std::string& oldPath) {
  const std::filesystem::path old(oldPath);
  Str255 name, backupName;
  StdToP(old.filename().string(), name);
  // With nameFirst false, "Books" on 5 March 2024 becomes "Backup of Books [240305].qsgz".
  GetBackupName(name, backupName, false);
  CFileSpec destination;
  destination.Specify((old.parent_path() / PToStd(backupName)).string().c_str());
  // Passing oldPath as the document file makes MakeZipBackup archive that file instead of the open
  // document, and keeps it from updating the last-backup date in the document globals.
  if (!MakeZipBackup(&destination, name, true, false, nullptr, nullptr, false, oldPath)) return {};
  return destination.GetNativePathString();
}

void ArchiveOldFile(CFileSpec& old) {
  const std::string path = old.GetNativePathString();
  if (std::filesystem::path(path).filename().string().find(kArchivedMarker) != std::string::npos) return;
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&old);
  // Opening for reading first means a file that cannot be read is left in place, with no archive
  // attempted.
  if (file->Open(fsRdPerm) != noErr) {
    file->Dispose();
    ConsoleOutput("[ERROR] Could not back up and remove old file");
    return;
  }
  // A null hook gives an empty path, the same as a failed write, so the deletion below is skipped.
  std::string archive = gOldFileHooks.writeArchive ? gOldFileHooks.writeArchive(path) : std::string();
  file->Close();
  file->Dispose();
  if (archive.empty()) {
    ConsoleOutput("[ERROR] Could not back up old file; old file not removed");
    return;
  }
  ConsoleOutput("backed up %s to %s; deleting original", path.c_str(), archive.c_str());
  // A failed deletion is only logged; the original then remains beside its archive.
  if (platform::DeleteItem(path) != noErr) ConsoleOutput("[ERROR] %s could not be deleted", path.c_str());
}
