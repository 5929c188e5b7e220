// The methods of name and product records as object functions. The method table below is
// the one place that says which table has which method; the field-name tables and the
// report loops insert from it. Every method reads the record bound to the object function
// being called, so one parse tree serves each record a walk loads; for the same reason
// none of them may be folded into a constant (see IsVolatileFunction).
#include "parser/recordmethods.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "schema/schema.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordfields.h"

namespace {

struct tRecordMethod {
  int16_t table;
  const char* name;
  tBuiltInFunction function;
};

constexpr tRecordMethod kMethods[] = {
    {kNameFile, "GetContactForRole", FnGetContactForRole_Method},
    {kProductFile, "StocktakeNewQtyForLocation", FnGetLocNewQty_Method},
    {kProductFile, "StocktakeStartQtyForLocation", FnGetLocQty_Method},
    {kProductFile, "SOHForLocation", FnGetSOHForLocation_Method},
    {kProductFile, "SellPriceForPriceCode", FnSellPriceForPriceCode_Method},
    {kProductFile, "AvailableStockForBatch", FnAvailForBatch_Method},
};

// Locations, batch numbers and field names are short: longer texts are cut.
constexpr size_t kShortTextBytes = 31;

// The record of the call when it is one of the class wanted; otherwise null, with the
// result made error 26.
template <class Record>
Record* CalledRecord(CParser* parser, tValue* result) {
  CObjectFunction* function = PendingObjectFunction(parser);
  auto* record = function != nullptr ? dynamic_cast<Record*>(function->record) : nullptr;
  if (record == nullptr) {
    KillOperand(result);
    MakeErrorValue(result, kErrFieldNotAvailable);
  }
  return record;
}

// The argument as text in a P-string of at most 31 bytes, cut on a whole character; false
// after raising the parser's error.
bool ShortTextArgument(CParser* parser, tValue* argument, StringPtr text) {
  if (!TextArgument(parser, argument)) return false;
  StdToP(TextOf(argument).substr(0, kShortTextBytes), text);
  UTF8TruncatePartialPstr(text);
  return true;
}

// The product of the call and its one location argument; null after an error.
CProduct* ProductAndLocation(CParser* parser, tParamList* arguments, tValue* result,
                             StringPtr location) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return nullptr;
  auto* product = CalledRecord<CProduct>(parser, result);
  if (product == nullptr || !ShortTextArgument(parser, (*arguments)[0], location)) return nullptr;
  return product;
}

const unsigned char kAllBatches[] = {1, '@'};

}  // namespace

void AddRecordMethods(CNameTable* table, CRecord* record, const unsigned char* prefix,
                      CVariable* variable) {
  if (table == nullptr || record == nullptr) return;
  const std::string qualifier = prefix != nullptr ? PToStd(prefix) + "." : std::string();
  for (const tRecordMethod& method : kMethods) {
    if (method.table != record->FileNum()) continue;
    std::string name = qualifier + method.name;
    table->Insert(MakeObjectFunction(name.c_str(), method.function, variable, record));
  }
}

bool IsRecordMethod(tBuiltInFunction implementation) {
  for (const tRecordMethod& method : kMethods) {
    if (method.function == implementation) return true;
  }
  return false;
}

void FnGetContactForRole_Method(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  auto* name = CalledRecord<CName>(parser, result);
  if (name == nullptr) return;
  const tValue* first = (*arguments)[0];
  // Any other kind asks with mask 0, the first built-in contact; an error is no mask.
  if (first->kind == VERROR) return parser->Error(first->error);
  int32_t mask = first->kind == VNUMBER ? TruncateToInt32(first->number) : 0;
  std::string text;
  if (arguments->Count() == 1) {
    text = name->GetAllContactEmailsForRole(mask);
  } else {
    if (!TextArgument(parser, (*arguments)[1])) return;
    std::string field(TextOf((*arguments)[1]));
    text = ContactForRole(*name, mask, &field);
  }
  KillOperand(result);
  MakeRecordText(result, text);
}

void FnGetLocNewQty_Method(CParser* parser, tParamList* arguments, tValue* result) {
  Str255 location;
  if (CProduct* product = ProductAndLocation(parser, arguments, result, location))
    SetNumber(result, product->GetLocNewQty(location, kAllBatches));
}

void FnGetLocQty_Method(CParser* parser, tParamList* arguments, tValue* result) {
  Str255 location;
  if (CProduct* product = ProductAndLocation(parser, arguments, result, location))
    SetNumber(result, product->GetLocStartQty(location, kAllBatches));
}

void FnGetSOHForLocation_Method(CParser* parser, tParamList* arguments, tValue* result) {
  Str255 location;
  if (CProduct* product = ProductAndLocation(parser, arguments, result, location))
    SetNumber(result, product->GetSOHForLocation(location));
}

void FnSellPriceForPriceCode_Method(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  auto* product = CalledRecord<CProduct>(parser, result);
  if (product == nullptr || !TextArgument(parser, (*arguments)[0])) return;
  std::string_view code = TextOf((*arguments)[0]);
  char level = code.size() == 1 && code[0] >= 'A' && code[0] <= 'F' ? code[0] : 'A';
  SetNumber(result, product->RUnitPrice(level, kPriceNet, 1, nullptr, false));
}

void FnAvailForBatch_Method(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, 3)) return;
  auto* product = CalledRecord<CProduct>(parser, result);
  if (product == nullptr) return;
  Str255 identifier, location;
  if (!ShortTextArgument(parser, (*arguments)[0], identifier) ||
      !ShortTextArgument(parser, (*arguments)[1], location) ||
      !NumberArgument(parser, (*arguments)[2])) {
    return;
  }
  // A sequence number is never negative nor fractional: anything else leaves none out.
  double number = (*arguments)[2]->number;
  uint32_t leaveOut = number >= 1 && number <= double(UINT32_MAX) ? uint32_t(number) : 0;
  Str255 code;
  product->RCode(code);
  SetNumber(result, GetAvailStockForBatch(product->SequenceNumber(), code, identifier, location,
                                          leaveOut));
}
