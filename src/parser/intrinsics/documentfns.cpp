// Budgets, transaction image flags and name-code proposals for scripts. Each writer finds
// its one record by an equality search, reads it with a lock and writes it back
// (ChangeOneRecord); a record that is missing, ambiguous or locked leaves the document as
// it was.
#include "parser/intrinsics/documentfns.h"

#include <cmath>
#include <string>

#include "database/selection.h"
#include "foundation/files/imagefiles.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "schema/schema.h"
#include "model/transactions/transaction.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "platform/memory.h"

namespace {

constexpr int16_t kErrPrivilegeViolation = 24;
constexpr int16_t kErrBadBudgetLetter = 31;  // "Invalid budget specifier"
constexpr double kLargestBudget = 1'000'000'000;
constexpr int kAccountCodeBytes = 31;
// Name codes are proposed from this much of the name.
constexpr int kNamePrefixBytes = 3;
constexpr int16_t kSequenceNumberField = 1;

bool UserMayChangeDocument() { return gUserIsReadOnly == nullptr || !gUserIsReadOnly(); }

// To the nearest whole number, a half going to the even neighbour whatever the rounding
// mode in force.
double RoundHalfEven(double amount) { return amount - std::remainder(amount, 1.0); }

// The ledger's Concat for an account code: a code without department names the ledger
// without department, "code-".
void LedgerConcat(StringPtr code) {
  Str255 dept;
  ExtractDept(code, dept);
  if (dept[0] == 0 && (code[0] == 0 || code[code[0]] != '-')) code[++code[0]] = '-';
}

enum class Change { kWritten, kNotFound, kRefused };

// Finds the table's one record whose field equals `key`, reads it with a lock, changes it
// and writes it back. Not found when no record or several match; refused when the table
// is missing or the lock is.
template <class Record, class Edit>
Change ChangeOneRecord(int16_t table, int16_t field, ConstStringPtr key, Edit edit) {
  CSelection* selection = NewQuerySelection(table);
  if (selection == nullptr) return Change::kRefused;
  AutoDispose selectionGuard(&selection);
  if (!SelectEqual(selection, field, key) || selection->RecordsInSelection() != 1) {
    return Change::kNotFound;
  }
  auto* record = new Record;
  record->IRecord(selection);
  AutoDispose recordGuard(&record);
  selection->FirstRecord();
  if (!record->TryReadWithLock()) return Change::kRefused;
  edit(*record);
  record->Write();
  record->Unlock();
  return Change::kWritten;
}

}  // namespace

void Fn_SetBudget(CParser* parser, tParamList* arguments, tValue* result) {
  if (RefuseUnsafeCall(parser)) return;
  if (!HasDocumentContext() || !UserMayChangeDocument()) {
    return parser->Error(kErrPrivilegeViolation);
  }
  if (!CheckArgumentCount(parser, arguments, 4, kAnyArgumentCount)) return;
  Str255 letter;
  if (!PStringArg(parser, (*arguments)[0], letter)) return;
  tValue* date = (*arguments)[2];
  if (date->kind == VERROR) return parser->Error(date->error);
  if (date->kind != VDATE) return parser->Error(kErrDateRequired);
  tPeriod period = gPeriods.DateToBudPer(date->date);
  // Periods before the first budget slot have nowhere to keep a budget.
  if (!gPeriods.IsValidPeriod(period) || period < gPeriods.FirstAccessibleBudget()) {
    return parser->Error(kErrInvalidPeriod);
  }
  if (!NumberArgument(parser, (*arguments)[3])) return;
  double amount = (*arguments)[3]->number;
  if (!(std::fabs(amount) <= kLargestBudget)) return parser->Error(kErrNumberOutOfRange);
  if (letter[0] == 0 || (letter[1] != 'A' && letter[1] != 'B')) {
    return parser->Error(kErrBadBudgetLetter);
  }
  Str255 code;
  if (!PStringArg(parser, (*arguments)[1], code, kAccountCodeBytes)) return;
  LedgerConcat(code);

  const Change change =
      ChangeOneRecord<CLedger>(kLedgerFile, CLedger::kConcat, code, [&](CLedger& ledger) {
        ledger.WBudget(period, int32_t(RoundHalfEven(amount)), letter[1] == 'B');
      });
  if (change == Change::kNotFound) return parser->Error(kErrBadSearch);
  if (change == Change::kRefused) return parser->Error(kErrPrivilegeViolation);
  SetNumber(result, 0);
}

void Fn_SuggestNameCode(CParser* parser, tParamList* arguments, tValue* result) {
  if (RefuseUnsafeCall(parser)) return;
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  // Cut on a whole character, so that the code stays valid text.
  Str255 prefix;
  if (!PStringArg(parser, (*arguments)[0], prefix, kNamePrefixBytes)) return;
  CleanText(prefix);
  UpperStringUTF8(prefix);
  Str255 code = {0};
  AutoUniqueNameStr(prefix, code);
  PStringToValue(code, result);
}

void Fn_SyncTransactionImage(CParser* parser, tParamList* arguments, tValue* result) {
  if (RefuseUnsafeCall(parser)) return;
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  int32_t sequence = TruncateToInt32((*arguments)[0]->number);
  Handle image = LoadTransactionImageForSeq(sequence);
  bool hasImage = image != nullptr;
  DisposeHandle(image);

  Str255 key;
  StdToP(std::to_string(sequence), key);
  const Change change = ChangeOneRecord<CTransaction>(
      kTransactionFile, kSequenceNumberField, key, [&](CTransaction& transaction) {
        const int32_t flags = transaction.RFlags();
        transaction.WFlags(hasImage ? flags | fTrans_HasScan : flags & ~fTrans_HasScan);
      });
  if (change != Change::kWritten) {
    KillOperand(result);
    return MakeErrorValue(result, kErrPrivilegeViolation);
  }
  SetNumber(result, hasImage ? 1 : 0);
}
