// The correcting commands of the Command menu and the lists: each prepares its candidates,
// lets the user choose in the record chooser, and hands what was chosen to its engine.
// The chooser works on copies, so a caller's selection is never changed by a command.
#include "posting/corrections/correctioncommands.h"

#include <string>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/contra.h"
#include "posting/corrections/heldrecord.h"
#include "posting/corrections/recordchooser.h"
#include "posting/corrections/settlement.h"
#include "posting/corrections/writeoff.h"
#include "schema/schema.h"

// Named as well as anonymous: the library compiles its sources in shared units.
namespace correctioncommands {
namespace {

// Turns menu commands into corrections by building candidate selections, running the chooser and
// passing the result to an engine. Contra chooses twice, a negative transaction and then a
// positive one of the same name, and joins them into one selection for ContraTransactions.
// WriteOff lets the chooser work directly on its candidates and passes that selection to
// WriteOffInvoices. Cancelling runs the other way round: ModalCancel is called and comes back for
// its chooser through gCancelHooks. InstallCorrectionCommands makes these connections, so it has
// to run before the commands can be used.
constexpr int32_t kCancelCommand = 2015, kContraCommand = 13303, kWriteOffCommand = 13304;
constexpr int16_t kCancelColumns = 1011, kContraColumns = 1012, kWriteOffColumns = 1007;
constexpr int16_t kNoInvoicesToContra = 154;
constexpr int16_t kNoteKind = 4;

constexpr const char* kCancelTitle = "Select transaction to cancel...";
constexpr const char* kCancelPrompt =
    "Please select the transaction that you wish to cancel, then click Continue...";
constexpr const char* kContraTitle = "Contra Invoices...";
constexpr const char* kContraNotePrompt =
    "Please select the credit note that you wish to contra, then click 'Continue...'. You will "
    "then be asked to select the invoice or debit note to be contra'd against the invoice.";
constexpr const char* kContraInvoicePrompt =
    "Please select the invoice or debit note that you wish to contra against the credit note, "
    "then click Continue...";
constexpr const char* kWriteOffTitle = "Write off...";
constexpr const char* kWriteOffPrompt =
    "Please select the invoices that you wish to write off, then click Continue...";

// Searches take Pascal strings, so the C text is converted first.
void SearchText(CSelection* selection, int16_t mode, int32_t field, const char* text) {
  Str255 p;
  StdToP(text, p);
  selection->Search(mode, field, kRelEqual, p);
}

// The posted, incomplete invoices and credit notes of the kinds given ("DII", "CII").
void SelectOpenInvoices(CSelection* selection, bool debtors, bool creditors) {
  if (debtors) SearchText(selection, kSearchNew, kTransType, "DII");
  // Extends the debtors' result when there is one and starts afresh otherwise. The status search
  // comes last because it must narrow both kinds.
  if (creditors) SearchText(selection, debtors ? kSearchExtend : kSearchNew, kTransType, "CII");
  SearchText(selection, kSearchNarrow, kTransStatus, "P");
}

// Keeps the transactions whose Gross has the sign (−1 below zero, 1 above).
void KeepGrossSign(CSelection* selection, int sign) {
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  auto* keep = new CSet;
  // The set is indexed by position in the selection, counted from 0. The position advances in the
  // loop header, so a record skipped after a read error still uses up its place and later ones
  // stay aligned.
  keep->ISet(selection->RecordsInSelection());
  int32_t position = 0;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord(), ++position) {
    trans->Read();
    if (trans->ReadError() != 0) continue;
    const double gross = trans->RGross();
    // A Gross of exactly zero is kept for neither sign.
    if (sign < 0 ? gross < 0 : gross > 0) keep->Select(position);
  }
  // Applied only after the walk, because the positions refer to the selection as it was before
  // narrowing.
  selection->UseSubset(keep);
  keep->Dispose();
  trans->Dispose();
}

// The record number of the selection's first record, or −1 for none.
int32_t FirstRecordNumber(CSelection* selection) {
  if (selection == nullptr || selection->RecordsInSelection() == 0) return -1;
  // This moves the selection to its first record, so a caller's current position is not kept.
  selection->FirstRecord();
  return selection->RecordNumber();
}

// The cancellation's chooser.
int32_t ChooseToCancel(CSelection* candidates, int32_t highlight) {
  return int32_t(ChooseRecord(candidates, kCancelTitle, kCancelPrompt, kCancelColumns, highlight));
}

}  // namespace

// Returns false when the privilege is missing, either chooser is left without a choice, or no
// matching invoice exists; otherwise the answer is that of ContraTransactions.
bool Contra(CSelection* current) {
  if (!Allowed(kAdjustmentsPrivilege)) return false;
  Held<CTransaction> notes(kTransactionFile);
  SelectOpenInvoices(notes.Selection(), true, true);
  KeepGrossSign(notes.Selection(), -1);
  FilterTransactionsForCurrentPrivileges(notes.Selection(), true);

  // The caller's credit notes: its first one is highlighted.
  int32_t highlight = -1;
  if (current && current->FileNum() == kTransactionFile && current->RecordsInSelection() > 0) {
    // KeepGrossSign narrows the selection it is given, so it works on a copy and the caller's list
    // stays whole. A selection of another file is ignored.
    CSelection* mine = static_cast<CSelection*>(current->Copy());
    KeepGrossSign(mine, -1);
    highlight = FirstRecordNumber(mine);
    mine->Dispose();
  }
  SetAlertParams("Contra Invoices");
  const uint32_t note =
      ChooseRecord(notes.Selection(), kContraTitle, kContraNotePrompt, kContraColumns, highlight);
  // 0 means nothing was chosen. Find must succeed before the name code and type are read from
  // notes below.
  if (note == 0 || !notes.Find(int32_t(note))) return false;

  Str255 nameCode;
  notes->RDebtorCreditor(nameCode);
  // The note's type decides which kind is searched, so the second chooser offers only the same
  // kind, as ContraTransactions requires equal types.
  const bool debtor = notes->RShortType() == kDI;
  Held<CTransaction> invoices(kTransactionFile);
  SelectOpenInvoices(invoices.Selection(), debtor, !debtor);
  // Narrows to the note's own name code; the sign filter that follows then drops the other credit
  // notes of that name.
  invoices.Selection()->Search(kSearchNarrow, kTransNameCode, kRelEqual, nameCode);
  KeepGrossSign(invoices.Selection(), 1);
  if (invoices.Selection()->RecordsInSelection() == 0) {
    StdAlert(kNoteKind, kNoInvoicesToContra);
    return false;
  }
  // With one invoice only there is nothing to choose between: it starts highlighted.
  highlight = invoices.Selection()->RecordsInSelection() == 1
                  ? FirstRecordNumber(invoices.Selection())
                  : -1;
  const uint32_t invoice = ChooseRecord(invoices.Selection(), kContraTitle, kContraInvoicePrompt,
                                        kContraColumns, highlight);
  if (invoice == 0) return false;

  // The pair, the credit note added back by its sequence number.
  Held<CTransaction> pair(kTransactionFile);
  // ContraTransactions works on the first two records of a single selection, so the invoice is
  // selected first and the note is added by extending the search.
  pair.Select(int32_t(invoice));
  pair.Selection()->Search(kSearchExtend, Held<CTransaction>::kSequenceField, kRelEqual,
                           int32_t(note));
  return ContraTransactions(pair.Selection());
}

bool WriteOff(CSelection* current) {
  if (!Allowed(kAdjustmentsPrivilege)) return false;
  CSelection* candidates = CSelection::New(kTransactionFile, "write-off candidates");
  SelectOpenInvoices(candidates, true, true);
  FilterTransactionsForCurrentPrivileges(candidates, true);
  // The file is checked first because a record number from another file would highlight an
  // unrelated transaction.
  const int32_t highlight =
      current && current->FileNum() == kTransactionFile ? FirstRecordNumber(current) : -1;
  SetAlertParams("Write off Invoices");
  tSelectRecordPB pick;
  pick.title = kWriteOffTitle;
  pick.prompt = kWriteOffPrompt;
  pick.candidates = candidates;
  pick.highlight = highlight;
  pick.columnSet = kWriteOffColumns;
  pick.singleSelection = 1;
  bool done = false;
  // The chooser leaves its result in candidates, the same selection that is then written off. The
  // count guards against an accepted chooser with nothing picked.
  if (SelectRecords(pick) && candidates->RecordsInSelection() > 0)
    done = WriteOffInvoices(candidates);
  // Reached whether or not anything was chosen, since this selection is a plain pointer owned
  // here.
  candidates->Dispose();
  return done;
}

}  // namespace correctioncommands

bool ModalContra(CSelection* current) {
  return correctioncommands::Contra(current);
}
bool ModalWriteOff(CSelection* current) {
  return correctioncommands::WriteOff(current);
}

void InstallCorrectionCommands() {
  using correctioncommands::kCancelCommand, correctioncommands::kContraCommand,
      correctioncommands::kWriteOffCommand;
  // The cancellation code knows only the hook, so this assignment is what connects it to the
  // record chooser.
  gCancelHooks.choose = correctioncommands::ChooseToCancel;
  // ModalCancel returns nothing, so this command answers true even when the user cancels nothing,
  // whereas the other two pass on their result. All three start without a caller's selection, so
  // no record is highlighted from one.
  RegisterCommandMaker(kCancelCommand, {nullptr, [](int32_t) {
                                          ModalCancel(nullptr);
                                          return true;
                                        }});
  RegisterCommandMaker(kContraCommand, {nullptr, [](int32_t) { return ModalContra(nullptr); }});
  RegisterCommandMaker(kWriteOffCommand, {nullptr, [](int32_t) { return ModalWriteOff(nullptr); }});
}
