// CTaxTab: the document's tax codes held in memory, one CTaxRate per TaxRate record, and
// everything the program asks of them: the rate of a code at a date, its control
// accounts, how a detail line's tax divides among the parts of a combined code and by
// type, the figures of the last tax return, and the defaults of a new document. Older
// documents' untyped codes are converted when the table is read.
//
// Codes are looked up from the last item to the first, letter case ignored; the first
// found from the end wins. Tables hold tens of codes, so every lookup is a linear walk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "model/ledgers/taxrate.h"
#include "platform/mactypes.h"

// What the tax table reads and writes of the open document's tables besides its own
// codes: the TaxRate records and the tax control accounts. The open document answers
// through its selections (taxdocument.h); with none bound every answer is that of an
// empty document. The document's PST account and sample flag are its globals.
class TaxDocument {
 public:
  virtual ~TaxDocument() = default;
  // Every TaxRate record as its image (fields 4 to 27), sorted by TaxCode.
  virtual std::vector<std::vector<unsigned char>> ReadTaxRecords();
  // Replaces every TaxRate record by these images, in order, as one session transaction.
  virtual void ReplaceTaxRecords(const std::vector<const unsigned char*>& images);
  // A TaxRate record's image with its SequenceNumber (0: not stored).
  struct StoredRate {
    uint32_t sequence = 0;
    std::vector<unsigned char> image;
  };
  // As ReadTaxRecords, with the records' sequence numbers; the base knows none.
  virtual std::vector<StoredRate> ReadStoredRates();
  // Rewrites each stored record in place by its sequence number, adds those with none (or
  // one no longer stored; their new numbers are filled in) and deletes the records not
  // named, as one session transaction; the base replaces all.
  struct RateToStore {
    uint32_t* sequence;
    const unsigned char* image;
  };
  virtual void RewriteTaxRecords(const std::vector<RateToStore>& rates);
  // The codes of the accounts whose System is the two-letter code, in key order.
  virtual std::vector<std::string> SystemAccounts(uint16_t system);
  // Makes the account a received-tax system account (Type CL, System GR, tax code "*")
  // with its department ledgers; false, changing nothing, when it is not found, is
  // already a system account or has departments.
  virtual bool MakeTaxReceivedAccount(ConstStringPtr account);
  // True when any detail line or account carries the code.
  virtual bool TaxCodeInUse(ConstStringPtr code);
};

// The open document's answers; never null (an empty document while none is bound).
TaxDocument& TaxDocumentOpen();
// Binds the open document's answers; null restores the empty document.
void SetTaxDocument(TaxDocument* document);

// The amounts of one detail line that tax is divided from.
struct tTaxLine {
  double gross = 0;
  double tax = 0;
  double expensedTax = 0;  // sales tax folded into the line's net
};

class CTaxTab : public CXList {
 public:
  void IList();
  CObject* Copy() override;  // deep; the copy counts as changed

  bool Changed() const { return changed; }
  void MarkChanged() { changed = true; }
  void CreateDefaults();
  bool ReadTaxRates();
  bool TransmogrifyTaxcodes();
  void WriteTaxRates();

  CTaxRate* NthRate(int32_t index) const;  // positions from 1
  bool Exists(ConstStringPtr code) const;
  CTaxRate* GetTaxRateRec(ConstStringPtr code) const;
  double GetTaxRate(ConstStringPtr code, tDate date) const;
  double GetTax1Rate(ConstStringPtr code, tDate date) const;
  double GetTax2Rate(ConstStringPtr code, tDate date) const;
  // The rate of a combined record's formula, its own code never counted twice.
  double CombinedRate(const CTaxRate& record, tDate date) const;
  StringPtr GetTaxPaidAccount(ConstStringPtr code, StringPtr out) const;
  StringPtr GetTaxRecAccount(ConstStringPtr code, StringPtr out) const;
  CTaxRate* HasSecondaryGST(ConstStringPtr code) const;
  bool IsSecondaryGST(ConstStringPtr code) const;
  CTaxRate* HasWET(ConstStringPtr code) const;
  bool UsingWET() const;
  bool IsUsedByCombinedTax(ConstStringPtr code) const;
  bool TableIncludesCombinedTaxes() const;
  bool ControlAccountUsed(ConstStringPtr account) const;
  bool ContainsAccount(ConstStringPtr account) const;

  void ClearScratchpad();
  bool Accumulate(ConstStringPtr code, double amount);
  bool AccumulateBaseTaxes(ConstStringPtr code, const tTaxLine& line, tDate date);
  // False, both parts 0 and the user told the code does not exist, when the table does
  // not hold the code (a table without codes lets every code through Exists).
  [[nodiscard]] bool CalculateByType(ConstStringPtr code, const tTaxLine& line, tDate date,
                                     double& type1Tax, double& type2Tax) const;

  void ClearPaidAndReceived();
  void RecordReceivedAmount(ConstStringPtr code, double tax, double net, double secondTierTax);
  void RecordPaidAmount(ConstStringPtr code, double tax, double net, double secondTierTax);
  void StoreReportCycle(ConstStringPtr code, int16_t start, int16_t end, tDate date);
  // Writes the rates back at once, so that an abortable transaction taking the rename back
  // leaves the table in memory ahead of the document: the abort then reads it again.
  void AccountRenamed(ConstStringPtr oldCode, ConstStringPtr newCode);

  // False, logged, when the base and every numbered variant up to 98 are taken.
  bool MakeUniqueTaxCode(ConstStringPtr base, StringPtr out) const;

 private:
  struct Chain;
  double RateIn(ConstStringPtr code, tDate date, Chain* chain) const;
  double FormulaRate(const CTaxRate& record, tDate date, Chain& chain) const;
  StringPtr AccountOf(ConstStringPtr code, bool paid, StringPtr out, Chain* chain) const;
  CTaxRate* AppendCode(ConstStringPtr code, ConstStringPtr name);
  void WriteItems();

  bool changed = false;
  bool renamedSinceRead = false;
  friend void TaxTableAfterAbort();
};

// The open document's tax table.
extern CTaxTab* gTaxTab;

// Called when an abortable transaction has been taken back: reads the open table again when
// an account rename reached it since it was read.
void TaxTableAfterAbort();

// Tells the user that no tax rate has the code.
void TaxRateMissingAlert(ConstStringPtr code);

// The name of the report document that guides the country's tax return, for the document's
// country; false with an empty name for a country without one.
bool GuideFormName(StringPtr name);
