// CImportQIF reads a bank statement in the Quicken Interchange Format into statement lines
// for the import window, applying the allocation rules as it goes; CImportQBO (qboimport.h)
// reads OFX, QFX and QBO files on the same state. Nothing is written to the document: the
// transaction read and its detail lines live in memory until the window commits the lines.
//
// The file is read as it streams, one line at a time; every value is checked and a value
// that does not read is an error naming its line (the statement's lines made so far stay).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "banking/import/textimport.h"
#include "foundation/core/dates.h"
#include "platform/mactypes.h"

class CList;
class CSplit;
class CStatementLine;

// What the import window hands the readers.
struct tStatementSettings {
  std::string bankAccount;     // the account the statement is of
  std::string receiptAccount;  // default account of money in
  std::string paymentAccount;  // default account of money out
  bool swapPayeeAndMemo = false;
  bool matchExisting = false;
  bool applyRules = true;
};

// Reader messages of list 138 beside the engine's.
enum : int16_t {
  kImportAmountUnreadable = 109,
  kImportAmountTooLarge = 110,
  kImportDateUnreadable = 111,
  kImportNoBankSection = 112,
  kImportNoAmount = 113,
  kImportNotClosed = 114,
  kImportNoPostedDate = 115,
  kImportOFXCut = 116,
  kImportXMLError = 117,
  kImportDoctypeRefused = 118,
  kImportTaxRateRefused = 119,  // a warning: not counted
  kImportNoDate = 120,
};

// The statement transaction being read.
struct tStatementTrn {
  uint16_t type = 0;  // "DI" until an amount is read, then "CR" or "CP"
  std::string description, toFrom, ourRef, nameCode, contra, flag;
  tDate transDate = 0;
  double gross = 0;  // positive
  int32_t matchedInvoice = 0;
  int32_t firstLine = 0;  // the file's line the transaction began on
  bool hasFields = false;
};

// One detail line of the transaction, made by a rule or with the default account.
struct tStatementDetail {
  std::string account, taxCode, description, flag;
  double gross = 0, tax = 0, debit = 0;
};

class CImportQIF : public CImport {
 public:
  // Detail fields StashDetail and StashSmart take.
  enum : int16_t {
    kDetailAccount = 6,
    kDetailTaxCode = 9,
    kDetailGross = 10,
    kDetailTax = 11,
    kDetailDebit = 12,
    kDetailDescription = 14,
    kDetailFlags = 23,
  };
  static constexpr int16_t kDetailFile = 6;

  // The scanner over the file (format 1) and the empty transaction; the window then sets
  // the line list, the settings and the date range.
  void IImport(CTextFile* file, CFileList* list) override;
  void Dispose() override;
  bool Import(tImportControlBlock* block) override;
  int32_t Validate() override;
  // True: the transaction is to be skipped.
  virtual bool ApplyAutoSplit();
  // The text into field of the detail line (group, line), made when there is none; the
  // line, for the caller to set the rest.
  tStatementDetail& StashDetail(int16_t field, int16_t group, int16_t line,
                                const std::string& text);
  // Works out the tax code, the tax or the debit of every detail line of the group.
  void StashSmart(int16_t file, int16_t field, int16_t group) override;
  // Every message but the times, 82 and the refused tax rate counts.
  bool CountsAsError(int16_t message) const override;

  // The lines made, in the window's list.
  CList* lineList = nullptr;  // not owned
  CStatementLine* lastLine = nullptr;
  tStatementSettings settings;
  uint8_t sampleDateForm = 0;  // the built-in sample statement: day/month/year
  tDate dateFrom = 0, dateTo = 0;

 protected:
  // Clears the transaction for the next one, which begins at line.
  void StartTransaction(int32_t line);
  // The transaction read is complete: rules, the default detail line, the lines made, its
  // errors counted. dropSkipped: a skip rule leaves no line (the OFX reader).
  void EndTransaction(bool dropSkipped);
  // The amount by the QIF's or the OFX's rule into the transaction; false, the error
  // logged for the line, when it does not read.
  bool TakeAmount(std::string_view value, int32_t line, bool qif);
  // The detail line made when no rule made any: the default account by type.
  void MakeDefaultDetail(bool skipped);
  // Matches the first line against the document's transactions; true when matched.
  bool MatchExisting(CStatementLine* line);
  // The one transaction of the reference and amount; 0 when none or several.
  uint32_t MatchByReference() const;
  // Transactions on the bank of the date, direction, amount and payee, in sequence order.
  std::vector<uint32_t> MatchByDatePayeeAndAmount() const;
  // The transaction's one line on the bank: its record and reconciliation mark.
  bool BankLineOf(uint32_t sequence, int32_t& record, int32_t& mark) const;
  // Places a line: a first line after the list's last, a continuation after lastLine.
  void PlaceLine(CStatementLine* line);
  // The import's end: the progress closed, the finish logged; the answer.
  bool Finish(bool ok);
  bool TooManyErrors();
  void OpenProgress();

  tStatementTrn trn;
  std::vector<tStatementDetail> details;
  std::vector<uint16_t> detailKeys;  // group in the high byte, line in the low
  int16_t smartDepth = 0;
  bool monthFirst = true;
  std::set<uint32_t> matched_;  // existing transactions the statement's lines took
};
