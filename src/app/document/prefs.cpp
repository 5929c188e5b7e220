// The preference store. The key table below is the one list of settings: each key's
// four-character code, its long name (the key file's entry name), its kind and its field of
// the application data block. The key file holds booleans, integers and UTF-8 strings under
// the group [Preferences]; it is written whole to a new file that is renamed into place,
// mode 0600 in a 0700 folder. A key file that cannot be parsed reads as absent (logged).
// The SMTP password is in neither store: the user's keyring keeps it, and a clear copy an
// older store left behind is moved there at launch and dropped at the next write.
#include "app/document/prefs.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/document/globals.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/fail.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "parser/values.h"
#include "platform/keychain.h"

// gWhiteSidebars lives with the sidebars that read it (framework/views/hierlist.cpp).
bool gMailFormUseSeparateAddresses = false;
// Dispose sets this back to null when it points at the object being disposed, so code that tests
// it after teardown does not reach a dead store.
CGlobalPrefs* gGlobalPrefs = nullptr;

// The kind decides which C++ type a field is cast to: kText is a byte array that starts with its
// length, kString a std::string, kDate a tDate, the numbered kinds signed integers of that width.
// CopyKey, GetKey and AppPrefsBlockToBlobs each switch on it, so a new kind needs a case in all
// three. A kind that disagrees with the field's real type compiles and then reads or writes the
// wrong bytes, because the field travels as void*.
enum class PreferenceKind : uint8_t { kNone, kBool, k16, k8, k32, kDate, kText, kString };

// One row describes a setting for both stores: the blob list finds it by code, the key file by
// name. Changing either one orphans the values already saved under it.
struct tPreferenceKey {
  OSType code;
  const char* name;
  PreferenceKind kind;
  // Takes the block as an argument, so the same row can reach the live block or a temporary one
  // such as the defaults.
  void* (*field)(tAppData&);  // null: no field in the block
  // GetBoundedPString uses it as the limit when reading and CopyKey as the number of bytes to
  // copy. The other kinds carry 0 and never look at it.
  int16_t capacity;           // texts: bytes, the length byte included
};

namespace {

using Kind = PreferenceKind;
using tKey = tPreferenceKey;

constexpr char kGroup[] = "Preferences";
constexpr OSType kPrefKind = MakeFourCC("pref");
// This code has no row in kKeys, so PreferenceName falls back to the code itself and the key
// file's entry is called "qfox". For the same reason PreferenceCode cannot find it, and scripts
// get no access to it by name.
constexpr OSType kStatementImporterCode = MakeFourCC("qfox");
// The error number a script receives for an unknown name, for a secret and for a key that has no
// value to give.
constexpr int16_t kObjectNotFound = 42;
constexpr char kDefaultFont[] = "Lucida Grande";

// A lambda without captures converts to a plain function pointer, which lets the table hold it in
// the field column.
#define QS_F(m) [](tAppData& a) -> void* { return &a.m; }
// Gives both the field and the capacity columns. The size comes from the member's own declaration,
// so resizing the array in tAppData adjusts the limit here as well.
#define QS_T(m) QS_F(m), int16_t(sizeof(tAppData::m))

// In table order: the order of the name lookup.
const tKey kKeys[] = {
    {MakeFourCC("panl"), "lastPrefsPanel", Kind::k16, QS_F(lastPrefsPanel), 0},
    {MakeFourCC("unit"), "preferredMeasUnits", Kind::k16, QS_F(preferredMeasUnits), 0},
    {MakeFourCC("uses"), "useSessionFile", Kind::kBool, QS_F(useSessionFile), 0},
    {MakeFourCC("cksl"), "singleClickSelect", Kind::kBool, QS_F(singleClickSelect), 0},
    {MakeFourCC("stxt"), "shrink", Kind::kBool, QS_F(shrink), 0},
    {MakeFourCC("cbsl"), "confirmBankSelection", Kind::kBool, QS_F(confirmBankSelection), 0},
    {MakeFourCC("clik"), "bankRecSoundClick", Kind::kBool, QS_F(bankRecSoundClick), 0},
    {MakeFourCC("unck"), "bankRecSoundUnclick", Kind::kBool, QS_F(bankRecSoundUnclick), 0},
    {MakeFourCC("punp"), "printUnpostedForms", Kind::kBool, QS_F(printUnpostedForms), 0},
    {MakeFourCC("jnSl"), "findSelectedAfterJoin", Kind::kBool, QS_F(findSelectedAfterJoin), 0},
    {MakeFourCC("sile"), "silent", Kind::kBool, QS_F(silent), 0},
    {MakeFourCC("auCo"), "autoComplete", Kind::kBool, QS_F(autoComplete), 0},
    {MakeFourCC("auCe"), "autoCompleteEmails", Kind::kBool, QS_F(autoCompleteEmails), 0},
    {MakeFourCC("key1"), "nextFieldKey", Kind::k16, QS_F(nextFieldKey), 0},
    {MakeFourCC("key2"), "acceptFormKey", Kind::k16, QS_F(acceptFormKey), 0},
    {MakeFourCC("key3"), "cancelFormKey", Kind::k16, QS_F(cancelFormKey), 0},
    {MakeFourCC("key4"), "newlineKey", Kind::k16, QS_F(newlineKey), 0},
    {MakeFourCC("opNL"), "needOptionKeyforNewline", Kind::kBool, QS_F(needOptionKeyforNewline), 0},
    {MakeFourCC("sepE"), "separateEnterKeys", Kind::kBool, QS_F(separateEnterKeys), 0},
    {MakeFourCC("TRap"), "tabAlwaysWraps", Kind::kBool, QS_F(tabAlwaysWraps), 0},
    {MakeFourCC("tips"), "showToolTips", Kind::kBool, QS_F(showToolTips), 0},
    {MakeFourCC("navT"), "navToolBar", Kind::kNone, nullptr, 0},
    {MakeFourCC("swDa"), "softwareUpdatePeriodicity", Kind::k8, QS_F(softwareUpdatePeriodicity), 0},
    {MakeFourCC("swAu"), "softwareUpdateAuto", Kind::kBool, QS_F(softwareUpdateAuto), 0},
    {MakeFourCC("swNe"), "softwareUpdateNextCheck", Kind::kDate, QS_F(softwareUpdateNextCheck), 0},
    {MakeFourCC("bkDa"), "backupPeriodicity", Kind::k8, QS_F(backupPeriodicity), 0},
    {MakeFourCC("bkAu"), "backupAuto", Kind::kBool, QS_F(backupAuto), 0},
    {MakeFourCC("datW"), "suppressDateWarning", Kind::kBool, QS_F(suppressDateWarning), 0},
    {MakeFourCC("!qua"), "noQuartzSmoothing", Kind::kNone, nullptr, 0},
    {MakeFourCC("hide"), "hideRecentsInWelcomeScreen", Kind::kBool, QS_F(hideRecentsInWelcomeScreen), 0},
    {MakeFourCC("!kil"), "dontKillTemps", Kind::kBool, QS_F(dontKillTemps), 0},
    {MakeFourCC("cfre"), "controlFreeContextuals", Kind::kBool, QS_F(controlFreeContextuals), 0},
    {MakeFourCC("spek"), "speech", Kind::kNone, nullptr, 0},
    {MakeFourCC("mlAd"), "CMailFormUseSeparateAddresses", Kind::kBool, nullptr, 0},
    {MakeFourCC("dPtr"), "useDefaultPrinter", Kind::kBool, QS_F(useDefaultPrinter), 0},
    {MakeFourCC("pbtn"), "defaultIsPrint", Kind::kBool, QS_F(defaultIsPrint), 0},
    {MakeFourCC("crea"), "textCreator", Kind::k32, nullptr, 0},
    {MakeFourCC("pZoo"), "preferredPreviewZoom", Kind::k16, QS_F(preferredPreviewZoom), 0},
    {MakeFourCC("Serv"), "preferredServer", Kind::kText, QS_T(preferredServer)},
    {MakeFourCC("HVDc"), "preferredHubvaultDocument", Kind::kText, QS_T(preferredHubvaultDocument)},
    {MakeFourCC("Port"), "preferredServerPort", Kind::k16, QS_F(preferredServerPort), 0},
    {MakeFourCC("User"), "preferredUserName", Kind::kText, QS_T(preferredUserName)},
    {MakeFourCC("HVus"), "preferredHubvaultUserName", Kind::kText, QS_T(preferredHubvaultUserName)},
    {MakeFourCC("QNim"), "preferredQSNimbrelUserName", Kind::kText, QS_T(preferredQSNimbrelUserName)},
    {MakeFourCC("ra  "), "readAheadEnable", Kind::kBool, QS_F(readAheadEnable), 0},
    {MakeFourCC("manc"), "preferManualConnect", Kind::kBool, QS_F(preferManualConnect), 0},
    {MakeFourCC("nimb"), "preferQuillstackNimbrelConnect", Kind::kBool, QS_F(preferQuillstackNimbrelConnect), 0},
    {MakeFourCC("ssl "), "preferManualSSL", Kind::kBool, QS_F(preferManualSSL), 0},
    {MakeFourCC("quit"), "queryQuit", Kind::kBool, QS_F(queryQuit), 0},
    {MakeFourCC("sasc"), "suppressAutoScale", Kind::kBool, QS_F(suppressAutoScale), 0},
    {MakeFourCC("scal"), "uiScaleMultiplierIndex", Kind::k16, QS_F(uiScaleMultiplierIndex), 0},
    {MakeFourCC("comb"), "comboBoxSensibleTypeSelection", Kind::kBool, QS_F(comboBoxSensibleTypeSelection), 0},
    {MakeFourCC("qlok"), "quicklook", Kind::kBool, QS_F(quicklook), 0},
    {MakeFourCC("phtg"), "enquiryPreferBals", Kind::kBool, QS_F(enquiryPreferBals), 0},
    {MakeFourCC("Focs"), "useWindowsFocusBehaviour", Kind::kBool, QS_F(useWindowsFocusBehaviour), 0},
    {MakeFourCC("spco"), "stickyProductCommittedOption", Kind::kBool, QS_F(stickyProductCommittedOption), 0},
    {MakeFourCC("lead"), "leading", Kind::k16, QS_F(leading), 0},
    {MakeFourCC("hvlg"), "lastHVLoginTime", Kind::kDate, QS_F(lastHVLoginTime), 0},
    {MakeFourCC("abcu"), "preferredAddressBookImportCustType", Kind::k16, QS_F(preferredAddressBookImportCustType), 0},
    {MakeFourCC("absu"), "preferredAddressBookImportSuppType", Kind::k16, QS_F(preferredAddressBookImportSuppType), 0},
    {MakeFourCC("abgr"), "preferredAddressBookImportGroup", Kind::kText, QS_T(preferredAddressBookImportGroup)},
    {MakeFourCC("mlau"), "multiLaunch", Kind::kBool, QS_F(multiLaunch), 0},
    {MakeFourCC("smtp"), "smtp", Kind::kText, QS_T(smtp)},
    {MakeFourCC("repl"), "replyTo", Kind::kText, QS_T(replyTo)},
    {MakeFourCC("susr"), "smtpUser", Kind::kText, QS_T(smtpUser)},
    {MakeFourCC("spas"), "smtpPass", Kind::kText, QS_T(smtpPass)},
    {MakeFourCC("HELO"), "useSmtp", Kind::kBool, QS_F(useSmtp), 0},
    {MakeFourCC("bcc "), "bccToSelf", Kind::kBool, QS_F(bccToSelf), 0},
    {MakeFourCC("Outl"), "useOutlookMailScript", Kind::kBool, QS_F(useOutlookMailScript), 0},
    {MakeFourCC("AUTH"), "useAuth", Kind::kBool, QS_F(useAuth), 0},
    {MakeFourCC("clob"), "clobberCustomPlugins", Kind::kBool, QS_F(clobberCustomPlugins), 0},
    {MakeFourCC("motd"), "motdDate", Kind::kDate, QS_F(motdDate), 0},
    {MakeFourCC("motm"), "motdMessage", Kind::kText, QS_T(motdMessage)},
    {MakeFourCC("motl"), "motdLink", Kind::kText, QS_T(motdLink)},
    {MakeFourCC("fNam"), "listFont", Kind::kText, QS_T(listFont)},
    {MakeFourCC("fSiz"), "listFontSize", Kind::k16, QS_F(listFontSize), 0},
    {MakeFourCC("rNam"), "reportFont", Kind::kText, QS_T(reportFont)},
    {MakeFourCC("rSiz"), "reportFontSize", Kind::k16, QS_F(reportFontSize), 0},
    {MakeFourCC("alfa"), "navigatorPhotoAlphaPercent", Kind::k16, QS_F(navigatorPhotoAlphaPercent), 0},
    {MakeFourCC("slow"), "columnCalcAbuseThreshMS", Kind::k16, QS_F(columnCalcAbuseThreshMS), 0},
    {MakeFourCC("plst"), "suppressBlobPrefs", Kind::kBool, nullptr, 0},
    {MakeFourCC("albi"), "whiteSidebars", Kind::kBool, nullptr, 0},
    {MakeFourCC("hrt "), "highlightRetentionThresh", Kind::k16, QS_F(highlightRetentionThresh), 0},
    {MakeFourCC("rimp"), "remoteImportMode", Kind::k16, QS_F(remoteImportMode), 0},
    {MakeFourCC("beta"), "useBetaUpdates", Kind::kText, QS_T(useBetaUpdates)},
    {MakeFourCC("nerd"), "preferFindByFormula", Kind::kBool, QS_F(preferFindByFormula), 0},
    {MakeFourCC("spth"), "safeScriptingPaths", Kind::kString, QS_F(safeScriptingPaths), 0},
    {MakeFourCC("last"), "lastURL", Kind::kString, QS_F(lastURL), 0},
    {MakeFourCC("sclp"), "safeClipboardScripts", Kind::kNone, nullptr, 0},
    {MakeFourCC("ipv4"), "ipv4only", Kind::kBool, QS_F(ipv4only), 0},
};

// Credentials: no script reads them and no store holds them (they live in the keyring).
constexpr OSType kSecretCodes[] = {MakeFourCC("spas")};

// Asked on two paths: AppPrefsBlockToBlobs removes such a key instead of writing it, and
// GetNamedPreference answers without looking at the block. A new credential needs its code in
// kSecretCodes to get both.
bool IsSecret(OSType code) {
  for (OSType secret : kSecretCodes)
    if (code == secret) return true;
  return false;
}

// The keyring item of the SMTP password.
constexpr char kSmtpService[] = "Quillstack e-mail";
// Service and account together identify the item, and Find, Store and Remove must pass the same
// pair. Changing either string would leave passwords already saved out of reach.
constexpr char kSmtpAccount[] = "SMTP password";
// Set while the keyring refuses it, so that the failure is logged once, not at every try.
bool gSmtpKeyringRefused = false;

// Read only from a full key file (one that says suppressBlobPrefs): the older stores held
// these under other meanings. Defaults 0 or false.
constexpr OSType kFirstGroup[] = {
    MakeFourCC("panl"), MakeFourCC("unit"), MakeFourCC("uses"), MakeFourCC("cksl"), MakeFourCC("stxt"),
    MakeFourCC("cbsl"), MakeFourCC("clik"), MakeFourCC("unck"), MakeFourCC("punp"), MakeFourCC("sile"),
    MakeFourCC("auCo"), MakeFourCC("auCe"), MakeFourCC("key1"), MakeFourCC("key2"), MakeFourCC("key3"),
    MakeFourCC("key4"), MakeFourCC("opNL"), MakeFourCC("sepE"), MakeFourCC("TRap"), MakeFourCC("datW"),
    MakeFourCC("tips"), MakeFourCC("!kil"), MakeFourCC("ra  "), MakeFourCC("manc"), MakeFourCC("nimb"),
    MakeFourCC("ssl "), MakeFourCC("quit"), MakeFourCC("swDa"), MakeFourCC("swAu"), MakeFourCC("swNe"),
    MakeFourCC("bkAu"), MakeFourCC("bkDa"), MakeFourCC("cfre"), MakeFourCC("dPtr"), MakeFourCC("pbtn"),
};

// One field of the block from another block, by its kind.
void CopyKey(const tKey& key, tAppData& from, tAppData& to) {
  // The key must have a field: the pointer is called without a test, and the caller in
  // BlobsToAppPrefsBlock checks it first.
  void* source = key.field(from);
  void* target = key.field(to);
  switch (key.kind) {
    case Kind::kBool: *static_cast<bool*>(target) = *static_cast<bool*>(source); break;
    case Kind::k16: *static_cast<int16_t*>(target) = *static_cast<int16_t*>(source); break;
    case Kind::k8: *static_cast<int8_t*>(target) = *static_cast<int8_t*>(source); break;
    case Kind::k32: *static_cast<int32_t*>(target) = *static_cast<int32_t*>(source); break;
    case Kind::kDate: *static_cast<tDate*>(target) = *static_cast<tDate*>(source); break;
    // Copies the whole array, length byte and unused tail included, so both blocks must use the
    // same capacity, which one shared row guarantees.
    case Kind::kText: std::memcpy(target, source, size_t(key.capacity)); break;
    // A std::string owns its memory and has to be assigned; copying its bytes as the kText case
    // does would leave two strings owning one buffer.
    case Kind::kString: *static_cast<std::string*>(target) = *static_cast<std::string*>(source); break;
    case Kind::kNone: break;
  }
}

// Linear search by code, null when no row has it. The loops over kFirstGroup use the result
// untested, so each code in that list must also have a row in kKeys.
const tKey* KeyOf(OSType code) {
  for (const tKey& key : kKeys)
    if (key.code == code) return &key;
  return nullptr;
}

// Unpacks the highest byte first, so 0x70726566 becomes "pref". The fifth byte ends the string.
std::string CodeText(OSType code) {
  char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
  return text;
}

// Folds ASCII letters only and ignores the locale, so a name matches the same way whatever
// language the user runs in.
bool EqualNoCase(const std::string& a, const char* b) {
  return g_ascii_strcasecmp(a.c_str(), b) == 0;
}

// "%d/%d/%02d %d:%02d:%02d %s" with day, month, year, hour 1 to 12 and "A" or "P".
tDate ParseDateTime(const std::string& text) {
  int day, month, year, hour, minute, second;
  // Room for the one letter that %1[AP] accepts and its terminating zero.
  char half[2] = {};
  // All seven items must be read. Text that stops early, or has another letter in the last place,
  // gives 0, the value that stands for no date.
  if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d %1[AP]", &day, &month, &year, &hour, &minute,
                  &second, half) != 7)
    return 0;
  // Hours run from 1 to 12 here, so 0 and 13 are refused. The year must be written in full: 24 is
  // below 1904 and makes the whole text read as no date.
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1904 || year > 2039 || hour < 1 ||
      hour > 12 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return 0;
  // Turns 12 into 0 before the afternoon's 12 hours are added. So 12:30:00 A becomes 0:30, or 1800
  // seconds, 12:30:00 P becomes 12:30, or 45000 seconds, and 3:00:00 P becomes 15:00.
  hour %= 12;
  if (half[0] == 'P') hour += 12;
  // A tDate counts seconds, so the time of day is simply added to the day that MakeDate returns.
  return MakeDate(int16_t(day), int16_t(month), int16_t(year)) + uint32_t(hour * 3600 + minute * 60 + second);
}

// A folder of the same name does not count, and an empty path is answered without asking the file
// system.
bool IsFile(const std::string& path) {
  return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

// Writes the form that ParseDateTime reads back. The two must change together, or saved dates come
// back as 0.
std::string DateTimeText(tDate date) {
  Str255 text;
  FmtDtoP_Fixed(-6, date, text);
  return PToStd(text);
}

}  // namespace

// Gives the entry name used by every put and get on the key file. A code without a row is named by
// its own four characters, so it can still be stored.
std::string PreferenceName(OSType code) {
  const tKey* key = KeyOf(code);
  return key ? std::string(key->name) : CodeText(code);
}

// Compares long names without regard to case, so "QUERYQUIT" finds the code of queryQuit. The
// four-character code is not itself a name: "sile" returns 0, while "silent" returns the code.
// Callers take 0 as unknown.
OSType PreferenceCode(const std::string& name) {
  for (const tKey& key : kKeys)
    if (EqualNoCase(name, key.name)) return key.code;
  return 0;
}

// Sets the listed fields and leaves the others as they were, so it does not clear a used block. It
// also sets the global gMailFormUseSeparateAddresses, even when d is a temporary block, and
// BlobsToAppPrefsBlock relies on that when a store has no suppressBlobPrefs entry.
void DefaultAppDataSettings(tAppData* d) {
  d->nextFieldKey = 48;
  d->acceptFormKey = 76;
  d->cancelFormKey = 53;
  d->newlineKey = 36;
  d->needOptionKeyforNewline = true;
  d->separateEnterKeys = true;
  d->preferredMeasUnits = 2;
  d->useSessionFile = true;
  d->singleClickSelect = true;
  d->bankRecSoundUnclick = true;
  d->autoComplete = true;
  d->autoCompleteEmails = false;
  d->showToolTips = true;
  d->controlFreeContextuals = true;
  d->readAheadEnable = true;
  d->softwareUpdatePeriodicity = 1;
  d->backupPeriodicity = 7;
  // This 10, the leading of 3, the photo alpha of 25 and the calculation threshold of 0 are
  // repeated as fallbacks in BlobsToAppPrefsBlock. Change both places together, or a launch with
  // an empty store will differ from these defaults.
  d->highlightRetentionThresh = 10;
  d->findSelectedAfterJoin = true;
  d->printUnpostedForms = true;
  d->backupAuto = true;
  d->softwareUpdateNextCheck = CurrentDate();
  d->leading = 3;
  d->navigatorPhotoAlphaPercent = 25;
  d->columnCalcAbuseThreshMS = 0;
  gMailFormUseSeparateAddresses = true;
}

// ---- The object -----------------------------------------------------------------------------

CGlobalPrefs::CGlobalPrefs() {
  IDataFile();
}

CGlobalPrefs::~CGlobalPrefs() {
  if (keys) g_key_file_free(keys);
}

// Gives up the key file, the global pointer and then the base's own state.
void CGlobalPrefs::Dispose() {
  if (keys) g_key_file_free(keys);
  // Cleared because the destructor frees keys too: a stale pointer here would be freed twice.
  keys = nullptr;
  if (gGlobalPrefs == this) gGlobalPrefs = nullptr;
  CXDataFile::Dispose();
}

namespace {

// The name follows gNoGUI, so a run without a window can keep its settings apart from the
// application's. AppDomainKeyFilePath ignores that switch and names the application's file in both
// cases.
std::string DomainKeyFilePath() {
  CFileSpec spec;
  std::string name = std::string(gNoGUI ? kNoGUIDomain : kAppDomain) + ".conf";
  spec.SpecifyInMagicFolder(kPreferencesFolder, name.c_str(), kSpecifyOnly);
  return spec.GetNativePathString();
}

}  // namespace

std::string CGlobalPrefs::KeyFilePath() const {
  return DomainKeyFilePath();
}

// The path of the blob store. LoadGlobalPreferences reads it first and StoreGlobalPreferences
// writes it, whichever file the values originally came from.
std::string CGlobalPrefs::LegacyFilePath() const {
  CFileSpec spec;
  spec.SpecifyInMagicFolder(kPreferencesFolder, "Quillstack Lumo Preferences", kSpecifyOnly);
  return spec.GetNativePathString();
}

// Replaces whatever keys held, so puts that were not yet saved are lost. Afterwards keys is never
// null: with no path, no file or a file that does not parse, it is an empty key file and the gets
// return their defaults.
void CGlobalPrefs::LoadKeyFile() {
  if (keys) g_key_file_free(keys);
  keys = g_key_file_new();
  const std::string path = KeyFilePath();
  if (path.empty()) return;
  GError* error = nullptr;
  if (!g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_NONE, &error)) {
    // No file is the normal state before the first write, so that case is passed over and other
    // failures are logged.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
      ConsoleOutput("[ERROR] preferences at %s not read, defaults used: %s", path.c_str(), error->message);
    g_error_free(error);
    // Starts again from an empty object, so nothing from a load that failed halfway can pass for a
    // setting.
    g_key_file_free(keys);
    keys = g_key_file_new();
  }
}

bool CGlobalPrefs::SaveKeyFile() {
  const std::string path = KeyFilePath();
  // Without a path or a loaded key file nothing is written, and the caller gets false.
  if (path.empty() || keys == nullptr) return false;
  gsize length = 0;
  gchar* data = g_key_file_to_data(keys, &length, nullptr);
  // A private file from the start: the new file is made 0600 before it is renamed into place.
  mode_t old = umask(077);
  GError* error = nullptr;
  bool written = g_file_set_contents(path.c_str(), data, gssize(length), &error);
  // The umask belongs to the whole process, so it is put back right after the write, before the
  // result is even looked at.
  umask(old);
  g_free(data);
  if (!written) {
    ConsoleOutput("[ERROR] preferences not written to %s: %s", path.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  // The umask can only take permissions away; this states the final mode outright.
  g_chmod(path.c_str(), 0600);
  return true;
}

// Removes the key from the store that mode selects: 1 is the key file, 0 the blob list. In the key
// file, a key that is not there counts as removed, since the error is not asked for.
void CGlobalPrefs::ForgetObject(OSType code) {
  if (mode == 1)
    g_key_file_remove_key(keys, kGroup, PreferenceName(code).c_str(), nullptr);
  else if (blobList != nullptr)
    blobList->DeleteObject(code, 1);
}

// ---- Typed puts and gets ----------------------------------------------------------------------

void CGlobalPrefs::PutBooleanObject(OSType code, int16_t id, bool value) {
  // The puts share this order. While GetNamedPreference runs, captureCode is set and the put for
  // the wanted code fills the script's value instead of a store.
  if (Capturing(code)) return MakeNumberValue(captureValue, value ? 1 : 0);
  // During a capture the puts for other codes end here. Without this line, a script that reads one
  // setting would write all the others into the current store.
  if (captureCode != 0) return;
  if (mode == 1) return g_key_file_set_boolean(keys, kGroup, PreferenceName(code).c_str(), value);
  // The blob list has no boolean of its own: it keeps a short of 1 or 0, and GetBooleanObject
  // takes anything but 0 as true.
  CXDataFile::PutShortObject(code, id, value ? 1 : 0);
}

bool CGlobalPrefs::GetBooleanObject(OSType code, int16_t id) {
  if (mode == 1) {
    GError* error = nullptr;
    // A missing entry and one that is not a boolean both set the error, and both read as false. A
    // setting that should start out true therefore needs its default from somewhere else, such as
    // DefaultAppDataSettings.
    bool value = g_key_file_get_boolean(keys, kGroup, PreferenceName(code).c_str(), &error);
    if (error) g_error_free(error);
    return error == nullptr && value;
  }
  return CXDataFile::GetShortObject(code, id, 0) != 0;
}

void CGlobalPrefs::PutShortObject(OSType code, int16_t id, int16_t value) {
  if (Capturing(code)) return MakeNumberValue(captureValue, value);
  if (captureCode != 0) return;
  if (mode == 1) return g_key_file_set_integer(keys, kGroup, PreferenceName(code).c_str(), value);
  CXDataFile::PutShortObject(code, id, value);
}

int16_t CGlobalPrefs::GetShortObject(OSType code, int16_t id, int16_t defaultValue) {
  // Shares the parsing of GetLongObject and keeps the low 16 bits, so 65535 in the key file reads
  // as -1.
  if (mode == 1) return int16_t(GetLongObject(code, id, defaultValue));
  return CXDataFile::GetShortObject(code, id, defaultValue);
}

void CGlobalPrefs::PutLongObject(OSType code, int16_t id, int32_t value) {
  if (Capturing(code)) return MakeNumberValue(captureValue, value);
  if (captureCode != 0) return;
  if (mode == 1) return g_key_file_set_int64(keys, kGroup, PreferenceName(code).c_str(), value);
  CXDataFile::PutLongObject(code, id, value);
}

int32_t CGlobalPrefs::GetLongObject(OSType code, int16_t id, int32_t defaultValue) {
  if (mode == 1) {
    // A missing entry or one that is not a whole number gives the default.
    gchar* text = g_key_file_get_value(keys, kGroup, PreferenceName(code).c_str(), nullptr);
    if (text == nullptr) return defaultValue;
    char* end = nullptr;
    long long value = g_ascii_strtoll(text, &end, 10);
    // The text must be a number to its last character: "12abc" and an empty entry give the
    // default. The upper limit is that of an unsigned 32-bit value, so a four-character code
    // written as a positive number is accepted too.
    bool whole = end != text && *end == 0 && value >= INT32_MIN && value <= UINT32_MAX;
    g_free(text);
    // Values above INT32_MAX wrap to the negative number with the same bits: 3000000000 becomes
    // -1294967296, and casting that to OSType gives 3000000000 again.
    return whole ? int32_t(uint32_t(value)) : defaultValue;
  }
  return CXDataFile::GetLongObject(code, id, defaultValue);
}

void CGlobalPrefs::PutDateObject(OSType code, int16_t id, tDate value) {
  if (Capturing(code)) return MakeDateValue(captureValue, value);
  if (captureCode != 0) return;
  if (mode == 1)
    return g_key_file_set_string(keys, kGroup, PreferenceName(code).c_str(),
                                 value == 0 ? "" : DateTimeText(value).c_str());
  // The blob list keeps the date as a 32-bit number, and GetDateObject casts it back. Dates past
  // the signed limit are negative in between and come back unchanged.
  CXDataFile::PutLongObject(code, id, int32_t(value));
}

tDate CGlobalPrefs::GetDateObject(OSType code, int16_t id) {
  if (mode == 1) {
    std::string text = GetStringObject(code, id);
    // The empty text that PutDateObject writes for 0 comes back as 0, so "no date" survives the
    // round trip.
    return text.empty() || text.size() > 255 ? 0 : ParseDateTime(text);
  }
  return tDate(CXDataFile::GetLongObject(code, id, 0));
}

void CGlobalPrefs::PutPStringObject(OSType code, int16_t id, ConstStringPtr value) {
  if (Capturing(code)) return MakeTextValue(captureValue, PToStd(value));
  if (captureCode != 0) return;
  if (mode == 1) {
    std::string text = PToStd(value);
    // Bytes that are not UTF-8 make no string: the entry reads back empty.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) text.clear();
    return g_key_file_set_string(keys, kGroup, PreferenceName(code).c_str(), text.c_str());
  }
  CXDataFile::PutPStringObject(code, id, value);
}

void CGlobalPrefs::GetBoundedPString(OSType code, int16_t id, StringPtr out, int16_t capacity) {
  // Cleared first, so that every way out leaves a valid text, if only an empty one.
  out[0] = 0;
  if (mode == 1) {
    std::string text = GetStringObject(code, id);
    // One byte of the capacity holds the length. With a capacity of 64, a text of 63 bytes fits,
    // and one of 64 is not cut short but reads as empty.
    if (text.size() <= size_t(capacity - 1)) StdToP(text, out);
    return;
  }
  // The base call has no capacity argument, so it fills a full-sized Str255 first, and the bounded
  // copy then respects the smaller field.
  Str255 text;
  CXDataFile::GetPStringObject(code, id, text);
  CopyPStringLL(text, out, capacity);
}

void CGlobalPrefs::PutStringObject(OSType code, int16_t id, const std::string& text) {
  if (Capturing(code)) return MakeTextValue(captureValue, text);
  if (captureCode != 0) return;
  if (mode == 1) {
    // Follows the same rule as PutPStringObject: text that is not UTF-8 is stored as an empty
    // entry, because GLib key files hold UTF-8 only.
    const bool utf8 = g_utf8_validate(text.data(), gssize(text.size()), nullptr);
    return g_key_file_set_string(keys, kGroup, PreferenceName(code).c_str(), utf8 ? text.c_str() : "");
  }
  CXDataFile::PutStringObject(code, id, text);
}

std::string CGlobalPrefs::GetStringObject(OSType code, int16_t id) {
  if (mode == 1) {
    gchar* text = g_key_file_get_string(keys, kGroup, PreferenceName(code).c_str(), nullptr);
    // g_key_file_get_string returns null for a missing entry or one it cannot decode, and a
    // std::string must not be built from null. A caller cannot tell such an entry from an empty
    // one.
    std::string value = text ? text : "";
    g_free(text);
    return value;
  }
  return CXDataFile::GetStringObject(code, id);
}

// ---- The block --------------------------------------------------------------------------------

void CGlobalPrefs::AppPrefsBlockToBlobs(tAppData* data) {
  // Walks the table and hands each field to the put for its kind. Where the values land depends on
  // state set beforehand: captureCode sends one of them to a script, otherwise mode picks the key
  // file or the blob list.
  for (const tKey& key : kKeys) {
    // Rows without a field are either names with no value behind them or settings kept in globals,
    // which are put after the loop. The row for suppressBlobPrefs is also skipped here, and
    // WritePrefs puts it itself.
    if (key.field == nullptr) continue;
    if (IsSecret(key.code)) {
      // Written over, an older store's clear copy goes; a script's read changes no store.
      if (captureCode == 0) ForgetObject(key.code);
      continue;
    }
    void* field = key.field(*data);
    switch (key.kind) {
      case Kind::kBool: PutBooleanObject(key.code, 1, *static_cast<bool*>(field)); break;
      case Kind::k16: PutShortObject(key.code, 1, *static_cast<int16_t*>(field)); break;
      // Stored as a short, since neither store has a one-byte number. GetKey narrows it again.
      case Kind::k8: PutShortObject(key.code, 1, *static_cast<int8_t*>(field)); break;
      case Kind::k32: PutLongObject(key.code, 1, *static_cast<int32_t*>(field)); break;
      case Kind::kDate: PutDateObject(key.code, 1, *static_cast<tDate*>(field)); break;
      case Kind::kText: PutPStringObject(key.code, 1, static_cast<unsigned char*>(field)); break;
      case Kind::kString: PutStringObject(key.code, 1, *static_cast<std::string*>(field)); break;
      case Kind::kNone: break;
    }
  }
  // These values have no field in the table: three live in globals, and the last has no row in
  // kKeys. They go through the same puts, so capturing and the choice of store work for them as
  // well.
  PutLongObject(MakeFourCC("crea"), 1, int32_t(gTextCreator));
  PutBooleanObject(MakeFourCC("albi"), 1, gWhiteSidebars);
  PutBooleanObject(MakeFourCC("mlAd"), 1, gMailFormUseSeparateAddresses);
  PutPStringObject(kStatementImporterCode, 1, data->statementImporter);
}

// The reverse of one step of AppPrefsBlockToBlobs. The key must have a field, and an entry the
// store lacks sets that field to 0, false or empty, so the caller has to repair fields where 0 is
// not a usable value.
void CGlobalPrefs::GetKey(const tPreferenceKey& key, tAppData& d) {
  void* field = key.field(d);
  switch (key.kind) {
    case Kind::kBool: *static_cast<bool*>(field) = GetBooleanObject(key.code, 1); break;
    case Kind::k16: *static_cast<int16_t*>(field) = GetShortObject(key.code, 1, 0); break;
    case Kind::k8: *static_cast<int8_t*>(field) = int8_t(GetShortObject(key.code, 1, 0)); break;
    case Kind::k32: *static_cast<int32_t*>(field) = GetLongObject(key.code, 1, 0); break;
    case Kind::kDate: *static_cast<tDate*>(field) = GetDateObject(key.code, 1); break;
    case Kind::kText: GetBoundedPString(key.code, 1, static_cast<unsigned char*>(field), key.capacity); break;
    case Kind::kString: *static_cast<std::string*>(field) = GetStringObject(key.code, 1); break;
    case Kind::kNone: break;
  }
}

void CGlobalPrefs::BlobsToAppPrefsBlock(tAppData* d) {
  // With no blob list loaded there is nothing to read, and going on would replace the block's
  // values with blanks.
  if (mode == 0 && blobList == nullptr) return;
  // The codes are taken as arrays of five characters, four letters and the closing zero, so a
  // literal of any other length does not compile.
  auto flag = [&](const char (&code)[5], bool& field) { field = GetBooleanObject(MakeFourCC(code), 1); };
  auto number = [&](const char (&code)[5], int16_t& field, int16_t fallback) {
    field = GetShortObject(MakeFourCC(code), 1, fallback);
  };
  auto text = [&](const char (&code)[5], unsigned char* field, int16_t capacity) {
    GetBoundedPString(MakeFourCC(code), 1, field, capacity);
  };
  auto date = [&](const char (&code)[5], tDate& field) { field = GetDateObject(MakeFourCC(code), 1); };

  // Only WritePrefs sets this entry, and only in the key file, as the mark of a complete store.
  // Without it the first group comes from the defaults, not from the store.
  if (GetBooleanObject(MakeFourCC("plst"), 1)) {
    for (OSType code : kFirstGroup) {
      const tKey* key = KeyOf(code);
      if (key->field != nullptr) GetKey(*key, *d);
    }
    gMailFormUseSeparateAddresses = GetBooleanObject(MakeFourCC("mlAd"), 1);
    // Set on every load, in both branches, whatever the store holds under this key.
    d->findSelectedAfterJoin = true;
    // A period that is missing reads as 0 and is replaced by 1, the launch default.
    if (d->softwareUpdatePeriodicity == 0) d->softwareUpdatePeriodicity = 1;
    // A missing backup period becomes 7, as at launch, but automatic backup is then switched off,
    // although the launch default has it on.
    if (d->backupPeriodicity == 0) {
      d->backupPeriodicity = 7;
      d->backupAuto = false;
    }
  } else {
    // The first group keeps the launch defaults; the rest of the block is left as it is.
    tAppData defaults;
    // Fills a temporary block, so that only the fields of the first group are taken from it and
    // the rest of the live block stays untouched.
    DefaultAppDataSettings(&defaults);
    for (OSType code : kFirstGroup) {
      const tKey* key = KeyOf(code);
      if (key->field != nullptr) CopyKey(*key, defaults, *d);
    }
    d->findSelectedAfterJoin = defaults.findSelectedAfterJoin;
  }

  blockRead = true;
  const OSType creator = OSType(GetLongObject(MakeFourCC("crea"), 1, 0));
  // A store without the entry gives 0, and the creator already in force is kept.
  if (creator != 0) gTextCreator = creator;
  text("Serv", d->preferredServer, sizeof d->preferredServer);
  number("Port", d->preferredServerPort, 0);
  text("HVDc", d->preferredHubvaultDocument, sizeof d->preferredHubvaultDocument);
  text("User", d->preferredUserName, sizeof d->preferredUserName);
  text("HVus", d->preferredHubvaultUserName, sizeof d->preferredHubvaultUserName);
  text("QNim", d->preferredQSNimbrelUserName, sizeof d->preferredQSNimbrelUserName);
  // Read from the key file alone. When ReadPrefs makes its second pass over the blob list, the
  // value found in the first pass therefore survives.
  if (mode == 1) text("beta", d->useBetaUpdates, sizeof d->useBetaUpdates);
  number("pZoo", d->preferredPreviewZoom, 0);
  flag("sasc", d->suppressAutoScale);
  flag("comb", d->comboBoxSensibleTypeSelection);
  flag("qlok", d->quicklook);
  flag("phtg", d->enquiryPreferBals);
  flag("Focs", d->useWindowsFocusBehaviour);
  flag("spco", d->stickyProductCommittedOption);
  date("hvlg", d->lastHVLoginTime);
  // From here on, a number whose absence should not mean 0 names its fallback in the call.
  number("lead", d->leading, 3);
  number("abcu", d->preferredAddressBookImportCustType, 0);
  number("absu", d->preferredAddressBookImportSuppType, 0);
  text("abgr", d->preferredAddressBookImportGroup, sizeof d->preferredAddressBookImportGroup);
  flag("mlau", d->multiLaunch);
  flag("hide", d->hideRecentsInWelcomeScreen);
  text("smtp", d->smtp, sizeof d->smtp);
  text("repl", d->replyTo, sizeof d->replyTo);
  flag("HELO", d->useSmtp);
  flag("bcc ", d->bccToSelf);
  flag("Outl", d->useOutlookMailScript);
  text("susr", d->smtpUser, sizeof d->smtpUser);
  // The writes leave this key out, so text found here is a clear copy from an older store.
  // ReadPrefs moves it to the keyring.
  text("spas", d->smtpPass, sizeof d->smtpPass);
  flag("AUTH", d->useAuth);
  text("qfox", d->statementImporter, sizeof d->statementImporter);
  flag("clob", d->clobberCustomPlugins);
  d->safeScriptingPaths = GetStringObject(MakeFourCC("spth"), 1);
  d->lastURL = GetStringObject(MakeFourCC("last"), 1);
  flag("nerd", d->preferFindByFormula);
  date("motd", d->motdDate);
  text("motm", d->motdMessage, sizeof d->motdMessage);
  text("motl", d->motdLink, sizeof d->motdLink);
  text("fNam", d->listFont, sizeof d->listFont);
  number("fSiz", d->listFontSize, 0);
  text("rNam", d->reportFont, sizeof d->reportFont);
  number("rSiz", d->reportFontSize, 0);
  // A missing, empty or overlong font name arrives here as an empty text and is replaced, so both
  // fonts have a name after a load. The sizes below treat 0 the same way.
  if (d->listFont[0] == 0) StdToP(kDefaultFont, d->listFont);
  if (d->reportFont[0] == 0) StdToP(kDefaultFont, d->reportFont);
  if (d->listFontSize == 0) d->listFontSize = 11;
  if (d->reportFontSize == 0) d->reportFontSize = 9;
  gWhiteSidebars = GetBooleanObject(MakeFourCC("albi"), 1);
  number("alfa", d->navigatorPhotoAlphaPercent, 25);
  number("slow", d->columnCalcAbuseThreshMS, 0);
  number("hrt ", d->highlightRetentionThresh, 10);
  number("rimp", d->remoteImportMode, 0);
  flag("ipv4", d->ipv4only);
}

// ---- The stores ---------------------------------------------------------------------------------

void CGlobalPrefs::ReadPrefs() {
  // The key file is read first, then the blob store if there is a user interface. Mode must be set
  // before each pass, because the gets choose their store by it.
  LoadKeyFile();
  mode = 1;
  BlobsToAppPrefsBlock(&gGlobals.app);
  // Asked while mode is still 1. A moment later the same call would put the question to the blob
  // list.
  const bool full = GetBooleanObject(MakeFourCC("plst"), 1);
  // Zero is the resting state: puts and gets made outside ReadPrefs and WritePrefs go to the blob
  // list.
  mode = 0;
  if (!gNoGUI) {
    LoadGlobalPreferences();
    // The blob list is loaded in any case, since WritePrefs updates and stores it, but it
    // overrides the block only if the key file was not complete. In that case this pass replaces
    // what the first one set, apart from the few values it skips.
    if (!full) BlobsToAppPrefsBlock(&gGlobals.app);
  }
  tAppData& app = gGlobals.app;
  // Taken before the keyring is asked, so a password found here can only have come from a store or
  // from the block as it stood.
  std::string clear = PToStd(app.smtpPass);
  if (!clear.empty()) {
    // An older store kept it in clear: it moves to the keyring, and the next write leaves
    // it out of the stores.
    KeepSmtpPassword(clear);
    // Clears the local copy only. The block keeps its own, so mail can log in during this session
    // even if the keyring refused the password.
    platform::WipeSecret(clear);
  } else if (app.useAuth || app.smtpUser[0] != 0) {
    // Only mail that logs in needs it: a program that never sends mail never wakes the keyring.
    FindSmtpPassword(app);
  }
}

bool CGlobalPrefs::WritePrefs() {
  if (!gNoGUI) {
    mode = 0;
    // Updates the blob list in memory, and the next call writes it to disk. In this pass
    // ForgetObject drops the SMTP password from the list.
    AppPrefsBlockToBlobs(&gGlobals.app);
    StoreGlobalPreferences();
  }
  // Read again: values written since launch by others (the recent list, the services)
  // are kept, not replaced by the launch's copy.
  LoadKeyFile();
  // Puts the block over the entries just loaded. Entries this class does not write stay in keys
  // and are saved along with the rest.
  mode = 1;
  AppPrefsBlockToBlobs(&gGlobals.app);
  // Marks the key file as complete, so the next ReadPrefs takes the first group from it and does
  // not let the blob store override the block.
  PutBooleanObject(MakeFourCC("plst"), 1, true);
  mode = 0;
  // The result speaks for the key file alone; the outcome of the blob store is not part of it.
  return SaveKeyFile();
}

// Tries the current file, then one under an earlier name, and otherwise starts an empty list. On
// each path the object ends up pointing at the current name and holding a list, which
// StoreGlobalPreferences needs.
void CGlobalPrefs::LoadGlobalPreferences() {
  const std::string path = LegacyFilePath();
  CFileSpec spec;
  spec.Specify(path.c_str());
  if (IsFile(path)) {
    Specify(&spec);
    ReadBlobList(kPrefKind);
    legacyLoaded = true;
    return;
  }
  if (!gNoGUI) {
    CFileSpec older;
    older.SpecifyInMagicFolder(kPreferencesFolder, "Quillstack Lumo 5 Preferences", kSpecifyOnly);
    if (IsFile(older.GetNativePathString())) {
      Specify(&older);
      ReadBlobList(kPrefKind);
      legacyLoaded = true;
      // Switches read-ahead on in the list just loaded. The call names the base class, so it goes
      // to the blob list whatever mode says.
      CXDataFile::PutShortObject(MakeFourCC("ra  "), 1, 1);
      // Written under the current name, never over the older file.
      Specify(&spec);
      return;
    }
  }
  Specify(&spec);
  // An empty list rather than none: BlobsToAppPrefsBlock and StoreGlobalPreferences both do
  // nothing when blobList is null.
  InstantiateBlobList();
}

// Every way out after the umask is changed has to restore it, and a new early return must do the
// same.
void CGlobalPrefs::StoreGlobalPreferences() {
  if (blobList == nullptr) return;
  const std::string path = LegacyFilePath();
  CFileSpec spec;
  spec.Specify(path.c_str());
  Specify(&spec);
  // It names the mail server and its user: private to the user, as the key file is.
  mode_t old = umask(077);
  if (!IsFile(path)) {
    // Nothing to store and no file yet, so none is created. An existing file is still rewritten
    // when the list is empty, so that removed entries disappear from it.
    if (blobList->GetNumItems() == 0) {
      umask(old);
      return;
    }
    if (CreateNew(MakeFourCC("????"), kPrefKind) != noErr) {
      umask(old);
      MySysBeep();
      return;
    }
  }
  WriteBlobList(kPrefKind);
  umask(old);
  // The umask affects only files being created. A file that already existed with a wider mode is
  // narrowed here.
  g_chmod(path.c_str(), 0600);
}

// ---- Script access --------------------------------------------------------------------------------

bool CGlobalPrefs::GetNamedPreference(ConstStringPtr name, tValue* value) {
  // Finds a setting by running the normal write with captureCode set, so a script sees the same
  // conversion the stores do and needs no switch of its own. It returns false only for a name the
  // table lacks.
  const OSType code = PreferenceCode(PToStd(name));
  // Set before anything else, so a key that no put reaches, such as navToolBar, leaves the script
  // with "not found" rather than an unset value.
  MakeErrorValue(value, kObjectNotFound);
  if (code == 0) {
    captureCode = 0;
    return false;
  }
  // The name is known, so the answer is true, but the value stays the error set above and the
  // block is never consulted.
  if (IsSecret(code)) return true;
  captureCode = code;
  captureValue = value;
  AppPrefsBlockToBlobs(&gGlobals.app);
  // Must be reset as soon as the pass ends: while captureCode is set, the puts store nothing, and
  // the next WritePrefs would lose its values.
  captureCode = 0;
  captureValue = nullptr;
  return true;
}

// Reads the file afresh on each call and needs no CGlobalPrefs object, so it sees what is on disk
// rather than unsaved changes. The key is the long name, such as "lastURL". No file, no entry and
// a null key all give an empty text.
std::string ReadPreferenceText(const char* key) {
  const std::string path = DomainKeyFilePath();
  GKeyFile* file = g_key_file_new();
  std::string text;
  if (!path.empty() && key != nullptr && g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* value = g_key_file_get_string(file, kGroup, key, nullptr)) {
      text = value;
      g_free(value);
    }
  }
  g_key_file_free(file);
  return text;
}

namespace {

std::string AppDomainKeyFilePath() {
  CFileSpec spec;
  std::string name = std::string(kAppDomain) + ".conf";
  spec.SpecifyInMagicFolder(kPreferencesFolder, name.c_str(), kSpecifyOnly);
  return spec.GetNativePathString();
}

}  // namespace

// Like ReadPreferenceText, but the caller picks the group and the file is the application's own
// even in a run without a window.
std::string ReadAppDomainText(const char* group, const char* key) {
  const std::string path = AppDomainKeyFilePath();
  GKeyFile* file = g_key_file_new();
  std::string text;
  if (!path.empty() && g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* value = g_key_file_get_string(file, group, key, nullptr)) {
      text = value;
      g_free(value);
    }
  }
  g_key_file_free(file);
  return text;
}

// Changes one entry by loading the file, editing it and saving it whole, so the other entries and
// the comments are carried over. A null text removes the entry, while an empty one stores it as
// empty.
bool WriteAppDomainText(const char* group, const char* key, const std::string* text) {
  const std::string path = AppDomainKeyFilePath();
  if (path.empty()) return false;
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
    // No file yet is fine, and the entry starts a new one. Any other failure ends the call below.
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) ConsoleOutput("[ERROR] preferences at %s unreadable, %s not written: %s", path.c_str(), key, error->message);
    // The same variable is passed to the save further down, and GLib requires it to be null on
    // entry.
    g_clear_error(&error);
    // A file that cannot be read is left as it is rather than replaced by one value.
    if (!missing) {
      g_key_file_free(file);
      return false;
    }
  }
  if (text)
    g_key_file_set_string(file, group, key, text->c_str());
  else
    g_key_file_remove_key(file, group, key, nullptr);
  // A failure to create the folder is not handled here, because the save then fails too and
  // reports it with a path.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  mode_t old = umask(077);
  bool written = g_key_file_save_to_file(file, path.c_str(), &error);
  umask(old);
  if (!written) {
    ConsoleOutput("[ERROR] preferences not written to %s: %s", path.c_str(), error->message);
    g_error_free(error);
  }
  g_key_file_free(file);
  return written;
}

// Fills the field from the keyring and returns true, or leaves the field as it was and returns
// false.
bool FindSmtpPassword(tAppData& data) {
  std::string kept;
  if (!platform::CurrentKeychain().Find(kSmtpService, kSmtpAccount, kept)) return false;
  // One byte of the field is the length, so a 64-byte field takes the first 63 bytes. Without the
  // cut, a longer password would run past the array.
  StdToP(std::string_view(kept).substr(0, sizeof data.smtpPass - 1), data.smtpPass);
  platform::WipeSecret(kept);
  return true;
}

// An empty password means "forget it" and removes the item. False means that the keyring did not
// take the password and that it will not outlast this session.
bool KeepSmtpPassword(const std::string& password) {
  platform::Keychain& keyring = platform::CurrentKeychain();
  if (password.empty()) {
    keyring.Remove(kSmtpService, kSmtpAccount);
    return true;
  }
  if (keyring.Store(kSmtpService, kSmtpAccount, password)) {
    // A success arms the log again, so a later refusal is reported once more.
    gSmtpKeyringRefused = false;
    return true;
  }
  if (!gSmtpKeyringRefused) {
    gSmtpKeyringRefused = true;
    ConsoleOutput("[ERROR] no keyring kept the SMTP password: it is used only until Quillstack quits");
  }
  return false;
}
