// What the benches over a book of open invoices share: a new document holding the receipt
// tests' book, made with the session journal off, receipts made directly as the baseline,
// and the seconds since a moment.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "model/ledgers/periods.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
#include "posting/engine/tempchqinfo.h"
#include "posting/receiptbook.h"
#include "schema/schema.h"

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A new document at the path with fifteen periods open and the receipt tests' book, the
// session journal off until the caller saves and opens it again; false when it was not made.
inline bool NewReceiptBookDocument(const std::string& path) {
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(path) != noErr) return false;
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::MakeReceiptBook();
  return true;
}

// ACME's receipts of the entries made through the creation routine directly, each header
// written as a batch writes it, all in one transaction; the seconds taken, or -1 when one
// was refused.
inline double MakeReceiptsDirectly(const std::vector<CTempChqInfo*>& entries, const tRecConfPB& conf) {
  const auto start = std::chrono::steady_clock::now();
  bool made = true;
  {
    StSessionTransaction operation(22);
    for (CTempChqInfo* entry : entries) {
      const uint32_t cash = qs_test::AddCashHeader(qs_test::PText(entry->reference), "ACME", entry->RGross());
      made = made && CreateInvoicePaymentDetails(int32_t(cash), *entry, conf, true, nullptr);
    }
  }
  return made ? Seconds(start) : -1;
}
