// In-use files of documents kept in a Dropbox folder: opening one leaves a small JSON file
// beside it naming this computer and user, and another computer that finds it refuses to
// open the document; closing deletes it. Dropbox's own settings (~/.dropbox/info.json)
// say where its folder is and this computer's host number.
#pragma once

#include <string>

class Dropbox {
 public:
  // Reads the settings of the Dropbox in the home folder; empty: the user's.
  explicit Dropbox(const std::string& home = "");

  bool FileIsInDropbox(const std::string& document) const;
  // True when the document may be opened (its in-use file written when there was none);
  // false when another computer seems to have it open, with user naming it ("Unknown"
  // when the file does not say).
  bool ObtainDropboxMutexForFile(const std::string& document, std::string& user) const;
  // Whether another computer seems to have the document open (its in-use file names another
  // host, or cannot be read), with user naming it ("Unknown" when the file does not say).
  // Nothing is written.
  bool HeldByAnotherComputer(const std::string& document, std::string& user) const;
  // Deletes the document's in-use file, whoever wrote it.
  void ReleaseDropboxMutexForFile(const std::string& document) const;

  static std::string InUseFileOf(const std::string& document);

  long double host = 0;  // 0: Dropbox is not set up here
  std::string path;      // empty: every file counts as in the Dropbox
};

// Made when the first document opens; kept until quit.
extern Dropbox* gDropbox;
