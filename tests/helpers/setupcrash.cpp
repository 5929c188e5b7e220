// Deletes accounts as the accounts list does (one of them merged into another), or changes
// a category's code as the category window does, in a document, and ends itself with
// SIGKILL at a chosen record store, so that the tests can check what reopening restores.
//
//   test_helper_setupcrash <document> delete <code,...> <merged>:<target> <point>
//   test_helper_setupcrash <document> category <old> <new> <point>
//
// The point is "store:n" (the n-th record about to be stored) or "none". Exits 0 when the
// change was made, 1 when the document could not be opened or the change was refused, 2 for
// bad arguments.
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "model/ledgers/accounts.h"
#include "posting/codes/mergewindows.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/accountlist.h"
#include "setup/catlist.h"

namespace {

qs_test::KillPoint gKillPoint;

uint32_t SequenceOf(int16_t table, int16_t field, const std::string& code) {
  CSelection* found = CSelection::New(table, "");
  Str255 text;
  StdToP(code, text);
  found->Search(kSearchNew, field, kRelEqual, text);
  uint32_t sequence = 0;
  if (found->RecordsInSelection() == 1) {
    found->FirstRecord();
    sequence = found->SequenceNumber();
  }
  found->Dispose();
  return sequence;
}

bool DeleteRun(const std::string& codes, const std::string& merge) {
  const size_t colon = merge.find(':');
  if (colon == std::string::npos) return false;
  const std::string merged = merge.substr(0, colon), target = merge.substr(colon + 1);
  std::vector<uint32_t> sequences;
  std::stringstream list(codes);
  for (std::string code; std::getline(list, code, ',');) sequences.push_back(SequenceOf(kAccountFile, CAccount::kCode, code));
  return DeleteAccounts(sequences, [&](ConstStringPtr code) {
    Str255 to;
    StdToP(target, to);
    return PToStd(code) == merged && MergeAccountAway(code, to);
  });
}

bool CategoryChange(const std::string& from, const std::string& to) {
  CSelection* found = CSelection::New(kGeneralFile, "");
  Str255 text;
  StdToP("C" + from, text);
  found->Search(kSearchNew, CGeneral::kCode, kRelEqual, text);
  if (found->RecordsInSelection() != 1) return false;
  auto* category = new CGeneral;
  category->IGeneral(found, CGeneral::kCategoryPrefix);
  found->FirstRecord();
  category->Read();
  category->RDescription(text);
  std::string why;
  const bool saved = SaveCategory(category, from, to, PToStd(text), &why);
  category->Dispose();
  found->Dispose();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  const std::string what = argv[2];
  if ((what != "delete" && what != "category") || !gKillPoint.Parse(argv[5])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    gKillPoint.Reached("store");
    return noErr;
  };
  const bool done = what == "delete" ? DeleteRun(argv[3], argv[4]) : CategoryChange(argv[3], argv[4]);
  // Committed to the journal; the document is not saved, as after a crash.
  _exit(done ? 0 : 1);
}
