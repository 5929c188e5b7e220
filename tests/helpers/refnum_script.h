// The operations the reference-number crash tests make on a real document, shared by the
// helper that is killed and the tests that reopen the document: invoices and a payment
// saved, a save refused after it drew a number, a nested operation taken back, and numbers
// typed by hand past the series. What the document then holds is read back to check that
// no number is handed out twice.
#pragma once

#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/document/docsettings.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"

namespace qs_test {

inline constexpr const char* kRefnumBank = "1010";
inline constexpr int16_t kManualChequeField = 23;

inline std::string DrawNumber(uint16_t series, const char* bank = "") {
  Str255 ref, code;
  StdToP(bank, code);
  NumberService::GetNextReferenceNumberAndIncrement(series, ref, code);
  return PToStd(ref);
}

inline void GiveBackNumber(uint16_t series, const std::string& number, const char* bank = "") {
  Str255 ref, code;
  StdToP(number, ref);
  StdToP(bank, code);
  NumberService::PutBackReferenceNumberIfShared(series, ref, code);
}

// A new record of the table, filled by `fill` and written.
template <typename Fill>
void WriteNewRecord(int16_t table, Fill fill) {
  CSelection* selection = CSelection::New(table, "");
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(selection);
  record->New();
  fill(*record);
  record->Write();
  record->Dispose();
  selection->Dispose();
}

inline void SetText(CRecord& record, int16_t field, const std::string& text) {
  Str255 p;
  StdToP(text, p);
  record.SetText(field, p);
}

// A transaction as an entry window saves it.
inline void WriteTransaction(const char* type, const std::string& ref, int16_t method = 0,
                             const char* bank = "") {
  WriteNewRecord(kTransactionFile, [&](CRecord& record) {
    SetText(record, kTransType, type);
    SetText(record, kTransOurRef, ref);
    SetText(record, kTransContra, bank);
    record.SetShort(kTransPaymentMethod, method);
  });
}

// The document the operations start from: invoices at INV0100 and a bank account whose
// manual cheques are at 000100.
inline void PrepareRefnumDocument() {
  StdToP("INV0100", DocSettings().nextDI);
  DocSettings().widthDI = 0;  // invoice numbers keep their digits
  WriteNewRecord(kAccountFile, [](CRecord& record) {
    SetText(record, CAccount::kCode, kRefnumBank);
    record.SetTwoLetter(CAccount::kSystem, TwoLetterCode("BK"));
    SetText(record, kManualChequeField, "000100");
  });
}

// Each operation is a whole operation of the user's; the numbers it leaves used are the
// references of the transactions it saved.
inline void RefnumOperations() {
  {
    // An invoice saved.
    StAbortableTransaction save(30);
    WriteTransaction("DIU", DrawNumber(kDI));
    save.Commit();
  }
  {
    // The window holds INV0101; its save draws a second number, hands the window's back
    // and is refused; the window then saves with its own number.
    const std::string held = DrawNumber(kDI);
    {
      StAbortableTransaction save(30);
      WriteTransaction("DIU", DrawNumber(kDI));
      GiveBackNumber(kDI, held);
    }
    StAbortableTransaction save(30);
    WriteTransaction("DIU", held);
    save.Commit();
  }
  {
    // A nested step that drew a number is taken back; the operation is kept.
    StAbortableTransaction outer(25);
    WriteTransaction("DIU", DrawNumber(kDI));
    {
      StAbortableTransaction inner(25);
      WriteTransaction("DIU", DrawNumber(kDI));
    }
    outer.Commit();
  }
  {
    // Numbers typed by hand past their series, and a cheque drawn from the bank's series.
    StAbortableTransaction save(30);
    WriteTransaction("DIU", "INV0150");
    WriteTransaction("CPC", "000150", 2, kRefnumBank);
    save.Commit();
  }
  {
    StAbortableTransaction save(30);
    WriteTransaction("CPC", DrawNumber(kCP, kRefnumBank), 2, kRefnumBank);
    save.Commit();
  }
}

// The references of the document's transactions.
inline std::vector<std::string> UsedReferences() {
  std::vector<std::string> used;
  CSelection* selection = CSelection::New(kTransactionFile, "");
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    Str255 text;
    record->GetText(kTransOurRef, text);
    used.push_back(PToStd(text));
  }
  record->Dispose();
  selection->Dispose();
  return used;
}

inline std::string ManualChequeNumber() {
  std::string number;
  Str255 code;
  StdToP(kRefnumBank, code);
  Records().ReadAccount(code, [&](CAccount& account) {
    Str255 text;
    account.GetText(kManualChequeField, text);
    number = PToStd(text);
  });
  return number;
}

}  // namespace qs_test
