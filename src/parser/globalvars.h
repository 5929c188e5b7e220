// The global variables of the expression language: one read-only variable per name of
// the compiled-in list 146 (the company settings of the open document, its periods,
// locale texts, paths of the document, the application and its folders, the version),
// each computing its value when read. The root name table gets them at start-up.
//
// What only the document layer knows (the company's settings, the user, the start-up
// sequence numbers) it answers through GlobalVarDocument; the built-in answers are those
// of no document.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "parser/identifiers.h"
#include "platform/mactypes.h"

class CNameTable;

// Positions of the names in list 146, counted from 1.
enum tGlobalVar : int16_t {
  kGlobalName = 1,
  kGlobalAddress1, kGlobalAddress2, kGlobalAddress3, kGlobalAddress4,
  kGlobalDelivery1, kGlobalDelivery2, kGlobalDelivery3, kGlobalDelivery4,
  kGlobalPhone, kGlobalFax, kGlobalEmail, kGlobalMobile,
  kGlobalPostCode, kGlobalState, kGlobalDeliveryPostcode, kGlobalDeliveryState,
  kGlobalGstNum, kGlobalRegNum, kGlobalWebURL, kGlobalRemittanceMessage,
  kGlobalBaseCurrency, kGlobalDocUUID,
  kGlobalAgingCycle, kGlobalGSTCycleNum, kGlobalGSTCycleMonths, kGlobalGSTCycleEndDate,
  kGlobalLastBackup, kGlobalLastStocktake, kGlobalPreferredContactRole,
  kGlobalPrintAddress, kGlobalGSTIncomeInvoiceBasis, kGlobalGSTExpensesInvoiceBasis,
  kGlobalExtendedJobCosting, kGlobalGSTProcessingSuppressed, kGlobalMultiCurrencyEnabled,
  kGlobalStocktakeModeActive, kGlobalStockLocationTracking, kGlobalSerialTrackingEnabled,
  kGlobalDetailDateColumnEnabled,
  kGlobalHaveLogo, kGlobalLocale, kGlobalLocaleFriendlyName,
  kGlobalGSTRegName, kGlobalCoRegName, kGlobalTaxName, kGlobalTaxName2, kGlobalGSTGuideName,
  kGlobalUserName, kGlobalInitials, kGlobalUserIsReadOnly,
  kGlobalCurrentPer, kGlobalPeriodsInYear, kGlobalPeriodNames,
  kGlobalStartupSequenceNumTransaction, kGlobalStartupSequenceNumName,
  kGlobalStartupSequenceNumJob, kGlobalStartupSequenceNumJobSheet,
  kGlobalStartupSequenceNumProduct, kGlobalStartupSequenceNumUser,
  kGlobalLastAgedDebtors, kGlobalDocumentPath, kGlobalDocumentName, kGlobalApplicationPath,
  kGlobalCustomPlugInsPath, kGlobalStandardPlugInsPath, kGlobalPlatformDocumentPath,
  kGlobalPlatformApplicationPath, kGlobalPlatformPlugInsPathString,
  kGlobalPlatformStandardPlugInsPath, kGlobalLogFilePath, kGlobalCacheFolderPath,
  kGlobalVersion, kGlobalPlatform, kGlobalStocktakeLocation, kGlobalNetworkLatency,
  kGlobalRemoteHost, kGlobalServerMaintDate, kGlobalServerBuildDate,
  kGlobalLast = kGlobalServerBuildDate,
};

// The open document's answers. Text, Number and Date are asked only while a document is
// open, for the variables whose values the document keeps.
class GlobalVarDocument {
 public:
  virtual ~GlobalVarDocument() = default;
  virtual bool IsOpen();   // built in: while the document's settings are bound
  virtual bool IsLocal();  // built in: true
  virtual std::string Text(tGlobalVar which);
  virtual double Number(tGlobalVar which);
  virtual tDate Date(tGlobalVar which);
};

// Never null; null restores the built-in answers.
GlobalVarDocument& GlobalDocument();
void SetGlobalVarDocument(GlobalVarDocument* document);

// When the debtors were last aged, from the open document's audit log; installed by whoever
// keeps the log (null: never).
extern tDate (*gLastAgedDebtorsDate)();

// Server date texts; nothing here writes them.
extern std::string gServerMaintDateStr;
extern std::string gServerBuildDateStr;

class CGlobalVar : public CVariable {
 public:
  void IGlobalVar(ConstStringPtr name, int16_t item);
  tVarType GetIdentClass() const override { return VVAR; }
  void GetValue(tValue* result) override;
  void GetPString(StringPtr buffer) override;
  bool Mutable() const override { return false; }

  int16_t Item() const { return item; }

 private:
  int16_t item = 0;
};

// One variable for each name of list 146, from item 1 to the first empty one.
void InsertGlobalVars(CNameTable* table);
