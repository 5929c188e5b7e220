// The Index to Reports window. The tree is built from the reports folders when the window
// opens and again for each choice of the folder pop-up; a row is looked up as a report
// document to describe it. Alerts, the report engine and script hosts may close the window
// under it, so after each of them the window checks that it is still there before it
// touches itself again.
#include "lists/reports/repindex.h"

#include <string>

#include "app/document/globals.h"
#include "app/document/plugins.h"
#include "app/shell/appcommands.h"
#include "app/shell/commandstrings.h"
#include "app/shell/launching.h"
#include "app/windows/reportstree.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/core/objects.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/xpopup.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "lists/panes/xiconpane.h"
#include "lists/reports/pagesetups.h"
#include "platform/events.h"

// Runs the one window that lists the reports as a tree, describes the highlighted row and starts
// the chosen report. OpenReportsIndex makes the window or brings the open one forward; Setup
// builds the first tree, and from then on ItemHit sends each choice to its own method. ShowFolders
// swaps the tree for another choice of folders and then hits the tree item, so that the
// description follows. This pointer is set only once the form has opened, and Dispose clears it.
CRepIndexForm* gRepIndex = nullptr;

namespace {

constexpr int16_t kNoReportsMessage = 166;
constexpr int16_t kFolderIcon = 325;
constexpr int16_t kDocumentTypeOffset = 62;  // the document type, a 16-bit setting of section 2
constexpr int16_t kOtherDocumentTypeBit = 8;

constexpr char kWelcome[] =
    "Welcome to the Index to Reports.\r\rClick on a report name in the list to get information about it. You can "
    "then print or preview it by clicking the “Do It…” button.";
constexpr char kStandardOnly[] =
    "Currently displaying the Standard Reports only.\r\rTo display reports from both the Standard Plug-Ins folder "
    "and the Custom Plug-Ins folder (if any), select “All Reports” from the folder pop-up menu at the top-left.";
constexpr char kCustomOnly[] =
    "Currently displaying the Custom Reports only.\r\rTo display reports from both the Custom Plug-Ins folder and "
    "the Standard Plug-Ins folder, select “All Reports” from the folder pop-up menu at the top-left.";
constexpr char kFolderDescription[] = "This is a folder that contains a group of related reports.";
constexpr char kFormAsReport[] = "This is actually a custom form that has been set up to print as a report.";

struct ReportKind {
  OSType type;
  const char* text;
  int16_t icon;
};
// The icon and wording for each document type. A type not listed here is still shown, with an
// empty kind and icon 320.
constexpr ReportKind kKinds[] = {
    {MakeFourCC("ADF_"), "Analysis report", 323},
    {MakeFourCC("ALIS"), "Quillstack built-in report", 324},
    {MakeFourCC("CREP"), "Quillstack custom report", 320},
    {MakeFourCC("HREP"), "Quillstack built-in report", 320},
    {MakeFourCC("RCHN"), "Quillstack custom report chain", 320},
    {MakeFourCC("REPT"), "Form", 327},
};

const ReportKind* ReportKindOf(OSType type) {
  for (const ReportKind& kind : kKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

// A folder specification that names an existing folder now.
bool FolderThere(const CFileSpec& folder) {
  // An empty parent reference means that the specification names no folder, so there is nothing to
  // test.
  if (folder.parentRef[0] == '\0') return false;
  // The folder is passed as const, so the existence test is made on a copy.
  CFileSpec copy;
  copy.Specify(&folder);
  return copy.TestExists(MakeFourCC("fold"));
}

bool OtherDocumentType() {
  return (gGlobals.Short(2, kDocumentTypeOffset) & kOtherDocumentTypeBit) != 0;
}

}  // namespace

// ---- opening ----

void CRepIndexForm::Setup(CObject* data) {
  HideItem(kSpareItem);
  // The Option key is read once, while the window opens; pressing it later does not bring the item
  // up.
  SetItemVisibility(kClearSetupsItem, (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0);
  if (gWatch) gWatch->Waiting();
  auto* reports = new CHierList;
  // Without a custom folder its pop-up choice is disabled and the item that makes the folder is
  // offered instead, unless the window is served.
  const bool custom = FolderThere(gUserRepFolderSpec);
  EnableFolderChoice(kCustomReports, custom);
  SetItemVisibility(kMakeFolderItem, !custom && !served);
  DisableItem(kRevealItem);
  EnableFolderChoice(kStandardReports, FolderThere(gStandardRepFolderSpec));
  // The list is filled before a pane exists. On failure it still belongs to this method, which
  // must delete it and leave by way of the cancelled flag, without the base class's Setup.
  if (!BuildReportsHierList(reports, true, true)) {
    StdAlert(3, kNoReportsMessage);
    delete reports;
    cancelled = 1;
    return;
  }

  CScrollPane* scroll = GetScrollPane(kTreeItem);
  tree = new CHierListPane;
  tree->IHierListPane(scroll, this, reports, kTreeItem, 0);
  // From here the pane owns the list, so it is not deleted here or in Dispose.
  tree->ownsTree = true;
  tree->closeButton = false;
  tree->tracksHover = false;
  tree->SetForm(this);
  tree->SetWantsKeys(true);
  scroll->InstallPanorama(tree);
  tree->FitToEnclFrame(true, true);
  tree->Reload();
  InstallNewListPane(kTreeItem, tree);

  const bool other = OtherDocumentType();
  SetItemVisibility(kEditItem, other);
  if (other) DisableItem(kEditItem);
  SetItemVisibility(kKindItem, other);
  SetItemVisibility(kRefreshItem, other);

  // Fills in the name, kind and description for the state at opening, by the same path as a later
  // click.
  ItemHit(kTreeItem);
  if (Disposed(this)) return;
  SetTextCString(kCloseItem, "Close");
  CForm::Setup(data);
}

void CRepIndexForm::Before(CObject* data) {
  CForm::Before(data);
  // The tree is null when Setup gave up before making the pane.
  if (Disposed(this) || !tree) return;
  // The keys go to the tree, also each time the window comes to the front: arrows move
  // through it, Command-arrows open and close folders.
  target = tree;
  tree->BecomeGopher();
  gopher = tree;
}

void CRepIndexForm::Dispose() {
  // A form that failed to open was not stored here, and its disposal must not clear the pointer to
  // another window.
  if (gRepIndex == this) gRepIndex = nullptr;
  ForgetCommandWindow(this);
  tree = nullptr;  // disposed with the window's panes, the tree with it
  CForm::Dispose();
}

// ---- items ----

void CRepIndexForm::ItemHit(int16_t item) {
  // Must come before the base class handles the item, because that may already close the window;
  // Disposed then tells whether it did.
  DetectDisposal(this);
  CForm::ItemHit(item);
  if (Disposed(this)) return;
  switch (item) {
    case kTreeItem: DescribeHighlightedRow(); break;
    case kRefreshItem:
    case kFoldersItem: ShowFolders(); break;
    case kRevealItem: RevealShownFolder(); break;
    case kMakeFolderItem: MakeCustomFolder(); break;
    case kClearSetupsItem: ClearPageSetups(); break;
    default: break;  // a document server's plug-ins (16) are never offered here
  }
}

// Starts the highlighted report, or does nothing without a row. The path is a local copy and the
// print call comes last, so nothing of the window is touched should the report close it.
void CRepIndexForm::HitDefault() {
  const int32_t line = tree ? tree->HighlightedLine() : -1;
  if (line < 0) return;
  std::string path;
  tree->GetPath(line, path);
  PrintNamedReport(path);
}

int16_t CRepIndexForm::FolderChoice() {
  return SelectedMenuItem(kFoldersItem);
}

void CRepIndexForm::EnableFolderChoice(int16_t choice, bool on) {
  // The cast gives null when the item is missing or is no pop-up, and the choice is then left
  // alone.
  auto* popup = dynamic_cast<CPopup*>(GetPane(kFoldersItem));
  if (!popup) return;
  on ? popup->PEnableItem(choice) : popup->PDisableItem(choice);
}

// There are three outcomes: no row shows a text about the chosen folders, a row without a report
// document is described as a folder, and a report shows its name, kind and help text. The Do It
// item is disabled in the first two.
void CRepIndexForm::DescribeHighlightedRow() {
  auto* icon = dynamic_cast<CXIconPane*>(GetPane(kIconItem));
  SetItemVisibility(kIconItem, tree && tree->HighlightedLine() >= 0);
  const int32_t line = tree ? tree->HighlightedLine() : -1;
  if (line < 0) {
    SetTextCString(kNameItem, "");
    SetTextCString(kKindItem, "");
    const int16_t choice = FolderChoice();
    SetTextCString(kDescriptionItem, choice == kStandardReports ? kStandardOnly
                                     : choice == kCustomReports ? kCustomOnly
                                                                : kWelcome);
    DisableItem(kDoItItem);
    return;
  }
  std::string path;
  const bool user = tree->GetPath(line, path);
  // Exactly one of the two flags is true, taken from the row itself, so a report with the same
  // path in both folders is looked up on the side the row belongs to.
  CXDataFile* document = FindReportDocument(path, user, !user);
  // Releases the document on each way out below.
  AutoDispose end(&document);
  if (!document) {
    CHierListNode* node = tree->PrepareNode(line);
    SetTextCString(kNameItem, node ? node->name.c_str() : "");
    SetTextCString(kKindItem, "folder");
    if (icon) icon->ChangeIcon(kFolderIcon, false);
    SetTextCString(kDescriptionItem, kFolderDescription);
    DisableItem(kDoItItem);
    return;
  }
  const OSType type = document->FileType();
  const ReportKind* kind = ReportKindOf(type);
  CFileSpec* spec = document->GetFileSpec();
  SetTextCString(kNameItem, spec->GetNameString().c_str());
  // The specification is this method's to dispose of, and only after the name has been read from
  // it.
  spec->Dispose();
  SetTextCString(kKindItem, kind ? kind->text : "");
  if (icon) icon->ChangeIcon(kind ? kind->icon : int16_t(320), false);
  // A form gets a fixed sentence instead of its help text. The leading colons pick the global
  // LoadHelpText.
  const std::string description = type == MakeFourCC("REPT") ? kFormAsReport : ::LoadHelpText(document);
  SetTextCString(kDescriptionItem, description.c_str());
  // Nothing pretends to run a report while no report engine runs them.
  SetItemEnable(kDoItItem, gNavHooks.printNamedReport != nullptr);
}

void CRepIndexForm::ShowFolders() {
  const int16_t choice = FolderChoice();
  // "All Reports" turns on both flags, a single folder just its own; they decide what the tree is
  // built from.
  const bool custom = choice == kAllReports || choice == kCustomReports;
  const bool standard = choice == kAllReports || choice == kStandardReports;
  if (!served) SetItemEnable(kRevealItem, choice == kStandardReports || choice == kCustomReports);
  // Only a document of a server that runs as a daemon could replace its custom plug-ins.
  HideItem(kDeletePlugInsItem);

  if (tree) {
    // The new empty list is in place before the old one is deleted, so the pane does not point at
    // freed memory. Selection and rows are then reset against the empty list, before it is filled.
    CHierList* old = tree->list;
    tree->list = new CHierList;
    delete old;
    tree->SelectRow(0);
    tree->Reload();
    // The check has to be armed before the alert below, during which the window may close. If it
    // stays open, the method carries on with the tree as it is.
    DetectDisposal(this);
    if (!BuildReportsHierList(tree->list, custom, standard)) {
      StdAlert(3, kNoReportsMessage);
      if (Disposed(this)) return;
    }
    // The first Reload saw an empty list; this one takes in the rows just built.
    tree->Reload();
    tree->Refresh();
  }

  const bool customThere = FolderThere(gUserRepFolderSpec);
  CFileSpec proxy;
  // The title bar stands for one folder only: the custom one when it is shown and exists,
  // otherwise the standard one. "All Reports" therefore gives the custom folder where there is
  // one.
  proxy.Specify(custom && customThere ? &gUserRepFolderSpec : &gStandardRepFolderSpec);
  if (window && proxy.parentRef[0] != '\0') window->SetWindowProxyAndModified(&proxy, 0);
  // Comes last, since describing the row may end with the window gone.
  ItemHit(kTreeItem);
}

void CRepIndexForm::RevealShownFolder() {
  const int16_t choice = FolderChoice();
  // "All Reports" covers two folders, so there is no single one to reveal.
  if (choice != kStandardReports && choice != kCustomReports) return;
  CFileSpec folder;
  folder.Specify(choice == kCustomReports ? &gUserRepFolderSpec : &gStandardRepFolderSpec);
  FinderReveal(&folder);
}

void CRepIndexForm::MakeCustomFolder() {
  if (!CreateUserPlugInsHierarchy()) {
    MySysBeep();
    return;
  }
  // The window is brought up to date before the question, so the new folder can be chosen even if
  // the user declines to reveal it.
  HideItem(kMakeFolderItem);
  EnableFolderChoice(kCustomReports, true);
  DetectDisposal(this);
  const bool reveal = YesNoAlert("Do you want to reveal the Custom Reports folder now?", "",
                                 "Quillstack Custom Plug-Ins", "Reveal", "Don't Reveal");
  if (Disposed(this) || !reveal) return;
  // The pop-up must change first: the folder hit rebuilds the tree from the current choice, and
  // the reveal hit reads the same choice to find the folder.
  SelectMenuItem(kFoldersItem, kCustomReports);
  ItemHit(kFoldersItem);
  if (Disposed(this)) return;
  ItemHit(kRevealItem);
}

void CRepIndexForm::ClearPageSetups() {
  DetectDisposal(this);
  const bool clear = YesNoAlert("Clear Page Setups from all reports and forms?", "", nullptr, "Clear", "Cancel");
  // Disposal is tested first; after it only locals and globals are used, no member of the window.
  if (Disposed(this) || !clear) return;
  if (gWatch) gWatch->Waiting();
  // The standard plug-ins are the installation's and are never rewritten.
  StripCustomPageSetups();
}

// ---- the command ----

CRepIndexForm* OpenReportsIndex() {
  if (!gRepIndex) {
    auto* form = new CRepIndexForm;
    // A form that does not open is gone.
    if (!form->IForm(CRepIndexForm::kForm, nullptr, nullptr)) return nullptr;
    // Stored only after IForm has succeeded, so a failed opening leaves the pointer null and the
    // next command tries again.
    gRepIndex = form;
  }
  if (gRepIndex->window) gRepIndex->window->Select();
  return gRepIndex;
}

void InstallReportsIndex() {
  // Only registers the maker; the window is made when the command asks for it. The maker ignores
  // its argument and returns null when the form does not open.
  RegisterCommandMaker(CRepIndexForm::kCommand, {[](int32_t) -> CDirector* { return OpenReportsIndex(); }, nullptr});
}
