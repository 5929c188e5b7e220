// CRForm, the base of every window that edits the records of one table. It owns a
// selection of the table and a record object of it, decides from the selection whether
// the window makes a new record, a copy of the one selected or edits existing ones, reads
// each record with its lock (a refused lock leaves the window for viewing only), and runs
// OK, Next and Previous, saving through the subclass's After. A read-only form never
// saves: the changes are dropped with a notice. Also here: whether an open entry window
// shows a record that uses a code, which the model asks before a code changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/form.h"

class CRecord;
class CRForm;
class CSelection;
class CXDataFile;

// The slot of the record the last disposed record form showed; -1 when none. A list
// window that added a record through a form highlights it.
extern int32_t gLastSlot;

// What later subsystems give record forms; none installed: no notes, no list to tell, no
// custom validations.
struct RecordFormHooks {
  // The notes of the record on display (its table and sequence number) in the form's
  // sticky note: the typed ones cleared, the attached ones shown, the note window gone
  // when it holds none.
  void (*showRecordNotes)(CRForm* form, int16_t table, uint32_t sequence) = nullptr;
  // A new sticky note for the record, edited modally; true when one was added.
  bool (*newStickyNote)(CRForm* form) = nullptr;
  // The list window of a record list pane, or a list window's form: whether the record
  // belongs in its current tab and filter, and adding the record's slot to its selection.
  bool (*recordBelongsInView)(CBureaucrat* list, CRecord* record) = nullptr;
  void (*addRecordToSelection)(CBureaucrat* list, int32_t slot) = nullptr;
  // The form's list pane takes a list command (print, select all, speak) when it is a
  // list pane that is no editable grid; true when it took it.
  bool (*listDoCommand)(CPane* list, int32_t command) = nullptr;
  // Custom validations of edit fields: whether one exists for the number; editing one
  // (its specification and flags), true when accepted.
  bool (*hasValidation)(int16_t number) = nullptr;
  bool (*editValidationSpec)(std::string& spec, int16_t& flags) = nullptr;
  // Where the user's custom validations are kept.
  CXDataFile* (*userSettings)() = nullptr;
  // Notes typed into the form's notes window and not yet written; writing them for the
  // record just saved (its table and sequence number).
  bool (*holdsNewNotes)(CRForm* form) = nullptr;
  void (*writeNewNotes)(CRForm* form, int16_t table, uint32_t sequence) = nullptr;
  // Stores a field's validation and its re-check flags together; none: the user settings
  // are written here.
  void (*storeValidation)(int16_t number, const std::string& spec, int16_t flags) = nullptr;
};
extern RecordFormHooks gRecordFormHooks;

// What the window does with its records.
enum : uint8_t { kNewRecordMode = 0, kDuplicateMode = 1, kExistingMode = 2 };

// Pseudo items of record forms for scripts.
constexpr int16_t kSequenceNumberItem = -2;
constexpr int16_t kReadOnlyItem = -3;
constexpr int32_t kNewStickyNoteCommand = 6950;

// A window holding work that uses codes (a record form's record, a bank statement being
// imported): asked, when it is an entry window, before a code changes.
class MCodeUsedInWindow {
 public:
  virtual ~MCodeUsedInWindow() = default;
  virtual bool CodeUsedInRecord(int16_t table, ConstStringPtr code) = 0;
};

class CRForm : public CForm, public MCodeUsedInWindow {
 public:
  // The creator sets selection and record (and readOnly for a form that only shows)
  // first. The mode comes from the selection: none, a new record; one record with the
  // cursor before it, a copy of it; otherwise its current record.
  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  // Remembers the shown slot in gLastSlot; the selection and record go with the form, and
  // the caller hears nothing (a subclass's After tells it of a save).
  void Dispose() override;
  int16_t GetClass() override { return 2; }
  // After the subclass loaded the record and filled its items.
  void Before(CObject* data) override;
  void ValidityCheck() override;
  void HitDefault() override;
  bool CloseWind(CWindow* window) override;
  void AcceptForm() override;
  void DoCommand(int32_t command) override;
  void Dawdle(int32_t& sleep) override;
  // Add Note… while notes can be made for the record.
  void UpdateMenus() override;
  bool ExitTextField(int16_t item) override;
  int16_t ScriptFindNamedField(const std::string& name) override;
  int16_t ScriptGetFieldValue(int16_t item, std::string& value) override;
  bool GetItemPropertyInfo(int16_t item, std::string* definition,
                           std::vector<bool>* on) override;
  void ItemPropertyChanged(int16_t item, int16_t property, bool on) override;

  // Whether the record on display uses the code as a value of the table; none here.
  bool CodeUsedInRecord(int16_t /*table*/, ConstStringPtr /*code*/) override { return false; }
  // The record for the mode, called by the subclass's Before before it fills its items.
  virtual void LoadRec();
  // Save when changed, then the next or previous record of the selection.
  virtual void NextRecord();
  virtual void PreviousRecord();
  // Enables the three buttons and makes Next or OK the default.
  virtual void ButtonHighlighting(int16_t previous, int16_t next, int16_t ok);

  // The subclass's OK button: save and close, or stay when the form is not valid.
  void OKRecord();
  // A subclass's After wrote a new record: the list that opened the form hears of it.
  void NotifyRecordAdded(int32_t slot, CRecord* added);
  bool TryEnterSingleUserModeIfOption(int16_t /*table*/, bool /*flag*/) { return true; }
  // An accepted form's save once its edit field let go: the helper script's Validate, then
  // After (with the new notes, or the subclass's After alone); a duplicate saved becomes a
  // new record. False when the script refused or the form went.
  bool SaveAccepted(bool withNotes);
  // The helper scripts' Validate of an accepting; false when one refused.
  bool ScriptsAccept();

  CSelection* selection = nullptr;  // owned
  CRecord* record = nullptr;        // owned
  uint8_t moreRecords = 0;
  uint8_t closing = 0;  // OK is being processed: the window closes after this save
  uint8_t mode = kNewRecordMode;
  int16_t previousItem = 0;
  int16_t nextItem = 0;
  int16_t okItem = 0;

 private:
  void StepRecord(bool forward);
  // The subclass's After, then the new notes for the record it saved, in one database
  // transaction when there are notes to write.
  void SaveWithNotes();
  // The keyboard's edit field must be this form's and let go; false otherwise.
  bool ExitOwnEditField();
  void LeaveEditField();  // an edit field of this form is left, whatever it says
  void DropReadOnlyChanges();
};

// While set, record forms do not let a record's code be changed: the form was opened from
// another to show a record, which it must not rename.
extern bool gLockPrimaryKeyCodes;

// The open entry window of the selection's table (from the last window to the first) that
// shows one of the selection's records; null when none, for a table without an entry
// window, and without a user interface.
CRForm* FindAlreadyOpen(CSelection* selection);
// The entry window's form number of the tables whose records open in one; 0 for the others.
int16_t EntryFormOfTable(int16_t table);

// Whether an open entry window other than except shows a record that uses the code as a
// value of the table. Never without a user interface.
bool CodeUsedInOpenRecord(int16_t table, ConstStringPtr code, const CForm* except);
// Gives the model the question above.
void InstallRecordFormHooks();
