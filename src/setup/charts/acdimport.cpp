// The chart of accounts import pass. A line is read by position: the code (account, or
// account "-" department), then the columns the field flags name; the extended format of
// the chart templates adds a header flag and one tax code column per locale. Each account
// line passes the rules of Validate in a fixed order, counting one error per failed rule,
// and is carried out only when none failed. Directive lines (">") set the receipts-for-
// banking account, replace descriptions of general codes, and name the document's control
// accounts in the globals.
#include "setup/charts/acdimport.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/document/globals.h"
#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/taxtable.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "posting/codes/updateledgers.h"
#include "schema/linescanner.h"
#include "schema/schema.h"
#include "setup/accounttypes.h"

namespace {

// The string list that Count looks up; the item numbers below index it, so they have to stay in
// step with the list's order.
constexpr int16_t kAcdImportMessages = 138;
// Items of the import messages used here.
enum : int16_t {
  kAcdMsgGroupChanged = 2,
  kAcdMsgDeptNoGroup = 3,
  kAcdMsgNoGroup = 4,
  kAcdMsgNoDept = 5,
  kAcdMsgNotMember = 6,
  kAcdMsgDeptMissing = 7,
  kAcdMsgNoCategory = 8,
  kAcdMsgRecordTooLong = 14,
  kAcdMsgFieldTooLong = 15,
  kAcdMsgBadType = 19,
  kAcdMsgNotPandL = 20,
  kAcdMsgNoAccount = 21,
  kAcdMsgPandLMissing = 23,
  kAcdMsgNoTaxCode = 24,
  kAcdMsgNoCode = 32,
  kAcdMsgSystemDept = 35,
  kAcdMsgSystemToPlain = 46,
  kAcdMsgNoSpace = 51,
};

constexpr uint16_t kAcdNoSystem = kBlankSystemType;
// The code field's 13 characters are an account of 7, the "-" and a department of 5. Import still
// checks the two parts separately, because "12345678-1" fits the field but not the account.
constexpr int kAcdAccountChars = 7, kAcdDeptChars = 5, kAcdCodeFieldChars = 13;
constexpr int kAcdDescriptionChars = 63, kAcdGroupChars = 5, kAcdTaxChars = 5, kAcdCategoryChars = 7;
constexpr int kAcdTaxColumns = 13;
// A directive's code is read with up to 20 characters, but a control account setting stores at
// most 13 of them.
constexpr int kAcdDirectiveCodeChars = 20, kAcdDirectiveTextChars = 25, kAcdControlCodeChars = 13;

// Packs two letters with the first in the high byte, so "CS" becomes 0x4353. It reads two bytes
// unchecked; a caller with text from a file has to check the length first, as Import does.
uint16_t AcdTwo(const char* letters) { return uint16_t((uint8_t(letters[0]) << 8) | uint8_t(letters[1])); }

// The types whose accounts name a profit and loss account, unless they also carry a system type;
// Import clears that column for the others.
bool AcdIsPandLType(uint16_t type) {
  return type == AcdTwo("CS") || type == AcdTwo("EX") || type == AcdTwo("IN") || type == AcdTwo("SA");
}
bool AcdIsBalanceType(uint16_t type) {
  for (const char* code : {"CA", "CL", "FA", "SF", "TA", "TL"})
    if (type == AcdTwo(code)) return true;
  return false;
}

// Only the text is lowered for the comparison, so the word has to be passed in lower case.
bool AcdContainsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t n = 0;
    while (n < word.size() && std::tolower(uint8_t(text[i + n])) == word[n]) ++n;
    if (n == word.size()) return true;
  }
  return false;
}

// The stored type and system type of a type code; false for a code the format does not know.
bool AcdMapType(uint16_t code, std::string_view description, uint16_t* type, uint16_t* system) {
  *system = kAcdNoSystem;
  // A plain type is stored as itself and keeps the blank system type set above.
  if (AcdIsPandLType(code) || AcdIsBalanceType(code)) {
    *type = code;
    return true;
  }
  *system = code;
  // From here the code itself becomes the system type and the stored type is the base type it
  // belongs to: "GR" gives system GR and type CL.
  if (code == AcdTwo("AP") || code == AcdTwo("GR")) {
    *type = AcdTwo("CL");
  } else if (code == AcdTwo("AR") || code == AcdTwo("GP")) {
    *type = AcdTwo("CA");
  } else if (code == AcdTwo("PL")) {
    *type = AcdTwo("SF");
  } else if (code == AcdTwo("BK")) {
    // A card is owed, a loan owed for longer; "loan" wins when both are named.
    *type = AcdContainsNoCase(description, "loan")   ? AcdTwo("TL")
            : AcdContainsNoCase(description, "card") ? AcdTwo("CL")
                                                        : AcdTwo("CA");
  } else {
    *system = kAcdNoSystem;
    // The type is left untouched here; Import then stores the raw code, which rule 2 of Validate
    // counts as a bad type.
    return false;
  }
  return true;
}

// The control account settings a directive letter names: section 6 of the globals. "t" is
// the provincial tax's received account, the one the tax codes post that tax to; "h" the
// second provincial tax's (Quebec's).
struct tAcdControlSlot {
  char letter;
  uint16_t offset;
};
// Letters are matched by case: "Q" sets offset 282 and "q" offset 296. "c", "d" and "s" are
// control accounts, while Directive takes "C", "D" and "S" as general codes before it looks here.
constexpr tAcdControlSlot kAcdControlSlots[] = {
    {'o', 38},  {'w', 52},  {'d', 66},  {'i', 184}, {'e', 198}, {'j', 246}, {'g', 268},  {'Q', 282},
    {'q', 296}, {'f', 334}, {'s', 616}, {'p', 630}, {'c', 644}, {'k', 658}, {'t', 1312}, {'h', 1358},
};
// Thirteen characters and the length byte of a Pascal string. Neighbouring slots such as 38, 52
// and 66 lie exactly this far apart, so a longer text would run into the next setting.
constexpr uint8_t kAcdControlSlotWidth = 14;

std::string AcdText(ConstStringPtr p) { return PToStd(p); }

// A search of one table for one code; the selection answers how many matched.
int32_t AcdCountMatching(CSelection* selection, int16_t field, const std::string& code) {
  // The selection is left holding the matches, and several callers go straight on to FirstRecord.
  // Another search on the same selection in between would lose them.
  Str255 p;
  StdToP(code, p);
  selection->Search(kSearchNew, field, kRelEqual, p);
  return selection->RecordsInSelection();
}

// The search resumes after the inserted value, so a value that contains its own marker is not
// expanded again and the loop ends.
std::string AcdSubstituted(std::string text, std::string_view marker, std::string_view value) {
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
  return text;
}

// What a line gives both a new account and one it updates.
void AcdStoreLineFields(CAccount* account, const tACDLine& a) {
  // The type, system type, group and flags are not among these fields: CreateAccount sets them
  // itself and UpdateAccount leaves them as they are.
  Str255 text;
  StdToP(a.category, text);
  account->WCategory(text);
  StdToP(a.description, text);
  account->WDescription(text);
  StdToP(a.pandl, text);
  account->WPandL(text);
  StdToP(a.taxCode, text);
  account->WGstType(text);
}

// The text is returned even when the status is not kScanDone, so each caller decides whether a cut
// or missing column matters.
std::string AcdField(CLineScanner& scanner, int max, bool upper, int16_t* status) {
  Str255 p;
  *status = scanner.GetRaw(p, int16_t(max), upper);
  return AcdText(p);
}

}  // namespace

// One selection and one record object per table serve the whole run. Each lookup replaces what the
// selection held before, so nothing found earlier may be relied on after another lookup.
struct CACDImport::tRunTables {
  tRunTables() {
    accounts = CSelection::New(kAccountFile, "chart import accounts");
    account = new CAccount;
    account->IRecord(accounts);
    generals = CSelection::New(kGeneralFile, "chart import codes");
    general = new CGeneral;
    general->IGeneral(generals, CGeneral::kCategoryPrefix);
  }
  // Each record goes before the selection it was set up on.
  ~tRunTables() {
    general->Dispose();
    generals->Dispose();
    account->Dispose();
    accounts->Dispose();
  }
  // A copy would dispose the same four objects a second time.
  tRunTables(const tRunTables&) = delete;
  tRunTables& operator=(const tRunTables&) = delete;

  CSelection* accounts;
  CAccount* account;
  CSelection* generals;
  CGeneral* general;
};

// Defined here and not in the header because the unique_ptr member needs the complete tRunTables
// to destroy it.
CACDImport::CACDImport() = default;
CACDImport::~CACDImport() = default;

// The tables are made at first use and dropped at the end of Import; a call to Validate outside
// Import makes them as well.
CACDImport::tRunTables& CACDImport::Tables() {
  if (!tables) tables = std::make_unique<tRunTables>();
  return *tables;
}

// Case matters: "C" is column 7 and "c" column 8. A letter not listed falls back to column 2,
// which is also the initial value of taxColumn.
int16_t ChartTaxColumn(char locale) {
  switch (locale) {
    case 'A': return 1;
    case 'X': return 3;
    case 'G': return 4;
    case 'S': return 5;
    case 'U': return 6;
    case 'C': return 7;
    case 'c': return 8;
    case 'E': return 9;
    case 'V': return 10;
    case 'F': return 11;
    case 'q': return 12;
    case 'M': return 13;
    default: return 2;
  }
}

// Only country "C" looks at the province, by its first two letters in upper case. "ON" gives "c"
// and so tax column 8, "QC" gives "q" and column 12, and "BC" stays "C" with column 7.
char GetProvincialCOATLocale(char country, std::string_view province) {
  if (country != 'C') return country;
  const std::string_view two = province.substr(0, 2);
  for (std::string_view hst : {"NB", "NL", "NS", "ON", "PE"})
    if (two == hst) return 'c';
  return two == "QC" ? 'q' : 'C';
}

// The defaults leave out kUpdateAccounts, so a line for an account that already exists is checked
// but changes nothing.
void CACDImport::IACDImport(const uint16_t* fieldFlags, const uint32_t* changeFlags) {
  fldflags = fieldFlags ? *fieldFlags : kFieldAllBasic;
  chgflags = changeFlags ? *changeFlags : kDefaultChanges;
}

// The markers are ^0, ^1 and ^3, with no ^2, so p3 is named after its marker and not its position.
// The line number comes from the member that Import advances.
void CACDImport::Count(int16_t message, std::string_view p0, std::string_view p1, std::string_view p3) {
  ++errorCount;
  Str255 item;
  GetIndStringFromResource(item, kAcdImportMessages, message);
  std::string text = AcdSubstituted(AcdSubstituted(AcdSubstituted(AcdText(item), "^0", p0), "^1", p1), "^3", p3);
  errors.push_back({line, message, "Line " + std::to_string(line) + ": " + text});
}

bool CACDImport::Import(CTextFile* file, bool header) {
  // Results are cleared at the start and not at the end, so the caller can read them after the run
  // and the object can be used again.
  errors.clear();
  errorCount = created = updated = 0;
  stopped = false;
  if (builtInChart) {
    // The tax column is settled once from the document's country and province, before any line is
    // read. A built-in chart skips its first line whatever the caller passed.
    Str15 province;
    gGlobals.Text(6, gtext::kSublocale, province);
    taxColumn = ChartTaxColumn(GetProvincialCOATLocale(char(gGlobals.Byte(5, 27)), AcdText(province)));
    header = true;
  }
  auto* lines = new CLineScanner;
  AutoDispose disposeLines(&lines);
  lines->ILineScanner(file);
  CLineScanner& scanner = *lines;
  line = 0;
  while (!scanner.EOFile()) {
    // Header, comment and directive lines are counted too, so the number in an error is the line's
    // place in the file.
    ++line;
    const int16_t read = scanner.ReadLine();
    if (read != kScanDone) {
      // The file cannot be read on: the run ends, and is no success.
      Count(kAcdMsgRecordTooLong);
      stopped = true;
      break;
    }
    if (header && line == 1) continue;
    // The scanner classes directives as comments, so ">" lines have to be picked out here before
    // the rest are dropped.
    if (scanner.IsComment()) {
      if (scanner.lineLength > 0 && scanner.line[0] == '>') Directive(scanner);
      continue;
    }
    tACDLine account;
    int16_t status = kScanDone;
    bool readFailed = false;
    std::string tooLong;
    // Reads the next column and remembers the first one that failed, with its text for the
    // message. Later columns are still read. A description may be cut without an error.
    auto column = [&](int max, bool upper, bool mayCut = false) {
      std::string value = AcdField(scanner, max, upper, &status);
      if (status != kScanDone && !mayCut && !readFailed) {
        readFailed = true;
        tooLong = value;
      }
      return value;
    };
    std::string code = AcdField(scanner, kAcdCodeFieldChars, true, &status);
    if (status != kScanDone) code.clear();  // the line then fails for want of a code
    std::string typeCode;
    // Columns are consumed from left to right, so the order of these reads is the file format. A
    // flag set for a column the file lacks would shift every column after it.
    if (fldflags & kFieldDescription) account.description = column(kAcdDescriptionChars, false, true);
    if (fldflags & kFieldType) typeCode = column(2, true);
    if (fldflags & kFieldGroup) account.group = column(kAcdGroupChars, true);
    if (fldflags & kFieldTaxCode) account.taxCode = column(kAcdTaxChars, true);
    if (fldflags & kFieldCategory) account.category = column(kAcdCategoryChars, true);
    if (fldflags & kFieldPandL) account.pandl = column(kAcdAccountChars, true);
    if (builtInChart) {
      Str255 headerFlag;
      if (scanner.GetRaw(headerFlag, 255, true) == kScanDone && std::atof(AcdText(headerFlag).c_str()) != 0)
        account.flags = kFlagHeader;
      std::string localeCode;
      // All columns are read up to the end of the line and the locale's one is kept. If the line
      // ends before that column, the tax code stays empty; either way it replaces the one from the
      // basic column.
      for (int n = 1; n <= kAcdTaxColumns; ++n) {
        Str255 tax;
        if (scanner.GetRaw(tax, int16_t(kAcdTaxChars), true) != kScanDone) break;  // no error: reading stops
        if (n == taxColumn) localeCode = AcdText(tax);
      }
      // Skipped before validation, so the line counts no error and neither counter moves.
      if (localeCode == "-") continue;  // the account does not exist in this locale
      account.taxCode = localeCode;
    }
    // The account is what comes before the first "-", the department what follows it.
    const size_t dash = code.find('-');
    // "4000-10" gives account "4000" and department "10". Without a dash the whole code is the
    // account. A second dash stays in the department.
    account.account = code.substr(0, dash);
    if (dash != std::string::npos) account.dept = code.substr(dash + 1);
    if (account.account.size() > kAcdAccountChars || account.dept.size() > kAcdDeptChars) {
      Count(kAcdMsgFieldTooLong, {}, {}, code);
      continue;
    }
    // With a department present, "Sales, North" becomes "Sales"; a description without a comma is
    // kept whole.
    if (!account.dept.empty() && fldflags & kFieldDescription) {
      // A department's line names the account before its first comma.
      account.description = account.description.substr(0, account.description.find(','));
    }
    if (fldflags & kFieldType) {
      // A code that is not exactly two letters becomes 0, which no known type equals, so it ends
      // as a bad type in Validate.
      const uint16_t raw = typeCode.size() == 2 ? AcdTwo(typeCode.c_str()) : 0;
      if (!AcdMapType(raw, account.description, &account.type, &account.system)) account.type = raw;
      // System accounts and balance sheet types keep no profit and loss account, even if the
      // column was filled.
      if (account.system != kAcdNoSystem || !AcdIsPandLType(account.type)) account.pandl.clear();
    }
    if (account.dept.compare(0, 2, "~~") == 0) {
      Count(kAcdMsgNoDept, account.dept);
    } else if (readFailed) {
      Count(kAcdMsgFieldTooLong, {}, {}, tooLong);
    } else {
      Validate(account);
    }
    // CreateAccount returns quietly when space is short. This check turns that into a counted
    // error and ends the run.
    if (ShortOfSpace()) {
      Count(kAcdMsgNoSpace);
      stopped = true;
      break;
    }
  }
  // Releases the run's selections and records, so a second Import starts with fresh ones.
  tables.reset();
  NotifyFilesChanged({kAccountFile, kGeneralFile, kLedgerFile});
  return errorCount == 0 && !stopped;
}

// Some failed rules let the later ones run, so one line can report several errors; others return
// at once because the next rules depend on them. Lookups go to the database, so a line sees what
// earlier lines have written.
int16_t CACDImport::Validate(tACDLine& a) {
  const int32_t before = errorCount;
  auto counted = [&] { return int16_t(errorCount - before); };
  // 1.
  if (a.account.empty()) Count(kAcdMsgNoCode);
  Str255 existingGroup;
  uint16_t existingSystem = kAcdNoSystem;
  Str255 code;
  StdToP(a.account, code);
  // Also fetches the group and system type of the existing account, which the later rules compare
  // with the line or use where the type column is absent.
  const bool known = !a.account.empty() && LookupAccount(code, existingGroup, &existingSystem);
  // 2.
  if (fldflags & kFieldType) {
    // The account named here has to exist already with system type PL, so in a chart its own line
    // comes before the lines that refer to it.
    if (AcdIsPandLType(a.type) && a.system == kAcdNoSystem) {
      if (fldflags & kFieldPandL) {
        Str255 pandl, ignored;
        StdToP(a.pandl, pandl);
        uint16_t system = 0;
        if (a.pandl.empty() || !LookupAccount(pandl, ignored, &system) || system != AcdTwo("PL"))
          a.pandl.empty() ? Count(kAcdMsgPandLMissing) : Count(kAcdMsgNotPandL, a.pandl);
      }
    }
    // A type is either plain or a system type; one that is neither was not recognised. An existing
    // system account may not be turned into a plain one.
    const bool plain = a.system == kAcdNoSystem && (AcdIsPandLType(a.type) || AcdIsBalanceType(a.type));
    const bool system = a.system != kAcdNoSystem;
    if (plain) {
      if (known && existingSystem != kAcdNoSystem) Count(kAcdMsgSystemToPlain);
    } else if (!system) {
      Count(kAcdMsgBadType);
    }
  }
  // 3.
  if (fldflags & kFieldTaxCode) {
    Str255 tax;
    StdToP(a.taxCode, tax);
    // Without a tax table loaded, every code passes this part. A bank account also needs a code of
    // one character or one starting with "*": "*AB" passes, while "AB" and an empty code do not.
    bool ok = gTaxTab == nullptr || gTaxTab->Exists(tax);
    const uint16_t system = (fldflags & kFieldType) ? a.system : existingSystem;
    if (ok && system == AcdTwo("BK")) ok = a.taxCode.size() == 1 || a.taxCode.compare(0, 1, "*") == 0;
    if (!ok) {
      Count(kAcdMsgNoTaxCode, a.taxCode);
      return counted();
    }
  }
  // 4. (An earlier line of this file that creates the account is only met in a check pass.)
  if (!known && !(chgflags & kCreateAccounts)) {
    Count(kAcdMsgNoAccount, a.account);
    return counted();
  }
  // 5.
  const uint16_t system = (fldflags & kFieldType) ? a.system : existingSystem;
  if (fldflags & kFieldGroup) {
    if (known && AcdText(existingGroup) != a.group) Count(kAcdMsgGroupChanged);
    // Accounts whose system type SystemAccountType recognises may not belong to a department
    // group.
    if (!a.group.empty() && SystemAccountType(system) != 0) Count(kAcdMsgSystemDept);
  }
  // 6 to 8.
  if (a.group.empty()) {
    if ((fldflags & kFieldGroup) && !a.dept.empty()) {
      Count(kAcdMsgDeptNoGroup);
      return counted();
    }
  } else {
    Str255 group, dept;
    StdToP(a.group, group);
    StdToP(a.dept, dept);
    int32_t departments = 0;
    CSelection* departmentTable = CSelection::New(kDepartmentFile, "import departments");
    // Looked up before the group, because both the creation of a group and the department check
    // below use the answer.
    const bool deptExists = !a.dept.empty() && AcdCountMatching(departmentTable, CDepartment::kCode, a.dept) > 0;
    departmentTable->Dispose();
    if (!LookupSet(group, &departments)) {
      if (!(chgflags & kCreateGroups)) {
        Count(kAcdMsgNoGroup, a.group);
        return counted();
      }
      // A missing group is created only for a line that names a department, which must exist
      // unless missing ones are accepted. With the default flags any department will do.
      if (a.dept.empty() || (!(chgflags & kAcceptMissingDepts) && !deptExists)) {
        Count(kAcdMsgDeptMissing);
        return counted();
      }
      CGeneral* general = Tables().general;
      // The general record is shared with the categories, so the prefix is set before New. WCode
      // then gets the bare code, while LookupSet searches for it with "S" in front.
      general->ChangePrefix(CGeneral::kGroupPrefix);
      general->New();
      general->WCode(group);
      general->Write();
      departments = 0;
    }
    bool checkDept = !a.dept.empty();
    // A group without a department passes only for a new account in a group that already has
    // departments linked, and only when departments are not required.
    if (a.dept.empty() && (departments == 0 || known || (fldflags & kFieldDeptRequired))) Count(kAcdMsgDeptMissing);
    if (checkDept) {
      if (!deptExists && !((chgflags & kAcceptMissingDepts) && (chgflags & kCreateGroups))) {
        Count(kAcdMsgNoDept, a.dept);
        return counted();
      }
      // Membership is checked only when groups may not be created. The second search narrows the
      // first, leaving the links that join this group to this department.
      if (!(chgflags & kCreateGroups)) {
        CSelection* links = CSelection::New(kLinkFile, "import links");
        links->Search(kSearchNew, CDeptSetLink::kGroup, kRelEqual, group);
        links->Search(kSearchNarrow, CDeptSetLink::kDept, kRelEqual, dept);
        const bool member = links->RecordsInSelection() > 0;
        links->Dispose();
        if (!member) {
          Count(kAcdMsgNotMember, a.dept, a.group);
          return counted();
        }
      }
    }
  }
  // 9.
  if (!a.category.empty()) {
    tRunTables& run = Tables();
    // Categories are stored with their letter, so the search for "SALES" looks for "CSALES".
    const bool exists = AcdCountMatching(run.generals, CGeneral::kCode, "C" + a.category) > 0;
    if (!exists && (chgflags & kCreateCategories)) {
      run.general->ChangePrefix(CGeneral::kCategoryPrefix);
      run.general->New();
      Str255 category;
      StdToP(a.category, category);
      run.general->WCode(category);
      run.general->Write();
    }
    if (!exists && !(chgflags & kCreateCategories)) {
      Count(kAcdMsgNoCategory, a.category);
      return counted();
    }
  }
  // 10.
  if (counted() != 0) return counted();
  // Known means the account part alone: after "4000-10" has created 4000, a line "4000-20" finds
  // it. Without kUpdateAccounts such a line passes, changes nothing and raises neither counter.
  if (known) {
    if (chgflags & kUpdateAccounts) {
      UpdateAccount(a);
      ++updated;
    }
  } else {
    CreateAccount(a);
    ++created;
  }
  return counted();
}

bool CACDImport::LookupAccount(ConstStringPtr code, StringPtr group, uint16_t* system) {
  // Both answers are cleared first, so a missing account gives an empty group and a blank system
  // type.
  group[0] = 0;
  *system = kAcdNoSystem;
  if (code[0] == 0) return false;
  tRunTables& run = Tables();
  run.accounts->Search(kSearchNew, CAccount::kCode, kRelEqual, code);
  const bool found = run.accounts->RecordsInSelection() > 0;
  if (found) {
    run.accounts->FirstRecord();
    run.account->Read();
    run.account->RSet(group);
    *system = run.account->RSystem();
  }
  return found;
}

// True with zero departments means that the group exists but nothing is linked to it; Validate
// treats that differently from a missing group.
bool CACDImport::LookupSet(ConstStringPtr group, int32_t* departments) {
  *departments = 0;
  CSelection* generals = CSelection::New(kGeneralFile, "import group");
  const bool found = AcdCountMatching(generals, CGeneral::kCode, "S" + AcdText(group)) > 0;
  generals->Dispose();
  if (!found) return false;
  CSelection* links = CSelection::New(kLinkFile, "import group links");
  links->Search(kSearchNew, CDeptSetLink::kGroup, kRelEqual, group);
  *departments = links->RecordsInSelection();
  links->Dispose();
  return true;
}

void CACDImport::CreateAccount(const tACDLine& a) {
  if (ShortOfSpace()) return;
  CAccount* account = Tables().account;
  account->New();
  Str255 code, text;
  StdToP(a.account, code);
  account->WCode(code);
  account->WType(a.type);
  account->WSystem(a.system);
  StdToP(a.group, text);
  account->WSet(text);
  AcdStoreLineFields(account, a);
  account->SetFlags(a.flags, true);
  // The account is written before UpdateLedgers is asked to act on its code. The empty Pascal
  // string fills the place where UpdateAccount passes the account.
  account->Write();
  std::string why;
  if (!UpdateLedgers(chgNewAccount, reinterpret_cast<const unsigned char*>("\x00"), code, &why)) LedgersRefused(why);
}

void CACDImport::UpdateAccount(const tACDLine& a) {
  tRunTables& run = Tables();
  // The count also selects the record, which is then locked for the read and rewrite.
  if (AcdCountMatching(run.accounts, CAccount::kCode, a.account) == 0) return;
  run.accounts->FirstRecord();
  run.account->ReadWithLock();
  Str255 code, text;
  // The old category has to be read before the line's fields are stored, or the comparison would
  // find no change and the ledgers would not be told.
  run.account->RCategory(text);
  const bool categoryChanged = AcdText(text) != a.category;
  AcdStoreLineFields(run.account, a);
  run.account->Write();
  StdToP(a.account, code);
  StdToP(a.category, text);
  std::string why;
  if (categoryChanged && !UpdateLedgers(chgAccountCategory, code, text, &why)) LedgersRefused(why);
}

// The ledgers' road refused the line's change and took back its own part: an error of the
// line, so that the caller takes back the rest.
void CACDImport::LedgersRefused(const std::string& why) {
  // Message 0 marks a text that came from UpdateLedgers and not from the string list. The raised
  // count makes Import answer false.
  ++errorCount;
  errors.push_back({line, 0, "Line " + std::to_string(line) + ": " + why});
}

void CACDImport::Directive(CLineScanner& scanner) {
  int16_t status = kScanDone;
  // The name is read with its case kept, since case tells the control letters apart; the code is
  // upper-cased to match stored codes.
  const std::string name = AcdField(scanner, 2, false, &status);
  const std::string code = AcdField(scanner, kAcdDirectiveCodeChars, true, &status);
  const std::string description = AcdField(scanner, kAcdDirectiveTextChars, false, &status);
  // A directive without a code or with a short name is ignored and counts no error; so is one
  // whose account or general code is not found.
  if (name.size() != 2 || code.empty()) return;
  const char letter = name[1];
  Str255 p;
  if (letter == 'U') {
    // The receipts-for-banking account: kept out of bank reconciliation.
    tRunTables& run = Tables();
    if (AcdCountMatching(run.accounts, CAccount::kCode, code) > 0) {
      run.accounts->FirstRecord();
      run.account->ReadWithLock();
      // The flags are set only on a bank account; an account of another kind is left alone.
      if (run.account->RSystem() == AcdTwo("BK")) {
        run.account->SetFlags(kFlagNotReconciled | kFlagUnbanked, true);
        run.account->Write();
      }
    }
    return;
  }
  if (letter == 'C' || letter == 'S' || letter == 'D') {
    tRunTables& run = Tables();
    // Only an existing code gets a new description; nothing is created. The letter is both the
    // first character of the stored code and the record's prefix, set before the read.
    if (AcdCountMatching(run.generals, CGeneral::kCode, std::string(1, letter) + code) > 0) {
      run.generals->FirstRecord();
      run.general->ChangePrefix(letter);
      run.general->ReadWithLock();
      StdToP(description, p);
      run.general->WDescription(p);
      run.general->Write();
    }
    return;
  }
  for (const tAcdControlSlot& slot : kAcdControlSlots) {
    if (slot.letter != letter) continue;
    // A template names its control accounts for every country; where the country's column
    // left the account out, the setting would name an account the company does not have.
    if (builtInChart && AcdCountMatching(Tables().accounts, CAccount::kCode, code) == 0) return;
    // Cut to fit the slot. The setting is then placed in section 6, passed on by SectionsToModel
    // and written out, in that order.
    StdToP(code.substr(0, kAcdControlCodeChars), p);
    gGlobals.SetText(6, tGlobalText{slot.offset, kAcdControlSlotWidth}, p);
    gGlobals.SectionsToModel();
    CSession::WriteGlobals(kDocGlobalsArea);
    return;
  }
  // ">P" departments and any other letter: nothing to do on import.
}
