// Change notification: which windows show which tables, and what they are told.
#include "app/shell/changenotify.h"

#include <algorithm>
#include <climits>

#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "framework/core/application.h"
#include "framework/forms/form.h"
#include "framework/views/listbase.h"

// Turns news of changed tables into a set of open forms and tells each to rebuild or redraw
// itself. NotifyFilesChanged takes a list of codes and VNotifyFilesChanged a string of flags; both
// fill a Collector first and tell the forms afterwards, so a form reached by several tables is
// told once. Cached records are invalidated before the collected forms are told, or these could
// draw old data. Windows are found through these hooks or among the application's directors, and a
// hook that is not set simply finds none.
ChangeNotifyHooks gChangeNotifyHooks;

namespace {

constexpr int32_t kRebuildListCommand = 90100;
// Tables run from 0 to 30, which makes 31 positions in the flags of VNotifyFilesChanged.
constexpr int16_t kLastTable = 30;
// From here up a code is itself a form's number and no longer names a table.
constexpr int16_t kFirstFormCode = 3001;

// Forms found by their number among the open windows.
constexpr int16_t kPaymentsHistory = 6840;
constexpr int16_t kProductEnquiry = 15028;
constexpr int16_t kAccountEnquiry = 18225;
constexpr int16_t kProductWindow = 19699;
constexpr int16_t kNavigatorForm = 22365;
constexpr int16_t kNameEnquiry = 28959;
constexpr int16_t kProductRecords = 30164;
constexpr int16_t kOffLedgerRecords = 32271;
constexpr int16_t kReminderMessages = 31637;

// Keeps forms in the order they were first found, without duplicates. It only points at them.
class Collector {
 public:
  void Add(CForm* form) {
    // Null is accepted, so the window lookups can pass their result on untested when a window is
    // not open.
    if (form && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }
  void List(tListWindow which) {
    if (gChangeNotifyHooks.listWindow) Add(gChangeNotifyHooks.listWindow(which));
  }
  void FileList(int16_t table) {
    if (gChangeNotifyHooks.fileListForFile) Add(gChangeNotifyHooks.fileListForFile(table));
  }
  void Forms(std::initializer_list<int16_t> numbers) {
    if (!gApplication || !gApplication->directors) return;
    CList* directors = gApplication->directors;
    for (int32_t i = 1; i <= directors->GetNumItems(); ++i) {
      auto* form = dynamic_cast<CForm*>(directors->NthItem(i));
      // Directors that are not forms are skipped by the cast. Several open windows with the same
      // number are all added.
      if (form && std::find(numbers.begin(), numbers.end(), form->GetID()) != numbers.end()) Add(form);
    }
  }
  void AccountGroup() {
    Forms({kAccountEnquiry});
    List(tListWindow::kBudgetGrid);
    List(tListWindow::kBalanceGrid);
  }
  void TransactionGroup() {
    Forms({kPaymentsHistory, kAccountEnquiry, kNameEnquiry, kProductRecords, kProductEnquiry});
  }

  std::vector<CForm*> forms;
};

// Maps one code to the forms that show its data. A table without a case of its own, such as 3,
// still gets its file list window from the line above the switch.
void CollectFor(Collector& c, int16_t code) {
  // Whichever list window shows the table's records follows, besides the ones named below.
  if (code >= 0 && code <= kLastTable) c.FileList(code);
  switch (code) {
    case 0:
      c.List(tListWindow::kAccounts);
      c.AccountGroup();
      return;
    case 1:
      c.AccountGroup();
      return;
    case 2:
      c.List(tListWindow::kDepartments);
      c.List(tListWindow::kSets);
      c.List(tListWindow::kClasses);
      c.List(tListWindow::kCategories);
      return;
    case 5:
      c.List(tListWindow::kTransactions);
      c.TransactionGroup();
      return;
    case 9:
      c.Forms({kReminderMessages});
      return;
    case 10:
      c.List(tListWindow::kNames);
      c.Forms({kPaymentsHistory, kNameEnquiry});
      return;
    case 13:
      c.List(tListWindow::kProducts);
      c.Forms({kProductRecords, kProductEnquiry, kProductWindow});
      return;
    case 15: c.List(tListWindow::kJobs); return;
    case 18: c.List(tListWindow::kJobEntries); return;
    case 20: c.List(tListWindow::kAssets); return;
    case 21: c.List(tListWindow::kAssetCategories); return;
    case 25:
      c.Forms({kOffLedgerRecords});
      return;
    case kChangedTransactionResults:
      c.TransactionGroup();
      return;
    case kChangedNavigator:
      c.Forms({kNavigatorForm});
      return;
    // Adds no form; NotifyFilesChanged reads this code as a switch for the whole call.
    case kChangedRefreshOnly:
      return;
    default:
      break;
  }
  // Only codes without a case arrive here: 6840, for example, collects the open payments history
  // windows.
  if (code >= kFirstFormCode) c.Forms({code});
}

// Null when the form has no list pane or has one of another class. The form itself must not be
// null.
CListBase* ListPaneOf(CForm* form) {
  return dynamic_cast<CListBase*>(form->listPane);
}

}  // namespace

void Send_Reset(CForm* form) {
  if (!form) return;
  // The row cache goes first, so the rebuild cannot draw from old rows. The command is sent even
  // to a form without a list.
  if (CListBase* list = ListPaneOf(form)) list->ClearRowCache();
  form->DoCommand(kRebuildListCommand);
}

// The lighter of the two: the rows are read again and redrawn but the list is not rebuilt. A form
// without a list pane is left alone.
void Send_Refresh(CForm* form) {
  CListBase* list = form ? ListPaneOf(form) : nullptr;
  if (!list) return;
  list->ClearRowCache();
  list->Refresh();
}

void NotifyFilesChanged(const std::vector<int32_t>& codes) {
  if (gNoGUI) return;
  Collector collector;
  bool refreshOnly = false;
  for (int32_t raw : codes) {
    auto code = int16_t(raw);  // 65531 is -5
    // Ends the list early, whatever follows it. A raw 65535 also narrows to -1.
    if (code == -1) break;
    if (code == kChangedRefreshOnly) refreshOnly = true;
    if (code >= 0 && code <= kLastTable) CSelection::InvalidateRecordCaches(code);
    CollectFor(collector, code);
  }
  // The switch holds for all collected forms, wherever its code stood in the list, because it is
  // applied only after the loop.
  for (CForm* form : collector.forms) refreshOnly ? Send_Refresh(form) : Send_Reset(form);
}

void VNotifyFilesChanged(const unsigned char* flags, unsigned char count) {
  if (!flags) return;
  Collector c;
  // Position p stands for table p - 1. The limit is the smaller of count and 31, so neither a
  // short string nor a longer one is read past what is known.
  for (int position = 1; position <= std::min<int>(count, kLastTable + 1); ++position) {
    if (flags[position - 1] != '1') continue;
    CSelection::InvalidateRecordCaches(int16_t(position - 1));
    // These choices are not those of CollectFor: position 6, table 5, also takes the accounts
    // window and takes the account group in place of the transaction group. Only positions 3 and
    // 11 go through CollectFor.
    switch (position) {
      case 1: c.List(tListWindow::kAccounts); c.AccountGroup(); break;
      case 2: c.AccountGroup(); break;
      case 3: CollectFor(c, 2); break;
      case 6: c.List(tListWindow::kTransactions); c.List(tListWindow::kAccounts); c.AccountGroup(); break;
      case 10:
        if (gChangeNotifyHooks.listWindow) {
          // This window is told to rebuild at once and is not collected, so the refresh at the end
          // does not reach it through this case.
          if (CForm* messages = gChangeNotifyHooks.listWindow(tListWindow::kMessagesOfTheDay))
            messages->DoCommand(kRebuildListCommand);
        }
        break;
      case 11: CollectFor(c, 10); break;
      case 14: c.List(tListWindow::kProducts); c.Forms({kProductRecords, kProductEnquiry}); break;
      case 16: c.List(tListWindow::kJobs); break;
      case 19: c.List(tListWindow::kJobEntries); break;
      case 21: c.List(tListWindow::kAssets); break;
      case 22: c.List(tListWindow::kAssetCategories); break;
      // Other positions tell no window, but their cached records have already been invalidated
      // above.
      default: break;
    }
  }
  // A grid collected is redrawn at once as well.
  for (tListWindow grid : {tListWindow::kBudgetGrid, tListWindow::kBalanceGrid}) {
    CForm* form = gChangeNotifyHooks.listWindow ? gChangeNotifyHooks.listWindow(grid) : nullptr;
    // Only a grid that the flags selected is redrawn, not every open one. Send_Refresh below
    // reaches only CListBase panes, while this call redraws the pane whatever its class.
    if (form && form->listPane && std::find(c.forms.begin(), c.forms.end(), form) != c.forms.end())
      form->listPane->Refresh();
  }
  for (CForm* form : c.forms) Send_Refresh(form);
}
