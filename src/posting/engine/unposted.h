// The unposted table: temporary ledgers, copies of real ledgers' balances, into which
// unposted transactions (or a cash-basis view) are posted for reports, nothing of the
// document written. While the table exists the ledgers answer their balances through it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "model/ledgers/ledger.h"
#include "platform/mactypes.h"

class CPostingTempLedger;
class CSelection;

class UnpostedTable : public TempLedgerTable {
 public:
  UnpostedTable();
  ~UnpostedTable() override;
  CTempLedger* Find(ConstStringPtr concat) override;
  CPostingTempLedger* Lookup(const std::string& concat) const;
  // A temporary ledger copied from the ledger, under the ledger's Concat.
  CPostingTempLedger* Add(CLedger& ledger);
  size_t Count() const { return ledgers.size(); }

 private:
  // Ledger keys compare without letter case, as the Ledger table's index does.
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::map<std::string, std::unique_ptr<CPostingTempLedger>, NoCase> ledgers;
};

// The table while it exists; null otherwise.
UnpostedTable* CurrentUnpostedTable();
// A new empty table in place of any earlier one, bound for the ledgers to answer through.
UnpostedTable& NewUnpostedTable();
// Disposes the table; nothing when there is none.
void ForgetUnpostedTable();

// Builds the table from every unposted transaction (excludeInvoices: all but sales and
// purchase invoices). Lines are posted as posting would post them: a line of period 0 or
// of a key no ledger has is left out and logged, and a profit-and-loss account without a
// ledger rolls into the document's P&L ledger. With keepSelection the transactions'
// selection goes to *selectionOut for the caller to dispose of. True when built; when
// memory ran out, the user's answer whether to go on without unposted transactions
// (*includeFlag then cleared).
bool TemporaryPostAll(uint8_t* includeFlag, bool keepSelection, CSelection** selectionOut,
                      bool excludeInvoices);

// Positions the ledger selection on the ledger with the key, reads it into ledger and
// answers its temporary ledger, made when absent. Null, logged, when no ledger has the
// key. Memory running out throws std::bad_alloc.
CPostingTempLedger* FindTempLedger(ConstStringPtr key, CSelection* ledgerSelection,
                                   CLedger* ledger);

// The Concat of the document's P&L ledger (the first whose System is PL), empty when none:
// it stands in for a PandL account that has no ledger.
std::string DocumentPLLedger();

// Posts the line with the factor into its temporary ledger in the period, with its
// profit-and-loss roll, as posting would post it. A line of period 0 or of a key no
// ledger has is left out and logged. Memory running out throws std::bad_alloc.
class CDetail;
class CStringTable;
void PseudoPostLine(CDetail& line, tPeriod period, double factor, CSelection* ledgerSelection,
                    CLedger* ledger, CStringTable* plTable);

// Adds the profit-and-loss table that posting a line into temporary ledgers left, each
// entry to its PandL ledger's temporary ledger (or the document's P&L ledger's) from
// period r to the current one, and empties it. False when a temporary ledger was missing.
bool ApplyTempPLTable(CStringTable* plTable, tPeriod r, CSelection* ledgerSelection,
                      CLedger* ledger);
