// MakeNativeRecord: the record class of each table the factory makes. Every other table,
// those whose records are made by the code that lists them (contacts, job-sheet entries,
// build components) among them, gets a generic record over its image.
#include "model/ledgers/accounts.h"
#include "model/business/bankrec.h"
#include "model/transactions/detail.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/records/record.h"
#include "model/business/servicerecords.h"
#include "model/records/sticky.h"
#include "schema/schema.h"
#include "model/ledgers/taxrate.h"
#include "model/transactions/transaction.h"

CRecord* MakeNativeRecord(int16_t table) {
  switch (table) {
    case kAccountFile:
      return new CAccount;
    case kLedgerFile:
      return new CLedger;
    case kGeneralFile:
      return new CGeneral;
    case kTransactionFile:
      return new CTransaction;
    case kDetailFile:
      return new CDetail;
    case kTaxRateFile:
      return new CTaxRate;
    case kProductFile:
      return new CProduct;
    case kNameFile:
      return new CName;
    case kJobFile:
      return new CJob;
    case kLogFile:
      return new CLogRec;
    case kMessageFile:
      return new CMessage;
    case kPaymentsFile:
      return new CPayment;
    case kAutoSplitFile:
      return new CSplit;
    case kLoginFile:
      return new CLogin;
    case kMemoFile:
      return new CMemoRecord;
    case kListsFile:
      return new CListsRecord;
    case kStickiesFile:
      return new CSticky;
    case kBankRecsFile:
      return new CBankRecInfo;
    default:
      if (table < 0 || table >= gSchema8.tableCount) return nullptr;
      return new CGenericRecord(table);
  }
}
