// The roads into the statement import window: its command, a statement file opened or
// handed over, a file the import chore routes to it, and AddStatementTransaction, through
// which importer scripts and formulas add lines. Also the transactions list's bank
// reconciliation line of Get Info, which the commit's module answers.
#include <cmath>

#include "app/document/statementopen.h"
#include "app/shell/appcommands.h"
#include "banking/statement/commit.h"
#include "banking/statement/hotsplit.h"
#include "banking/statement/qifform.h"
#include "banking/statement/statementline.h"
#include "foundation/core/objects.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "framework/core/importchore.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "model/transactions/transaction.h"
#include "receivables/autosplit.h"
#include "transactions/transhooks.h"

namespace {

// The last statement import window opened (the application's windows searched from the end).
CQIFForm* QIFLastStatementWindow() {
  if (!gDesktop || !gDesktop->windows) return nullptr;
  for (int32_t n = gDesktop->windows->GetNumItems(); n >= 1; --n) {
    auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(n));
    auto* form = window ? dynamic_cast<CQIFForm*>(window->supervisor) : nullptr;
    if (form) return form;
  }
  return nullptr;
}

CDirector* QIFMakeWindow(int32_t) { return OpenStatementImport(nullptr); }

void QIFStatementFileOpened(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  OpenStatementImport(&spec);
}

void QIFStatementFileRouted(const CFileSpec* spec) { OpenStatementImport(spec); }

std::string QIFBankRecLine(CRecord* record) {
  auto* transaction = dynamic_cast<CTransaction*>(record);
  if (!transaction) return {};
  Str255 text;
  GetBankRecString(*transaction, text);
  return PToStd(text);
}

}  // namespace

CQIFForm* OpenStatementImport(const CFileSpec* file) {
  CFileSpec* copy = nullptr;
  if (file) {
    copy = new CFileSpec;
    copy->Specify(const_cast<CFileSpec*>(file)->GetNativePathString().c_str());
  }
  auto* form = new CQIFForm;
  DetectDisposal(form);
  const bool opened = form->IForm(CQIFForm::kForm, copy, nullptr);
  if (copy) copy->Dispose();
  if (Disposed(form)) return nullptr;
  ForgetDisposal(form);
  return opened ? form : nullptr;
}

bool AddStatementTransaction(ConstStringPtr reference, ConstStringPtr payee, ConstStringPtr memo, tDate date,
                             double amount) {
  CQIFForm* form = CQIFForm::Loading();
  const bool loading = form != nullptr;
  if (!form) form = QIFLastStatementWindow();
  // A commit walks the grid's lines: a line added now would be written half-way or lost.
  if (!form || StatementCommitRunning()) return false;
  if (!std::isfinite(amount)) amount = 0;
  auto* line = new CStatementLine;
  line->IStructure();
  line->type = amount < 0 ? CStatementLine::kPayment : CStatementLine::kReceipt;
  line->splitIndex = 0;
  StoreFieldText(PToStd(memo), line->memo, sizeof line->memo);
  StoreFieldText(PToStd(payee), line->payee, sizeof line->payee);
  // Cut to the field's 11 bytes on a whole character.
  StoreFieldText(PToStd(reference), line->reference, sizeof line->reference);
  line->date = date;
  line->amount = amount;
  line->lineAmount = std::fabs(amount);
  const std::string account =
      line->type == CStatementLine::kReceipt ? form->DefaultReceiptAccount() : form->DefaultPaymentAccount();
  StoreFieldText(account, line->account, sizeof line->account);

  tSplitLine match;
  match.kind = line->type;
  match.memo = PToStd(line->memo);
  match.name = PToStd(line->payee);
  match.ref = PToStd(line->reference);
  match.contra = form->BankAccount();
  match.amount = amount;
  if (loading) {
    form->AddLoadingLine(line);
    CSplit* rule = FindSplit(match);
    if (rule) ApplyRuleWhileLoading(rule, line, form->LoadingLines());
    return true;
  }
  form->AddGridLine(line);
  CSplit* rule = FindSplit(match);
  if (rule && form->Grid()) {
    CQIFList* grid = form->Grid();
    // The grid divides its current line: the new one.
    grid->GoToCell(LongPoint{grid->rows - 1, CQIFList::kAccountColumn});
    grid->ApplySplit(rule);
  }
  return true;
}

void InstallStatementImportWindow() {
  CommandMaker maker;
  maker.makeWindow = QIFMakeWindow;
  RegisterCommandMaker(CQIFForm::kCommand, maker);
  gStatementHooks.importStatement = QIFStatementFileOpened;
  gImportHooks.statementImport = QIFStatementFileRouted;
  gTransListHooks.bankRecString = QIFBankRecLine;
}
