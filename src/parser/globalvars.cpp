// The global variables: what each name of list 146 reads. Company settings, the user and
// the start-up sequence numbers come from the document layer; periods, the base currency
// and the currency and tax switches from the data model's document settings; locale
// texts, paths and the version from the foundation.
#include "parser/globalvars.h"

#include <string_view>

#include "foundation/core/country.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periods.h"
#include "parser/evaluator.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "platform/memory.h"

// A global keeps no stored answer: CGlobalVar::GetValue hands its list position to Compute, whose
// switch picks the source and the kind of value at each read. What the open document knows goes
// through gDocument, which points at the built-in gNoDocument until SetGlobalVarDocument installs
// another; periods, paths and locale texts are read straight from other globals. InsertGlobalVars
// makes the variables, and the position it gives each is the only link between a name and its
// case, so the order of the name list and of tGlobalVar must agree.
tDate (*gLastAgedDebtorsDate)() = nullptr;
std::string gServerMaintDateStr;
std::string gServerBuildDateStr;

bool GlobalVarDocument::IsOpen() {
  return gDocGlobals != nullptr;
}

bool GlobalVarDocument::IsLocal() {
  return true;
}

// IsOpen turns true as soon as gDocGlobals is bound, even with no document installed, so Compute
// can reach this and the next two methods on the built-in object; they then answer as if the
// document were closed.
std::string GlobalVarDocument::Text(tGlobalVar) {
  return {};
}

double GlobalVarDocument::Number(tGlobalVar) {
  return 0;
}

tDate GlobalVarDocument::Date(tGlobalVar) {
  return 0;
}

namespace {

constexpr int16_t kGlobalVarList = 146;

GlobalVarDocument gNoDocument;
GlobalVarDocument* gDocument = &gNoDocument;

// The handle from GetPath is disposed of here, after its bytes are copied. They are read as a C
// string, so the text ends at the first zero byte, and the size test keeps an empty handle from
// being read at all.
std::string HFSPath(CFileSpec& spec) {
  Handle path = spec.GetPath();
  std::string text;
  if (path != nullptr && GetHandleSize(path) > 0) text = *path;
  DisposeHandle(path);
  return text;
}

// An empty path is ruled out first, so TestExists runs only for a spec that names something.
bool FolderExists(CFileSpec& folder) {
  return !folder.GetNativePathString().empty() && folder.TestExists(MakeFourCC("fold"));
}

// A plug-ins folder's path, in either form, or an empty text while the folder is missing.
std::string ExistingFolderPath(CFileSpec& folder, bool native) {
  if (!FolderExists(folder)) return {};
  return native ? folder.GetNativePathString() : HFSPath(folder);
}

// Periods count from 1 and are joined by a bare comma: three periods give a text like
// "Jul,Aug,Sep", and no periods give an empty one. Compute then cuts the result at 255 bytes.
std::string PeriodNames() {
  int16_t count = gPeriods.NumPeriods();
  std::string names;
  for (int16_t p = 1; p <= count; ++p) {
    Str255 name;
    gPeriods.GetPerName(p, name);
    if (p > 1) names += ",";
    names += PToStd(name);
  }
  return names;
}

// The result is three characters long in every case, and only the first is ever replaced. The
// document's own letter wins over the application's country: with country letter A and a document
// string starting with N, the result is "N  " while open and "A  " while closed.
std::string LocaleCode(bool open) {
  std::string code(3, ' ');
  char letter = CountryCodefromNumber(gCountryCode);
  if (letter != 0) code[0] = letter;
  if (open) {
    const char* document = GetLocaleStr();
    if (document != nullptr && document[0] != 0) code[0] = document[0];
  }
  return code;
}

std::string LocaleVariable(int16_t variable) {
  Str255 text;
  GetLocaleVar(variable, text);
  return PToStd(text);
}

// A value for every item; kind and payload follow the table of names.
void Compute(int16_t item, tValue* result) {
  GlobalVarDocument& document = GlobalDocument();
  bool open = document.IsOpen();
  auto which = tGlobalVar(item);
  auto text = [&](std::string_view value) {
    // The limit of 255 bytes is what a P-string can hold; cases that may need more, such as paths,
    // call MakeTextValue directly.
    MakeTextValue(result, CutOnCharacter(value, 255));
  };
  // With no document open, these three still give a value of the usual kind (empty text, 0, date
  // 0), so the type of an expression does not depend on whether a document is open.
  auto documentText = [&] { text(open ? document.Text(which) : std::string()); };
  auto documentNumber = [&] { MakeNumberValue(result, open ? document.Number(which) : 0.0); };
  auto documentDate = [&] { MakeDateValue(result, open ? document.Date(which) : 0); };
  auto flag = [&](bool on) { MakeNumberValue(result, on ? 1 : 0); };

  switch (which) {
    case kGlobalName: case kGlobalAddress1: case kGlobalAddress2: case kGlobalAddress3:
    case kGlobalAddress4: case kGlobalDelivery1: case kGlobalDelivery2: case kGlobalDelivery3:
    case kGlobalDelivery4: case kGlobalPhone: case kGlobalFax: case kGlobalEmail:
    case kGlobalMobile: case kGlobalPostCode: case kGlobalState: case kGlobalDeliveryPostcode:
    case kGlobalDeliveryState: case kGlobalGstNum: case kGlobalRegNum: case kGlobalWebURL:
    case kGlobalRemittanceMessage: case kGlobalDocUUID: case kGlobalGSTGuideName:
    case kGlobalUserName: case kGlobalInitials: case kGlobalStocktakeLocation:
      return documentText();
    case kGlobalBaseCurrency:
      // An installed document may override IsOpen and report open while gDocGlobals is null, so
      // the pointer is tested as well; the two flags read from it below do the same.
      return text(open && gDocGlobals != nullptr ? PToStd(gDocGlobals->baseCurrency) : "");
    case kGlobalAgingCycle: case kGlobalGSTCycleNum: case kGlobalGSTCycleMonths:
    case kGlobalPreferredContactRole: case kGlobalPrintAddress:
    case kGlobalGSTIncomeInvoiceBasis: case kGlobalGSTExpensesInvoiceBasis:
    case kGlobalExtendedJobCosting: case kGlobalStocktakeModeActive:
    case kGlobalStockLocationTracking: case kGlobalSerialTrackingEnabled:
    case kGlobalDetailDateColumnEnabled: case kGlobalHaveLogo: case kGlobalUserIsReadOnly:
    case kGlobalStartupSequenceNumTransaction: case kGlobalStartupSequenceNumName:
    case kGlobalStartupSequenceNumJob: case kGlobalStartupSequenceNumJobSheet:
    case kGlobalStartupSequenceNumProduct: case kGlobalStartupSequenceNumUser:
      return documentNumber();
    case kGlobalGSTProcessingSuppressed:
      return flag(open && gDocGlobals != nullptr && gDocGlobals->gstProcessingSuppressed);
    case kGlobalMultiCurrencyEnabled:
      return flag(open && gDocGlobals != nullptr && gDocGlobals->multiCurrencyEnabled);
    case kGlobalGSTCycleEndDate: case kGlobalLastBackup: case kGlobalLastStocktake:
      return documentDate();
    case kGlobalLastAgedDebtors:
      return MakeDateValue(result, open && gLastAgedDebtorsDate != nullptr ? gLastAgedDebtorsDate() : 0);
    case kGlobalLocale:
      return text(LocaleCode(open));
    case kGlobalLocaleFriendlyName: {
      ConstStringPtr name = GetLocaleFriendlyName(gCountryCode);
      return text(name != nullptr ? PToStd(name) : "");
    }
    case kGlobalGSTRegName:
      return text(LocaleVariable(20));
    case kGlobalCoRegName:
      return text(LocaleVariable(21));
    case kGlobalTaxName:
      return text(LocaleVariable(22));
    case kGlobalTaxName2:
      return text(LocaleVariable(23));
    case kGlobalCurrentPer:
      return MakeNumberValue(result, open ? gPeriods.CurrentPeriod() : 0);
    case kGlobalPeriodsInYear:
      return MakeNumberValue(result, open ? gPeriods.NumPeriods() : 0);
    case kGlobalPeriodNames:
      return text(open ? PeriodNames() : "");
    case kGlobalDocumentPath:
      if (!open) return text("");
      // Paths are not cut: they may be longer than a P-string.
      if (document.IsLocal()) return MakeTextValue(result, HFSPath(gDocLocation));
      // A document that is not local answers with its name instead of a path. The item is passed
      // explicitly because documentText would ask for kGlobalDocumentPath.
      return text(document.Text(kGlobalDocumentName));
    case kGlobalDocumentName:
      return documentText();
    case kGlobalApplicationPath:
      return MakeTextValue(result, HFSPath(gAppLocation));
    case kGlobalCustomPlugInsPath:
      return MakeTextValue(result, ExistingFolderPath(gUserPlugInsFolderSpec, false));
    case kGlobalStandardPlugInsPath:
      return MakeTextValue(result, ExistingFolderPath(gStandardPlugInsFolderSpec, false));
    case kGlobalPlatformDocumentPath:
      // Unlike kGlobalDocumentPath, this gives an empty text for a document that is not local,
      // with no fallback to the name.
      return MakeTextValue(result, open && document.IsLocal() ? gDocLocation.GetNativePathString()
                                                              : std::string());
    case kGlobalPlatformApplicationPath:
      return MakeTextValue(result, gAppLocation.GetNativePathString());
    case kGlobalPlatformPlugInsPathString:
      return MakeTextValue(result, ExistingFolderPath(gUserPlugInsFolderSpec, true));
    case kGlobalPlatformStandardPlugInsPath:
      return MakeTextValue(result, ExistingFolderPath(gStandardPlugInsFolderSpec, true));
    case kGlobalLogFilePath:
      return MakeTextValue(result, LogFilePath());
    case kGlobalCacheFolderPath: {
      std::string support = gAppSupportFolderSpec.GetNativePathString();
      // The slash is added only where it is missing, so "/a/Support" and "/a/Support/" both lead
      // to "/a/Support/Cache/". The empty test must come first, since back() needs at least one
      // character.
      if (!support.empty() && support.back() != '/') support += '/';
      return MakeTextValue(result, support + "Cache/");
    }
    case kGlobalVersion:
      return text("9.0.1");
    case kGlobalPlatform:
      return text("Mac");
    case kGlobalNetworkLatency:
      return MakeNumberValue(result, 0);
    case kGlobalRemoteHost:
      return text("");
    // The text is parsed again at each read, so a change of the string shows at the next one. The
    // build date below goes through a different parser, so the two strings are not
    // interchangeable.
    case kGlobalServerMaintDate: {
      Str255 date;
      StdToP(gServerMaintDateStr, date);
      return MakeDateValue(result, ParseYMDDateNoSep(date));
    }
    case kGlobalServerBuildDate: {
      Str255 date;
      StdToP(gServerBuildDateStr, date);
      return MakeDateValue(result, ParseMDYDate(date));
    }
  }
  // Each enumerator has a case that returns, so only a position outside tGlobalVar gets here, as
  // when the list holds more names than the enum; such a variable reads as an empty text.
  text("");
}

}  // namespace

GlobalVarDocument& GlobalDocument() {
  return *gDocument;
}

void SetGlobalVarDocument(GlobalVarDocument* document) {
  // Only the pointer is kept and the previous document is not deleted, so the installer must keep
  // its object alive until another call replaces it.
  gDocument = document != nullptr ? document : &gNoDocument;
}

void CGlobalVar::IGlobalVar(ConstStringPtr name, int16_t position) {
  // This has to come first: IVariable frees the value and sets isVolatile to true, which would
  // undo the assignments below. The stored value stays of kind VNONE because the answer is
  // computed on demand, so readers should go through GetValue or GetPString.
  IVariable(name);
  value.kind = VNONE;
  value.words[0] = uint16_t(position);
  item = position;
  isVolatile = false;
}

void CGlobalVar::GetValue(tValue* result) {
  Compute(item, result);
}

void CGlobalVar::GetPString(StringPtr buffer) {
  // This local hides the member of the same name, which holds no answer. It may own a text handle,
  // so it is killed after the conversion; without that, each read of a text would leak.
  tValue value;
  GetValue(&value);
  ConversionParser().ValueToPStr(&value, buffer, 255);
  KillOperand(&value);
}

void InsertGlobalVars(CNameTable* table) {
  if (table == nullptr) return;
  // The list is walked until the first empty name, so a gap would drop the names after it. The
  // bound keeps the 16-bit counter from overflowing should no empty name turn up.
  for (int16_t item = 1; item < INT16_MAX; ++item) {
    Str255 name;
    GetIndStringFromResource(name, kGlobalVarList, item);
    if (name[0] == 0) break;
    auto* variable = new CGlobalVar;
    variable->IGlobalVar(name, item);
    table->Insert(variable);
  }
}
