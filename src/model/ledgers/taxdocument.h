// The tax table's questions answered by the open document: its TaxRate records, its tax
// control accounts and the codes its detail lines and accounts carry, read and written
// through selections of the document's tables. The shell binds one with SetTaxDocument
// while a document is open; with none open it answers as an empty document.
#pragma once

#include "model/ledgers/taxtable.h"

class SelectionTaxDocument : public TaxDocument {
 public:
  std::vector<std::vector<unsigned char>> ReadTaxRecords() override;
  // One session transaction: every TaxRate record deleted, then the images added.
  void ReplaceTaxRecords(const std::vector<const unsigned char*>& images) override;
  std::vector<StoredRate> ReadStoredRates() override;
  // One session transaction.
  void RewriteTaxRecords(const std::vector<RateToStore>& rates) override;
  std::vector<std::string> SystemAccounts(uint16_t system) override;
  // One session transaction with the department ledgers' change.
  bool MakeTaxReceivedAccount(ConstStringPtr account) override;
  bool TaxCodeInUse(ConstStringPtr code) override;
};
