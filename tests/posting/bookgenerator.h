// A generated book in the open document, for the posting tests and benchmark: a chart of
// accounts with its ledgers (bank, receivables, payables, sales, cost of sales, income,
// expenses with their profit-and-loss links, the document's P&L account, an equity
// account), debtors and creditors, and unposted transactions of every posting type in the
// open periods, a chosen share of them faulty. The generator is deterministic: the same
// seed makes the same book.
//
// It also recomputes, test-side and independently of the engine, what the ledgers must
// hold after some of the transactions are posted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/perdata.h"

namespace qs_test {

struct BookOptions {
  uint32_t seed = 1;
  int32_t transactions = 50;
  int32_t linesPerTransaction = 3;  // 2 or more
  int32_t faultyEvery = 0;          // every n-th transaction faulty (0: none)
  int32_t names = 8;
};

// One generated line as posting will see it.
struct BookLine {
  std::string key;  // the ledger's Concat
  tPeriod period = 0;
  double debit = 0, credit = 0;
};

struct BookTransaction {
  uint32_t sequence = 0;
  std::string ourRef;
  std::string type;     // "DI", "CI", "CR", "CP", "JN"
  std::string fault;    // empty for a sound one, else what is wrong
  std::vector<BookLine> lines;
};

struct Book {
  std::vector<BookTransaction> transactions;
  // The ledgers made: Concat to two-letter type.
  std::map<std::string, uint16_t> ledgers;
  // Account code to its PandL account code (profit-and-loss accounts only).
  std::map<std::string, std::string> pandl;
  std::string plLedger;  // the document's P&L ledger Concat
};

// Makes the accounts, ledgers, names and transactions in the open document, each in its own
// database transaction.
Book GenerateBook(const BookOptions& options);

// Adds an account with its one ledger (no department).
void AddAccount(const std::string& code, uint16_t type, uint16_t system, const std::string& pandl,
                Book* book);
// Adds an unposted transaction with these lines (every line in the transaction's period)
// and answers its sequence number.
uint32_t AddTransaction(const std::string& ourRef, const std::string& type, tPeriod period,
                        const std::string& nameCode, const std::string& contra, double gross,
                        const std::vector<BookLine>& lines);
void AddName(const std::string& code, int16_t customerType, int16_t supplierType);

// The balances each ledger must hold after the given lines were posted to them, slot by
// slot from the period of the oldest line to the current one: the carry to later periods,
// stopped at a year end for profit-and-loss types and rolled into the PandL ledger (or the
// document's P&L ledger when the account has none that exists).
std::map<std::string, std::map<tPeriod, double>> ExpectedBalances(const Book& book,
                                                                  const std::vector<const BookTransaction*>& posted);
// The ledger's balance in the open document; NAN when there is no such ledger.
double LedgerBalance(const std::string& concat, tPeriod p);

}  // namespace qs_test
