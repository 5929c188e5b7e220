// The questions the whole program asks about the session: which document is open and where
// its files are, whether it may be changed, which blob storage keeps which settings, whether
// the user holds a privilege and what a privilege is called. Documents here are local only:
// the server and sharing questions answer as for a local document and every privilege is
// granted.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CSelection;
class CXDataFile;

using tPrivilege = int16_t;
inline constexpr tPrivilege kWriteAccessPrivilege = 32;

struct tPrivilegeEntry {
  const char* name;  // entries under a group begin with four spaces
  tPrivilege code;
};
// The privilege table in its order, ended by an entry with an empty name.
extern const tPrivilegeEntry kPrivileges[];
inline constexpr int kPrivilegeCount = 113;

bool Allowed(tPrivilege privilege, bool tell = false);
void SetLoggedInUserPrivs(ConstStringPtr hexDigits);
// Whether the logged-in set (made by SetLoggedInUserPrivs) holds the privilege.
bool LoggedInUserHasPriv(tPrivilege privilege);
// Whether a user logged in with a privilege set (a document without logins has none).
bool LoggedInUserHasPrivSet();
// Drops the logged-in set: as before anyone logged in.
void ForgetLoggedInUserPrivs();
void SetLoggedInUserSecurityLevel(int16_t level);
int16_t GetLoggedInUserSecurityLevel();
void GetFullPrivs(StringPtr out);
// The name from the table, or the empty P-string.
ConstStringPtr GetPrivName(tPrivilege privilege);
void FilterTransactionsForCurrentPrivileges(CSelection* selection, bool posted);
void FilterDetailsForCurrentPrivileges(CSelection* selection, bool posted);

bool DocumentIsOpen();
bool DocumentIsRemote();
bool DocumentIsShared();
bool ClientOnly();
bool ServerIsDaemon(const char* version);
bool ServerIsHubvault();
bool DocumentIsSingleUser();
bool HaveSingleUserLock();
bool TryEnterSingleUserMode(bool ask, bool quiet);
void DoneSingleUserOperation(bool quiet);
void CloseNetworkConnection();
void ReadUserGlobals();
void WriteUserGlobals();
void UserName(StringPtr out);
void UserInitials(StringPtr out);
// The saved document's name behind a working copy, else the open file's, else
// "<no document is open>".
void GetCurrentDocumentName(StringPtr out, bool cutServerName);
bool DocumentIsDirty();
void SetDocumentDirty();
bool DocIsReadOnly();
void SetUserReadOnly(unsigned char on);
bool UserIsReadOnly();
void ReadOnlyCoachTip();
bool LocalDocumentOpeningInProgress();
CXDataFile* WindowPositionBlobStorage();
CXDataFile* LocalSettingsBlobStorage();
CXDataFile* SharedSettingsBlobStorage();
CXDataFile* UserSettingsBlobStorage();
// Need an open document.
CXDataFile* GetReadableDocumentFile();
CXDataFile* GetLiveDocumentFile();

// A single-user operation for a scope; nested scopes end it once, from the outermost.
class SingleUser {
 public:
  SingleUser();
  ~SingleUser();
  SingleUser(const SingleUser&) = delete;
  SingleUser& operator=(const SingleUser&) = delete;
  int16_t count = 0;

 private:
  SingleUser* next = nullptr;
};

// Fills the data model's hooks into the session (the read-only question).
void InstallSessionHooks();
