// CForm, the controller of one window: it builds the window and its items from a form
// template, keeps which items are the default and cancel buttons and which has the
// keyboard, runs the lifecycle (Setup, Before, accepting, cancelling, the close
// confirmation), moves the keyboard between items with Tab, and tells the helper script
// about its events. Items are numbered from 1; each is a pane of a template item kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/geometry.h"
#include "framework/core/director.h"
#include "platform/mactypes.h"

class CForm;
class CList;
class CXDataFile;
class CMachineEvent;
class CObject;
class CSelection;
class CView;
class CXWindow;
struct tForm;
struct tTemplate;
namespace platform {
class Menu;
}

// Makes the pane of one template item inside enclosure (the window, or a tab control);
// null when it makes none. The controls' subsystems fill the table by item kind.
using FormItemMaker = CPane* (*)(CForm* form, int16_t item, const tTemplate& entry,
                                 CView* enclosure);
constexpr int kFormItemKinds = 17;
extern FormItemMaker gFormItemMakers[kFormItemKinds];
// Makes the picture of a list item that shows one (flags bit 2, a negative number).
extern FormItemMaker gListPictureMaker;

// The helper script as forms see it; a null call is a script that does not care. None
// installed: there is no host at all.
struct FormScriptHooks {
  bool installed = false;
  bool (*wantMessages)(CForm* form) = nullptr;
  void (*before)(CForm* form) = nullptr;
  void (*after)(CForm* form) = nullptr;
  bool (*validate)(CForm* form) = nullptr;
  void (*cancelForm)(CForm* form) = nullptr;
  void (*itemHit)(CForm* form, int16_t item) = nullptr;
  void (*enterField)(CForm* form, int16_t item, const std::string& text) = nullptr;
  bool (*validateField)(CForm* form, int16_t item, const std::string& text) = nullptr;
  void (*exitedField)(CForm* form, int16_t item, const std::string& text) = nullptr;
  void (*disposeForm)(CForm* form) = nullptr;
  void (*dawdle)(CForm* form) = nullptr;
  // A grid's cell events (rows and columns from 0); a refused validation keeps the cell.
  bool (*validateCell)(CForm* form, CPane* grid, int32_t row, int16_t column,
                       const std::string& text) = nullptr;
  void (*enterCell)(CForm* form, CPane* grid, int32_t row, int16_t column,
                    const std::string& text) = nullptr;
  void (*exitedCell)(CForm* form, CPane* grid, int32_t row, int16_t column,
                     const std::string& text) = nullptr;
  // The scripts add their user columns to the grid (through its ScriptAppendUserColumn).
  void (*tweakColumnList)(CForm* form, CPane* grid) = nullptr;
  // Number properties of the global script properties (a script form's saved bounds):
  // 0 when absent; set ones are kept with the properties.
  int32_t (*getGlobalNumber)(const std::string& name) = nullptr;
  void (*setGlobalNumber)(const std::string& name, int32_t value) = nullptr;
  // The names of the global script properties matching the pattern ('@' matches any rest),
  // in order.
  std::vector<std::string> (*findPropertiesMatching)(const std::string& pattern) = nullptr;
  // The compiled form template the named script carries; empty when there is no such
  // script or it carries none.
  std::vector<uint8_t> (*getNamedScript)(const std::string& name) = nullptr;
  // A tool a script added to the form's toolbar was chosen: its index from 0 and the name
  // the script gave it.
  void (*toolChosen)(CForm* form, int16_t index, const std::string& name) = nullptr;
  // Records of the table are about to be deleted, the user having agreed: false keeps them.
  bool (*allowDeleteRecords)(const std::string& table, CSelection* records) = nullptr;
};
extern FormScriptHooks gFormScriptHooks;

// What later parts of the framework add: tool tips and coach tips, queued button presses.
struct FormHooks {
  void (*killToolTip)() = nullptr;
  void (*hitIconButton)(CForm* form, int16_t item, bool hit) = nullptr;
  // A coach tip beside the pane at once; without a pane only the tip text is set.
  void (*displayCoachTip)(CPane* pane, const std::string& text) = nullptr;
  // The front form's idle time: the tip of the item the pointer rests on; may lower the
  // sleep while a tip is due.
  void (*pointerIdle)(CForm* form, int32_t& sleep) = nullptr;
  // A coach tip queued as an urgent chore, replacing one still queued.
  void (*displayCoachTipAsync)(const std::string& text, int16_t sound) = nullptr;
  // The lists' subsystem: a new, uninitialized list pane for a list item; custom: a
  // script form's list, or the flags asked for one.
  CPane* (*makeListPane)(CForm* form, int16_t item, bool custom) = nullptr;
  // The toolbar band: a toolbar of the size with its top left at (0, top) of the window.
  CPane* (*makeToolbar)(CForm* form, int16_t width, int16_t height, int32_t top) = nullptr;
  // The lists' subsystem: the name of a list's column from 1; empty when it has none.
  std::string (*listColumnName)(CPane* list, int16_t column) = nullptr;
  // The toolbar: adds a tool with the icon, command and help text; false when it cannot.
  bool (*addToolIcon)(CPane* toolbar, int16_t icon, int32_t command,
                      const std::string& help) = nullptr;
  // The toolbar's icons enabled for the form that became active.
  void (*updateToolbarEnabling)(CPane* toolbar) = nullptr;
  // How many tools scripts added to the toolbar (0 to 8).
  int (*scriptToolCount)(CPane* toolbar) = nullptr;
};
extern FormHooks gFormHooks;

// An edit field (kind 8) as the form drives it; the edit field class implements it.
class MFormField {
 public:
  virtual ~MFormField() = default;
  virtual void EnterField() {}
  // False: the text may not be left (it stays with the keyboard).
  virtual bool ExitField() { return true; }
  virtual void Reformat() {}
  virtual void FinishTyping() {}
  virtual std::string FieldText() { return {}; }
  virtual void SetFieldText(const std::string& /*text*/) {}
  virtual bool SkippedByTab() { return false; }
  // A date field (type 4) holding no valid date answers false.
  virtual bool HoldsValidValue() { return true; }
  // The number or date shown, through the field's own conversions; these defaults read
  // and write the plain decimal text.
  virtual int32_t GetLong();
  virtual void SetLong(int32_t value);
  virtual double GetFloat();
  virtual void SetFloat(double value);
  virtual int32_t GetDate() { return GetLong(); }
  virtual void SetDate(int32_t date) { SetLong(date); }
  virtual size_t TextLength() { return FieldText().size(); }
  // The most bytes the field takes; 0: no limit.
  virtual size_t LengthLimit() { return 0; }
  // A password field: its text is never handed to scripts.
  virtual bool IsSecret() { return false; }
  // The form refuses to let the field be left (while it handles the leaving command).
  virtual void RefuseExit() {}
};

// A popup menu (kind 6) as the form selects in it; the popup control implements it. Menu
// items are numbered from 1.
class MFormPopup {
 public:
  virtual ~MFormPopup() = default;
  virtual int16_t MenuItemCount() = 0;
  virtual std::string MenuItemText(int16_t n) = 0;
  virtual int16_t SelectedItem() = 0;
  virtual void SelectItem(int16_t n) = 0;
};

// A button, check box, radio button or tab control as the form presses it and shows its
// key; the controls implement it.
class MFormButton {
 public:
  virtual ~MFormButton() = default;
  // As if clicked (hit) or only shown pressed; fromKey: a key pressed it.
  virtual void QuasiHit(bool fromKey, bool hit, int16_t part) = 0;
  virtual void DisplayKeyEquivs(bool on, bool plainDigitKeys) { (void)on, (void)plainDigitKeys; }
  // The default mark (drawn as the default button).
  virtual void SetDefaultMark(bool on) { (void)on; }
  // The native key equivalent: a character with Command and Shift, kReturnKey, or 0.
  virtual void SetKeyEquivalent(char key) { (void)key; }
  // The key equivalent is pressed alone, without Command and Shift (a digit).
  virtual void SetPlainKey(bool plain) { (void)plain; }
  virtual char KeyEquivalent() { return 0; }
  static constexpr char kReturnKey = '\r';
};

// An item whose text for scripts is its own: a picture's content and generation, a web
// view's address, the selected tab's name.
class MFormItemText {
 public:
  virtual ~MFormItemText() = default;
  virtual std::string ItemText() = 0;
};

// The focus classes of panes: 0 never, 1 text entry, 2 lists, 3 other controls. A pane's
// wantsFocus holds its class.
enum : uint8_t { kFocusNone = 0, kFocusText = 1, kFocusList = 2, kFocusControl = 3 };

extern bool gAccepted;
extern bool gChanged;
extern CPane* gEditText;  // the edit field that has the keyboard
extern int32_t gModalItem;
extern uint32_t gStartHeldTicks;  // the tick the key display's hold began, plus 1; 0: none
extern int16_t gCurrentTipThresh;
// The size limits of the window being built; the size marker item sets its minimum.
extern LongRect sizrec;

// Commands of item messages: bit 30 and the item number; bit 28 leaves an edit field,
// bit 29 enters one.
constexpr int32_t kItemMessage = 0x40000000;
constexpr int32_t kItemLeaving = 0x10000000;
constexpr int32_t kItemEntering = 0x20000000;
constexpr int32_t kClosingCommand = 0x100000;
constexpr int32_t kClosingAccepted = 0x200000;
constexpr int32_t kZoomCommand = 1029;
constexpr int32_t kCloseNoteCommand = 6951;
constexpr int32_t kFirstScriptToolCommand = 1036;  // the tools scripts add to a toolbar
constexpr int32_t kLastScriptToolCommand = 1043;
constexpr int kKeypadClearKey = 71;
// What scripts are answered when they change an item (texts: list 152, items 16 and 17).
constexpr int16_t kScriptFieldLocked = 515;   // "Field may not be changed"
constexpr int16_t kScriptValueInvalid = 516;  // "Value is not valid in this field"
constexpr int16_t kOverlayFormClass = 2;      // forms that take helper scripts' overlays
constexpr int kScriptToolLimit = 8;
// Pseudo items of a list window's search bar, 4000 on.
constexpr int16_t kSearchBarItem = 4000;

// The table IForm looks form numbers up in: the compiled-in templates.
struct BuiltInFormTemplate;
extern const BuiltInFormTemplate* gFormTemplateTable;

// The watch list: objects alive now, so that code that called out can tell whether the
// object it called for went meanwhile. Only addresses are kept: a disposed object is
// never looked into.
void DetectDisposal(const void* object);
bool Disposed(const void* object);
void ForgetDisposal(const void* object);

class CForm;
// Holds the form of a bureaucrat (a field, a list, the form itself) open while code working
// for it waits on a modal run: a close asked for meanwhile (a script, the window manager,
// the document closing) is refused, since the waiting code would go on in a freed form.
class StHoldFormOpen {
 public:
  explicit StHoldFormOpen(CBureaucrat* worker);
  ~StHoldFormOpen();
  StHoldFormOpen(const StHoldFormOpen&) = delete;
  StHoldFormOpen& operator=(const StHoldFormOpen&) = delete;

 private:
  CForm* held_ = nullptr;
};
bool FormHeldOpen(const CForm* form);

class CForm : public CDirector {
 public:
  // Builds the form and its window and runs Setup and Before; false when it did not open,
  // the form then gone.
  virtual bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller);
  // Script forms (-1 dialog, -2 window, -3 floating panel) get their window's kind here.
  virtual void TweakFormTemplate(tForm* header);
  virtual void TweakItem(tTemplate* /*entry*/) {}
  // The tab control or border the item lies in (its rectangle then made relative to it),
  // else the window.
  virtual CView* GetEmbedding(tTemplate& entry, uint8_t layer);
  // The pane of a list item (kind 11): a picture when it shows one, otherwise the lists'
  // maker, or a placeholder.
  virtual CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure);
  // The pane of a picture item (kind 12): by default the picture well.
  virtual CPane* InstallPicPane(const tTemplate& entry, int16_t item, CView* enclosure);
  virtual int16_t GetClass() { return 0; }
  // Saved window positions: the content rectangle in global coordinates, kept in the
  // storage under the form number (a script form's in its global script properties).
  virtual void SaveWindowPos(CXDataFile* storage);
  // Whether a saved position was restored.
  virtual bool UseSavedWindowPos(CXDataFile* storage);
  // Another window of the form sitting at the place: 20 points down and right of it.
  virtual void TweakWindowPlacement(LongRect* rect);
  virtual void Setup(CObject* /*data*/) {}
  virtual void Before(CObject* data);
  virtual void After();
  virtual void ValidityCheck() { valid = 1; }
  virtual void ItemHit(int16_t item);
  // A tool's pop-up menu, named by the key the form gave the tool, about to show: the
  // form may mark or fill it. Then the choice: true when the form handled it itself.
  virtual void AboutToPopToolMenu(const char* /*key*/, platform::Menu* /*menu*/) {}
  virtual bool DoToolMenu(const char* /*key*/, platform::Menu* /*menu*/, int16_t /*item*/) {
    return false;
  }
  virtual void EnterTextField(int16_t item);
  virtual bool ExitTextField(int16_t item);
  virtual void HitDefault();
  virtual void HitCancel();
  virtual void AcceptForm();
  virtual void CancelForm();
  virtual bool ConfirmClose(bool quitting);
  virtual bool TabbedOutOfLastField(int16_t focusClass);
  virtual bool ShiftTabbedOutOfFirstField(int16_t focusClass);
  virtual bool ReplaceAllowed() { return true; }
  // The list that the window's finding works on: the pane answering for it, its selection
  // and the list id (a record list sets them as it takes the keyboard).
  void SetFindingState(CBureaucrat* list, CSelection* selection, int16_t listId) {
    findingList = list;
    findingSelection = selection;
    findingListId = listId;
  }
  // The properties an item offers in its contextual menu: pairs of titles separated by
  // ";" (the first shown checked when the property is on, the second when off) and
  // whether each is on. False for none.
  virtual bool GetItemPropertyInfo(int16_t /*item*/, std::string* /*definition*/,
                                   std::vector<bool>* /*on*/) {
    return false;
  }
  // The user chose a property's state in the item's contextual menu (from 0).
  virtual void ItemPropertyChanged(int16_t /*item*/, int16_t /*property*/, bool /*on*/) {}
  // A new list pane for the item, not yet initialized; null when no lists are installed.
  virtual CPane* MakeListPane(int16_t item, int16_t flags);
  // A toolbar band of 55 points at the top, or of the height with its top at top.
  virtual void InsertToolbar();
  virtual void InsertToolbar(int32_t top, int16_t height);

  // The script side of the form: item values, names, enabling and visibility, lists and
  // tools. Scripts get error codes (0, kScriptFieldLocked, kScriptValueInvalid), never
  // fatal failures.
  virtual int16_t ScriptGetFieldValue(int16_t item, std::string& value);
  virtual int16_t ScriptSetFieldValue(int16_t item, const std::string& value, bool append);
  virtual int16_t ScriptGetFieldName(int16_t item, std::string& name);
  virtual int16_t ScriptFindNamedField(const std::string& name);  // -1 when none
  virtual int16_t ScriptSetFieldEnabling(int16_t item, bool on);
  virtual int16_t ScriptSetFieldVisibility(int16_t item, bool on);
  virtual std::string ScriptGetWindowIdentString();
  virtual std::string ScriptGetWindowMoreContext() { return {}; }
  virtual bool ScriptIsMyList(const CPane* list) { return list && list == listPane; }
  virtual CPane* ScriptGetListHandle(const std::string& name);
  virtual std::string ScriptGetListName(const CPane* list);
  virtual std::string ScriptGetListColumnName(CPane* list, int16_t column);
  virtual bool ScriptAddToolIcon(int16_t icon, const std::string& name, const std::string& help);
  // Tips: the item's help from the form (list 2999: the built-in controls' list), the
  // tip or balloon for the item under the pointer (0: none).
  virtual std::string LoadHelpText(int16_t list, int16_t item);
  // Keywords for the help system: a short selection in the active field that names
  // something of the expression language, else the window's title.
  virtual void GetHelpKeywords(StringPtr out);
  virtual void ShowItemBalloon(int16_t item);
  void ShowItemStrBalloon(int16_t item, int16_t list, int16_t index);
  // Appends the items of a compiled template after item firstIndex, moved by the offset;
  // false, nothing added, for a template that does not read or holds too many items.
  bool AppendItemsFromBlob(const uint8_t* bytes, size_t length, int16_t firstIndex,
                           LongPoint offset);

  void Dispose() override;
  void DoCommand(int32_t command) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoAutoKey(char key, CMachineEvent* event) override;
  void Dawdle(int32_t& sleep) override;
  void UpdateMenus() override;
  void Activate() override;
  void Deactivate() override;
  void WindowShown(CWindow* shown) override;
  bool Close(bool quitting) override;
  // The window's close box, or the window manager closing it: a dialog without a close box
  // ends only as its Cancel button ends it.
  bool CloseWind(CWindow* window) override;
  bool HasCloseBox() const;
  // Hands the form what was typed into its active field and is still waiting for the
  // typing pause, so a save or a step sees it.
  void FinishPendingTyping();
  int16_t GetID() override { return formNumber; }
  void GetSymbolicID(StringPtr out) override;
  CPane* GetPane(int16_t item) override { return GetPane(item, 0); }

  // Item access. Fatal "bad item #" for a number out of range, "bad kind" for a kind
  // other than the one asked (0: any).
  CPane* GetPane(int16_t item, int16_t kind);
  int16_t KindOf(int16_t item);  // 0, logged, for a bad number
  int16_t FindItemID(const CBureaucrat* pane) const;
  int16_t FindActiveItemID() const;  // count + 1 when no item has the keyboard
  MFormField* EditText(int16_t item);
  // Texts: button titles (kinds 1-5), static and edit texts (7, 8), border titles (9, set
  // only). A kind without a text is the program's own fault.
  void GetTextString(int16_t item, StringPtr out, uint8_t max);
  void SetTextString(int16_t item, ConstStringPtr text);
  void SetTextCString(int16_t item, const char* text);  // titles cut to 255 bytes
  void SetTextStringF(int16_t item, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  size_t TextLength(int16_t item);
  int32_t GetLong(int16_t item);
  void SetLong(int16_t item, int32_t value);
  double GetFloat(int16_t item);
  void SetFloat(int16_t item, double value);
  int32_t GetDate(int16_t item);
  void SetDate(int16_t item, int32_t date);
  // Sets a button's title when it differs other than in case.
  void ForceButtonName(int16_t item, ConstStringPtr title);
  // Makes a radio button its group's station (an icon button selected).
  void SetRadio(int16_t item);
  // Item number of the group's selected radio button, 0 when none; no such group is the
  // program's own fault.
  int16_t GetStation(int16_t group);
  // Popups (kind 6): selecting below 1 selects 1; a text not in the menu selects the first.
  MFormPopup* GetPopup(int16_t item);
  int16_t SelectedMenuItem(int16_t item);
  void SelectMenuItem(int16_t item, int16_t n);
  void SelectMenuItemStr(int16_t item, const std::string& text);
  std::string SelectedMenuItemStr(int16_t item);
  // The selected text cut before the first occurrence of cut.
  std::string SelectedMenuItemStrTruncated(int16_t item, const std::string& cut);
  int32_t SelectedTab(int16_t item);
  void SelectTab(int16_t item, int32_t value);
  void HitButton(int16_t item, bool fromKey, bool hit);
  std::string GetFieldString(int16_t item);
  void SetFieldString(int16_t item, const std::string& text);
  void SetCheck(int16_t item, bool on);
  bool IsSet(int16_t item);
  void EnableItem(int16_t item);
  void DisableItem(int16_t item);
  void SetItemEnable(int16_t item, bool on) { on ? EnableItem(item) : DisableItem(item); }
  void ShowItem(int16_t item);
  void HideItem(int16_t item);
  void SetItemVisibility(int16_t item, bool on) { on ? ShowItem(item) : HideItem(item); }
  // Places each further item width - 1 to the right of the one before (neighbours share
  // their border line), all resized when width and height are given.
  void TidyItems(const std::vector<int16_t>& items, int16_t width, int16_t height);
  void SendClosingMessage();
  // The other windows whose caller works under this form let go of it.
  void ForgetAsCaller();
  // Moves the default role (and Return) to another button; 0 leaves none.
  void ChangeDefaultButton(int16_t item);
  // Layers: item numbers ended by 0.
  void SetLayerVisibility(const int16_t* layer, bool show);
  void SetLayerEnabling(const int16_t* layer, bool on);
  void GetLayerEnclosingRect(const int16_t* layer, LongRect& rect);
  // A pane made in place of the item's: it takes the old one's place, size and sizing.
  void ReplaceItem(int16_t item, CPane* pane, int16_t kind);
  // A list made for a placeholder item; lists take digit keys from buttons.
  void InstallNewListPane(int16_t item, CPane* pane);
  // Puts a bordered scroll pane (vertical bar only) in place of the item's placeholder and
  // answers it for the caller's list; the item's entry is cleared.
  class CScrollPane* GetScrollPane(int16_t item);
  // Whether the list is one of the form's list items or its list pane; a window with lists
  // of its own making answers for them too.
  virtual bool OwnsList(const CPane* list) const;
  // Makes the window's content width wide at its height, every item staying where it is.
  // An override hides the overload below: bring it in with a using-declaration.
  virtual void ExpandWindow(int32_t width);
  // The same, but the items whose top lies above heldFrom follow the window's new size.
  void ResizeWindowHolding(int32_t width, int32_t heldFrom);
  // Makes the content at least the header's size, or larger by it in each dimension to
  // add.
  void ExpandWindow(const tForm& header, bool addWidth, bool addHeight);
  // Opens (closes) a horizontal band from band.top to band.bottom in the window: panes
  // reaching into it grow (shrink), panes below it move down (up) unless held at the
  // bottom, and stretching ones keep their bottom.
  void InsertSpace(const LongRect& band);
  void RemoveSpace(const LongRect& band);

  // Field navigation.
  void GoToFirstField();
  void GoToLastField();
  void GoToNextField();
  void GoToPrevField();
  void GoToField(int16_t item);

  // The key display of the front window's buttons while Control is held.
  static void FormButtonIdle(bool held);

  static constexpr int kItemNameBuffer = 20;
  struct Item {
    CPane* pane = nullptr;
    int16_t kind = 0;
    uint8_t layer = 0;
    char key = 0;  // the button's keyboard equivalent, uppercase; 0 for none
    uint8_t placeholder = 0;  // a list's place, for the derived form's list
    int16_t group = 0;  // a radio button's group number
    unsigned char name[kItemNameBuffer] = {0};
    std::string help;  // short text '!' long text ';' disabled addition
  };
  void AssignKey(int16_t item, ConstStringPtr title);
  void DrawAllControls();
  CXWindow* xwindow = nullptr;
  CBureaucrat* target = nullptr;
  uint8_t modalAtCreation = 0;
  int16_t formNumber = 0;
  int16_t itemCount = 0;
  std::vector<Item> items;  // item n at n - 1
  // The radio buttons of one group number, of which the station is on.
  struct RadioGroup {
    int16_t number = 0;
    int16_t station = 0;  // item number; 0 for none
  };
  std::vector<RadioGroup> radioGroups;
  int16_t defaultItem = 0;
  int16_t cancelItem = 0;
  CBureaucrat* caller = nullptr;
  int16_t notifyFormNumber = 0;
  int32_t closingCommand = kClosingCommand;
  int16_t lastHitItem = 0;
  uint8_t changed = 0;
  uint8_t valid = 1;
  uint8_t savePosition = 0;
  uint8_t cancelled = 0;
  uint8_t readOnly = 0;
  uint8_t keepSize = 0;
  uint8_t plainDigitKeys = 0;
  uint8_t navigating = 0;
  uint8_t resizableRequest = 0;
  uint8_t closableRequest = 0;
  uint8_t afterDone = 0;
  // This form's data was accepted (its After stored it); what a modal run of it answers.
  uint8_t accepted = 0;
  uint8_t inBefore = 0;
  uint8_t hasScriptHost = 0;
  uint8_t noScriptMessages = 0;
  uint8_t suppressValidation = 0;
  uint8_t hostBeforeHandled = 0;
  uint32_t scriptTicks = 0;
  Handle suppliedTemplate = nullptr;  // for form numbers below 1; the creator's
  Str255 name = {0};
  CPane* tabControl = nullptr;
  CPane* listPane = nullptr;  // a derived form's own list
  CBureaucrat* findingList = nullptr;          // what finding works on (SetFindingState)
  CSelection* findingSelection = nullptr;  // not owned
  int16_t findingListId = 0;
  CPane* secondTabControl = nullptr;
  CPane* toolbar = nullptr;
  CForm* stickyNote = nullptr;  // the record's notes window beside this form, if any
  float scale = 1.0f;             // GetUIScale() when the form was made
  LongRect savedRect{};           // the rectangle last restored from saved positions
  int16_t baseWidth = 0;          // the interior's width before overlays
  uint8_t loadingOverlays = 0;
  int16_t scriptToolCount = 0;
  std::string scriptToolNames[kScriptToolLimit];

 protected:
  bool ScriptHost() const { return hasScriptHost && !noScriptMessages; }
  void TellHostBefore(bool evenHidden);
  void CloseStickyNote();  // closed, or disposed of when it would not close

 private:
  bool FailOpen(CBureaucrat* keptGopher);
  void Place(const tForm& header);
  // The template's items as items firstIndex + 1 on, moved by the offset when given.
  bool BuildItems(const struct FormTemplate& formTemplate, int16_t firstIndex = 0,
                  const LongPoint* offset = nullptr);
  // The overlays the helper script carries for the form, stacked right of its items; the
  // width the window grew by.
  int32_t AddOverlays();
  int16_t CountTextFields();
  // The enabled, shown push button titled "Cancel" that Escape presses in a form without a
  // cancel item; 0 for none.
  int16_t PlainCancelButton();
  int16_t FocusClassOf(int16_t item);
  bool Candidate(int16_t item, int16_t focusClass);
  int16_t Search(int16_t focusClass, int16_t from, int16_t to);
  bool LeaveActiveField();
  void GiveUpKeyboard(CPane* pane);
  RadioGroup* FindRadioGroup(int16_t number);
  // Turns the group's station off and the radio button on.
  void ChangeStation(int16_t item);
  uint8_t goingToFirst_ = 0;
  uint8_t fieldExitRefused_ = 0;
  uint64_t usedKeys_ = 0;
};

// The form scale: a base scale times a multiplier, both 1 here and never changed.
float GetUIScale();

// Forms that never get a helper script.
bool FormHasNoScriptHost(int16_t formNumber);
