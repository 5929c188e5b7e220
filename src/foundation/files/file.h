// CFile, the file object: a file specification held inside the object plus what names,
// creates, renames and deletes the file. It opens nothing itself; CDataFile (datafile.h)
// adds the data fork, and the program's typed data files, text files and the document's
// block file derive from that.
//
// Every result is one of the platform's 16-bit error codes (platform/files.h), 0 for
// success; nothing here throws.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CFile : public CObject {
 public:
  void IFile();
  void Dispose() override;  // Close, then ends the object

  // A new copy of the file's specification; the caller disposes of it.
  virtual CFileSpec* GetFileSpec();
  // The base has no fork: both answer -1.
  virtual OSErr Open(int8_t permission);
  virtual OSErr Close();
  virtual void GetName(StringPtr out);  // without a known extension
  // The extension of the name on disk, "" when it has none.
  virtual std::string GetFileExtension();
  // Creates the file, empty and closed, with that type and creator; dupFNErr when the name
  // is taken. Here a file is invisible only by a name that begins with a dot, so the flag
  // leaves the name as it is.
  virtual OSErr CreateNew(OSType creator, OSType fileType, bool invisible = false);
  // CreateNew; a file already of that name is thrown out and the creation repeated.
  virtual OSErr CreateNewReplaceExisting(OSType creator, OSType fileType, bool invisible = false);

  void Specify(const CFileSpec* spec);
  std::string GetNativePathString();
  bool IsSameFile(const CFileSpec* other) const;
  void GetRealName(StringPtr out) const;
  // The name with its extension cut off: when the first '.' has at most 10 characters
  // after it, everything from the last '.' goes; otherwise the whole name.
  void GetBaseName(StringPtr out) const;
  // Closes the file and deletes it.
  OSErr ThrowOut();
  // Renames on disk and in the specification; dupFNErr when the name is taken.
  OSErr ChangeName(ConstStringPtr newName);

 protected:
  // The absolute path of the file the specification names; empty when it names no local
  // file (no name, or a document path).
  std::string DiskPath();

  CFileSpec fileSpec;
};
