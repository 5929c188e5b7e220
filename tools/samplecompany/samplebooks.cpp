// The sample company's transactions, entered through the model's transaction and detail
// records and posted by the posting engine.
#include "samplebooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "posting/checks/repairs.h"
#include "schema/schema.h"

namespace sample {

namespace {

// Passed with the transaction's date to CalcDueDate for each transaction, whatever its type; no
// key of a section changes it.
constexpr int16_t kDueDays = 20;

// Callers reuse one buffer for several fields, so what out held before is gone after each call.
void ToP(const std::string& text, StringPtr out) { StdToP(text, out); }

// Packs the first two letters with the first in the high byte: "DI" is 0x44 and 0x49, giving
// 0x4449. The text must hold at least two characters, so Enter calls this only once the type is
// found in its list.
uint16_t ShortType(const std::string& type) {
  return uint16_t((uint8_t(type[0]) << 8) | uint8_t(type[1]));
}

}  // namespace

// Scans the account file and stops at the first match, because the loop also ends once found is
// filled. An account whose record fails to read is passed over.
std::string FirstAccountOf(uint16_t system) {
  std::string found;
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = new CAccount;
  account->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection() && found.empty(); selection->NextRecord()) {
    account->Read();
    Str255 code;
    // The comma expression first has RCode fill code, then hands the filled buffer to PToStd.
    if (account->ReadError() == 0 && account->RSystem() == system) found = PToStd((account->RCode(code), code));
  }
  account->Dispose();
  selection->Dispose();
  return found;
}

namespace {

// Calls read with the product of the code; false when there is none.
bool ReadProduct(const std::string& code, const std::function<void(CProduct&)>& read) {
  // The callback runs while the product's record is loaded. The product is disposed of before this
  // returns, so read must copy out whatever it needs and keep no reference to it.
  bool found = false;
  CSelection* selection = CSelection::New(kProductFile, "");
  auto* product = new CProduct;
  product->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection() && !found; selection->NextRecord()) {
    product->Read();
    Str255 held;
    product->RCode(held);
    // The match is exact, case included. Only the first product with the code is read, since found
    // ends the loop.
    if (product->ReadError() != 0 || PToStd(held) != code) continue;
    found = true;
    read(*product);
  }
  product->Dispose();
  selection->Dispose();
  return found;
}

// The name's receivables or payables control account, as the entry window takes it.
std::string ControlAccountOf(ConstStringPtr code, bool receivables) {
  // Starts as an empty Pascal string, so when no name is read the answer is empty, which Enter
  // reports as a missing control account.
  Str255 account = {0};
  Records().ReadName(code, [&](CName& name) { receivables ? name.RAccRec(account) : name.RAccPay(account); });
  return PToStd(account);
}

}  // namespace

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  // Text of blanks alone ends here; past this point a character to keep exists, so the search for
  // the last one can't fail. The "\r" in the set drops the end of a line written with CRLF.
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  // Takes the cells that end in a bar; the piece after the last bar is added below. So "A | B |"
  // gives three cells, the last one empty, and a line without a bar gives one.
  for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
    cells.push_back(Trimmed(line.substr(start, bar - start)));
  cells.push_back(Trimmed(line.substr(start)));
  return cells;
}

bool Amount(const std::string& text, double* amount) {
  if (text.empty()) return false;
  char* end = nullptr;
  *amount = std::strtod(text.c_str(), &end);
  // The text is a number only if strtod stopped at its very end: "12.5" passes and "12x" does not.
  // The finite test refuses "inf", "nan" and a value too large for a double.
  return end != nullptr && *end == '\0' && std::isfinite(*amount);
}

bool KeyValue(const std::string& line, std::string* key, std::string* value) {
  // Splits at the first "=", so the value may itself contain more of them.
  size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  *key = Trimmed(line.substr(0, equals));
  *value = Trimmed(line.substr(equals + 1));
  return true;
}

// Always answers false, so a caller can set the reason and fail in one statement. The line named
// is the one given to Begin, where the section starts.
bool Books::Fail(const std::string& why) {
  why_ = "transaction at line " + std::to_string(line_) + ": " + why;
  return false;
}

void Books::Begin(int line) {
  open_ = true;
  line_ = line;
  // Clears what the previous section left, so that nothing carries over. entered_ is kept on
  // purpose: later receipts and payments look up their invoices there.
  type_ = ref_ = date_ = name_ = contra_ = description_ = theirRef_ = currency_ = {};
  rate_ = 0;
  post_ = false;
  lines_.clear();
  pays_.clear();
}

// Only parses and stores; checks that involve several keys wait for Enter, so keys may come in any
// order. A repeated single key replaces the earlier value, while Line, Item and Pays add up.
bool Books::Entry(const std::string& text) {
  std::string key, value;
  if (!KeyValue(text, &key, &value)) return Fail("a line is \"Key = value\"");
  if (key == "Type") type_ = value;
  else if (key == "Ref") ref_ = value;
  else if (key == "Date") date_ = value;
  else if (key == "Name") name_ = value;
  else if (key == "Contra") contra_ = value;
  else if (key == "Description") description_ = value;
  else if (key == "TheirRef") theirRef_ = value;
  else if (key == "Currency") currency_ = value;
  else if (key == "Rate") {
    if (!Amount(value, &rate_) || rate_ <= 0) return Fail("a rate is a number above 0");
  } else if (key == "Post") {
    if (value != "yes" && value != "no") return Fail("Post is yes or no");
    post_ = value == "yes";
  } else if (key == "Line") {
    std::vector<std::string> cells = Cells(value);
    Line line;
    // The count is tested first, so cells[2] is read only when it exists.
    if (cells.size() < 3 || cells.size() > 4 || !Amount(cells[2], &line.amount))
      return Fail("a line is \"Account | Description | Amount | TaxCode\"");
    line.account = cells[0];
    line.description = cells[1];
    if (cells.size() == 4) line.taxCode = cells[3];
    lines_.push_back(line);
  } else if (key == "Item") {
    std::vector<std::string> cells = Cells(value);
    Line line;
    // All three cells are required, so an item without tax still ends in a bar, as in "W1 | 2 |".
    // Enter fills the account, description and amount from the product.
    if (cells.size() != 3 || cells[0].empty() || !Amount(cells[1], &line.quantity) || line.quantity <= 0)
      return Fail("an item line is \"Product | Quantity | TaxCode\" with a quantity above 0");
    line.item = cells[0];
    line.taxCode = cells[2];
    lines_.push_back(line);
  } else if (key == "Pays") {
    Payment payment;
    size_t blank = value.find(' ');
    // "1001 50" gives the reference 1001 and the amount 50. Without a blank the whole value is the
    // reference and the amount stays 0, which Enter replaces by what is owed.
    payment.ref = value.substr(0, blank);
    if (blank != std::string::npos && !Amount(Trimmed(value.substr(blank)), &payment.amount))
      return Fail("Pays is \"Ref [Amount]\"");
    pays_.push_back(payment);
  } else {
    return Fail("no transaction key " + key);
  }
  return true;
}

// Reference and type together identify an entry, so a sale and a purchase may share a reference.
// The pointer is into entered_ and holds only until the next push_back there.
Books::Entered* Books::Find(const std::string& ref, const std::string& type) {
  for (Entered& entered : entered_)
    if (entered.ref == ref && entered.type == type) return &entered;
  return nullptr;
}

bool Books::End() {
  if (!open_) return true;
  // Cleared before entering, so a section is entered at most once and a second call to End does
  // nothing.
  open_ = false;
  return Enter();
}

// Works in stages: check the keys and resolve accounts, payments and products, then build and
// write the transaction, then update the invoices it pays. Up to the first selection a failure can
// simply return; after it, failures inside the build go through good so that the records are still
// disposed of.
bool Books::Enter() {
  static const char* const kTypes[] = {"DI", "CI", "CR", "CP", "JN", "QU", "SO", "PO"};
  bool known = false;
  for (const char* type : kTypes) known = known || type_ == type;
  if (!known) return Fail("no transaction type \"" + type_ + "\"");
  if (ref_.empty()) return Fail("no Ref");
  const uint16_t shortType = ShortType(type_);
  const bool receipt = type_ == "CR", payment = type_ == "CP", journal = type_ == "JN";
  Str255 p;
  ToP(date_, p);
  const tDate date = ParseDMYDate(p);
  const tPeriod period = date == 0 ? 0 : gPeriods.FindPeriod(date, false);
  // A date that does not parse is 0 and is given period 0, so it fails here with those outside the
  // range from the first open to the current period.
  if (period == 0 || period < gPeriods.FirstOpen() || period > gPeriods.CurrentPeriod())
    return Fail("the date \"" + date_ + "\" is in no open period");
  if (!name_.empty()) {
    ToP(name_, p);
    if (!Records().NameCodeExists(p)) return Fail("no name " + name_);
  }
  if (!pays_.empty() && !((receipt || payment) && post_ && !name_.empty()))
    return Fail("only a posted receipt or payment of a name pays invoices");
  if (!currency_.empty()) {
    ToP(currency_, p);
    if (!IsGoodForeignCurrency(p) || rate_ <= 0) return Fail("a foreign currency needs its record and a Rate");
  }
  // An invoice and the receipt or payment of invoices go to the name's own control
  // account, as the entry window books them.
  std::string control;
  if (type_ == "DI" || type_ == "CI" || !pays_.empty()) {
    ToP(name_, p);
    // Sales invoices and receipts take the receivables account, purchases and payments the
    // payables one.
    control = ControlAccountOf(p, type_ == "DI" || receipt);
    if (control.empty()) return Fail("the name " + name_ + " has no control account");
  }
  // A Contra given in the section wins. Journals, quotes and orders have no default and keep it
  // empty.
  if (contra_.empty()) {
    if (type_ == "DI" || type_ == "CI") contra_ = control;
    else if (receipt || payment) contra_ = FirstAccountOf(TwoLetterCode("BK"));
  }

  // What the invoices paid are owed, and the receipt's line to the control account.
  double paidTotal = 0;
  const std::string invoiceType = receipt ? "DI" : "CI";
  for (Payment& pay : pays_) {
    Entered* invoice = Find(pay.ref, invoiceType);
    if (invoice == nullptr || !invoice->post) return Fail("pays no posted invoice " + pay.ref);
    const double owed = invoice->gross - invoice->paid;
    // With a gross of 115 and 40 already paid, 75 is owed, and that becomes the amount when none
    // is given. The amount is stored back into pays_ because the updates after writing use it.
    if (pay.amount == 0) pay.amount = owed;
    // Half a cent of slack absorbs binary rounding in the sums: 75.004 passes against 75, 76 does
    // not. An invoice already paid in full leaves 0 and is refused as well.
    if (pay.amount <= 0 || pay.amount > owed + 0.005) return Fail("pays more than is owed on " + pay.ref);
    paidTotal += pay.amount;
  }
  if (!pays_.empty()) {
    if (!lines_.empty()) return Fail("a receipt or payment of invoices has no lines of its own");
    // One line carries the total of all the invoices to the control account, with no tax code, so
    // no tax is added to it.
    lines_.push_back({control, description_, {}, paidTotal, {}, 0, 0});
  }
  if (lines_.empty()) return Fail("no lines");
  const bool sale = type_ == "DI" || type_ == "QU" || type_ == "SO";
  for (Line& line : lines_) {
    if (line.item.empty()) continue;
    if (!sale) return Fail("item lines are for sales, quotes and orders");
    const bool found = ReadProduct(line.item, [&](CProduct& product) {
      Str255 account;
      product.RSalesAcct(account);
      line.account = PToStd(account);
      line.description = product.RLongDesc();
      // A sales order ships only what is in stock of a stocked product.
      const bool stocked = type_ == "SO" && product.TestFlags(CProduct::kStocked) != 0;
      // Ordering 10 with 4 in stock ships 4, and a negative stock ships 0. Entry has made sure the
      // quantity is above 0, so the bounds of the clamp are in order.
      line.shipped = stocked ? std::clamp(product.RSOHCurrent(), 0.0, line.quantity) : line.quantity;
      bool inclusive = false;
      // The price is asked for at the quantity ordered, but the amount covers only what ships: 10
      // ordered and 4 shipped at 2.50 makes 10.00.
      line.amount = DollarRound(line.shipped * product.RUnitPrice('A', kPriceCharged, line.quantity, &inclusive, false));
    });
    if (!found) return Fail("no product " + line.item);
    if (line.account.empty()) return Fail("the product " + line.item + " has no sales account");
  }

  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->New();
  // The stored type has a third letter for some kinds: DI becomes DII and CI becomes CII, and with
  // invoices paid CR becomes CRD and CP becomes CPC. The detail lines still use the two-letter
  // shortType.
  std::string stored = type_;
  if (type_ == "DI" || type_ == "CI") stored += "I";
  if (!pays_.empty()) stored += receipt ? "D" : "C";
  ToP(stored, p), trans->WType(p);
  ToP(ref_, p), trans->WOurRef(p);
  ToP(theirRef_, p), trans->WTheirRef(p);
  ToP(name_, p), trans->WDebtorCreditor(p);
  if (!name_.empty()) {
    Str255 named = {0};
    // Relies on p still holding the name's code from the WDebtorCreditor line above; another ToP
    // into p between them would look up the wrong name.
    Records().ReadName(p, [&](CName& name) { name.RName(named); });
    trans->WToFor(named);
  }
  ToP(description_, p), trans->WDescription(p);
  ToP(contra_, p), trans->WContra(p);
  trans->WTransDate(date);
  trans->WEnterDate(date);
  trans->WDueDate(CalcDueDate(date, kDueDays));
  trans->WPeriod(int16_t(period));
  if (!currency_.empty()) {
    ToP(currency_, p), trans->WCurrency(p);
    trans->WExchangeRate(rate_);
  }

  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* details = new CSubFile;
  details->ISubFile(detailSelection, kDetailFile);
  double gross = 0, tax = 0, debits = 0, credits = 0;
  bool good = true;
  for (const Line& line : lines_) {
    Str255 account, code, text;
    ToP(line.account, account);
    ToP(line.taxCode, code);
    double lineTax = 0;
    // code[0] is the length byte of the Pascal string, so 0 means no tax code.
    if (!journal && code[0] != 0) {
      CTaxRate* rate = gTaxTab ? gTaxTab->GetTaxRateRec(code) : nullptr;
      if (rate == nullptr || rate->RType() == kTaxCombined) {
        good = Fail("no single tax code " + line.taxCode);
        break;
      }
      // Tax is rounded line by line, so the transaction's tax is the sum of rounded amounts:
      // 200.00 at a rate of 0.125 gives 25.00 and a line total of 225.00.
      lineTax = DollarRound(line.amount * rate->EffectiveTaxPrimaryRate(date, *gTaxTab));
    }
    CDetail* made = nullptr;
    if (journal) {
      // The sign picks the side: 50 is a debit of 50, and -50 is a credit of 50 with no debit.
      const double debit = line.amount > 0 ? line.amount : 0, credit = line.amount < 0 ? -line.amount : 0;
      made = AddSimpleLine(*details, account, debit, credit, 0, std::fabs(line.amount), code, shortType,
                           int16_t(period));
      debits += debit;
      credits += credit;
    } else {
      made = AddSimpleLine(*details, account, 0, 0, lineTax, line.amount + lineTax, code, shortType, int16_t(period));
      made->WNet(line.amount, shortType);
    }
    ToP(line.description, text);
    made->WDescription(text);
    made->WDate(date);
    if (!line.item.empty())
      ReadProduct(line.item, [&](CProduct& product) {
        ToP(line.item, text);
        made->WStockCode(text);
        // Priced with the quantity asked for, as the amount was in the check above; the stock
        // quantity written next is what ships.
        made->CalcPricing(shortType, product, 'A', false, line.quantity);
        made->WStockQty(line.shipped);
        if (type_ == "SO" || type_ == "QU") {
          made->WOrderQty(line.quantity);
          made->CalcOrderGross(shortType, date);
        }
      });
    gross += line.amount + lineTax;
    tax += lineTax;
  }
  // Tested only while good, so an earlier failure keeps its own message. The tolerance is under
  // half a cent, for rounding in the two sums.
  if (good && journal && std::fabs(debits - credits) >= 0.005) good = Fail("the journal does not balance");
  uint32_t sequence = 0;
  if (good) {
    // A balanced journal's signed lines add up to about 0, so its gross is the debit side: lines
    // of 100 and -100 give 100.
    trans->WGross(journal ? debits : gross);
    trans->WGSTAmount(tax);
    if (!pays_.empty()) trans->WAmtPaid(paidTotal);
    bool refused = false;
    TransAddSystemLines(*trans, *details, nullptr, 0, &refused);
    if (refused) good = Fail("a tax code of a line is not held");
  }
  // Reached with good only when no line and no system line was refused. The sequence number links
  // the payment records and Post to this transaction.
  if (good) sequence = WriteTransactionAndDetails(*trans, *details);
  // Runs on success and failure alike, which is why the early return comes only after it.
  details->DisposeAll();
  detailSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  if (!good) return false;

  // The invoices paid, as the receipt and payment windows record them.
  for (const Payment& pay : pays_) {
    // Found again without a null test: the check above passed for each payment and entered_ has
    // not changed since.
    Entered* invoice = Find(pay.ref, invoiceType);
    invoice->paid += pay.amount;
    WriteNew<CPayment>(kPaymentsFile, [&](CPayment& record) {
      record.WInvoice(int32_t(invoice->sequence));
      record.WCash(int32_t(sequence));
      record.WGross(pay.amount);
    });
    CSelection* invoices = CSelection::New(kTransactionFile, "");
    auto* record = new CTransaction;
    record->IRecord(invoices);
    invoices->AllRecords();
    for (invoices->FirstRecord(); !invoices->EndSelection(); invoices->NextRecord()) {
      if (invoices->SequenceNumber() != invoice->sequence) continue;
      record->ReadWithLock();
      // Writes the running total over all receipts so far, not this one's share: 40 paid earlier
      // and 75 now store 115.
      record->WAmtPaid(invoice->paid);
      record->WDatePaid(date);
      record->WriteCombined();
      record->Unlock();
      break;
    }
    record->Dispose();
    invoices->Dispose();
  }
  // Added last, so only a transaction written in full can be paid or posted later. Its paid amount
  // starts at 0 and grows with the receipts that follow.
  entered_.push_back({ref_, type_, sequence, gross, 0, post_});
  return true;
}

bool Books::Post() {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->ClearSelection();
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  int32_t marked = 0;
  // The scan restarts for each marked entry, so transactions join the selection in the order they
  // were entered, not in the order of the file.
  for (const Entered& entered : entered_) {
    if (!entered.post) continue;
    ++marked;
    for (all->FirstRecord(); !all->EndSelection(); all->NextRecord())
      if (all->SequenceNumber() == entered.sequence) {
        selection->AddToSelection(all->RecordNumber());
        break;
      }
  }
  all->Dispose();
  // With nothing marked the engine is not called and this counts as success; the completion step
  // below still runs.
  const bool posted = marked == 0 || PostTransactions(selection, 0, -1);
  selection->Dispose();
  if (!posted) {
    why_ = "posting refused:";
    for (const PostingReport& report : LastPostingMessages()) why_ += " " + report.text;
    return false;
  }
  // Invoices paid in full are complete, as after the receipts that paid them.
  int32_t completed = 0;
  if (FixInvoiceCompletion(&completed) != noErr) {
    why_ = "the paid invoices could not be marked complete";
    return false;
  }
  return true;
}

}  // namespace sample
