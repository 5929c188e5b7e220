// The opening bank balances of a new company. The window only gathers the rows; applying
// them is one abortable transaction, so that a posting refusal never leaves reconciled
// statements of a journal that was not posted, nor accounts removed for nothing.
#include "setup/assistant/openingbal.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/formtemplate.h"
#include "app/shell/changenotify.h"
#include "app/document/globals.h"
#include "foundation/core/exceptions.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/filters/recordmenus.h"
#include "lists/filters/tablerecords.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/posting.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

// Offers bank accounts as rows of a window, then turns the rows into database changes. Control
// runs from the window's After through ApplyOpeningBalances, which opens the abortable
// transaction, to PostBalances, which removes or renames each account, saves a statement and adds
// a journal line for each balance, then balances, writes and posts the journal. The helpers report
// a refusal by throwing OpeningRefused; ApplyOpeningBalances turns it into a false result and a
// text, and that result takes the transaction back. The codes vector, filled in row order by
// Setup, ties the window's rows to their accounts.
constexpr tDBTransaction kTransOpeningBalances = 3;
constexpr double kLargestBalance = 99999999999.99;
constexpr int16_t kDescriptionLimit = 63;
constexpr int32_t kWindowWidth = 592;

// Thrown to take the balances back with a text for the user.
struct OpeningRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Gives the lowest code matching the pattern, or an empty string when there is none or it cannot
// be read. The caller treats empty as a refusal only if there are lines to balance.
std::string OpeningSetupAccount() {
  TableRecords accounts(kAccountFile);
  Str255 pattern;
  StdToP("SETUP@", pattern);
  accounts.Selection()->Search(kSearchNew | kSearchScanFlag, CAccount::kCode, kRelEqual, pattern);
  accounts.Selection()->SortByKey(accounts.Selection()->KeyNumber(CAccount::kCode), kAscending);
  if (accounts.Selection()->RecordsInSelection() == 0 || !accounts.Record()->ReadAtIndex(0)) return {};
  Str255 code;
  static_cast<CAccount*>(accounts.Record())->RCode(code);
  return PToStd(code);
}

// The account of the code read for writing; false when there is none.
void WithAccount(const std::string& code, const std::function<void(CAccount&, CSelection&)>& use) {
  TableRecords accounts(kAccountFile);
  Str255 p;
  StdToP(code, p);
  accounts.Selection()->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
  auto* account = static_cast<CAccount*>(accounts.Record());
  // Exactly one match is required. A missing or duplicate code, a failed read and a lock that is
  // not granted all throw, so the callback runs only on a locked record.
  if (accounts.Selection()->RecordsInSelection() != 1 || !account->ReadAtIndex(0) || !account->TryReadWithLock())
    throw OpeningRefused("The account " + code + " could not be changed: another user may be using it.");
  use(*account, *accounts.Selection());
}

// Deleting the whole selection is right here because WithAccount has made sure that it holds one
// record. The ledgers are updated afterwards, with an empty new code, and their refusal is thrown
// like any other.
void RemoveAccount(const std::string& code) {
  WithAccount(code, [&](CAccount&, CSelection& selection) {
    if (!selection.TryDeleteSelection()) throw OpeningRefused("The account " + code + " could not be removed.");
  });
  Str255 p, none = {0};
  StdToP(code, p);
  std::string why;
  if (!UpdateLedgers(chgDeleteAccount, p, none, &why)) throw OpeningRefused(why);
}

void Rename(const std::string& code, const std::string& description) {
  WithAccount(code, [&](CAccount& account, CSelection&) {
    Str255 text;
    StdToP(description.substr(0, kDescriptionLimit), text);
    // The cut above counts bytes and may split a character. With 62 plain letters followed by a
    // two-byte one, byte 63 is only half of it; this drops the half and leaves 62 bytes.
    UTF8TruncatePartialPstr(text);
    account.WDescription(text);
    account.Write();
  });
}

// Writes the journal with its lines and posts it.
void WriteAndPost(CTransaction& journal, CSubFile& lines) {
  // Writing returns a sequence number, while posting takes a selection. The loop below therefore
  // walks all transactions and adds the one with that number to an otherwise empty selection.
  const uint32_t sequence = WriteTransactionAndDetails(journal, lines);
  CSelection* posted = CSelection::New(kTransactionFile, "");
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  posted->ClearSelection();
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord())
    if (uint32_t(all->SequenceNumber()) == sequence) posted->AddToSelection(all->RecordNumber());
  all->Dispose();
  const bool ok = PostTransactions(posted, 0, -1);
  // Both selections are disposed before the result is looked at, as the throw below would skip any
  // later cleanup.
  posted->Dispose();
  if (!ok) {
    const auto& messages = LastPostingMessages();
    throw OpeningRefused(messages.empty() || messages.front().text.empty()
                             ? "The opening balances journal could not be posted."
                             : messages.front().text);
  }
}

void PostBalances(const std::vector<tOpeningBalance>& rows, tDate end) {
  const tPeriod period = gPeriods.FirstOpen();
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* journal = new CTransaction;
  journal->IRecord(selection);
  // These objects are plain pointers, so the normal end and the catch block both have to call
  // this.
  auto release = [&] {
    lines->DisposeAll();
    lineSelection->Dispose();
    journal->Dispose();
    selection->Dispose();
  };
  try {
    Str255 none = {0}, text;
    double total = 0;
    for (const tOpeningBalance& row : rows) {
      // An unused row ends here: its account is removed, and it gets neither a statement nor a
      // line, even if an amount was typed.
      if (!row.use) {
        RemoveAccount(row.code);
        continue;
      }
      Rename(row.code, row.description);
      // The sign comes from the overdrawn mark alone. A negative amount becomes 0 and is then
      // skipped as no balance, though the new description has already been written.
      const double amount = std::clamp(row.amount, 0.0, kLargestBalance);
      if (amount < 0.0001) continue;
      // The balance counts as reconciled: a finalised statement closing at it, the next
      // statement starting from it.
      tReconPB statement;
      StdToP(row.code, statement.account);
      statement.date = end;
      statement.opening = 0;
      statement.closing = row.overdrawn ? -amount : amount;
      statement.statement = 1;
      // The statement is saved before its line is made, because the line stores the returned
      // number as its link to the statement.
      const uint32_t reconciled = SaveBankRecDetails(statement, true);
      Str255 account;
      StdToP(row.code, account);
      CDetail* line = row.overdrawn ? AddSimpleLine(*lines, account, 0, amount, 0, amount, none, kJN, period)
                                    : AddSimpleLine(*lines, account, amount, 0, 0, amount, none, kJN, period);
      StdToP("Opening Balance", text);
      line->WDescription(text);
      line->WReconSeq(int32_t(reconciled));
      // The running total is what the balancing line must carry. With 1000 in one account and 300
      // overdrawn in another it is -1000 + 300 = -700.
      total += row.overdrawn ? amount : -amount;
    }
    // Looked up after the loop, when the unused accounts are already gone from the file.
    const std::string setup = OpeningSetupAccount();
    // With no lines, as when every balance is zero, no journal is written, no reference number is
    // used and a SETUP account is not needed.
    if (lines->GetNumItems() > 0 && !setup.empty()) {
      Str255 account;
      StdToP(setup, account);
      const double size = std::fabs(total);
      // The sign of the total picks the side. In the example, -700 puts 700 in the second amount,
      // so 1000 on the first side meets 300 + 700 on the second.
      CDetail* balancing = total > 0 ? AddSimpleLine(*lines, account, size, 0, 0, size, none, kJN, period)
                                     : AddSimpleLine(*lines, account, 0, size, 0, size, none, kJN, period);
      StdToP("To opening bank bals", text);
      balancing->WDescription(text);
      Str255 ref = {0};
      // The counter moves on here, ahead of writing and posting, so after a later refusal it has
      // to be brought back; ApplyOpeningBalances does that by reloading the model.
      NumberService::GetNextReferenceNumberAndIncrement(kJN, ref, nullptr);
      journal->New();
      StdToP("JN", text);
      journal->WType(text);
      journal->WOurRef(ref);
      journal->WTransDate(end);
      journal->WDueDate(end);
      journal->WGross(size);
      journal->WPeriod(period);
      StdToP("Opening Bank Balances", text);
      journal->WDescription(text);
      WriteAndPost(*journal, *lines);
    } else if (lines->GetNumItems() > 0) {
      throw OpeningRefused("There is no SETUP account to balance the opening bank balances against.");
    }
  } catch (...) {
    // Cleans up and passes the same exception on, so the caller can still tell a refusal from a
    // database failure.
    release();
    throw;
  }
  release();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> OpeningBalanceAccounts() {
  TableRecords accounts(kAccountFile);
  CSelection* selection = accounts.Selection();
  selection->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(kBK));
  // Narrows the accounts found by the system code with the RealBank_Proc filter, before they are
  // sorted and counted.
  selection->SearchGeneral(accounts.Record(), RealBank_Proc, nullptr);
  selection->SortByKey(selection->KeyNumber(CAccount::kCode), kAscending);
  std::vector<std::pair<std::string, std::string>> found;
  // The limit counts accounts found, not positions tried, so a record that cannot be read is
  // passed over without using up a row.
  for (int32_t i = 0; i < selection->RecordsInSelection() && int(found.size()) < COpeningBalForm::kRows; ++i) {
    if (!accounts.Record()->ReadAtIndex(i)) continue;
    auto* account = static_cast<CAccount*>(accounts.Record());
    Str255 code, description;
    account->RCode(code);
    account->RDescription(description);
    found.emplace_back(PToStd(code), PToStd(description));
  }
  return found;
}

bool ApplyOpeningBalances(const std::vector<tOpeningBalance>& rows, tDate end, std::string* why) {
  // Inside the transaction these two kinds of exception end as a false result with a text for the
  // user. Other kinds are not caught here.
  const bool kept = RunAbortable(kTransOpeningBalances, [&](std::string& text) {
    try {
      PostBalances(rows, end);
      return true;
    } catch (const OpeningRefused& refusal) {
      text = refusal.what();
    } catch (const Exception& failure) {
      text = "The opening balances could not be written (" + std::string(failure.what()) + ").";
    }
    return false;
  }, why);
  if (!kept) {
    // The periods and reference numbers in memory follow the document again.
    gGlobals.SectionsToModel();
  }
  // Sent whether or not the changes were kept.
  NotifyFilesChanged({kAccountFile, kLedgerFile, kTransactionFile, kDetailFile, kBankRecsFile});
  return kept;
}

// ---- the window ----

int32_t COpeningBalForm::HeightForRows(int rows) { return int32_t((rows * 23 + 137) * 1.15); }

void COpeningBalForm::Setup(CObject* data) {
  CForm::Setup(data);
  const bool accepted = gGlobals.Accepted();
  const auto accounts = OpeningBalanceAccounts();
  for (int row = 0; row < kRows; ++row) {
    const bool filled = row < int(accounts.size());
    if (filled) {
      // Rows are filled from the top without gaps, so codes[row] belongs to window row `row`, and
      // RowCount, which is the size of codes, covers exactly the filled rows.
      codes.push_back(accounts[size_t(row)].first);
      SetFieldString(kCode[row], accounts[size_t(row)].first);
      SetFieldString(kDescription[row], accounts[size_t(row)].second);
      SetCheck(kUse[row], true);
      // An account can be dropped only while the company is still being set up; later the mark
      // stays set and disabled.
      SetItemEnable(kUse[row], !accepted);
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(kDescription[row], kItemEditText)))
        field->SetLengthLimit(kDescriptionLimit);
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(kAmount[row], kItemEditText)))
        field->SetNumBounds(0, kLargestBalance);
      continue;
    }
    for (int16_t item : {kUse[row], kCode[row], kDescription[row], kAmount[row], kOverdrawn[row]}) {
      DisableItem(item);
      HideItem(item);
    }
  }
  if (accepted) {
    HideItem(kOK);
    HideItem(kNote);
    ShowItem(kLaterOK);
    ChangeDefaultButton(kLaterOK);
  }
  // The height depends on RowCount, so it is set only after the loop has filled codes.
  if (window) window->ChangeSize(kWindowWidth, HeightForRows(RowCount()));
}

void COpeningBalForm::RowEnabling(int row) {
  const bool on = IsSet(kUse[row]);
  for (int16_t item : {kCode[row], kDescription[row], kAmount[row], kOverdrawn[row]}) SetItemEnable(item, on);
}

void COpeningBalForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  for (int row = 0; row < RowCount(); ++row)
    if (item == kUse[row]) RowEnabling(row);
}

void COpeningBalForm::After() {
  std::vector<tOpeningBalance> rows;
  for (int row = 0; row < RowCount(); ++row) {
    tOpeningBalance balance;
    // The code comes from the list made in Setup and not from the field, so what the field holds
    // cannot direct the change to another account.
    balance.code = codes[size_t(row)];
    balance.description = GetFieldString(kDescription[row]);
    balance.amount = GetFloat(kAmount[row]);
    balance.use = IsSet(kUse[row]);
    balance.overdrawn = IsSet(kOverdrawn[row]);
    rows.push_back(balance);
  }
  std::string why;
  // The date is taken from the same first open period that PostBalances posts to. After a refusal
  // the alert is shown and the base After still runs.
  if (!ApplyOpeningBalances(rows, gPeriods.REndDate(gPeriods.FirstOpen()), &why)) {
    ConsoleOutput("[ERROR] the opening balances were not kept: %s", why.c_str());
    SimpleAlert("The opening balances were not kept", why.c_str(), 2);
  }
  CForm::After();
}

void RunOpeningBalances(tDate firstPeriodEnd) {
  Str255 date;
  // The date passed in serves only the window's text, as parameter ^0; the journal's date is
  // worked out again in After.
  NumberFormatter().FmtDtoP(0, firstPeriodEnd, date);
  ParamText(date, nullptr, nullptr, nullptr);
  ModalForm(new COpeningBalForm, COpeningBalForm::kForm, nullptr, nullptr);
}
