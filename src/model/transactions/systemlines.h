// The lines the system adds to a transaction before it is written for posting: empty
// lines go, every line is stamped with the transaction's period and type, the other side
// of the entry is added (contra, bank or stock balancing line), tax that cannot be
// claimed moves into the cost of a purchase, one tax control line is added per tax rate,
// and an invoice in a foreign currency gets the lines that carry it in the base currency
// (its control's currency delta and unrealised gain, its other lines' base value). Added lines carry fDetail_system so that an edit, a cancellation or a duplicate
// can take them out again. Also the helpers that work on the same lines: reconciliation
// and shipping state, due dates, an account's tax code, money rounding, a plain line
// maker and the names of the transaction types.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CDetail;
class CStringTable;
class CSubFile;
class CTransaction;

// Line flags of this layer.
enum : uint16_t {
  kSystemLine = 0x8000,
  kStockJournalLine = 0x4000,
  kSystemLineTaxCounts = 0x0200,  // a system line whose tax still counts in the totals
  kTaxOverrideLine = 0x0010,
  kTaxControlLine = 0x0008,       // always with kSystemLine
};
// Transaction flag set whenever the expensed-tax pass runs.
inline constexpr int32_t kTransTaxesExpensed = 0x80000;

// What the system lines ask of the open document's accounts; with none bound there are
// no accounts.
class SystemLineQueries {
 public:
  virtual ~SystemLineQueries() = default;
  // The System field of the account with the code; 0 when there is none.
  virtual uint16_t AccountSystem(ConstStringPtr account);
};
SystemLineQueries& SystemLineDocument();
void SetSystemLineQueries(SystemLineQueries* queries);

// For its scope, the queries bound answer each account once: for a run that writes many
// transactions over the same few accounts and changes no account's System.
class StRunAccountSystems : public SystemLineQueries {
 public:
  StRunAccountSystems();
  ~StRunAccountSystems() override;
  StRunAccountSystems(const StRunAccountSystems&) = delete;
  StRunAccountSystems& operator=(const StRunAccountSystems&) = delete;
  uint16_t AccountSystem(ConstStringPtr account) override;

 private:
  SystemLineQueries& document;
  std::map<std::string, uint16_t> known;
};

// Completes the transaction (the string table is not used); returns the contra line it
// added, or null. A purchase with a line whose tax code the table does not hold is
// refused before anything changes: the user is told, refused (when given) is set and the
// answer is null.
CDetail* TransAddSystemLines(CTransaction& transaction, CSubFile& lines, CStringTable* unused,
                             int32_t statement, bool* refused = nullptr);
// False, with the user told, when a line of a purchase (CI, PO, CP) that is not a system
// line carries a tax code that the tax table lets through but does not hold.
bool PurchaseTaxCodesHeld(CTransaction& transaction, const CSubFile& lines);
// Drops lines without an account and stamps the others; debits less credits.
double CleanTransAndGetTotal(CTransaction& transaction, CSubFile& lines);
// The line for the other side of the entry, or null when none is added. A payment's or
// receipt's bank line holds the lines' net here; TransAddSystemLines brings it to what the
// lines come to with their tax once the tax control lines are in.
CDetail* AddContraAccount(CTransaction& transaction, CSubFile& lines, double total, int32_t statement,
                          int32_t stockLine);
// Moves tax that cannot be claimed into the cost of a purchase's lines, or back.
void ExpenseSalesTaxes(CTransaction& transaction, CSubFile& lines, bool expense);
// Fills the tax table's scratchpad from the lines.
void AccumulateGST(CTransaction& transaction, CSubFile& lines);
// One tax control line per scratchpad entry that is not negligible.
void AddGSTControlLines(CTransaction& transaction, CSubFile& lines);
// Takes out every system line and the expensed tax; the statement number of a removed
// bank line, or 0.
int32_t RemoveSystemDetailLines(CTransaction& transaction, CSubFile& lines);
void RemoveTaxOverrideLines(CSubFile& lines);
// Clears reconciliation and shipping state: for a duplicate, a re-entry, a cancellation
// or a recurring transaction raised again.
void ClearReconciliationFlags(CSubFile& lines);
// Writes the transaction, then its lines as the children of its sequence number, which
// it returns.
uint32_t WriteTransactionAndDetails(CTransaction& transaction, CSubFile& lines);
// Appends a new line with these values.
CDetail* AddSimpleLine(CSubFile& lines, ConstStringPtr account, double debit, double credit, double tax,
                       double gross, ConstStringPtr taxCode, uint16_t shortType, int16_t period);

// The amount to the hundredth, halves to the even hundredth, symmetric about 0.
double DollarRound(double amount);

// days of 0 or more: the date plus that many days, the time of day kept; -d: day d of the
// month after the date's.
tDate CalcDueDate(tDate date, int16_t days);

// The tax code of the account part of an "account-dept" code; empty when none.
void GetAccountTaxCode(ConstStringPtr account, StringPtr taxCode);

// The name of a transaction type for a column or title of the given width in points:
// the longest that fits, down to the two-letter code.
void TransTypeName(uint16_t shortType, StringPtr text, int16_t width);
