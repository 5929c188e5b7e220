// The place a document file is about to be written to at the user's choice (a copy, a
// restored backup): a document that another instance holds open there is never replaced.
// It is held while its file is locked or while a journal of its session beside it is; a
// journal or lock of an instance that has ended holds nothing. In a Dropbox folder, another
// computer's in-use file beside it holds it too.
#pragma once

#include <string>

#include "platform/mactypes.h"

// Claims the place of name in the open folder (kept open by the caller) or at a path. When
// no other opener holds the document there, the file there (if any) is locked until the
// claim ends, so that no instance opens it between the check and the rename over it.
class DocumentPlaceClaim {
 public:
  DocumentPlaceClaim(int folder, const std::string& name);
  explicit DocumentPlaceClaim(const std::string& path);
  ~DocumentPlaceClaim();
  DocumentPlaceClaim(const DocumentPlaceClaim&) = delete;
  DocumentPlaceClaim& operator=(const DocumentPlaceClaim&) = delete;

  // Whether another opener holds the document at the place; nothing was touched then.
  bool Held() const { return held_; }
  // When held: logged, the user told (naming the file) and kDocumentInUseErr; else noErr.
  OSErr Refusal(const char* what) const;

 private:
  void Claim(int folder, const std::string& name);

  std::string name_;
  std::string path_;  // empty when the folder's path is not known
  int fd_ = -1;
  bool held_ = false;
  bool own_ = false;  // held by this instance's own open document
  std::string otherComputer_;  // who holds it there, by its Dropbox in-use file
};
