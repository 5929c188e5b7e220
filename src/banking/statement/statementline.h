// One line of an imported bank statement, as the statement readers and importer scripts make
// it, the statement grid edits it and the commit writes it. A statement transaction is a group
// of consecutive lines: the first (split index 0) carries the statement's data, each
// continuation (split index 1, 2, ...) a further part of the same amount.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

#include <cstddef>
#include <string>

class CTempChqInfo;

// Stores the text in a P-string field of size bytes (a line's, say), cut on a whole UTF-8 character.
void StoreFieldText(const std::string& text, unsigned char* field, size_t size);

class CStatementLine : public CStructure {
 public:
  static constexpr uint16_t kReceipt = 0x4352;  // "CR": money in
  static constexpr uint16_t kPayment = 0x4350;  // "CP": money out

  // The copy duplicates the whole line, its allocation too.
  CObject* Copy() override;
  // Disposes of the allocation with the line.
  void Dispose() override;

  bool IsFirst() const { return splitIndex == 0; }
  double AbsoluteAmount() const { return amount < 0 ? -amount : amount; }
  bool HasExistingBankLine() const { return existingBankLine >= 0; }
  // Takes the allocation (the previous one is disposed of); null clears it.
  void SetAllocation(CTempChqInfo* entry);

  uint16_t type = kReceipt;
  int16_t splitIndex = 0;
  Str255 memo = {0};
  Str255 payee = {0};
  unsigned char reference[12] = {0};  // up to 11 characters
  tDate date = 0;
  double amount = 0;  // positive money in, negative money out; the same on every line of a group
  uint8_t autoAllocated = 0;  // the allocation came from a rule
  uint8_t skip = 0;
  uint8_t reconcile = 0;
  uint8_t error = 0;             // the last commit check failed on this line
  uint8_t matched = 0;           // stands for an existing transaction (and is skipped)
  // Record number of a matched existing bank detail line; record 0 is a line like any other.
  static constexpr int32_t kNoBankLine = -1;
  int32_t existingBankLine = kNoBankLine;
  unsigned char account[14] = {0};  // account-department code, up to 13 characters
  double lineAmount = 0;            // positive: this line's part of the amount
  unsigned char name[12] = {0};     // customer or supplier code, up to 11 characters
  CTempChqInfo* allocation = nullptr;  // owned; null when the line pays no invoices
};
