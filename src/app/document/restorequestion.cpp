// The restore window as an alert over the journal's list of operations.
#include "app/document/restorequestion.h"

#include <string>

#include "database/journalwindows.h"
#include "foundation/core/alerts.h"

namespace {

// Turns the choices of a journal form into alerts: RunRestore builds its text from the form's
// session list and maps the button pressed to an item hit or a close, while RunRollback passes its
// form to the headless backend. The object holds no state, so one static instance serves all
// calls.
class RestoreQuestion : public JournalWindowBackend {
 public:
  void RunRestore(CSessionForm& form) override {
    const CSessionList& list = form.List();
    const int32_t rows = list.Rows();
    std::string detail = "The document was not closed properly. Its session file holds " + std::to_string(rows) +
                         (rows == 1 ? " change" : " changes") + " made since it was last saved";
    // Rows count from 0: of three changes the last is row 2.
    if (rows > 0) detail += ", the last: " + list.GetText(rows - 1, 0) + " " + list.GetText(rows - 1, 1);
    detail += ". Restore them, or discard them?";
    int16_t answer = _SimpleAlert("Restore the changes made since the last save?", detail.c_str(), 2, nullptr,
                                  "Restore", "Cancel", "Discard", 0);
    if (answer == 1 && form.ItemEnabled(CSessionForm::kRestoreItem)) {
      form.ItemHit(CSessionForm::kRestoreItem);
    } else if (answer == 3 &&
               _SimpleAlert("Discard the changes?", "They will be lost and cannot be restored later.", 0, nullptr,
                            "Cancel", "Discard", nullptr, 0) == 2) {
      form.ItemHit(CSessionForm::kDiscardItem);
    } else {
      // Also reached when the discard is not confirmed, or when Restore is chosen while the form
      // has that item disabled.
      form.Close();
    }
  }

  void RunRollback(CRollbackForm& form) override { HeadlessJournalWindows::Instance().RunRollback(form); }
};

}  // namespace

JournalWindowBackend& RestoreQuestionWindows() {
  static RestoreQuestion windows;
  return windows;
}
