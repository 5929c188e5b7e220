// A name's type widened from a name field ("Change It") is killed as the name is about to
// be stored: reopening finds the name with its old types or its new ones, never between,
// and the document's structure is sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/sample_company.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xedittext.h"
#include "helpers/killpoint.h"
#include "lists/checks/codechecks.h"
#include "lists/windows/filelist_fixture.h"
#include "model/business/names.h"
#include "platform/alert.h"
#include "structure_check.h"
#include "support/tempfolder.h"

namespace nametypecrash_test {

// A global, since the store hook below captures nothing and has to reach it. Only the forked child
// parses a point into it, so the parent's copy is never armed and its own opening of the document
// runs undisturbed.
qs_test::KillPoint gNameKill;

// ACME's customer and supplier types in the open document.
std::pair<int16_t, int16_t> AcmeTypes() {
  CSelection* acme = CSelection::New(kNameFile, "acme");
  Str255 code;
  StdToP("ACME", code);
  acme->Search(kSearchNew, CName::kCode, kRelEqual, static_cast<unsigned char*>(code));
  auto* name = new CName;
  name->IRecord(acme);
  // The pair stays at -1 when ACME is not found exactly once or cannot be read, so a lost record
  // fails the test's checks instead of passing for an old type.
  std::pair<int16_t, int16_t> types{-1, -1};
  if (acme->RecordsInSelection() == 1 && name->ReadAtIndex(0)) types = {name->RCustType(), name->RSuppType()};
  name->Dispose();
  acme->Dispose();
  return types;
}

class NameTypeCrash : public qs_test::FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    gGlobals.app.useSessionFile = true;
    path = folder.Path("Crash.quillstack");
    ASSERT_TRUE(qs_test::OpenSampleCompany(path));
    // Closed before the copy, so the pristine file is taken from a finished document, and no
    // document is open when a child is forked.
    ASSERT_EQ(CloseOpenDocument(), noErr);
    pristine = folder.Path("pristine.quillstack");
    std::filesystem::copy_file(path, pristine);
  }
  void RestorePristine() {
    // Session files left by a killed child go first, so that each round starts from the pristine
    // document alone.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
  }
  // ACME typed where a creditor is wanted, Change It answered, killed at the point.
  bool RunKilled(const std::string& point) {
    // The kill has to end a process of its own while the parent judges the result. The child
    // leaves by _exit on each path, so it never returns into the test's teardown, which would
    // remove the folder the parent still needs.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      if (!gNameKill.Parse(point) || ::OpenDocumentFile(path) != noErr) _exit(1);
      auto* form = new CForm;
      if (!form->IForm(12888, nullptr, nullptr)) _exit(2);
      auto* field = dynamic_cast<CXEditText*>(form->GetPane(2, kItemEditText));
      if (!field) _exit(3);
      Str255 typed;
      StdToP("ACME", typed);
      field->SetTextString(typed);
      // Set only after the document is open and the field filled, so that just the stores made by
      // the check and the save can reach the point. Returning noErr lets a store go on when the
      // kill does not strike.
      gRecordStoreFault = [](int16_t table, tPRec) -> OSErr {
        if (table == kNameFile) gNameKill.Reached("store");
        return noErr;
      };
      platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Change It
      if (!CheckName(field, nullptr, 0, 2, 1, nullptr, 0, kNoToolbarTab, nullptr)) _exit(4);
      if (SaveOpenDocument() != noErr) _exit(5);
      _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    // A kill point must end in SIGKILL: a child that never reached it exits with 0 and fails here,
    // rather than counting as a survived crash.
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  qs_test::TempFolder folder{"nametypecrash"};
  std::string path, pristine;
};

TEST_F(NameTypeCrash, ATypeChangeIsWholeOrAbsentAfterAKill) {
  for (const std::string point : {"store:1", "none"}) {
    RestorePristine();
    ASSERT_TRUE(RunKilled(point)) << point;
    ASSERT_EQ(::OpenDocumentFile(path), noErr) << point;
    // The widening from debtor to creditor as well takes ACME from 2/0 to 2/2, so the first type
    // must read 2 in both rounds. The unkilled round allows only the new second type, which shows
    // that the change does reach the file.
    const auto types = AcmeTypes();
    EXPECT_EQ(types.first, 2) << point;
    if (point == "none")
      EXPECT_EQ(types.second, 2);
    else
      EXPECT_TRUE(types.second == 0 || types.second == 2) << point << ": " << types.second;
    EXPECT_SOUND_STRUCTURE(*gIFS) << point;
    ASSERT_EQ(CloseOpenDocument(), noErr) << point;
  }
}

}  // namespace nametypecrash_test
