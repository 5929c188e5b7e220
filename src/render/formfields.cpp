// Form printing's address and balance variables, help texts evaluated, and the walks over
// detail lines and form group members.
#include "render/formfields.h"

#include <cstring>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "parser/formularoot.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordformula.h"
#include "parser/values.h"
#include "platform/memory.h"
#include "schema/schema.h"

FormPrintingHooks gFormPrintingHooks;

namespace {

bool IsOneOf(const std::string& type, std::initializer_list<const char*> types) {
  for (const char* t : types)
    if (type == t) return true;
  return false;
}

void TextValue(tValue* result, ConstStringPtr text) {
  // The result may still hold an earlier value, which has to be released before the new one is
  // written over it.
  KillOperand(result);
  MakeRecordText(result, std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
}

}  // namespace

void CTrnField::ITrnField(ConstStringPtr name, CTransaction* transaction, int16_t field, CName* nameRecord) {
  IField(name, transaction, field);
  nameRecord_ = nameRecord;
}

// An address typed for this transaction wins and is left to the plain field. Otherwise the address
// is worked out from the transaction's type and the name: a delivery address comes from the
// transaction itself, a mailing address from the head office or the name record. Types outside the
// two lists fall back to the plain field.
void CTrnField::GetValue(tValue* result) {
  auto* transaction = static_cast<CTransaction*>(record);
  const bool mailing = FieldNumber() == kTransMailingAddress;
  Str255 text;
  if (mailing)
    transaction->RSpecialMailing(text);
  else
    transaction->RSpecialDelivery(text);
  if (text[0] != 0) {
    CField::GetValue(result);
    return;
  }
  // Starts empty so that a missing name record and a name without a code take the same path.
  Str255 code{};
  if (nameRecord_) nameRecord_->RCode(code);
  if (!mailing && code[0] == 0) {
    TextValue(result, transaction->RLongToFor(text));
    return;
  }
  Str255 typeText;
  const std::string type = PToStd(transaction->RType(typeText));
  const bool toCustomers = IsOneOf(type, {"DI", "QU", "SO"});
  if (!toCustomers && !IsOneOf(type, {"CI", "CP", "PO", "CR"})) {
    CField::GetValue(result);
    return;
  }
  if (!mailing) {
    TextValue(result, transaction->RDeliveryString(text));
    return;
  }
  text[0] = 0;
  Str255 office;
  CopyPString(code, office);
  // The hook works on a copy of the code, and the name read is whatever that copy holds
  // afterwards. Once the hook answers true the customer's own address isn't tried, so the text
  // stays empty if no head office is read.
  if (toCustomers && gFormPrintingHooks.getHeadOffice && gFormPrintingHooks.getHeadOffice(office, CName::kCustomerType))
    Records().ReadName(office, [&](CName& headOffice) { headOffice.RMailingString(text); });
  else if (nameRecord_ && code[0] != 0)
    nameRecord_->RMailingString(text);
  TextValue(result, text);
}

// A code ending in a full stop stands for a group: for "AB." the value is the sum of this field
// over the names whose code starts with "AB.". Other codes give the record's own field.
void CNameField::GetValue(tValue* result) {
  Str255 code;
  static_cast<CName*>(record)->RCode(code);
  // In a P-string code[0] is the length, so code[code[0]] is the last character; the empty case is
  // tested first because it would read the length byte itself.
  if (code[0] == 0 || code[code[0]] != '.') {
    CField::GetValue(result);
    return;
  }
  double sum = 0;
  const int16_t field = FieldNumber();
  Records().ReadNamesWithPrefix(code, [&](CName& name) { sum += name.GetMoney(field); });
  KillOperand(result);
  MakeNumberValue(result, sum);
}

// Each address goes in under a long and a short name. The variables keep the pointers and read
// them only when evaluated, so transaction and name must outlive the table; name may be null.
void InsertTransactionAddressFields(CNameTable* table, CTransaction* transaction, CName* name) {
  static constexpr struct {
    const char* name;
    int16_t field;
  } kFields[] = {{"Transaction.MailingAddress", kTransMailingAddress},
                 {"MailingAddress", kTransMailingAddress},
                 {"Transaction.DeliveryAddress", kTransDeliveryAddress},
                 {"DeliveryAddress", kTransDeliveryAddress}};
  for (const auto& entry : kFields) {
    Str255 p;
    StdToP(entry.name, p);
    auto* variable = new CTrnField;
    variable->ITrnField(p, transaction, entry.field, name);
    table->Insert(variable);
  }
}

void InsertNameBalanceFields(CNameTable* table, CName* name) {
  static constexpr struct {
    const char* name;
    // The entries written as kD90Plus + n rely on those CName fields being numbered consecutively
    // in this order.
    int16_t field;
  } kFields[] = {{"Name.D90Plus", CName::kD90Plus},   {"Name.D60Plus", CName::kD90Plus + 1},
                 {"Name.D30Plus", CName::kD90Plus + 2}, {"Name.DCurrent", CName::kD90Plus + 3},
                 {"Name.CCurrent", CName::kD90Plus + 4}, {"Name.DBalance", CName::kDBalance}};
  for (const auto& entry : kFields) {
    Str255 p;
    StdToP(entry.name, p);
    auto* variable = new CNameField;
    variable->IField(p, name, entry.field);
    table->Insert(variable);
  }
}

// The handle holds bare text without a length byte: "=2*3" is evaluated as "2*3" and the handle
// shrinks to "6". Text without a leading "=" is left alone.
void EvaluateExpressionInHandle(Handle text) {
  if (!text || GetHandleSize(text) < 1 || (*text)[0] != '=') return;
  const std::string expression(*text + 1, size_t(GetHandleSize(text) - 1));
  FormulaTree formula;
  tValue value{};
  // A zero byte would end the C string early and evaluate only part of the expression, so such
  // text is left as written.
  if (expression.find('\0') == std::string::npos && formula.Build(expression.c_str(), FormulaRoot())) {
    formula.Evaluate(&value);  // unsafe functions refused
    // The expression's own default format: the document's default stays as it was.
    if (value.kind != VERROR && formula.Parser().ForceText(&value)) {
      const std::string shownText = formula.Parser().ValueToString(&value);
      SetHandleSize(text, Size(shownText.size()));
      // If the handle can't be resized the old text stays. The handle is dereferenced again after
      // resizing because its block may have moved.
      if (MemError() == noErr) {
        std::memcpy(*text, shownText.data(), shownText.size());
      }
    }
  }
  // A text that does not evaluate is shown as written.
  KillOperand(&value);
}

// Starts by dropping any earlier context, so the walk can be set up again for other lines. The
// lines stay the caller's; the transaction and name records get selections of their own. The
// records must exist before the name table, whose variables refer to them.
void DetailLineWalk::CreateContext(CSelection* lines, CNameTable* parent) {
  DisposeContext();
  lines_ = lines;
  next_ = 0;
  line_ = new CDetail;
  line_->IRecord(lines_);
  transactions_ = CSelection::New(kTransactionFile, "");
  transaction_ = new CTransaction;
  transaction_->IRecord(transactions_);
  nameSelection_ = CSelection::New(kNameFile, "");
  name_ = new CName;
  name_->IRecord(nameSelection_);
  names_ = InsertFieldNameTable(line_, parent);
  AddFieldsToNT(names_, transaction_, 0, 1, nullptr);
  AddFieldsToNT(names_, name_, 0, 1, nullptr);
  for (int16_t field : {CDetail::kDescription, CDetail::kAccount}) {
    Str255 p;
    StdToP(field == CDetail::kDescription ? "Description" : "Account", p);
    InsertDetailField(names_, p, nullptr, field, line_, transaction_);
  }
  InsertTransactionAddressFields(names_, transaction_, name_);
}

// next_ counts the lines already loaded: with three lines the calls leave it at 1, 2 and 3, and
// the fourth returns false.
bool DetailLineWalk::LoadNextRecord() {
  if (!lines_ || next_ >= lines_->RecordsInSelection()) return false;
  if (next_ == 0)
    lines_->FirstRecord();
  else
    lines_->NextRecord();
  ++next_;
  line_->Read();
  transactions_->ClearSelection();
  nameSelection_->ClearSelection();
  const auto parent = uint32_t(line_->GetLong(CDetail::kParentSeq));
  // The line leads to its transaction, and the transaction's debtor or creditor code to the name.
  // Where a link is missing the later lookups are skipped, but the line still counts as loaded.
  if (FieldServices().ReadTransaction(parent, *transaction_)) {
    Str255 code;
    transaction_->RDebtorCreditor(code);
    if (code[0] != 0) {
      nameSelection_->Search(kSearchNew, CName::kCode, kRelEqual, code);
      nameSelection_->FirstRecord();
      if (!nameSelection_->EndSelection()) name_->Read();
    }
  }
  return true;
}

bool DetailLineWalk::MoreToPrint() const { return lines_ && next_ < lines_->RecordsInSelection(); }

// The name table goes first because its variables point to the records, then the records, then the
// selections they read from. lines_ is only forgotten, being the caller's. Clearing the pointers
// lets this run twice.
void DetailLineWalk::DisposeContext() {
  if (names_) names_->Dispose();
  names_ = nullptr;
  for (CRecord** record : {reinterpret_cast<CRecord**>(&line_), reinterpret_cast<CRecord**>(&transaction_),
                           reinterpret_cast<CRecord**>(&name_)})
    if (*record) {
      (*record)->Dispose();
      *record = nullptr;
    }
  for (CSelection** selection : {&transactions_, &nameSelection_})
    if (*selection) {
      (*selection)->Dispose();
      *selection = nullptr;
    }
  lines_ = nullptr;
  next_ = 0;
}

// For the members A, B, "#", C the calls are print A asking, print B not asking, pause with "C",
// then print C asking. A false from either callback stops the group and is returned.
bool PrintFormGroup(const std::vector<std::string>& members, bool neverAsk,
                    const std::function<bool(const std::string& name, bool ask)>& print,
                    const std::function<bool(const std::string& next)>& pause) {
  bool ask = true;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i] == "#") {
      // A "#" at the end has no next member, so pause gets an empty name.
      if (!pause(i + 1 < members.size() ? members[i + 1] : std::string())) return false;
      ask = true;
      continue;
    }
    if (!print(members[i], ask && !neverAsk)) return false;
    ask = false;
  }
  return true;
}
