// New-document values, the first periods and the empty document.
#include "app/document/newdocument.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "platform/files.h"
#include "model/records/enumfields.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "schema/schema.h"

// Puts the program's globals into the state of a new document, and builds a complete empty
// document file on top of that state. CreateEmptyDocument resets the globals, makes the file
// system and file, fills in periods, accounts and tax rates, and closes everything again. The
// functions share gGlobals and gPeriods, so PeriodsInit counts on period defaults having been set
// before it runs. A failure at any checked step goes through one cleanup path that hands back the
// error.
NewDocumentHooks gNewDocumentHooks;

namespace {

constexpr int16_t kFirstCurrentPeriod = 112;  // period 12 of year 1
constexpr uint32_t kNewDocumentSecondsPerDay = 86400;
constexpr uint32_t kMessageOfTheDayLife = 604800;  // a week
// Three letters and the terminating zero fill each four-byte entry exactly.
constexpr char kMonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// 179: recurring transactions take their products' descriptions.
constexpr uint8_t kSection4On[] = {2,  4,  6,  12, 13, 18, 20, 21, 22, 24, 25,
                                   26, 27, 30, 31, 32, 33, 34, 35, 60, 63, 70, 179};
constexpr tGlobalText kFirstNumbers[] = {gtext::kSeqCCP, gtext::kSeqDI, gtext::kSeqON, gtext::kSeqQU,
                                         gtext::kNextJobNumber};
constexpr uint16_t kNewDocumentColourGroups[] = {428, 2042, 2112, 2182, 2252, 2322, 2392};

int8_t CycleMonths(int country) {
  if (country == 1 || country == 9 || country == 17) return 3;
  if (country == 13) return 4;
  return 2;
}

}  // namespace

void ClearGlobals() {
  CGlobal& g = gGlobals;
  // Zeroing has to come first, since it would wipe the values set below; offsets not set
  // afterwards stay zero.
  g.ZeroGlobals();
  if (gNewDocumentHooks.setSidebarColour) gNewDocumentHooks.setSidebarColour();
  if (gNewDocumentHooks.forgetSessionValues) gNewDocumentHooks.forgetSessionValues();

  const int country = gCountryCode;
  g.SetLong(1, 0, 1);
  g.SetLong(1, 4, 1);
  g.SetLong(1, 8, kMarkerClosed);
  g.SetLong(1, 12, 5900);
  // The day before day 1 (day 16 in country 13) of the third month from now.
  const tDate today = CurrentDate();
  // Day 0 and months up to 15 are passed on as they are, so MakeDate must carry them over: in
  // October, day 0 of month 13 is 31 December.
  g.SetLong(1, 16, int32_t(MakeDate(int16_t(country == 13 ? 15 : 0), int16_t(MonthOf(today) + 3),
                                    YearOf(today))));
  g.SetLong(1, 32, 1);

  g.SetShort(2, 0, kCurrentDocVersion);
  g.SetShort(2, 2, 30);
  g.SetShort(2, 6, -20);
  g.SetShort(2, 10, 1);
  g.SetShort(2, 34, 8);
  g.SetShort(2, 36, 8);

  for (uint8_t offset : kSection4On) g.SetByte(4, offset, 1);

  g.SetByte(5, 0, uint8_t(CycleMonths(country)));
  g.SetByte(5, 1, 0);
  g.SetByte(5, 2, 4);
  g.SetByte(5, 3, 4);
  g.SetByte(5, 5, 4);
  g.SetByte(5, 14, 2);
  g.SetByte(5, 27, uint8_t(CountryCodefromNumber(country)));
  g.SetByte(5, 29, 1);

  for (tGlobalText field : kFirstNumbers) g.SetText(6, field, "000001");
  g.SetText(6, gtext::kProductDeptName, "Salesperson");
  g.SetText(6, gtext::kNavigatorTab, "Set@");
  const unsigned char* defaults = GetColourNamesArray(-1);  // from colour 0
  // Each group holds seven names of 10 bytes, so colour 3 of group 428 goes to offset 448. Colour
  // 0 of the defaults is skipped.
  for (uint16_t group : kNewDocumentColourGroups)
    for (int colour = 1; colour <= 7; ++colour)
      g.SetText(6, {uint16_t(group + (colour - 1) * 10), 10}, defaults + colour * kColourNameBytes);

  Str255 name;
  StdToP(g.app.companyName.substr(0, 79), name);
  g.SetText(7, gtext::kName, name);
  g.SectionsToModel();

  // A stamp later than now, as after the clock was set back, counts as expired too.
  if (CurrentDateTime() - g.app.motdDate >= kMessageOfTheDayLife || g.app.motdDate > CurrentDateTime()) {
    g.app.motdMessage[0] = 0;
    g.app.motdLink[0] = 0;
  }
}

void PeriodsInit(tDate lastDay, tDate target) {
  tPerData& data = *gPeriods.Data();
  // The current period and its end date must be in place before the closing loop, which compares
  // them with target.
  data.EndDates[kCurrentBalanceSlot] = lastDay;
  data.OpenedDates[kCurrentBalanceSlot] = CurrentDate();
  data.CurrentPeriod = kFirstCurrentPeriod;
  data.OpenCount = 1;
  // The day after lastDay starts the year: 30 June gives 7, so period 1 is named Jul and period 7
  // wraps round to Jan.
  const int first = MonthOf(lastDay + kNewDocumentSecondsPerDay);  // 1 to 12
  for (int n = 0; n < 12; ++n) {
    Str15 month;
    StdToP(kMonthNames[(first - 1 + n) % 12], month);
    gPeriods.SetPerName(int16_t(n + 1), month);
  }

  gPeriods.SetNumYears(3);
  const int y = YearOf(lastDay);
  for (int year = 0; year < 3; ++year) {
    Str15 text;
    // Year 1 is the one lastDay ends. 31 December 2024 gives 2023, 2024 and 2025; 30 June 2024
    // gives 2022/23, 2023/24 and 2024/25.
    if (first == 1)
      psprintf(text, "%d", y - 1 + year);
    else
      psprintf(text, "%4d/%02d", y - 2 + year, (y - 1 + year) % 100);
    gPeriods.SetYearName(int16_t(year), text);
  }

  // Each opening moves the newest period on; one that cannot open ends the loop.
  while (gPeriods.REndDate(gPeriods.CurrentPeriod()) < target)
    if (!OpenPeriod(kOpenQuietly)) break;
}

OSErr CreateEmptyDocument(CFileSpec* spec, tDate lastDay, tDate target) {
  ClearGlobals();
  MakeFileSystem(0);
  const std::string path = spec->GetNativePathString();
  // Deletes the file only when New succeeded, so a path it refused is left untouched. The
  // error_code form keeps a failed removal from throwing and hiding the first error.
  auto fail = [&](OSErr error, bool created) {
    DisposeSelections();
    DisposeFileSystem();
    std::error_code ignored;
    if (created) std::filesystem::remove(path, ignored);
    ConsoleOutput("[ERROR] could not make the empty document %s (error %d)", path.c_str(), error);
    return error;
  };
  OSErr error = gIFS->New(spec);
  if (error != noErr) return fail(error, false);
  gIFS->Open(true);
  if ((error = gIFS->Error()) != noErr) return fail(error, true);

  gDataFile = gIFS->BlockFile();
  // Record writes below return no result here, so the count is compared again before the document
  // is marked closed.
  const uint32_t writeFailuresBefore = gRecordWriteFailures;
  MakeUUID36(gGlobals.Section(6) + gtext::kDocumentUUID.offset);
  InitialiseGlobals();
  MakeSelections();
  gPeriods.SetDefaults();
  gGlobals.SetByte(4, 0, 0);
  gGlobals.SetShort(2, 62, kStandardDocKind);
  gGlobals.SectionsToModel();

  // The opening marker is flushed before any periods or tables are written, so a file abandoned
  // midway by a crash still carries it.
  gGlobals.SetLong(1, 8, kMarkerOpening);
  error = gGlobals.WriteDocGlobals(gIFS);
  if (error == noErr) error = gIFS->Flush();
  if (error != noErr) return fail(error, true);
  PeriodsInit(lastDay, target);

  CSelection* accounts = TableSelection(kAccountFile);
  accounts->AllRecords();
  if (accounts->RecordsInSelection() == 0 && gNewDocumentHooks.createDefaultAccounts)
    gNewDocumentHooks.createDefaultAccounts();
  gTaxTab->CreateDefaults();
  gTaxTab->WriteTaxRates();
  gPeriods.WriteYearNames();

  // A record the tables refused (a full disk) leaves a document without it: none is made.
  if (gRecordWriteFailures != writeFailuresBefore) return fail(dskFulErr, true);
  gGlobals.SetLong(1, 8, kMarkerClosed);
  gGlobals.SetByte(4, 0, 1);
  // The first error stops the later steps, and even a failed Close removes the file.
  error = gGlobals.WriteDocGlobals(gIFS);
  if (error == noErr) error = gIFS->Flush();
  if (error == noErr) error = gIFS->Error();
  if (error == noErr) error = gIFS->Close(true);
  if (error != noErr) return fail(error, true);
  DisposeSelections();
  DisposeFileSystem();
  return noErr;
}
