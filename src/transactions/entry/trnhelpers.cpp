// The item line's control account and department, the stock shortfall warning, and the
// committed-quantities cache of sales orders. Accounts and ledgers are read from the open
// document; every question shown names the item and the account so the user can mend the
// item's set-up rather than the line.
#include "transactions/entry/trnhelpers.h"

#include <cstring>
#include <string>

#include "app/document/globals.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/codechecks.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docsettings.h"
#include "model/ledgers/ledger.h"
#include "model/business/product.h"
#include "model/records/recordqueries.h"
#include "model/business/stock.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/stockeffects.h"
#include "schema/schema.h"

// Compiled in one unit with the library's other files: a namespace of its own.
namespace trnhelp {

// The item flags the control account rules read.
constexpr int32_t kItemAccountsTakeDept = 0x20;
constexpr int32_t kItemSalesAccountTakesDept = 0x40;
constexpr int32_t kItemBuiltWhenShort = 0x800;
// An account's Flags bit that keeps its lines out of the prompt-payment discount.
constexpr int16_t kAccountNotDiscountable = 0x20;
// Departments are cut to this many characters, both when read from the field or text and when a
// choice is written back.
constexpr int kDeptChars = 6;
// A holding that falls below zero by no more than this counts as zero, so rounding in fractional
// quantities raises no warning.
constexpr double kShortfallTolerance = 0.00001;
constexpr int16_t kMessageSystemAccount = 53;
constexpr int16_t kMessageCOGSDept = 126;

bool IsSaleType(short type) { return SellsItems(uint16_t(type)); }
bool IsPurchaseType(short type) { return BuysItems(uint16_t(type)); }

// Byte 0 of a Pascal string is its length and the text starts at byte 1. An empty code searches no
// bytes and gives false.
bool HasDash(ConstStringPtr code) { return std::memchr(code + 1, '-', code[0]) != nullptr; }

bool LedgerExists(ConstStringPtr concat) {
  if (concat[0] == 0) return false;
  CSelection* ledgers = CSelection::New(kLedgerFile, "");
  if (ledgers == nullptr) return false;
  // The search goes through the index on the concatenated code. If that field is not indexed, the
  // answer is false whatever the ledgers hold.
  const bool found = ledgers->IsIndexed(CLedger::kConcat) &&
                     ledgers->Exists(ledgers->KeyNumber(CLedger::kConcat), concat) > 0;
  ledgers->Dispose();
  return found;
}

// What the line takes from its control account.
struct tAccountFacts {
  // These defaults are what a missing account reads as: not departmentalised, open to the
  // discount, not a system account and with security level 0.
  bool found = false;
  bool departmentalised = false;
  bool notDiscountable = false;
  uint16_t system = 0;
  int16_t securityLevel = 0;
};

tAccountFacts ReadAccountFacts(ConstStringPtr code) {
  tAccountFacts facts;
  Str255 account;
  ExtractAccount(code, account);
  // The facts are copied out inside the callback, so the account record is not needed once this
  // returns.
  Records().ReadAccount(account, [&](CAccount& record) {
    facts.found = true;
    facts.departmentalised = record.IsDepartmentalised();
    facts.notDiscountable = record.TestFlags(kAccountNotDiscountable);
    facts.system = record.RSystem();
    facts.securityLevel = record.GetShort(CAccount::kSecurityLevel);
  });
  return facts;
}

// The document's word for departments, as the product set-up names it.
std::string DepartmentWord() {
  Str255 word;
  gGlobals.Text(6, gtext::kProductDeptName, word);
  return word[0] != 0 ? PToStd(word) : std::string("Salesperson");
}

std::string FieldText(CXEditText* field, int chars) {
  Str255 text;
  text[0] = 0;
  // The size passed includes the length byte, hence chars + 1. The clamp below keeps the limit
  // even if more comes back, and a null field gives an empty string.
  if (field) field->GetPString(text, size_t(chars + 1));
  if (text[0] > chars) text[0] = uint8_t(chars);
  return PToStd(text);
}

}  // namespace trnhelp

void GetProdControlAcct(CProduct* item, unsigned char* code, short type, unsigned char costAccount) {
  using namespace trnhelp;
  // An empty code is the sign that no account applies, so it is set before anything can return.
  code[0] = 0;
  if (item == nullptr) return;
  // Sales use the sales account whether or not the item is stocked. Otherwise a stocked item uses
  // its stock account, unless costAccount asks for the cost of goods, which unstocked items use
  // anyway. A journal whose cost account is empty falls back to the sales account.
  if (IsSaleType(type)) {
    item->RSalesAcct(code);
  } else if (item->TestFlags(CProduct::kStocked) && !costAccount) {
    item->RStockAcct(code);
  } else {
    item->RCOGSAcct(code);
    if (code[0] == 0 && uint16_t(type) == kJN) item->RSalesAcct(code);
  }
}

bool InsertAccountX(CDetail* line, short type, tQuiet quiet, CXEditText* departmentField,
                    unsigned char* departmentText, CProduct* item) {
  using namespace trnhelp;
  // A false return does not undo what was already written: the line may hold the plain account,
  // its discount flag and its security level while the department or system-account check failed.
  if (line == nullptr || item == nullptr) return false;
  // A second pass comes only after the user has chosen a department, and it works everything out
  // again with that choice.
  for (;;) {
    Str255 jobCode;
    line->RJobCode(jobCode);
    // Under extended job costing, a purchase line with a job is charged to the cost account
    // instead of going into stock.
    const bool costAccount = DocSettings().extendedJobCosting && jobCode[0] != 0;
    Str255 code;
    GetProdControlAcct(item, code, type, costAccount);
    if (code[0] == 0) return false;

    line->WAccount(code);
    const tAccountFacts account = ReadAccountFacts(code);
    line->SetFlags(fDetail_discountable, account.notDiscountable ? 0 : fDetail_discountable);
    line->SetShort(CDetail::kSecurityLevel, account.securityLevel);

    const bool needsDept =
        (IsPurchaseType(type) && item->TestFlags(kItemAccountsTakeDept)) ||
        (IsSaleType(type) && item->TestFlags(kItemAccountsTakeDept | kItemSalesAccountTakesDept));
    if (!needsDept) {
      // The flag says that the account carries a department, so it is cleared when the item asks
      // for none.
      line->SetFlags(fDetail_salesperson_dept, 0);
    } else if (account.departmentalised && !HasDash(code)) {
      // The edit field comes first, and departmentText is consulted only when the field is missing
      // or empty.
      std::string dept = FieldText(departmentField, kDeptChars);
      if (dept.empty() && departmentText) dept = PToStd(departmentText).substr(0, kDeptChars);
      // The account and department are joined by a dash, so account 4000 with department NY
      // becomes 4000-NY, and a ledger with exactly that code must exist.
      Str255 accDept;
      CopyPString(code, accDept);
      ConcatCtoPString(accDept, "-");
      ConcatCtoPString(accDept, dept.c_str());
      if (!LedgerExists(accDept)) {
        if (quiet) return false;
        SetAlertParams(DepartmentWord());
        const int16_t answer = SimpleAlert(
            "The ^0 department is not valid for the sales/purchase control account for this item. Do "
            "you want to choose a ^0 department now?",
            "", 3, nullptr, "Choose...", "Try Again");
        // Only the first button leads on to choosing a department; any other answer gives up with
        // false.
        if (answer != 1) return false;
        Str255 chosen;
        chosen[0] = 0;
        if (!CheckDept(accDept, chosen, 0)) return false;
        if (departmentField) {
          departmentField->SetTextPtr(reinterpret_cast<const char*>(chosen + 1), chosen[0]);
        } else if (departmentText) {
          // A caller passing departmentText must provide at least seven bytes, the length byte and
          // six characters, because the choice is written back into it.
          CopyPStringLL(chosen, departmentText, kDeptChars + 1);
        }
        continue;
      }
      // Selling a stocked item also touches its cost of goods account, so that account needs a
      // ledger for the same department. This is checked before the line takes the departmental
      // account.
      if (IsSaleType(type) && item->TestFlags(CProduct::kStocked) && item->TestFlags(kItemAccountsTakeDept)) {
        Str255 cogs;
        item->RCOGSAcct(cogs);
        ConcatCtoPString(cogs, "-");
        ConcatCtoPString(cogs, dept.c_str());
        if (!LedgerExists(cogs)) {
          if (!quiet) {
            Str255 itemCode, cogsAccount;
            item->RCode(itemCode);
            item->RCOGSAcct(cogsAccount);
            SetAlertParams(dept, PToStd(itemCode), PToStd(cogsAccount));
            StdAlert(2, kMessageCOGSDept);
          }
          return false;
        }
      }
      line->WAccount(accDept);
      line->SetFlags(fDetail_salesperson_dept, fDetail_salesperson_dept);
    }

    const uint16_t t = uint16_t(type);
    const bool invoiceOrOrder = t == kCI || t == kDI || t == kPO || t == kQU || t == kSO;
    // System accounts are refused on invoices, orders and quotes only; other types, such as
    // journals, may use them.
    if (invoiceOrOrder && SystemAccountType(account.system) != 0) {
      if (!quiet) StdAlert(2, kMessageSystemAccount);
      return false;
    }
    return true;
  }
}

void CheckStockHolding(CProduct* item, double change) {
  using namespace trnhelp;
  if (item == nullptr) return;
  const double onHand = item->RSOHCurrent();
  // The change is signed, negative for stock going out. With 3 on hand, a change of -5 leaves -2
  // and goes on to the warnings, while -3 leaves 0 and returns quietly.
  if (onHand + change >= -kShortfallTolerance) return;
  Str255 code;
  item->RCode(code);
  // The texts go in whole, so that a "^" in a code or part is not taken for a parameter.
  if (item->TestFlags(kItemBuiltWhenShort)) {
    double buildable = 0;
    Str255 parts;
    parts[0] = 0;
    // The quantity to build is the shortfall alone: a change of -5 with 3 on hand asks for 2. If
    // it can be built, no warning appears.
    if (posting::CanBuildProduct(*item, -change - onHand, buildable, parts)) return;
    SetAlertParams();
    _SimpleAlert(("Item " + PToStd(code) +
                  " is out of stock and will be auto-built. This will force some components to be in "
                  "negative inventory.").c_str(),
                 ("Parts required: \r\r" + PToStd(parts)).c_str(), 3, nullptr, nullptr, nullptr, nullptr, 0);
    return;
  }
  Str255 held;
  NumberFormatter().FmtFtoP(11, onHand, held);
  SetAlertParams();
  _SimpleAlert(("Item " + PToStd(code) + " out of stock.").c_str(),
               ("Current stockholding: " + PToStd(held)).c_str(), 3, nullptr, nullptr, nullptr, nullptr, 0);
}

FoundProduct::FoundProduct(ConstStringPtr code) {
  // An empty code or one without a match leaves product null, which is how the caller learns that
  // nothing was found.
  if (code == nullptr || code[0] == 0) return;
  selection = CSelection::New(kProductFile, "");
  if (selection == nullptr) return;
  selection->Search(kSearchNew, CProduct::kCode, kRelEqual, code);
  selection->FirstRecord();
  if (selection->EndSelection()) return;
  product = new CProduct;
  product->IRecord(selection);
  product->Read();
}

FoundProduct::~FoundProduct() {
  // The record was set up on the selection, so it goes first. Both checks are needed, as a failed
  // search leaves a selection without a product.
  if (product) product->Dispose();
  if (selection) selection->Dispose();
}

double CommittedStock::Committed(ConstStringPtr code, ConstStringPtr location, bool byLocation) {
  // The key is the code alone or, when counting by location, code, tab and location, so the two
  // kinds of sum do not share an entry. An empty location counts all locations.
  std::string key = PToStd(code);
  const bool keyed = byLocation && location != nullptr && location[0] != 0;
  if (keyed) key += '\t' + PToStd(location);
  auto found = cache.find(key);
  // A sum is worked out once and then reused. Later changes to the orders do not reach it, and
  // leaveOut is not part of the key, so it must not change once sums are held.
  if (found != cache.end()) return found->second;
  double sum = 0;
  const std::string where = keyed ? PToStd(location) : std::string();
  for (const tStockDemand& line : ProductDocument().SalesOrderLines(code)) {
    if (line.transactionSeq == leaveOut) continue;
    if (keyed && line.location != where) continue;
    // Demand includes both the quantity shipping and the quantity on back order, so a line with 4
    // and 6 commits 10.
    sum += line.stockQty + line.backorderQty;
  }
  cache.emplace(std::move(key), sum);
  return sum;
}

size_t CommittedStock::MemoryBytes() const {
  size_t bytes = sizeof *this + cache.bucket_count() * sizeof(void*);
  // This is an estimate that assumes two pointers of overhead per entry and strings of up to 15
  // characters stored inline. A key with a capacity of 20 adds 21 bytes for its separate buffer.
  for (const auto& [key, sum] : cache)
    bytes += sizeof(std::pair<const std::string, double>) + 2 * sizeof(void*) +
             (key.capacity() > 15 ? key.capacity() + 1 : 0);
  return bytes;
}
