// The Index to Reports: a window that lists the reports of the standard and the custom
// reports folders as a tree, describes the one chosen (its kind, icon and help text) and
// runs it. It also makes the custom plug-ins folder, shows the folder on the desktop and
// clears stored page setups. One window is open at most.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"

class CHierListPane;

class CRepIndexForm : public CForm {
 public:
  static constexpr int16_t kForm = 29944;
  static constexpr int32_t kCommand = 12600;
  enum : int16_t {
    kTreeItem = 1,
    kDoItItem = 2,
    kCloseItem = 3,
    kDescriptionItem = 4,
    kEditItem = 5,
    kKindItem = 7,
    kIconItem = 8,
    kNameItem = 9,
    kRefreshItem = 10,
    kSpareItem = 11,
    kFoldersItem = 12,
    kRevealItem = 13,
    kMakeFolderItem = 14,
    kClearSetupsItem = 15,
    kDeletePlugInsItem = 16,
  };
  // The folder pop-up's choices.
  enum : int16_t { kAllReports = 1, kStandardReports = 3, kCustomReports = 4 };

  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  // Runs the highlighted report.
  void HitDefault() override;
  void Dispose() override;

  CHierListPane* Tree() const { return tree; }

 private:
  void DescribeHighlightedRow();
  void ShowFolders();
  void RevealShownFolder();
  void MakeCustomFolder();
  void ClearPageSetups();
  int16_t FolderChoice();
  void EnableFolderChoice(int16_t choice, bool on);

  CHierListPane* tree = nullptr;  // item 1; owns the tree
  // A document of a document server would offer to replace its custom plug-ins; documents
  // here are all local.
  bool served = false;
};

// The open Index to Reports, or none.
extern CRepIndexForm* gRepIndex;

// Brings the open Index to Reports forward, or makes it; null when there are no reports
// folders (the user has been told).
CRepIndexForm* OpenReportsIndex();
// Registers the window's command with the shell.
void InstallReportsIndex();
