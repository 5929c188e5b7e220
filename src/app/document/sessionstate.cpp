// The session questions and the privilege table.
#include "app/document/sessionstate.h"

#include <cstring>
#include <string>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "foundation/core/fail.h"
#include "framework/forms/form.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/taxtable.h"
#include "parser/globalvars.h"

// Answers the program's questions about the session for one local document. The document answers
// are read on demand from the open-document globals (gIFS, gDataFile, gBackup) and the sections of
// gGlobals, while the logged-in privilege set, the security level, the read-only switch and the
// chain of single-user scopes are kept in file-level variables. Server and sharing questions have
// constant answers. StoredGlobals gives scripts the same facts as global variables, and
// InstallSessionHooks connects it and the read-only question to the parser and the data model.
const tPrivilegeEntry kPrivileges[] = {
    {"Write Access", 32},
    {"Administration", 33},
    {"    Users & Security (Administrator)", 34},
    {"    Period Management", 35},
    {"    Auto Open Period", 36},
    {"    Document Preferences", 37},
    {"    Signing and Using Unsigned Forms and Reports", 38},
    {"    Revert/Rollback", 39},
    {"    Remote Save", 112},
    {"    Diagnostics", 125},
    {"    Auto Allocations", 40},
    {"    Backup", 41},
    {"    Reminders", 42},
    {"    Scripting", 43},
    {"    Importing", 44},
    {"    Exporting", 45},
    {"    Company Details", 46},
    {"    Log File", 47},
    {"    Customise List Views", 48},
    {"    Customise Validation Lists", 127},
    {"Purchases", 49},
    {"    Enter Orders", 50},
    {"    Process Orders", 51},
    {"Creditors", 52},
    {"    Enter Creditor Invoices", 53},
    {"    Pay Invoices", 54},
    {"    Payments History for Creditors", 55},
    {"    Change Bank Account", 118},
    {"Sales", 56},
    {"    Enter Orders", 57},
    {"    Process Orders", 58},
    {"    Process Partial Orders", 124},
    {"    See Margins", 123},
    {"Debtors", 59},
    {"    Enter Debtor Invoices", 60},
    {"    Receipt Invoices", 61},
    {"    Payments History for Debtors", 62},
    {"    Statements & Aging", 63},
    {"Cash", 64},
    {"    Enter Payments", 65},
    {"    Enter Receipts", 66},
    {"    Banking", 67},
    {"    Bank Reconcilation", 68},
    {"    Change Opening Balance on Bank Rec", 114},
    {"    Accept Unbalanced Bank Rec", 119},
    {"    Clear Bank Recs", 126},
    {"    See Balances In Bank Popup", 69},
    {"    Load Bank Statement", 70},
    {"    Edit Currencies", 115},
    {"General Ledger", 73},
    {"    View Accounts", 74},
    {"    Create Accounts", 75},
    {"    Modify Accounts", 76},
    {"    Delete Accounts", 77},
    {"    Budgets & Balances", 78},
    {"    Enter Journal Adjustments", 79},
    {"    GST Report/Finalisation", 80},
    {"    Account Enquiry", 81},
    {"    Change Tax Table", 82},
    {"Jobs", 83},
    {"    View Jobs", 84},
    {"    Create Jobs", 85},
    {"    Modify Jobs", 86},
    {"    Delete Jobs", 87},
    {"    Enter Job Sheet items", 88},
    {"    See All Job Sheet items", 121},
    {"    Bill Jobs", 89},
    {"    Use Completed Jobs", 128},
    {"Products", 90},
    {"    View Products", 91},
    {"    Create Products", 92},
    {"    Modify Products", 93},
    {"    Delete Products", 94},
    {"    Build Products", 95},
    {"    Stock Journals", 96},
    {"    Stock Enquiry", 97},
    {"    Product Sales Enquiry", 98},
    {"    Product Purchases Enquiry", 99},
    {"    Stocktake", 129},
    {"    Stock Transfer Posting", 136},
    {"Names", 100},
    {"    View Names", 101},
    {"    Create Names", 102},
    {"    Modify Names", 103},
    {"    Delete Names", 104},
    {"    Customer Sales Enquiry", 105},
    {"    Supplier Purchases Enquiry", 106},
    {"Assets", 137},
    {"    View Assets", 138},
    {"    Create Assets", 139},
    {"    Modify Assets", 140},
    {"    Delete Assets", 141},
    {"    Depreciate Assets", 142},
    {"    Dispose/Revalue Assets", 143},
    {"    Manage Asset Categories", 144},
    {"Adjustments", 71},
    {"Elective Posting", 72},
    {"Expression evaluation", 107},
    {"Delete Unposted Transactions/Orders", 108},
    {"Print Unposted Invoices", 120},
    {"Make Changes to Posted Transactions", 109},
    {"Use 'Replace' command", 113},
    {"Unlimited Write-offs", 110},
    {"Override Pricing and Terms", 111},
    {"Edit Off-Ledger values", 116},
    {"Detail Lines list", 117},
    {"Select Filters", 122},
    {"User Privilege 1", 130},
    {"User Privilege 2", 131},
    {"User Privilege 3", 132},
    {"User Privilege 4", 133},
    {"User Privilege 5", 134},
    {"User Privilege 6", 135},
    {"", 0},
};
// The extra one is the closing entry with the empty name, at which GetPrivName stops. A row added
// without raising kPrivilegeCount stops the build here.
static_assert(sizeof kPrivileges / sizeof kPrivileges[0] == kPrivilegeCount + 1);

namespace {

constexpr char kNoDocumentName[] = "<no document is open>";
// 64 hexadecimal digits of four bits each. Codes 0 to 255 fit, and the highest in the table is
// 144.
constexpr int32_t kPrivilegeBits = 256;

// Null means that nobody logged in with a privilege set, which differs from a set holding no
// privileges. Created by SetLoggedInUserPrivs and disposed by ForgetLoggedInUserPrivs.
CSet* gLoggedInPrivs = nullptr;
int16_t gSecurityLevel = 0;
// Counts only while no document is open; an open one answers for itself in DocIsReadOnly.
bool gUserReadOnly = false;
// The innermost living scope; each links to the one it was made inside.
SingleUser* gSingleUserChain = nullptr;

}  // namespace

// ---- Privileges -----------------------------------------------------------------------------

bool Allowed(tPrivilege, bool) {
  // Neither the argument nor the logged-in set is consulted. Code that needs what the set itself
  // holds must ask LoggedInUserHasPriv.
  return true;
}

void SetLoggedInUserPrivs(ConstStringPtr hexDigits) {
  // A later login reuses the existing set, so the pointer changes only after
  // ForgetLoggedInUserPrivs.
  if (gLoggedInPrivs == nullptr) {
    gLoggedInPrivs = new CSet;
    gLoggedInPrivs->ISet(kPrivilegeBits);
  }
  // The flattened form of a privilege set is the bitmap's 64 hexadecimal digits.
  if (!gLoggedInPrivs->Unflatten(PToStd(hexDigits))) gLoggedInPrivs->ISet(kPrivilegeBits);
}

bool LoggedInUserHasPriv(tPrivilege privilege) {
  // The code is signed, so both ends are checked before the bitmap is asked: -1 and 256 answer
  // false, as does any code while there is no set.
  return gLoggedInPrivs != nullptr && privilege >= 0 && privilege < kPrivilegeBits &&
         gLoggedInPrivs->Test(privilege);
}

bool LoggedInUserHasPrivSet() {
  return gLoggedInPrivs != nullptr;
}

void ForgetLoggedInUserPrivs() {
  if (gLoggedInPrivs) gLoggedInPrivs->Dispose();
  // Cleared so that a second call does nothing and the next login makes a new set.
  gLoggedInPrivs = nullptr;
}

void SetLoggedInUserSecurityLevel(int16_t level) {
  gSecurityLevel = level;
}

int16_t GetLoggedInUserSecurityLevel() {
  return gSecurityLevel;
}

void GetFullPrivs(StringPtr out) {
  // 64 digits of f are 256 set bits, in the same form that SetLoggedInUserPrivs reads.
  StdToP(std::string(64, 'f'), out);
}

ConstStringPtr GetPrivName(tPrivilege privilege) {
  // One buffer serves all calls, so a caller must copy the name before asking for another. An
  // unknown code leaves it with length 0.
  static unsigned char name[256];
  name[0] = 0;
  for (const tPrivilegeEntry* entry = kPrivileges; entry->name[0] != 0; ++entry) {
    if (entry->code == privilege) {
      // The indent belongs to the name: code 35 gives "Period Management" with its four leading
      // spaces.
      StdToP(entry->name, name);
      break;
    }
  }
  return name;
}

// Both filters leave the selection as it is, in keeping with Allowed, which grants everything.
void FilterTransactionsForCurrentPrivileges(CSelection*, bool) {}
void FilterDetailsForCurrentPrivileges(CSelection*, bool) {}

// ---- The document and the session ---------------------------------------------------------------

bool DocumentIsOpen() {
  return gIFS != nullptr;
}

bool DocumentIsRemote() { return false; }
bool DocumentIsShared() { return false; }
bool ClientOnly() { return false; }
bool ServerIsDaemon(const char*) { return false; }
bool ServerIsHubvault() { return false; }
bool DocumentIsSingleUser() { return true; }
bool HaveSingleUserLock() { return true; }
// Succeeds without taking anything, so DoneSingleUserOperation has nothing to release.
bool TryEnterSingleUserMode(bool, bool) { return true; }
void DoneSingleUserOperation(bool) {}
void CloseNetworkConnection() {}
void ReadUserGlobals() {}
void WriteUserGlobals() {}

void UserName(StringPtr out) {
  out[0] = 0;
}

void UserInitials(StringPtr out) {
  out[0] = 0;
}

void GetCurrentDocumentName(StringPtr out, bool) {
  CXDataFile* file = gBackup != nullptr ? gBackup : gDataFile;
  // gIFS decides whether a document is open. A file pointer alone is not enough to give a name.
  if (gIFS == nullptr || file == nullptr) {
    StdToP(kNoDocumentName, out);
    return;
  }
  file->GetName(out);
}

bool DocumentIsDirty() {
  // Any unsaved change makes the document dirty; with no document or no block file the answer is
  // false.
  return gIFS != nullptr && gIFS->BlockFile() != nullptr && gIFS->BlockFile()->UnsavedChanges() != 0;
}

void SetDocumentDirty() {
  if (gIFS != nullptr && gIFS->BlockFile() != nullptr) gIFS->BlockFile()->NoteChange();
}

bool DocIsReadOnly() {
  // While a document is open, SetUserReadOnly has no effect on this answer.
  return gIFS != nullptr ? gIFS->IsReadOnly() : gUserReadOnly;
}

void SetUserReadOnly(unsigned char on) {
  gUserReadOnly = on != 0;
}

bool UserIsReadOnly() {
  // Lack of write access would make the session read-only whatever the document says. As Allowed
  // grants everything, the answer comes from DocIsReadOnly.
  if (!Allowed(kWriteAccessPrivilege, true)) return true;
  return DocIsReadOnly();
}

void ReadOnlyCoachTip() {
  constexpr char kText[] = "Read only mode: no changes made";
  // Without a form layer to show the tip, the text goes to the console, so the refusal still
  // leaves a trace.
  if (gFormHooks.displayCoachTipAsync)
    gFormHooks.displayCoachTipAsync(kText, 0);
  else
    ConsoleOutput("%s", kText);
}

bool LocalDocumentOpeningInProgress() {
  // The start-up writes kMarkerOpen to this place in section 1 (LocalFileStartup and
  // ClientStartup); until then the document counts as still opening.
  return gGlobals.Long(1, 8) != kMarkerOpen;
}

static CXDataFile* DocumentElsePreferences() {
  // Both pointers must be set before the document is used, so settings asked for with no document
  // open go to the global preferences.
  if (gIFS != nullptr && gDataFile != nullptr) return gDataFile;
  return gGlobalPrefs;
}

CXDataFile* WindowPositionBlobStorage() { return DocumentElsePreferences(); }
CXDataFile* LocalSettingsBlobStorage() { return DocumentElsePreferences(); }
CXDataFile* SharedSettingsBlobStorage() { return DocumentElsePreferences(); }
CXDataFile* UserSettingsBlobStorage() { return DocumentElsePreferences(); }

CXDataFile* GetReadableDocumentFile() {
  // Unlike the settings storage, there is no fallback to the preferences: asking without an open
  // document is a caller's error.
  if (gIFS == nullptr || gDataFile == nullptr) QS_FAIL("GetReadableDocumentFile");
  // Readers get the saved document when there is a working copy. Code that changes the document
  // must use GetLiveDocumentFile, which answers with the working copy.
  return gBackup != nullptr ? gBackup : gDataFile;
}

CXDataFile* GetLiveDocumentFile() {
  if (gIFS == nullptr || gDataFile == nullptr) QS_FAIL("GetLiveDocumentFile");
  return gDataFile;
}

// ---- Single-user scopes ---------------------------------------------------------------------------

SingleUser::SingleUser() : next(gSingleUserChain) {
  // The chain holds the object's own address, which is why scopes cannot be copied.
  gSingleUserChain = this;
}

SingleUser::~SingleUser() {
  if (count != 0) {
    SingleUser* outermost = gSingleUserChain;
    while (outermost != nullptr && outermost->next != nullptr) outermost = outermost->next;
    // The operation is charged to the outermost scope. With an inner and an outer scope both at
    // count 1, the inner destructor ends the operation and lowers the outer count to 0; the outer
    // destructor then finds 0 and does not end it again.
    if (outermost != nullptr && outermost->count != 0) {
      DoneSingleUserOperation(false);
      --outermost->count;
    }
  }
  // Scopes end in reverse order, so this one is the head of the chain.
  SingleUser** link = &gSingleUserChain;
  while (*link != nullptr && *link != this) link = &(*link)->next;
  // Unlinked last, because the search for the outermost scope above starts from a chain that still
  // contains this one.
  if (*link == this) *link = next;
}

// ---- The script globals the document keeps ---------------------------------------------------------

namespace {

// Pairs a script global with its text field. The section is not stored because Text reads all of
// these from section 7.
struct tTextGlobal {
  tGlobalVar which;
  tGlobalText field;
};
constexpr tTextGlobal kCompanyGlobals[] = {
    {kGlobalName, gtext::kName},         {kGlobalAddress1, gtext::kAddr1},
    {kGlobalAddress2, gtext::kAddr2},    {kGlobalAddress3, gtext::kAddr3},
    {kGlobalAddress4, gtext::kAddr4},    {kGlobalDelivery1, gtext::kDAddr1},
    {kGlobalDelivery2, gtext::kDAddr2},  {kGlobalDelivery3, gtext::kDAddr3},
    {kGlobalDelivery4, gtext::kDAddr4},  {kGlobalPhone, gtext::kPhone},
    {kGlobalFax, gtext::kFax},           {kGlobalEmail, gtext::kEmail},
    {kGlobalMobile, gtext::kMobile},     {kGlobalPostCode, gtext::kZip},
    {kGlobalState, gtext::kState},       {kGlobalDeliveryPostcode, gtext::kDZip},
    {kGlobalDeliveryState, gtext::kDState}, {kGlobalGstNum, gtext::kGstNum},
    {kGlobalRegNum, gtext::kIrdNum},     {kGlobalWebURL, gtext::kWeb},
    {kGlobalRemittanceMessage, gtext::kRemitMsg},
};

// Switches of section 4 and the script globals that read them.
struct tFlagGlobal {
  tGlobalVar which;
  uint8_t offset;
};
// Each offset is a single byte. A further switch of section 4 needs only a row here, as Number
// searches this table before its own cases.
constexpr tFlagGlobal kFlagGlobals[] = {
    {kGlobalPrintAddress, 7},         {kGlobalGSTIncomeInvoiceBasis, 12},
    {kGlobalGSTExpensesInvoiceBasis, 13}, {kGlobalExtendedJobCosting, 81},
    {kGlobalStocktakeModeActive, 159}, {kGlobalStockLocationTracking, 162},
    {kGlobalSerialTrackingEnabled, 163}, {kGlobalDetailDateColumnEnabled, 164},
    {kGlobalHaveLogo, 2},
};

// Holds no data of its own, so one instance serves the whole program. A global that a method does
// not know answers with an empty text, 0 or the zero date.
class StoredGlobals : public GlobalVarDocument {
 public:
  std::string Text(tGlobalVar which) override {
    // The model's values are brought into the sections before these are read; without this a
    // script could see a value older than the model's.
    gGlobals.ModelToSections();
    Str255 text;
    for (const tTextGlobal& global : kCompanyGlobals) {
      if (global.which != which) continue;
      gGlobals.Text(7, global.field, text);
      return PToStd(text);
    }
    if (which == kGlobalDocUUID) {
      gGlobals.Text(6, gtext::kDocumentUUID, text);
      return PToStd(text);
    }
    if (which == kGlobalDocumentName) {
      GetCurrentDocumentName(text, true);
      return PToStd(text);
    }
    if (which == kGlobalGSTGuideName) {
      GuideFormName(text);
      return PToStd(text);
    }
    return {};
  }

  double Number(tGlobalVar which) override {
    gGlobals.ModelToSections();
    // Any nonzero byte is given to scripts as exactly 1, so they can compare the switch with 1.
    for (const tFlagGlobal& global : kFlagGlobals)
      if (global.which == which) return gGlobals.Byte(4, global.offset) != 0 ? 1 : 0;
    switch (which) {
      case kGlobalAgingCycle: return gGlobals.Short(2, 8);
      case kGlobalGSTCycleNum: return gGlobals.Short(2, 10);
      case kGlobalGSTCycleMonths: return gGlobals.Byte(5, 0);
      case kGlobalPreferredContactRole: return gGlobals.Long(1, 64);
      case kGlobalUserIsReadOnly: return UserIsReadOnly() ? 1 : 0;
      case kGlobalStartupSequenceNumTransaction: return gTransactionsNextSeqAtInstantiation;
      case kGlobalStartupSequenceNumName: return gNamesNextSeqAtInstantiation;
      case kGlobalStartupSequenceNumJob: return gJobsNextSeqAtInstantiation;
      case kGlobalStartupSequenceNumJobSheet: return gJobSheetEntriesNextSeqAtInstantiation;
      case kGlobalStartupSequenceNumProduct: return gProductsNextSeqAtInstantiation;
      case kGlobalStartupSequenceNumUser: return gUserNextSeqAtInstantiation;
      default: return 0;
    }
  }

  tDate Date(tGlobalVar which) override {
    switch (which) {
      case kGlobalGSTCycleEndDate: return tDate(gGlobals.Long(1, 16));
      case kGlobalLastBackup: return tDate(gGlobals.Long(1, 36));
      case kGlobalLastStocktake: return tDate(gGlobals.Long(1, 48));
      default: return 0;
    }
  }
};

}  // namespace

void InstallSessionHooks() {
  // Static because the parser is handed its address and may use it long after this call returns.
  static StoredGlobals globals;
  // OfferNewPeriod in the start-up takes an unset question as permission to change, so this has to
  // be installed before a document starts up.
  gUserIsReadOnly = UserIsReadOnly;
  SetGlobalVarDocument(&globals);
}
