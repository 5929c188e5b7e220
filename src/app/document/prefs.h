// The preference store: moves the application data block between memory and the two
// persistent stores. The current store is a key file per domain in
// $XDG_CONFIG_HOME/quillstack/<domain>.conf, one entry per setting named by its long name;
// the legacy store is a blob-list file ("^9 Preferences") in the same folder with one blob
// per setting keyed by its four-character code. Scripts read one setting by name.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "platform/mactypes.h"

struct tAppData;
struct tPreferenceKey;
struct tValue;
typedef struct _GKeyFile GKeyFile;

// The three settings kept outside the block, with gTextCreator (foundation/filespec.h).
extern bool gWhiteSidebars;                 // sidebars drawn white
extern bool gMailFormUseSeparateAddresses;  // the e-mail dialog's separate address fields

// The key files' domains: the application's with a user interface, "quillstack" without.
inline constexpr char kAppDomain[] = "org.quillstack.Quillstack";
inline constexpr char kNoGUIDomain[] = "quillstack";

// The long name of a code ("qfox" for a code not in the table), and the code of a long
// name, compared without case; 0 when none.
std::string PreferenceName(OSType code);
OSType PreferenceCode(const std::string& name);

// The launch defaults.
void DefaultAppDataSettings(tAppData* data);

class CGlobalPrefs : public CXDataFile {
 public:
  CGlobalPrefs();
  ~CGlobalPrefs() override;
  void Dispose() override;

  // Fills the globals' block from the stores (launch).
  void ReadPrefs();
  // Writes the globals' block to both stores; false when the key file could not be written.
  bool WritePrefs();
  void LoadGlobalPreferences();
  void StoreGlobalPreferences();
  void AppPrefsBlockToBlobs(tAppData* data);
  void BlobsToAppPrefsBlock(tAppData* data);
  // Script access: true when the name is a key of the table; the value is then the
  // setting, or error 42 for a key without field and for the credentials no script may read.
  bool GetNamedPreference(ConstStringPtr name, tValue* value);

  // Typed puts and gets of the current target (the id is always 1).
  void PutShortObject(OSType code, int16_t id, int16_t value) override;
  void PutLongObject(OSType code, int16_t id, int32_t value) override;
  void PutPStringObject(OSType code, int16_t id, ConstStringPtr value) override;
  int16_t GetShortObject(OSType code, int16_t id, int16_t defaultValue) override;
  int32_t GetLongObject(OSType code, int16_t id, int32_t defaultValue) override;
  void PutStringObject(OSType code, int16_t id, const std::string& text) override;
  std::string GetStringObject(OSType code, int16_t id) override;
  void PutBooleanObject(OSType code, int16_t id, bool value);
  bool GetBooleanObject(OSType code, int16_t id);
  void PutDateObject(OSType code, int16_t id, tDate value);
  tDate GetDateObject(OSType code, int16_t id);
  // capacity: bytes of the destination, the length byte included.
  void GetBoundedPString(OSType code, int16_t id, StringPtr out, int16_t capacity);

  bool LegacyLoaded() const { return legacyLoaded; }
  bool BlockRead() const { return blockRead; }
  // The key file of the current domain and the legacy file, as paths.
  std::string KeyFilePath() const;
  std::string LegacyFilePath() const;

 private:
  void LoadKeyFile();
  bool SaveKeyFile();
  // Takes a setting out of the current store (a secret an older store kept in clear).
  void ForgetObject(OSType code);
  bool Capturing(OSType code) const { return captureCode != 0 && code == captureCode; }
  // A key of the table (prefs.cpp) read into its field of the block.
  void GetKey(const tPreferenceKey& key, tAppData& data);

  bool legacyLoaded = false;
  bool blockRead = false;
  uint8_t mode = 0;  // 1: the key file, 0: the blob list
  OSType captureCode = 0;
  tValue* captureValue = nullptr;
  GKeyFile* keys = nullptr;
};

extern CGlobalPrefs* gGlobalPrefs;

// A text value of the current domain's key file by its long name, read from the file now;
// empty when absent, not text or unreadable.
std::string ReadPreferenceText(const char* key);

// A text value of the application domain's key file (whichever domain is current), read
// from the file now; empty when absent or unreadable. Writing loads the file as it is now
// and changes only that key; null text removes it. A file that exists but cannot be read
// is left alone: false then, and when the file could not be written.
std::string ReadAppDomainText(const char* group, const char* key);
bool WriteAppDomainText(const char* group, const char* key, const std::string* text);

// The SMTP password is kept only in the user's keyring, never in either store. Finding it
// fills the block's field (false when the keyring holds none or cannot be reached). Keeping
// an empty password removes it; false when the keyring did not keep it, logged once while
// the keyring keeps refusing: the caller tells the user, and the block keeps it this run.
bool FindSmtpPassword(tAppData& data);
bool KeepSmtpPassword(const std::string& password);
