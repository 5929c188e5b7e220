// The pieces form printing needs beyond the form printer itself: address and balance
// variables that know head offices, a form's help text evaluated, the walk over detail
// lines that prints one form per line, and the walk over the members of a form group.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parser/recordfields.h"
#include "platform/mactypes.h"

class CDetail;
class CName;
class CNameTable;
class CSelection;
class CTransaction;

// Services of the layers above form printing. Unset, no branch has a head office.
struct FormPrintingHooks {
  // Cuts a branch code to its head office's and answers true when that head office exists
  // with 2 (credit) in the Name field given.
  bool (*getHeadOffice)(StringPtr code, int16_t typeField) = nullptr;
};
extern FormPrintingHooks gFormPrintingHooks;

// "MailingAddress" (43) or "DeliveryAddress" (44) of a transaction: its own text, else by
// its type the address of its name, its head office, the company or its ToFrom text.
class CTrnField : public CField {
 public:
  void ITrnField(ConstStringPtr name, CTransaction* transaction, int16_t field, CName* nameRecord);
  void GetValue(tValue* result) override;

 private:
  CName* nameRecord_ = nullptr;  // not owned; may be null
};

// A Name balance (D90Plus, D60Plus, D30Plus, DCurrent, CCurrent, DBalance) that, for a head
// office, is the sum over the head office and all its branches.
class CNameField : public CField {
 public:
  void GetValue(tValue* result) override;
};

// Enters "Transaction.MailingAddress", "MailingAddress", "Transaction.DeliveryAddress" and
// "DeliveryAddress" bound to the transaction and its name.
void InsertTransactionAddressFields(CNameTable* table, CTransaction* transaction, CName* name);
// Enters "Name.D90Plus" ... "Name.DBalance" bound to the name.
void InsertNameBalanceFields(CNameTable* table, CName* name);

// A text beginning with "=" becomes the value of the expression after it, evaluated with
// unsafe functions refused (help texts come from plug-in files); one that does not evaluate,
// or any other text, stays as it is.
void EvaluateExpressionInHandle(Handle text);

// One form per detail line of the lines selected: each line with its transaction and the
// transaction's name, all their fields named in a table of their own.
class DetailLineWalk {
 public:
  DetailLineWalk() = default;
  DetailLineWalk(const DetailLineWalk&) = delete;
  DetailLineWalk& operator=(const DetailLineWalk&) = delete;
  ~DetailLineWalk() { DisposeContext(); }

  // Before the first line of the selection (which stays the caller's); the names are
  // chained to `parent`.
  void CreateContext(CSelection* lines, CNameTable* parent);
  // The next line, its transaction and its name; false past the last line.
  bool LoadNextRecord();
  bool MoreToPrint() const;
  void DisposeContext();

  CNameTable* Names() const { return names_; }
  CDetail* Line() const { return line_; }
  CTransaction* Transaction() const { return transaction_; }
  CName* Name() const { return name_; }

 private:
  CSelection* lines_ = nullptr;
  CSelection* transactions_ = nullptr;
  CSelection* nameSelection_ = nullptr;
  CDetail* line_ = nullptr;
  CTransaction* transaction_ = nullptr;
  CName* name_ = nullptr;
  CNameTable* names_ = nullptr;
  int32_t next_ = 0;  // lines loaded so far
};

// The members of a form group printed in turn: "#" pauses (`pause` is given the next
// member's name and answers false to stop); the first member, and the first after each
// pause, asks the user where to print, the others do not; nothing asks in a mode that
// prints without asking. A failed print stops the group. Answers whether every member
// was printed.
bool PrintFormGroup(const std::vector<std::string>& members, bool neverAsk,
                    const std::function<bool(const std::string& name, bool ask)>& print,
                    const std::function<bool(const std::string& next)>& pause);
