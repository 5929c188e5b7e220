// The session questions and the privilege table.
#include <filesystem>

#include "app/document/prefs.h"
#include "app/app_fixture.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "model/ledgers/periodops.h"
#include "parser/globalvars.h"
#include "support/fail_capture.h"

namespace {

using qs_test::AppFixture;

// Name() turns the Pascal string of the current document's name into a std::string for comparison.
class SessionState : public AppFixture {
 protected:
  static std::string Name() {
    Str255 name;
    GetCurrentDocumentName(name, false);
    return PToStd(name);
  }
};

TEST_F(SessionState, PrivilegeNamesComeFromTheTable) {
  EXPECT_EQ(PToStd(GetPrivName(110)), "Unlimited Write-offs");
  // The leading spaces are part of the stored name and are returned with it.
  EXPECT_EQ(PToStd(GetPrivName(34)), "    Users & Security (Administrator)");
  EXPECT_EQ(PToStd(GetPrivName(135)), "User Privilege 6");
  // Codes without an entry, such as 145 and 31, give an empty name and not an error.
  EXPECT_EQ(PToStd(GetPrivName(145)), "");
  EXPECT_EQ(PToStd(GetPrivName(31)), "");
  EXPECT_EQ(PToStd(GetPrivName(0)), "") << "the end of the table is no privilege";
  int count = 0;
  // The table has no stored length; an entry with an empty name ends it. The total is pinned, so
  // adding or removing a privilege means changing it here as well.
  for (const tPrivilegeEntry* entry = kPrivileges; entry->name[0] != 0; ++entry) ++count;
  EXPECT_EQ(count, 113);
}

TEST_F(SessionState, TheFullSetHoldsEveryPrivilegeAndEveryOneIsAllowed) {
  Str255 full;
  GetFullPrivs(full);
  // 64 hexadecimal digits of four bits each make 256 bits, all of them set.
  EXPECT_EQ(PToStd(full), std::string(64, 'f'));
  SetLoggedInUserPrivs(full);
  for (const tPrivilegeEntry* entry = kPrivileges; entry->name[0] != 0; ++entry) {
    EXPECT_TRUE(LoggedInUserHasPriv(entry->code)) << entry->code;
    EXPECT_TRUE(Allowed(entry->code, true));
  }
  // A damaged set holds nothing.
  SetLoggedInUserPrivs(reinterpret_cast<ConstStringPtr>("\x04zzzz"));
  // The set is a Pascal string of four characters that are not hexadecimal digits, so no privilege
  // can be read from it.
  EXPECT_FALSE(LoggedInUserHasPriv(32));
  SetLoggedInUserSecurityLevel(-3);
  EXPECT_EQ(GetLoggedInUserSecurityLevel(), -3);
}

TEST_F(SessionState, NestedSingleUserScopesEndTheOperationOnceFromTheOutermost) {
  {
    SingleUser outer;
    // The counts are set by hand to mark an operation as begun. When the inner scope ends it
    // clears the outer count too, so the outer destructor finds 0 and does not end the operation a
    // second time.
    outer.count = 1;
    {
      SingleUser inner;
      inner.count = 1;
    }
    EXPECT_EQ(outer.count, 0) << "the inner scope ended the outer one's operation";
    {
      SingleUser idle;  // count 0: nothing happens
    }
    EXPECT_EQ(outer.count, 0);
  }
  // The chain is empty again: a new scope is the outermost.
  SingleUser alone;
  alone.count = 1;
}

TEST_F(SessionState, DocumentNameIsTheSavedDocumentsEvenBehindAWorkingCopy) {
  EXPECT_EQ(Name(), "<no document is open>");
  EXPECT_FALSE(DocumentIsOpen());
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  EXPECT_TRUE(DocumentIsOpen());
  EXPECT_EQ(Name(), "Books");
  CloseDocument();

  // A working copy under a hidden name, the saved document held behind it.
  const std::string working = folder.Path(".Books.qsd.4242.00000001.temp");
  // Copied while the document is closed. Its name begins with a dot and holds numbers, so "Books"
  // below can only come from the saved document in gBackup.
  std::filesystem::copy_file(DocumentPath(), working);
  OpenDocument(working);
  auto* saved = new CXDataFile;
  saved->IDataFile();
  CFileSpec spec;
  spec.Specify(DocumentPath().c_str());
  saved->Specify(&spec);
  gBackup = saved;
  EXPECT_EQ(Name(), "Books");
  EXPECT_EQ(GetReadableDocumentFile(), saved);
  EXPECT_EQ(GetLiveDocumentFile(), gDataFile);
  // Cleared before the file is disposed, so that the global does not point to a freed object. With
  // no backup, the readable file is the open one again.
  gBackup = nullptr;
  saved->Dispose();
  EXPECT_EQ(GetReadableDocumentFile(), gDataFile);
  CloseDocument();
  EXPECT_EQ(Name(), "<no document is open>");
}

TEST_F(SessionState, ReadOnlyFollowsTheFileSystemAndElseTheUserFlag) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  gDocLocation.Specify(DocumentPath().c_str());
  // The steps of an opening are done by hand here, because the read-only flag has to be set on the
  // file system before it is opened.
  MakeFileSystem(0);
  CFileSpec spec;
  spec.Specify(DocumentPath().c_str());
  gIFS->Specify(&spec);
  gIFS->SetReadOnly(true);
  gIFS->Open(true);
  ASSERT_EQ(gIFS->Error(), noErr);
  // The other functions reach the document through this global, so it must be set before they are
  // asked.
  gDataFile = gIFS->BlockFile();
  EXPECT_TRUE(DocIsReadOnly());
  EXPECT_TRUE(UserIsReadOnly());
  ASSERT_NE(gUserIsReadOnly, nullptr) << "the model asks the shell";
  EXPECT_TRUE(gUserIsReadOnly());
  CloseDocument();

  OpenDocument(DocumentPath());
  EXPECT_FALSE(UserIsReadOnly());
  CloseDocument();

  // With no document open, only the user's own flag decides. It is global and is set back to 0 at
  // the end.
  EXPECT_FALSE(UserIsReadOnly());
  SetUserReadOnly(1);
  EXPECT_TRUE(UserIsReadOnly());
  SetUserReadOnly(0);
}

TEST_F(SessionState, ReadOnlyNoticeIsACoachTipWithoutWaiting) {
  // Static, so that the lambda can use it without a capture and it outlives the call.
  static std::string shown;
  gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { shown = text; };
  ReadOnlyCoachTip();
  gFormHooks.displayCoachTipAsync = nullptr;
  EXPECT_EQ(shown, "Read only mode: no changes made");
}

TEST_F(SessionState, BlobStoragesAreTheDocumentsWhileOneIsOpenElseThePreferences) {
  auto* prefs = new CGlobalPrefs;
  gGlobalPrefs = prefs;
  EXPECT_EQ(WindowPositionBlobStorage(), prefs);
  EXPECT_EQ(LocalSettingsBlobStorage(), prefs);
  EXPECT_EQ(SharedSettingsBlobStorage(), prefs);
  EXPECT_EQ(UserSettingsBlobStorage(), prefs);
  // These two have no fallback to the preferences: without a document they fail, which the test
  // build turns into an exception.
  EXPECT_THROW(GetReadableDocumentFile(), qs_test::FailCalled);
  EXPECT_THROW(GetLiveDocumentFile(), qs_test::FailCalled);
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  EXPECT_EQ(WindowPositionBlobStorage(), gDataFile);
  EXPECT_EQ(UserSettingsBlobStorage(), gDataFile);
  SetDocumentDirty();
  EXPECT_TRUE(DocumentIsDirty());
  CloseDocument();
  EXPECT_FALSE(DocumentIsDirty());
  EXPECT_EQ(SharedSettingsBlobStorage(), prefs);
  prefs->Dispose();
}

TEST_F(SessionState, ScriptGlobalsReadTheStoredFields) {
  ASSERT_EQ(MakeDocument(DocumentPath()), noErr);
  OpenDocument(DocumentPath());
  gGlobals.SetText(7, gtext::kRemitMsg, "Thank you");
  gGlobals.SetText(7, gtext::kName, "Tui Bakery");
  gGlobals.SetShort(2, 8, 4);
  gGlobals.SetByte(4, 81, 1);
  gGlobals.SetLong(1, 36, int32_t(MakeDate(1, 2, 2022)));
  GlobalVarDocument& document = GlobalDocument();
  EXPECT_TRUE(document.IsOpen());
  EXPECT_EQ(document.Text(kGlobalName), "Tui Bakery");
  EXPECT_EQ(document.Text(kGlobalRemittanceMessage), "Thank you");
  // A UUID in text form: 32 hexadecimal digits and four hyphens.
  EXPECT_EQ(document.Text(kGlobalDocUUID).size(), 36u);
  EXPECT_EQ(document.Text(kGlobalDocumentName), "Books");
  EXPECT_EQ(document.Number(kGlobalAgingCycle), 4);
  EXPECT_EQ(document.Number(kGlobalExtendedJobCosting), 1);
  EXPECT_EQ(document.Number(kGlobalGSTCycleNum), 1);
  EXPECT_EQ(document.Date(kGlobalLastBackup), MakeDate(1, 2, 2022));
  // A change made through the model is what the script reads.
  StdToP("Tui Bakery & Cafe", gGlobals.Model().companyName);
  EXPECT_EQ(document.Text(kGlobalName), "Tui Bakery & Cafe");
  CloseDocument();
  EXPECT_FALSE(GlobalDocument().IsOpen());
}

}  // namespace
