// One file offered by an update document and the installation phase of the update check.
// Only data files are installed: plug-in documents (a backup archive unpacked into place)
// and PDF files such as the manual, each beside its ".vers.txt". A program is never
// downloaded or run: an offered package, application archive or file to execute is listed
// as a newer version, and accepting it opens its page in the browser. A destination
// ("local_path") comes from the network: it must be a "~/" path inside the support folder,
// without "..", "." or empty parts, and no link on the way is followed. The new file is
// complete before the old one goes to the Trash.
#pragma once

#include <cstdint>
#include <string>

#include "app/network/updatecheck.h"

inline constexpr int16_t kBadDestinationErr = 35;  // the destination cannot be used

class UpdateFile : public UpdateElement {
 public:
  UpdateFile(std::string name, Attributes attributes);
  ~UpdateFile() override;  // deletes the download
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;

  bool GetInstallFlag() const { return install_; }
  void SetInstallFlag(bool install) { install_ = install; }
  bool GetOptionalFlag() const { return optional_; }
  void SetOptionalFlag(bool optional) { optional_ = optional; }
  bool HaveThisVersion() const { return haveThisVersion_; }
  // "size" in bytes; 0 when missing or not a number.
  int64_t GetSize() const;
  std::string GetDisplayName() const;  // "name", at most 255 bytes
  const std::string& InstalledVersion() const { return installedVersion_; }
  const std::string& DownloadedPath() const { return downloaded_; }

  // An installer package, an application archive, a file that replaces the application
  // or is executed: offered as a newer version, never downloaded.
  bool IsProgram() const;
  // The page a program offer opens: "changelog", else the change-history service.
  std::string NewVersionPage() const;

  // Finds the installed version and sets the have-this-version flag. Always 0.
  int16_t CheckVersion();
  // The destination's full path in the support folder, every folder on the way checked
  // (and made) without following a link; kBadDestinationErr when "local_path" is refused.
  int16_t GetDestination(std::string* path, bool makeFolders = false) const;
  // Fetches the file (from url, else "path_on_server" joined to the update address) into a
  // private temporary file of the support folder. 0 or the download's error.
  int16_t Download(const char* url = nullptr);
  // Puts the download in place; a program opens its page instead. 0 or the error.
  int16_t Install() override;
  // Deletes the download.
  void Delete();

 private:
  bool install_ = false;
  bool optional_ = false;
  bool haveThisVersion_ = false;
  std::string installedVersion_ = "0";
  std::string downloaded_;
};

// The installed version of a program document ('VERS' blob 1) and of a PDF (the text of
// the file beside it named like it plus ".vers.txt", at most 255 bytes); empty when none.
std::string GetVersionFromBlobFile(const std::string& path);
std::string GetVersionFromAuxVerFile(const std::string& path);

// Whether a "local_path" may be used: "~/" then names, none empty, ".", ".." or over 255
// bytes. Where it leads is checked again on the disk by GetDestination.
bool IsSafeLocalPath(const std::string& localPath);

// The installation phase after the offer: the files whose install flag is off are dropped,
// the rest downloaded with progress (message 59) and installed, and the install-phase
// elements run. accepted is false when the user cancelled the offer (only the elements
// run then). address is the update service's, for relative "path_on_server".
void InstallAcceptedFiles(CSAXSoftwareUpdate& reader, const std::string& address, bool accepted);
