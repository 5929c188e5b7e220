// A generated book in the open document, for the posting tests and benchmark: a chart of
// accounts with its ledgers (bank, receivables, payables, sales, cost of sales, income,
// expenses with their profit-and-loss links, the document's P&L account, an equity
// account), debtors and creditors, and unposted transactions of every posting type in the
// open periods, a chosen share of them faulty. The generator is deterministic: the same
// seed makes the same book.
//
// Optionally the book also holds stocked products kept by location and a counted one on
// some invoice lines, jobs on some invoice lines, and receipts that pay earlier invoices
// through Payments records; all of these are off by default, so a caller that asks for
// none gets the same book as before.
//
// It also recomputes, test-side and independently of the engine, what the ledgers, names,
// inventory, counts, job sheet and jobs must hold after some of the transactions are
// posted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"

class CSelection;
class CSubFile;
class CTransaction;

namespace qs_test {

struct BookOptions {
  uint32_t seed = 1;
  int32_t transactions = 50;
  int32_t linesPerTransaction = 3;  // 2 or more
  int32_t faultyEvery = 0;          // every n-th transaction faulty (0: none)
  int32_t names = 8;
  // Stocked products "P0".. held by location ("A", "B"), and a counted product "CNT", on
  // about half the invoice lines; 0: none, and stock location tracking left off.
  int32_t products = 0;
  // Jobs "J0".. on about a third of the invoice lines; 0: none, and job costing left off.
  int32_t jobs = 0;
  // Receipts ("CRD") paying earlier sound invoices of their debtor through Payments records.
  bool payments = false;
  // Sales, income, cost of sales and expenses (but 6100) close into the document's P&L
  // account 3000 rather than the plain equity account 3100.
  bool closeIntoPL = false;
  // A tax book besides: control accounts 2200 (received) and 2210 (paid), holding account
  // 2300, codes "G" (15 %) and "Z" (0 %) in place of the document's, and this many posted
  // transactions with tax on their lines dated either side of taxCycleEnd: invoices, cash
  // sales and purchases, receipts and payments settling invoices in parts, refunds, a foreign
  // invoice and journals on the tax accounts; every invoice is paid in full in the end.
  bool tax = false;
  // With the tax book: a secondary code "Q" (8 %) and the combined code "GQ" ("G+Q") on
  // about a third of the lines, whose tax splits into primary and secondary in a Quebec
  // document.
  bool taxSecondary = false;
  int32_t taxTransactions = 60;
  tDate taxCycleEnd = 0;
};

// A detail line's tax as the tax book writes it.
struct BookTaxLine {
  std::string code;
  double net = 0, tax = 0;
  std::string account = "4000-";
};

// One generated line as posting will see it.
struct BookLine {
  std::string key;  // the ledger's Concat
  tPeriod period = 0;
  double debit = 0, credit = 0;
  std::string product = {}, location = {}, job = {};  // empty: none
  double qty = 0;
  bool system = false;  // the invoice's contra line, rebuilt by posting when it has stock
};

struct BookTransaction {
  uint32_t sequence = 0;
  std::string ourRef;
  std::string type;     // "DI", "CI", "CR", "CP", "JN"
  std::string fault;    // empty for a sound one, else what is wrong
  std::vector<BookLine> lines;
  std::string name = {};  // the debtor or creditor; empty for none
  // A receipt's Payments records: the invoice's sequence number and the amount paid.
  std::vector<std::pair<uint32_t, double>> payments = {};
  // The tax book's transactions (written posted): the stored type, date, flags, currency
  // and lines.
  std::string storedType = {};
  tDate date = 0;
  int32_t flags = 0;
  std::string currency = {};
  std::vector<BookTaxLine> taxLines = {};
};

struct Book {
  std::vector<BookTransaction> transactions;
  // The ledgers made: Concat to two-letter type.
  std::map<std::string, uint16_t> ledgers;
  // Account code to its PandL account code (profit-and-loss accounts only).
  std::map<std::string, std::string> pandl;
  std::string plLedger;  // the document's P&L ledger Concat
  // Product code to its sequence number.
  std::map<std::string, uint32_t> products;
  std::vector<std::string> jobs;
};

// What posting leaves in names, stock and jobs, as the test expects it or as the document
// holds it. Amounts within a cent of zero are left out, so that the two compare equal.
struct BookEffects {
  std::map<std::string, double> debtors;    // the name's debtor buckets added up
  std::map<std::string, double> creditors;  // the name's creditor balance
  std::map<std::pair<std::string, std::string>, double> inventory;  // product, location
  std::map<std::string, double> counts;     // a counted product's Count
  std::map<std::string, double> billed;     // a job's Billed
  // Job-sheet entries by job and source transaction: their number and CostPrice added up.
  std::map<std::pair<std::string, uint32_t>, std::pair<int, double>> sheet;
};

// Makes the accounts, ledgers, names and transactions in the open document, each in its own
// database transaction.
Book GenerateBook(const BookOptions& options);

// Adds an account with its one ledger (no department).
void AddAccount(const std::string& code, uint16_t type, uint16_t system, const std::string& pandl,
                Book* book);
// A transaction record and its lines, each bound to a selection of its own, disposed of
// together; one may serve many transactions in turn.
class TransactionRecords {
 public:
  TransactionRecords();
  ~TransactionRecords();
  TransactionRecords(const TransactionRecords&) = delete;
  TransactionRecords& operator=(const TransactionRecords&) = delete;
  CTransaction& Trans() { return *trans; }
  CSubFile& Lines() { return *lines; }

 private:
  CSelection* selection;
  CTransaction* trans;
  CSelection* lineSelection;
  CSubFile* lines;
};
// Makes the record new and fills it and the lines as AddTransaction stores them, nothing
// written.
void FillTransaction(CTransaction* trans, CSubFile* details, const std::string& ourRef, const std::string& type,
                     tPeriod period, const std::string& nameCode, const std::string& contra, double gross,
                     const std::vector<BookLine>& lines);
// Adds an unposted transaction with these lines (every line in the transaction's period)
// and answers its sequence number.
uint32_t AddTransaction(const std::string& ourRef, const std::string& type, tPeriod period,
                        const std::string& nameCode, const std::string& contra, double gross,
                        const std::vector<BookLine>& lines);
// The same dated and to the payee, as one typed in by hand.
uint32_t AddTransactionOn(tDate date, const std::string& payee, const std::string& ourRef, const std::string& type,
                          const std::string& contra, double gross, const std::vector<BookLine>& lines);
void AddName(const std::string& code, int16_t customerType, int16_t supplierType);
// Adds the tax book of the options to a document that holds the generated chart already.
void AddTaxBook(const BookOptions& options, Book* book);
// A posted transaction of the type with tax lines (sales types take the net in Credit, the
// others in Debit) and gross the lines' sum unless given; answers its sequence number.
uint32_t AddTaxTransaction(const std::string& type, const std::string& ref, tDate date,
                           const std::vector<BookTaxLine>& lines, int32_t flags = 0,
                           const std::string& currency = "", const double* gross = nullptr);
// A Payments record; answers its sequence number.
uint32_t AddPayment(uint32_t invoice, uint32_t cash, double amount, tDate date, int16_t cycle = 0);
// Replaces the document's tax codes by one value-added code with its control accounts.
void AddTaxCode(const std::string& code, double percent, const std::string& received,
                const std::string& paid);

// The balances each ledger must hold after the given lines were posted to them, slot by
// slot from the period of the oldest line to the current one: the carry to later periods,
// stopped at a year end for profit-and-loss types and rolled into the PandL ledger (or the
// document's P&L ledger when the account has none that exists).
std::map<std::string, std::map<tPeriod, double>> ExpectedBalances(const Book& book,
                                                                  const std::vector<const BookTransaction*>& posted);
// How many lines of the book carry stock and jobs, and how many receipts pay invoices.
struct BookMix {
  int stockLines = 0, jobLines = 0, receipts = 0;
};
BookMix MixOf(const Book& book);

// The names, stock and jobs after the given transactions were posted, and as the open
// document holds them; the differences as text (empty: none).
BookEffects ExpectedEffects(const Book& book, const std::vector<const BookTransaction*>& posted);
BookEffects DocumentEffects(const Book& book);
std::string CompareEffects(const BookEffects& expected, const BookEffects& found);
// The ledger's balance in the open document; NAN when there is no such ledger.
double LedgerBalance(const std::string& concat, tPeriod p);

}  // namespace qs_test
