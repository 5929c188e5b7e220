// The sample company's transactions: each [Transaction] section of the description is one
// transaction, entered as the transaction entry window completes one (its lines stamped,
// the contra line and one tax line per tax code added by the model) and, when marked
// "Post = yes", posted at the end by the posting engine in the order written.
//
// A section's lines are "Key = value":
//   Type         DI, CI, CR, CP, JN, QU, SO or PO
//   Ref          our reference; a receipt or payment names the invoices it pays by it
//   Date         d/m/y, inside the document's open periods
//   Name         the customer or supplier code (none for a cash sale or a journal)
//   Contra       the account of the other side; by default the name's receivables
//                control account for a sale, its payables one for a purchase and the
//                first bank account for a receipt or payment
//   Description, TheirRef
//   Post         yes or no (the default)
//   Currency     a foreign currency code with its Rate (units of it one base unit buys)
//   Line         Account | Description | Amount | TaxCode: the amount before tax, tax
//                added at the code's rate on the date; for a journal a debit, or a credit
//                when negative, without tax
//   Item         Product | Quantity | TaxCode: a line of the product at its price A, as
//                the entry window makes one by item; a sales order ships what is in
//                stock of a stocked product; sales, quotes and orders only
//   Pays         Ref [Amount]: a receipt or payment of that invoice, in full by default;
//                such a transaction must be posted, and so must the invoice
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/selection.h"

namespace sample {

std::string Trimmed(const std::string& text);
// The cells of a line, separated by "|", each trimmed.
std::vector<std::string> Cells(const std::string& line);
// "Key = value", both trimmed; false without "=".
bool KeyValue(const std::string& line, std::string* key, std::string* value);
// A number written out whole; false for anything else.
bool Amount(const std::string& text, double* amount);
// The first account of the system type, in the order written; empty when none.
std::string FirstAccountOf(uint16_t system);

// Writes a new record of the class made by `fill`; answers its sequence number.
template <class Record>
uint32_t WriteNew(int16_t table, const std::function<void(Record&)>& fill) {
  CSelection* selection = CSelection::New(table, "");
  auto* record = new Record;
  record->IRecord(selection);
  record->New();
  fill(*record);
  record->Write();
  const uint32_t sequence = selection->SequenceNumber();
  record->Dispose();
  selection->Dispose();
  return sequence;
}

class Books {
 public:
  // A new transaction section starts at the line.
  void Begin(int line);
  // One "Key = value" line of it.
  bool Entry(const std::string& line);
  // Enters the transaction of the section, when one is open.
  bool End();
  // Posts the marked transactions; false when posting refused any.
  bool Post();
  // Why the last call failed.
  const std::string& Why() const { return why_; }

 private:
  struct Line {
    std::string account, description, taxCode;
    double amount = 0;
    std::string item;  // a product line's code, the quantity asked for and shipped
    double quantity = 0, shipped = 0;
  };
  struct Payment {
    std::string ref;
    double amount = 0;  // 0: what is still owed
  };
  struct Entered {
    std::string ref, type;
    uint32_t sequence = 0;
    double gross = 0, paid = 0;
    bool post = false;
  };

  bool Fail(const std::string& why);
  bool Enter();
  Entered* Find(const std::string& ref, const std::string& type);

  bool open_ = false;
  int line_ = 0;
  std::string type_, ref_, date_, name_, contra_, description_, theirRef_, currency_;
  double rate_ = 0;
  bool post_ = false;
  std::vector<Line> lines_;
  std::vector<Payment> pays_;
  std::vector<Entered> entered_;
  std::string why_;
};

}  // namespace sample
