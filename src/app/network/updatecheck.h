// The software update check: the request to the update service, the update document and
// its reader, the document's alerts and conditions, the background fetch with its
// hand-over to the idle pass, and SoftwareUpdateCheck, which decides what is offered and
// hands the accepted files to the installation (app/updateinstall.h). The update
// document comes from the network: every attribute is untrusted, and a condition is
// evaluated over a small table of its own that can run nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class UpdateFile;  // app/updateinstall.h

// One element of an update document: its name and attributes. Plain elements do nothing.
class UpdateElement {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  UpdateElement(std::string name, Attributes attributes);
  virtual ~UpdateElement() = default;

  const std::string& Name() const { return name_; }
  const Attributes& GetAttributes() const { return attributes_; }
  // The attribute's value, its name matched ignoring case; empty when missing.
  const std::string& Attribute(const char* name) const;
  // Whether the attribute is "true" (ignoring case).
  bool AttributeIsTrue(const char* name) const;

  // Before the offer, and after it for the install phase. 0.
  virtual int16_t PreFlight() { return 0; }
  virtual int16_t Install() { return 0; }

 private:
  std::string name_;
  Attributes attributes_;
};

// An alert for the user; "phase" "pre" shows it before the offer, anything else after.
class AlertElem : public UpdateElement {
 public:
  using UpdateElement::UpdateElement;
  int16_t PreFlight() override;
  int16_t Install() override;
  // Shows the alert unless the same reason and explanation were shown in this run; opens
  // "open_url" (http and https only) when accepted.
  void DoAlert();
};

// The reader of an update document.
class CSAXSoftwareUpdate {
 public:
  CSAXSoftwareUpdate();
  ~CSAXSoftwareUpdate();
  CSAXSoftwareUpdate(const CSAXSoftwareUpdate&) = delete;
  CSAXSoftwareUpdate& operator=(const CSAXSoftwareUpdate&) = delete;

  // Reads the whole document; false on a parse error (ErrorText says which). Lists hold
  // what was read before the error.
  bool Parse(const std::string& document);
  const std::string& ErrorText() const { return error_; }

  // The n-th element (from 1) of the element list with that name, or null.
  UpdateElement* GetElement(const char* name, int n) const;

  std::vector<std::unique_ptr<UpdateFile>> files;
  std::vector<std::unique_ptr<UpdateElement>> elements;

  struct Reading;  // a parse under way

 private:
  std::string error_;
};

// The "condition" of an `if`: true when it evaluates to a number other than 0. Names are
// a few read-only values (AppVersion, Platform, Architecture, OSVersion, True, False) and
// side-effect-free functions (CompareVersions, Len, Min, Max, Abs); any other name, a
// syntax error or a text result makes it false (logged).
bool EvaluateUpdateCondition(const std::string& condition);

// The request to the update service at the address (an https base, or http to this
// machine): "services/get_update_info.php" and its query. The background request adds
// "&silent=true".
std::string UpdateRequestURL(const std::string& address, bool background);
// A "path_on_server" as an address: a full URL as it stands, else joined to the update
// address; empty when the result may not be fetched.
std::string UpdateFileURL(const std::string& address, const std::string& pathOnServer);

// The windows of the check, filled in by the update windows. With none installed the check
// offers nothing, logs what it would have offered, and installs nothing.
struct UpdateCheckHooks {
  // The update settings window before an interactive check; false when cancelled.
  bool (*runSetup)() = nullptr;
  // The offer of the files; the user's choices go to each file's install flag. False when
  // cancelled.
  bool (*runOffer)(CSAXSoftwareUpdate& reader) = nullptr;
  // The offer of one file with a change log. False when cancelled.
  bool (*runChangelogOffer)(UpdateFile& file) = nullptr;
  // The news of the document: the message and link cleared before pre-flight, then each
  // "motd" element (removed from the list afterwards).
  void (*clearNews)() = nullptr;
  void (*readNews)(const UpdateElement& motd) = nullptr;
};
extern UpdateCheckHooks gUpdateCheckHooks;

// The one entry. quiet: no settings window and no interactive messages; address: the
// update service (null: the "update" service setting); document: one fetched already.
// Quiet without a document starts the background fetch and returns.
void SoftwareUpdateCheck(bool quiet, const char* address, const std::string& document);
// The idle pass's hand-over: the check with the fetched document (quiet).
void SoftwareUpdateCheckWithDocument(const std::string& document);

// The background fetch shared with the news check: one at a time on a thread of its own.
// A reply that begins "<?xml" waits for the idle pass; anything else logs failureLine.
// False, starting nothing, when a fetch runs.
bool StartBackgroundFetch(const std::string& url, const char* failureLine);
bool BackgroundFetchRunning();
// Blocks until no fetch runs.
void WaitForBackgroundFetch();
// The hand-over, under a lock: a fetched document waits until taken, once.
void PostFetchedDocument(std::string document);
bool FetchedDocumentWaiting();
bool TakeFetchedDocument(std::string* document);

// Check for Updates (command 1018), the start-up check and the idle pass's hand-over.
void InstallUpdateCheckHooks();

// Forgets the last alert shown (tests; the program keeps it for the whole run).
void ResetUpdateCheckState();
