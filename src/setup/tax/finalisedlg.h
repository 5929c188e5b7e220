// The dialog that follows a tax return: finalise the cycle or not, make the journal that
// moves the cycle's tax into the holding account (and, in a Quebec document or one with a
// wine equalisation tax code, the second tax into a second holding account), and print the
// country's guide afterwards. The holding accounts and the journal choice are remembered in
// the document's settings, where the finalise reads them.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

struct tFinaliseAnswer;

class CFinaliseGSTForm : public CForm {
 public:
  static constexpr int16_t kForm = 24283;
  enum : int16_t {
    kCancel = 2, kFinalise = 5, kDontFinalise = 6, kJournal = 8, kJournalNote = 9, kHoldingName = 10,
    kHolding = 11, kGo = 12, kPrintGuide = 13, kPrintGuideLabel = 14, kSecondLabel = 15, kSecondName = 16,
    kSecond = 17,
  };

  // data: the caller's answer (a tFinaliseAnswerHolder).
  void Before(CObject* data) override;
  void After() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;

  bool Quebec() const { return quebec; }
  bool UsingWET() const { return usingWET; }
  // The second holding account is asked for (Quebec, or the "WET" code).
  bool HasSecondHolding() const { return quebec || usingWET; }

 private:
  void JournalRule();

  tFinaliseAnswer* answer = nullptr;
  bool quebec = false;
  bool usingWET = false;
};

// An account or "account-dept" code as a ledger's key ("code-" for a plain account); true
// when such a ledger exists.
bool HoldingAccountExists(const std::string& code);

// Runs the dialog modally; false when cancelled. Accepted, the answer is filled and the
// holding accounts and journal choice are the document's.
bool RunFinaliseGSTDialog(tFinaliseAnswer& answer);

// The dialog as the tax return offers it.
void InstallFinaliseGSTDialog();
