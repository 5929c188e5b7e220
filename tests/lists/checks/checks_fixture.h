// The sample company with what the code checks and choice lists meet in real books: a
// header account, an account with a department group of two departments (and a hidden
// one), a hidden account, a sundry master, a head office without branches, an active and a
// completed job; an edit field on a form in front to type into; the choice lists' modal
// runs played by steps that look at the list and act on it as the user would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/sample_company.h"
#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/codechecks.h"
#include "lists/choice/chooserecs.h"
#include "lists/filters/xreclist.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist_fixture.h"
#include "model/ledgers/accounts.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {

// What a choice list showed when its step looked at it.
struct ListSeen {
  std::vector<std::string> codes;        // the rows' codes, in order
  std::vector<std::string> highlighted;  // the highlighted rows' codes
  bool acceptEnabled = false;
  bool newShown = false;
  bool toolbar = false;
  int16_t form = 0;
};

class ChecksFixture : public FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    platform::HeadlessAlerts::Instance().Reset();
    ClearClassMakers();
    RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
    InstallChoiceLists();
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova.quillstack")));
    SetLoggedInUserSecurityLevel(5);
    AddBooks();
    harness = new CForm;
    ASSERT_TRUE(harness->IForm(12888, nullptr, nullptr));
    field = dynamic_cast<CXEditText*>(harness->GetPane(2, kItemEditText));
    ASSERT_NE(field, nullptr);
    gTabbed = false;
    gModal = false;
    gPopDepartment[0] = 0;
  }
  void TearDown() override {
    gModal = false;
    gTabbed = false;
    gCodeCheckHooks = {};
    ClearClassMakers();
    platform::HeadlessAlerts::Instance().Reset();
    FileListFixture::TearDown();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  }

  // ---- the books ----
  template <typename Record>
  static void Add(const std::function<void(Record&)>& fill) {
    auto* record = new Record;
    CSelection* selection = CSelection::New(record->FileNum(), "fixture");
    record->IRecord(selection);
    record->New();
    fill(*record);
    record->Write();
    record->Dispose();
    selection->Dispose();
  }
  static void AddAccount(const char* code, const char* type, int16_t flags, const char* group) {
    Add<CAccount>([&](CAccount& account) {
      Str255 text;
      StdToP(code, text);
      account.WCode(text);
      account.WType(uint16_t(type[0] << 8 | type[1]));
      StdToP(std::string(code) + " account", text);
      account.WDescription(text);
      account.SetShort(CAccount::kFlags, flags);
      StdToP(group, text);
      account.WSet(text);
    });
  }
  static void AddDepartment(const char* code, const char* group) {
    Add<CDepartment>([&](CDepartment& dept) { dept.SetText(CDepartment::kCode, std::string_view(code)); });
    Add<CDeptSetLink>([&](CDeptSetLink& link) {
      Str255 text;
      StdToP(code, text);
      link.WDept(text);
      StdToP(group, text);
      link.WSet(text);
    });
  }
  static void AddName(const char* code, int16_t kind, int16_t custType, int16_t suppType) {
    Add<CName>([&](CName& name) {
      Str255 text;
      StdToP(code, text);
      name.WCode(text);
      name.SetText(CName::kName, std::string_view(std::string(code) + " name"));
      name.WKind(kind);
      name.WCustType(custType);
      name.WSuppType(suppType);
    });
  }
  static void AddJob(const char* code, const char* status) {
    Add<CJob>([&](CJob& job) {
      Str255 text;
      StdToP(code, text);
      job.WCode(text);
      job.WStatus(uint16_t(status[0] << 8 | status[1]));
    });
  }
  static void AddBooks() {
    AddAccount("1500", "CA", int16_t(0x8000), "");  // a header
    AddAccount("1510", "CA", 0, "NTH");            // departments of group NTH
    AddAccount("~9000", "EX", 0, "");              // hidden from lists
    AddDepartment("N1", "NTH");
    AddDepartment("N2", "NTH");
    AddDepartment("~N3", "NTH");
    AddName("SUND", CName::kSundryMaster, 2, 0);
    AddName("SOLO.", CName::kOrdinary, 2, 0);
    AddJob("J1", "AC");
    AddJob("J2", "CO");
  }

  // ---- typing ----
  void Type(const std::string& text) {
    Str255 value;
    StdToP(text, value);
    field->SetTextString(value);
  }
  std::string Text() {
    Str255 value;
    field->GetPString(value, 256);
    return PToStd(value);
  }

  // ---- the list's modal run ----
  static CChooseRecs* ListUp() {
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (auto* list = dynamic_cast<CChooseRecs*>(ModalStackForm(n))) return list;
    return nullptr;
  }
  static ListSeen Look(CChooseRecs* list) {
    ListSeen seen;
    seen.form = list->formNumber;
    CSelection* selection = list->selection;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      selection->SeekToIndex(row);
      Str255 code;
      selection->FetchField(4, code, sizeof code);
      seen.codes.push_back(PToStd(code));
      if (list->pane->list->Highlight().Test(row)) seen.highlighted.push_back(PToStd(code));
    }
    seen.acceptEnabled = list->GetPane(CChooseRecs::kAcceptItem, 0)->IsEnabled();
    seen.newShown = list->GetPane(CChooseRecs::kNewItem, 0)->IsVisible();
    seen.toolbar = list->bar != nullptr;
    return seen;
  }
  // The next list: looked at (into `lists`), then acted on.
  void WhenList(std::function<void(CChooseRecs*)> act) {
    loop.steps.push_back([this, act] {
      CChooseRecs* list = ListUp();
      ASSERT_NE(list, nullptr) << "no choice list is up";
      lists.push_back(Look(list));
      act(list);
    });
  }
  // Highlights the row of the code, tells the window, and accepts.
  static void Choose(CChooseRecs* list, const std::string& code) {
    Highlight(list, code);
    list->HitDefault();
  }
  static void Highlight(CChooseRecs* list, const std::string& code) {
    CSelection* selection = list->selection;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      selection->SeekToIndex(row);
      Str255 text;
      selection->FetchField(4, text, sizeof text);
      if (PToStd(text) == code) {
        list->pane->list->SetSelect(row, false, true);
        list->ItemHit(CFileList::kListItem);
        return;
      }
    }
    ADD_FAILURE() << code << " is not in the list";
  }
  static void Cancel(CChooseRecs* list) { list->HitCancel(); }

  ScriptedRunLoop loop;
  std::vector<ListSeen> lists;
  TempFolder folder{"codechecks"};
  CForm* harness = nullptr;
  CXEditText* field = nullptr;
};

}  // namespace qs_test
