// The document's Preferences window (form 14626): the settings kept in the open document,
// on nine panels. It works on a copy of sections 1 to 6 of the document globals; only an
// accepted window puts the copy back, in one journalled operation, and marks the document
// changed. Cancelling leaves the sections exactly as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/document/globals.h"
#include "framework/forms/form.h"

// A check box and the byte it stores in section 4 (1 set, 0 clear; inverse boxes store the
// opposite).
struct DocPrefsCheck {
  int16_t item;
  uint16_t offset;
  bool inverse;
};
extern const std::vector<DocPrefsCheck> kDocPrefsChecks;
// A padding menu and its byte in section 5: 0 shows item 1, v shows item v + 2.
struct DocPrefsPadding {
  int16_t menu;
  int16_t number;  // the text it pads
  uint16_t offset;
};
extern const std::vector<DocPrefsPadding> kDocPrefsPaddings;
// A text of section 6 and its length limit.
struct DocPrefsText {
  int16_t item;
  tGlobalText field;
  int16_t limit;
};
extern const std::vector<DocPrefsText> kDocPrefsTexts;

// Options whose stored value no part of the program reads yet: the window never shows
// them and gives their values back as they came.
extern const std::vector<int16_t> kDocPrefsKeptItems;

// The country menu: items 1 to 11 are the letters of "NAGEUCXSVMF"; any other letter is
// item 10.
int16_t Locale_To_Menu(char letter);
char Menu_To_Locale(int16_t item);

// The tax cycle radio of a length in months (116, 117, 126, 118; 120 for any other).
int16_t TaxCycleRadio(int16_t months);

class CPane;
// The label lists of items 152, 154 and 183 (field labels, payment methods, contact
// roles) are grids the lists build; none installed: the lists and their headings stay
// hidden.
struct DocPrefsLabelHooks {
  // The list of the item, filled from the copy's texts: the pane to show and hide with
  // the Names panel, or null when none could be made.
  CPane* (*makeLabelList)(CForm* form, int16_t item, const CGlobal& copy) = nullptr;
  // The grid of the item's list, its rows from the copy's texts, for the list being made.
  CPane* (*makeLabelGrid)(CForm* form, int16_t item, const CGlobal& copy) = nullptr;
  // The texts of the item's list back into the copy, as the window is accepted.
  void (*readLabelList)(CForm* form, int16_t item, CGlobal& copy) = nullptr;
};
extern DocPrefsLabelHooks gDocPrefsLabelHooks;
inline constexpr int16_t kDocPrefsLabelListItems[] = {152, 154, 183};

class CXEditText;
// The work-in-progress account's entry aids (item 165), which the lists fill; none
// installed: the account is neither completed as it is typed nor checked on leaving.
struct DocPrefsAccountHooks {
  void (*complete)(CXEditText* field) = nullptr;
  // False keeps the focus in the field.
  bool (*check)(CXEditText* field) = nullptr;
};
extern DocPrefsAccountHooks gDocPrefsAccountHooks;

// The one panel a window was opened for.
struct DocPrefsPanelRecord : CObject {
  int16_t panel = 1;
};

class CXPreferences : public CForm {
 public:
  static constexpr int16_t kForm = 14626;
  CXPreferences();
  ~CXPreferences() override;
  void Setup(CObject* panel) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  bool ExitTextField(int16_t item) override;
  void GetHelpKeywords(StringPtr out) override;
  // The label lists' grids come from the lists' hook.
  CPane* MakeListPane(int16_t item, int16_t flags) override;

  int16_t CurrentPanel() const { return panel_; }
  CGlobal& WorkingCopy() { return *copy_; }
  // The label list of item 152, 154 or 183; null when the lists made none.
  CPane* LabelList(int16_t item) const;

 private:
  void ShowPanel(int16_t panel, bool settingUp = false);
  bool StandardKind() const;
  // True when an item of the panel other than its texts and its note shows.
  bool AnySettingShown(int16_t panel, int16_t note);
  // The job items as extended job costing and the job plug-ins allow; while the window is
  // set up the focus stays where it is.
  void ShowJobItems(bool settingUp);
  void ExtendedCostingHit(bool settingUp);
  // Multiple currencies, serial and location tracking: a change the document's data or a
  // running stocktake forbids is undone with the reason.
  void TrackingHit(int16_t item);
  void FormatNumber(int16_t number, int16_t menu);
  // Stores the colour names shown into the copy, then shows those of the table (an item
  // of menu 184; 0 shows none).
  void LoadColourNames(int16_t table);
  int16_t colourTable_ = 0;
  void MakeLabelLists();
  std::unique_ptr<CGlobal> copy_;
  CPane* labelLists_[3] = {};
  int16_t panel_ = 1;
  int16_t previousPanel_ = 0;
  bool fixedPanel_ = false;
};

// Runs the window modally (privilege 37 first), on one panel when given; true when
// accepted.
bool OpenDocumentPreferences(const int16_t* panel);
