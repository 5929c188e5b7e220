// The opening balances of a new company's bank accounts: up to five real bank accounts
// (system BK, not for unbanked receipts, no currency of their own) in code order, each kept
// or removed from the new chart, its description changed and its balance at the end of the
// first open period entered. Accepted, the balances become one posted journal against the
// first SETUP account, each bank line reconciled by a finalised statement of its balance.
// The whole of it (removals, descriptions, journal, posting, statements) is one abortable
// database transaction: a refusal anywhere takes it all back and is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "framework/forms/form.h"

// One row of the window as the user left it.
struct tOpeningBalance {
  std::string code;
  std::string description;
  double amount = 0;
  bool use = true;
  bool overdrawn = false;
};

class COpeningBalForm : public CForm {
 public:
  static constexpr int16_t kForm = 26934;
  static constexpr int kRows = 5;
  enum : int16_t { kLaterOK = 1, kCancel = 2, kPrompt = 3, kOK = 4, kNote = 33 };
  // The items of row r (from 0).
  static constexpr int16_t kUse[kRows] = {5, 13, 18, 23, 28};
  static constexpr int16_t kCode[kRows] = {6, 14, 19, 24, 29};
  static constexpr int16_t kDescription[kRows] = {7, 15, 20, 25, 30};
  static constexpr int16_t kAmount[kRows] = {8, 16, 21, 26, 31};
  static constexpr int16_t kOverdrawn[kRows] = {9, 17, 22, 27, 32};

  void Setup(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

  // The window's height for a number of rows.
  static int32_t HeightForRows(int rows);
  int RowCount() const { return int(codes.size()); }

 private:
  void RowEnabling(int row);
  std::vector<std::string> codes;
};

// The real bank accounts the window offers, in code order, at most five: code and
// description.
std::vector<std::pair<std::string, std::string>> OpeningBalanceAccounts();

// Removes the unused accounts, renames the kept ones and posts the balances as one journal
// dated `end` (the first open period's end), reconciled; one abortable transaction. False,
// nothing written, with the text in why when anything was refused.
bool ApplyOpeningBalances(const std::vector<tOpeningBalance>& rows, tDate end, std::string* why);

// Runs the window modally over the open document; the road's hook.
void RunOpeningBalances(tDate firstPeriodEnd);
