// Matching bank statement lines and entered transactions against the auto-allocation
// rules: whether one rule fits a line, the first rule that does, and the cache of posted
// unpaid invoices a rule may pay.
#pragma once

#include <cstdint>
#include <string>

class CSplit;

// A line to match: its kind ("CR" a receipt, "CP" a payment, any other code neither), its
// texts and its amount.
struct tSplitLine {
  uint16_t kind = 0;
  std::string memo, name, ref, contra;
  double amount = 0;
};

// Whether the rule fits the line. A rule matching an outstanding invoice remembers it in
// the rule's matchedInvoice.
bool IsMatchFor(CSplit& rule, const tSplitLine& line);

// The first rule, by descending priority, that fits the line and applies to its kind; null
// for none or without a document. The rule belongs to the rules kept here: it stays valid
// until the next call, the rules' table changing, or the document closing.
CSplit* FindSplit(const tSplitLine& line);

// Whether a rule with the flag for outstanding invoices looks invoices up in the cache (on
// at start) or searches the transactions afresh.
extern bool gFuzzyInvoiceMatching;

// Makes the outstanding-invoice cache afresh from the open document's posted unpaid
// invoices ("DII" and "CII").
void GenerateOutstandingInvoiceCache();
// The sequence number of the one cached invoice of the type ("DI" or "CI") whose
// outstanding amount is the amount and whose reference or name the texts show (or, when
// no invoice shows in them, the one invoice of that amount); 0 when there is not exactly
// one.
int32_t FindMatchingInvoiceInCache(uint16_t type, const std::string& text, const std::string& ref, double amount);
// How many invoices the cache holds; -1 when there is none.
int32_t OutstandingInvoiceCacheSize();
// Forgets the cache and the kept rules (a test; the program forgets them when the
// document changes).
void ForgetAutoSplitCaches();
