// MakeNativeRecord: the record class of each table. A table without a class of its own
// gets a generic record over its image.
#include "model/accounts.h"
#include "model/detail.h"
#include "model/jobs.h"
#include "model/ledger.h"
#include "model/names.h"
#include "model/product.h"
#include "model/record.h"
#include "schema/schema.h"
#include "model/taxrate.h"
#include "model/transaction.h"

// Maps a table number to a freshly allocated record object, which the caller owns. The CRecord
// constructor only settles the table and its layout; the image is allocated by IRecord, so that
// call must come before a field is touched.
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
    case kBuildFile:
      return new CBuildRec;
    case kNameFile:
      return new CName;
    case kContactsFile:
      return new CPerson;
    case kJobFile:
      return new CJob;
    case kJobSheetFile:
      return new CJobEntry;
    case kMemoFile:
      return new CMemoRecord;
    case kListsFile:
      return new CListsRecord;
    default:
      // Tables outside the schema get null, so callers must test the result; the CRecord
      // constructor would otherwise end in an internal failure.
      if (table < 0 || table >= gSchema8.tableCount) return nullptr;
      return new CGenericRecord(table);
  }
}
