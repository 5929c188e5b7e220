// Refunds: paying a debtor's credits (credit notes not used up, overpayments left by
// receipts) back by cheque, and taking a creditor's credit notes back as a receipt. The rows
// are gathered for one name; the chosen rows are settled through Payments records and one
// refund transaction (CPD to the debtor, CRC from the creditor) is written and posted, all in
// one abortable database transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"

enum class tRefundKind : uint8_t { kToDebtor, kFromCreditor };

// One credit of the name as the refund forms list it.
struct tCreditRow {
  static constexpr int16_t kOverpayment = 1;
  static constexpr int16_t kCreditNote = 2;
  int16_t type = 0;
  uint32_t reference = 0;    // the overpayment's Payments record, or the credit note
  tDate date = 0;
  double gross = 0;          // the credit available, positive
  std::string text;          // the receipt's or the debtor credit note's OurRef; a creditor's TheirRef
  uint32_t transaction = 0;  // whose stored rate the row was booked at: the note, or the receipt
  bool selected = true;
};

// The name's credits in the order the forms list them (a debtor's overpayments first).
std::vector<tCreditRow> GatherCredits(tRefundKind kind, const std::string& nameCode);
// The "Fetch" of a row by column: 0 its kind, 2 its date, 3 its amount, 4 its reference.
std::string CreditRowColumn(const tCreditRow& row, int16_t column);

// Whether the command may go on for the name and its rows: 0, or the message that stops it
// (86 not a debtor, 85 no debtor credit, 111 not a creditor, 110 no creditor credit).
int16_t RefundRefusal(tRefundKind kind, const std::string& nameCode, const std::vector<tCreditRow>& rows);

// What the refund form says.
struct tRefundEntry {
  tRefundKind kind = tRefundKind::kToDebtor;
  std::string nameCode;
  std::string bank;        // the bank account paid from or into
  std::string reference;   // the debtor refund's OurRef (a creditor refund takes the name's code)
  std::string description;
  std::string analysis;
  tDate date = 0;
  int16_t period = 0;
};

// Settles the selected rows and writes and posts the refund; its sequence number, or 0 with
// the refusal's text, the document then as it was.
uint32_t MakeRefund(const tRefundEntry& entry, const std::vector<tCreditRow>& rows, std::string* refusal);
