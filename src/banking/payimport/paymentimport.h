// The payment import: receipts from customers and payments to suppliers read from a
// delimited text file through a Payments import map, each allocated to the invoices it pays.
// One line, or a run of lines that share a grouping value, makes one transaction; one column
// may hold several allocations separated by byte 29.
//
// Two passes. The check pass builds every transaction, checks it and locks the invoices it
// pays, inside a transaction of the journal that is always taken back, so that every number
// it draws (receipt numbers, a bank's cheque numbers) is drawn again by the import pass. The
// import pass runs only after a clean check and writes every transaction through the receipt
// builder inside one transaction of the journal: a refusal, an exception, Stop or a kill
// leaves the document as it was. The invoice locks are held until the importer goes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "banking/import/textimport.h"
#include "banking/textimport/importmap.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/heldrecord.h"
#include "receivables/allocation/distributedlock.h"

class CImportProgress;
class CNameTable;
class CSelection;
class CTransaction;
class CVariable;

// A text as the records take it: a P-string of at most 255 bytes.
struct tPText {
  explicit tPText(const std::string& text) { StdToP(text.substr(0, 255), bytes); }
  operator StringPtr() { return bytes; }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// One allocation: the invoice's reference as read (or "@" and the invoice's SequenceNumber
// for one the importer made) and the amount. Field 0 the reference, 1 the amount.
class CTempPayInfo : public CStructure {
 public:
  void Fetch(int16_t field, StringPtr text) override;
  void Stash(int16_t field, ConstStringPtr text) override;
  double RGross() const { return amount; }
  void WGross(double value);

  std::string reference;  // at most 31 bytes, cut on a whole character
  double amount = 0;      // to the cent
  int16_t record = 1;     // the map's allocation record number
  int16_t sub = 0;        // the sub-index within the transaction
};

// How a receipt's gross is spread over the name's invoices when the map leaves the invoice
// to be worked out.
enum : uint8_t {
  kCreditsAsNeeded = 0,  // credit notes only as far as the positive invoices need
  kCreditsInFull = 1,    // credit notes and overpaid invoices taken whole
  kCreditsSkipped = 2,   // credit notes left alone
};

// The options word of a Payments map.
enum : uint16_t {
  kPayByOurRef = 0x0001,
  kPayByTheirRef = 0x0002,
  kPayMethod2 = 0x0004,
  kPayMethod1 = 0x0008,
  kPayMethod0 = 0x0010,
};
uint8_t AllocationMethodOf(uint16_t options);

class CImportPayment : public CImport, public MDistributedLock {
 public:
  static constexpr int16_t kProgressForm = 9321;
  static constexpr int32_t kErrorLimit = 101;  // counted errors that end the run
  // The import messages this importer logs.
  enum : int16_t {
    kMsgContraMissing = 26, kMsgContraNotBank = 27, kMsgBadType = 28, kMsgPeriodNotOpen = 29,
    kMsgDetailsDontMatch = 31, kMsgNoName = 37, kMsgWrongNameType = 38, kMsgSundry = 40,
    kMsgNameCodeMissing = 42, kMsgBadDate = 45, kMsgTooComplex = 48, kMsgNoType = 54,
    kMsgCodeTooLong = 64, kMsgCodeCleaned = 65, kMsgNoInvoice = 71, kMsgOverpayCreditor = 72,
    kMsgTooManyDetails = 73, kMsgNegative = 78, kMsgNotPosted = 81, kMsgNotLocked = 85,
    kMsgBadExpression = 87, kMsgCurrency = 89, kMsgForeignOverpayment = 94,
    kMsgAmountUnreadable = 109, kMsgAmountTooLarge = 110, kMsgAmountFinerThanCents = 121,
  };
  static constexpr double kZero = 0.0001;        // amounts closer than this are equal
  static constexpr int16_t kMostSubFields = 9999;  // allocations of one transaction

  CImportPayment();
  ~CImportPayment() override;

  // The last Payments map, a scanner of its layout over the file, the column variables.
  void IImport(CTextFile* file, CFileList* list) override;
  // The same with the map given (the options window's).
  void IImportWithMap(CTextFile* file, CFileList* list, const CMapList& theMap);
  // The record-by-record feed's start: allocation method 1, no map.
  void Initialise();
  // Releases the invoice locks and the importer's parts, then the importer. One made on the
  // stack is released by its destructor instead.
  void Dispose() override;

  // Both passes; true when the import was made, or the user closed the window after it or
  // after a check. With a control block no window shows.
  bool Import(tImportControlBlock* block) override;
  // Checks the transaction of one group and, in the import pass, writes it; the errors.
  int32_t Validate() override;
  void StashSmart(int16_t table, int16_t field, int16_t record) override;
  bool StashCalculated(const CMapEntry& entry);
  void Preprocess(StringPtr text, int16_t table, int16_t field);
  // The record-by-record feed (tables 5 and 11; others ignored).
  void StartRecord(int16_t table, int16_t record);
  int32_t EndRecord(int16_t table);
  void StashField(int16_t table, int16_t field, int16_t record, const std::string& text);
  void StashDetail(int16_t field, int16_t record, int16_t sub, const std::string& text);
  // The one invoice a payment ("CP") or receipt ("CR") of the name pays by the reference;
  // 0 when none or several match.
  int32_t FindMatchingInvoice(uint16_t type, ConstStringPtr nameCode, ConstStringPtr reference);

  void LogError(int32_t line, int16_t message, ConstStringPtr extra = nullptr) override;
  void LogError(ConstStringPtr text) override;
  bool CountsAsError(int16_t message) const override;

  CMapList map;
  bool hasMap = false;
  CTransaction* trans = nullptr;  // the transaction being built (owned, with its selection)
  std::vector<CTempPayInfo> allocations;
  uint64_t fieldBits = 0;  // Payments fields given for allocation record 1
  int16_t depth = 0;       // of StashSmart
  int16_t currentSub = 0;  // the record-by-record feed's
  uint8_t method = kCreditsInFull;
  CImportProgress* progress = nullptr;  // the interactive run's window
  // The SequenceNumbers of the transactions the import pass wrote.
  std::vector<uint32_t> written;
  // Called after each transaction the import pass writes (tests: a kill there).
  static void (*afterWrite)(int32_t count);

 private:
  enum class PassEnd { kEnd, kStopped, kScanner, kTooMany, kFailed };
  PassEnd RunPass(int16_t passNumber);
  PassEnd RunGroups(int16_t passNumber);
  bool ReadLine(PassEnd& end);
  int16_t ApplyColumns(int16_t offset, std::string* groupValue);
  std::string ColumnText(int16_t column, int16_t table, int16_t field, bool keepBreaks);
  void StoreTransField(int16_t field, ConstStringPtr text);
  // An amount of the file read strictly in the document's number format: anything else
  // is logged against the line, which is refused. A formula's result (calculating_) may
  // carry more decimals and is rounded to the cent. Empty is 0.
  bool ReadAmount(std::string_view text, double& amount);
  bool TransFieldUsable(int16_t field) const;
  bool IsSet(int16_t field) const { return fieldsSet.test(size_t(field) & 255); }
  void MarkSet(int16_t field) { fieldsSet.set(size_t(field) & 255); }
  bool calculating_ = false;
  int32_t refusedAmountLine_ = -1;
  int16_t refusedAmountPass_ = -1;
  std::string refusedAmount_;
  CTempPayInfo* AllocationFor(int16_t record, int16_t sub);
  void WorkOutAllocations(int16_t record);
  uint16_t TypeCode() const;
  int32_t Write(const std::string& bankCurrency);
  bool Evaluate(const std::string& expression, int16_t subField, std::string& text);
  void SetColumnValues(int16_t subField);
  int16_t Wait();
  void EndWindow();
  void Release();

  // The invoice of the SequenceNumber, read; null when there is not exactly one. It stays
  // until the next is read.
  CTransaction* ReadInvoice(int32_t sequence);
  CSelection* selection_ = nullptr;  // owned: the transaction's
  std::unique_ptr<Held<CTransaction>> invoice_;
  CNameTable* names_ = nullptr;      // owned
  std::vector<CVariable*> columns_;  // in names_
  std::string failure_;              // why the import pass was taken back
  std::vector<int32_t> matched_;     // the invoice of each allocation, as Validate found it
  // What a pass reads over and over and it cannot change: the last bank account's kind and
  // currency, the last name's currency, and the selection and record the invoice searches
  // reuse. Known only while a pass runs.
  struct BankSeen {
    std::string code, currency;
    bool exists = false, isBank = false;
  };
  std::optional<BankSeen> bankSeen_;
  std::optional<std::pair<std::string, std::string>> nameCurrency_;  // code, currency
  CSelection* matchSelection_ = nullptr;  // owned
  CTransaction* matchRecord_ = nullptr;   // owned, of matchSelection_
  // The invoices the check pass matched, by group line: the import pass takes one again when
  // its type, name and reference are the same, and searches otherwise. What a search tests
  // (type, name, reference, status, hold, currency) no receipt the pass writes changes, and
  // the invoices it pays it holds locked since the check.
  struct CheckedMatch {
    uint16_t type;
    std::string name, reference;
    int32_t sequence;
  };
  std::vector<std::pair<int32_t, std::vector<CheckedMatch>>> checked_;
  size_t checkedCursor_ = 0;
  bool inPass_ = false;
  int32_t MatchAgain(uint16_t type, ConstStringPtr nameCode, const std::string& reference, size_t index);
  int32_t passErrors_ = 0;
  int16_t groupingIndex_ = 0;  // the grouping entry's position, 0 for none
};

// The transactions the interactive run wrote are shown in the transactions list; the list's
// layer fills this. None: nothing is shown.
struct PaymentImportHooks {
  void (*showNew)(uint32_t firstNewSequence) = nullptr;
};
extern PaymentImportHooks gPaymentImportHooks;
