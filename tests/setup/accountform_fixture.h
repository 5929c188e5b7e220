// The account window over the sample company (with the code checks' own records: a header
// account, an account in group NTH of departments N1 and N2, a hidden account), opened
// headless as the lists open it: new, or on one existing account. Typing, choosing and
// saving as a user does; the scripted run loop answers the modal department choice; the
// oracles every save must leave clean.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/document/globals.h"
#include "database/tablefile.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "platform/menu.h"
#include "lists/checks/checks_fixture.h"
#include "model/document/docglobals.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "posting/checks/ledgercheck.h"
#include "posting/codes/updateledgers.h"
#include "database/session.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "support/pstr.h"
#include "setup/accountform.h"

namespace qs_test {

class AccountFormFixture : public ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallAccountForm();
    gDocGlobals->kindFlags = 0;  // departments and every system type offered
    gAccountDefaults = AccountDefaults();
    CAccountForm::typeHint.clear();
    gNewestAccount[0] = 0;
    gOTFAccount = false;
    gToolTipText.clear();
    // The code checks' records as the program makes them: with their ledgers, closing to the
    // P&L account.
    ChangeByCode<CAccount>(kAccountFile, CAccount::kCode, "~9000", [](CAccount& a) { a.WPandL(P("3700")); });
    AddRecord<CGeneral>(kGeneralFile, [](CGeneral& g) {
      g.ChangePrefix(CGeneral::kGroupPrefix);
      g.WCode(P("NTH"));
      g.WDescription(P("North"));
    });
    for (const char* code : {"1500", "1510", "~9000"}) {
      StAbortableTransaction made(3);
      ASSERT_TRUE(UpdateLedgers(chgNewAccount, P(""), P(code)));
      made.Commit();
    }
    ASSERT_EQ(Sound(), "");
  }
  void TearDown() override {
    CloseForm();
    gOTFAccount = false;
    gRecordStoreFault = nullptr;
    ChecksFixture::TearDown();
  }

  // ---- opening ----
  CAccountForm* OpenNew() { return Open(""); }
  // An empty code: a new account.
  CAccountForm* Open(const std::string& code) {
    CloseForm();
    CSelection* selection = CSelection::New(kAccountFile, "account window");
    if (code.empty()) {
      selection->ClearSelection();
    } else {
      Str255 p;
      StdToP(code, p);
      selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
      EXPECT_EQ(selection->RecordsInSelection(), 1) << code;
      selection->FirstRecord();
    }
    form = new CAccountForm;
    form->selection = selection;
    auto* account = new CAccount;
    account->IRecord(selection);
    form->record = account;
    DetectDisposal(form);
    if (!form->IForm(CAccountForm::kForm, selection, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  bool Gone() const { return form && Disposed(form); }

  // ---- acting ----
  bool Type(int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    form->ItemHit(item);
    return form->ExitTextField(item);
  }
  void Choose(int16_t menu, int16_t entry) {
    form->SelectMenuItem(menu, entry);
    form->ItemHit(menu);
  }
  void ChooseText(int16_t menu, const std::string& text) {
    MFormPopup* popup = form->GetPopup(menu);
    for (int16_t n = 1; n <= popup->MenuItemCount(); ++n)
      if (popup->MenuItemText(n) == text) return Choose(menu, n);
    ADD_FAILURE() << text << " is not in menu " << menu;
  }
  void Check(int16_t box, bool on) {
    form->SetCheck(box, on);
    form->ItemHit(box);
  }
  // OK: whether the window closed (saved).
  bool OK() {
    form->ItemHit(CAccountForm::kOK);
    return Gone();
  }
  bool Enabled(int16_t item) { return form->GetPane(item)->IsEnabled(); }
  bool Shown(int16_t item) { return form->GetPane(item)->IsVisible(); }
  bool EntryEnabled(int16_t menu, int16_t entry) {
    auto* popup = dynamic_cast<CPopup*>(form->GetPane(menu));
    const platform::MenuItem* item = popup ? popup->PGetMenuHandle()->Item(entry) : nullptr;
    return item && item->enabled;
  }

  // ---- reading the document ----
  struct Stored {
    bool found = false;
    std::string code, type, system, group, pandl, category, description, tax;
    int16_t flags = 0, security = 0;
    std::string printed, manual;
    int printedDigits = 0, manualDigits = 0;
  };
  static std::string Two(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }
  static Stored Account(const std::string& code) {
    Stored s;
    Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
      Str255 text;
      a.RCode(text);
      if (PToStd(text) != code) return;
      s.found = true;
      s.code = code;
      s.type = Two(a.RType());
      s.system = Two(a.RSystem());
      a.RSet(text), s.group = PToStd(text);
      a.RPandL(text), s.pandl = PToStd(text);
      a.RCategory(text), s.category = PToStd(text);
      a.RDescription(text), s.description = PToStd(text);
      a.RGstType(text), s.tax = PToStd(text);
      s.flags = a.GetShort(CAccount::kFlags);
      s.security = a.RSecurityLevel();
      a.RPrintedChequeNumber(text), s.printed = PToStd(text);
      a.RManualChequeNumber(text), s.manual = PToStd(text);
      s.printedDigits = a.RPrintedChequeNumDigits();
      s.manualDigits = a.RManualChequeNumDigits();
    });
    return s;
  }
  static std::string Everything() {
    return TablesDigest({kAccountFile, kLedgerFile, kGeneralFile, kDepartmentFile, kLinkFile, kTransactionFile,
                         kDetailFile, kLogFile, kNameFile, kProductFile, kJobFile, kOffLedgerFile});
  }
  // The book's faults and the ledger check's complaints; empty when sound.
  static std::string Sound() {
    std::string faults = Joined(BookFaults());
    RecordingFeedback ledgers;
    DoLedgerIntegrity(&ledgers);
    // The test clock stands before the sample company was made: its log's dates are no fault.
    for (const std::string& line : ledgers.lines)
      if (line.find("dated later than now") == std::string::npos && line.find("Problems found") == std::string::npos &&
          line.find("Ledgers OK") == std::string::npos)
        faults += " ledger check: " + line;
    return faults;
  }
  // An account with its ledgers, as the program makes one.
  static void AddAccountWithLedgers(const std::string& code, const char* type, const char* system = "  ",
                                    int16_t flags = 0, const std::string& pandl = "") {
    AddRecord<CAccount>(kAccountFile, [&](CAccount& a) {
      a.WCode(P(code));
      a.WType(uint16_t(type[0] << 8 | type[1]));
      a.WSystem(uint16_t(system[0] << 8 | system[1]));
      a.SetShort(CAccount::kFlags, flags);
      a.WPandL(P(pandl));
    });
    StAbortableTransaction made(3);
    ASSERT_TRUE(UpdateLedgers(chgNewAccount, P(""), P(code)));
    made.Commit();
  }
  // Rewrites the record whose code field holds the code.
  template <class Record>
  static void ChangeByCode(int16_t table, int16_t field, const std::string& code,
                           const std::function<void(Record&)>& change) {
    uint32_t sequence = 0;
    Walk<Record>(table, [&](Record& r, CSelection& s) {
      Str255 text;
      r.GetText(field, text);
      if (PToStd(text) == code) sequence = s.SequenceNumber();
    });
    ASSERT_NE(sequence, 0u) << code;
    ChangeRecord<Record>(table, sequence, change);
  }
  // Sets a ledger's balance in period p alone.
  static void SetBalance(const std::string& concat, tPeriod p, double amount) {
    StSessionTransaction operation(46);
    CSelection* selection = CSelection::New(kLedgerFile, "balance");
    Str255 key;
    StdToP(concat, key);
    selection->Search(kSearchNew, CLedger::kConcat, kRelEqual, key);
    ASSERT_EQ(selection->RecordsInSelection(), 1) << concat;
    selection->FirstRecord();
    auto* ledger = new CLedger;
    ledger->IRecord(selection);
    // Balances are privileged fields: only a privileged update stores them.
    ledger->ReadForPrivilegedUpdate();
    ledger->WBalance(p, amount);
    ledger->WriteCombined();
    ledger->Dispose();
    selection->Dispose();
  }
  static tPeriod LastYearEnd() { return gPeriods.Offset(CPeriods::FirstPerOfYear(gPeriods.CurrentPeriod()), -1); }

  std::vector<std::string> LayoutFaults() {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CAccountForm::kForm);
    FormTemplate formTemplate{};
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return CheckFormLayout(BuiltFormLayout(*form, formTemplate));
  }

  CAccountForm* form = nullptr;
};

}  // namespace qs_test
