// The open document's answers to the data model's questions: the ledger and currency
// questions, the name, job, account and period questions, the products' and the system
// lines', each read and written through selections of the document's tables. The shell
// binds them, with the tax document and the periods block, when a document opens and
// unbinds them when it closes.
#pragma once

#include "model/document/documentqueries.h"
#include "model/document/perdata.h"
#include "model/records/recordqueries.h"
#include "model/business/stock.h"
#include "model/transactions/systemlines.h"

class CFileSys;
class CSelection;

class SelectionDocument : public DocumentQueries,
                          public RecordQueries,
                          public ProductQueries,
                          public SystemLineQueries {
 public:
  // DocumentQueries
  void ForEachPandLSource(ConstStringPtr plAccount,
                          const std::function<void(uint16_t type, CLedger&)>& visit) override;
  double PostedMovement(ConstStringPtr concat, tPeriod p, bool anyStatus) override;
  void FirstLedgerOf(ConstStringPtr account, StringPtr concat) override;
  void ForEachCurrency(ConstStringPtr code, const std::function<void(COffLedger&)>& visit) override;
  bool UpdateCurrency(ConstStringPtr code, const std::function<void(COffLedger&)>& change) override;
  void AccountCurrency(ConstStringPtr account, StringPtr currency) override;
  void FirstBankAccountIn(ConstStringPtr currency, StringPtr account) override;
  bool CurrencyInUse(ConstStringPtr currency) override;

  // RecordQueries
  bool NameCodeExists(ConstStringPtr code) override;
  bool FirstNameCodeWithPrefix(ConstStringPtr prefix, StringPtr code) override;
  int32_t ReadNamesWithPrefix(ConstStringPtr prefix, const std::function<void(CName&)>& read) override;
  bool GreatestNameCodeWithPrefix(ConstStringPtr prefix, ConstStringPtr limit,
                                  StringPtr code) override;
  bool ReadName(ConstStringPtr code, const std::function<void(CName&)>& read) override;
  bool UpdateName(ConstStringPtr code, const std::function<void(CName&)>& change) override;
  int32_t UpdateDebtors(const std::function<void(CName&)>& change) override;
  bool TransactionNamesCode(ConstStringPtr code) override;
  bool JobCodeExists(ConstStringPtr code) override;
  bool ReadAccount(ConstStringPtr code, const std::function<void(CAccount&)>& read) override;
  bool UpdateAccount(ConstStringPtr code, const std::function<void(CAccount&)>& change) override;
  std::vector<std::string> ProfitAndLossAccounts() override;
  std::vector<std::string> PandLSourceAccounts(ConstStringPtr plAccount) override;
  void ReadLedgersOf(ConstStringPtr account, const std::function<void(CLedger&)>& read) override;
  int32_t UpdateLedgersOf(ConstStringPtr account,
                          const std::function<void(CLedger&)>& change) override;
  int32_t UpdateAllLedgers(const std::function<void(CLedger&)>& change) override;
  int32_t UpdateAllOffLedgers(const std::function<void(COffLedger&)>& change) override;
  int32_t CountLedgersAndOffLedgers() override;
  bool LockInvoicesAfter(tDate date, std::vector<tAgeingInvoice>& invoices) override;
  void SetInvoiceAging(uint32_t sequence, int16_t cycle) override;
  void UnlockInvoices() override;
  std::vector<tContactPerson> ContactsOf(const CName& name, int32_t mask) override;
  bool JobHasPendingEntries(ConstStringPtr code) override;
  bool UpdateJob(ConstStringPtr code, const std::function<bool(CJob&)>& change) override;
  bool NewestJobCode(StringPtr code) override;
  std::vector<tReferenceUse> TransactionsFrom(uint32_t from) override;
  std::vector<tPurgeCandidate> TransactionsUpTo(tPeriod p) override;
  std::vector<uint32_t> NegativePaymentCashTransactions() override;
  void DeleteTransaction(uint32_t sequence) override;
  void WriteYearNames() override;

  // ProductQueries
  bool StockLocationTracking() override;
  std::vector<tStockDemand> SalesOrderLines(ConstStringPtr productCode) override;
  std::vector<tStockDemand> UnpostedLines(ConstStringPtr productCode) override;
  bool EachUnpostedLine(const std::function<void(ConstStringPtr code, const tStockDemand&)>& visit) override;
  void ReleaseUnpostedLines() override;
  std::vector<tInventoryEntry> InventoryOf(uint32_t productSeq) override;
  void WriteInventory(const tInventoryEntry& entry) override;
  void DeleteInventory(uint32_t sequence) override;
  bool IsSupplier(ConstStringPtr nameCode) override;
  bool FindProduct(ConstStringPtr code, CProduct& product) override;

  // SystemLineQueries
  uint16_t AccountSystem(ConstStringPtr account) override;

 private:
  // The Transaction table's lock, held between LockInvoicesAfter and UnlockInvoices.
  CSelection* lockedInvoices = nullptr;
};

// Binds the document's answers, the tax document, the periods block (the given one, else
// that of gDocGlobals) and the country settings of the document globals, and reads the
// document's year names and tax table; null unbinds them all, as when the document closes.
// The journal's areas of the globals are the shell's: it registers them with the journal.
void BindDocumentServices(CFileSys* document, tPerData* periods = nullptr);
inline void UnbindDocumentServices() { BindDocumentServices(nullptr); }
