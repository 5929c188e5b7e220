// Saves a job or a product through its headless window, or deletes jobs as the jobs list
// does, and ends itself with SIGKILL as the n-th record is about to be stored, so that the
// tests can check what reopening the document restores.
//
//   test_helper_jobproductcrash <document> job <client> <note> <point>
//   test_helper_jobproductcrash <document> product <code> <count> <point>
//   test_helper_jobproductcrash <document> deletejobs <code prefix> - <point>
//
// The new job takes the job series' next number, with extended job costing and a note; the
// product, an existing one, is changed (description, buy price and count). The point is
// "store:n"; "none" never kills and prints how many records the change stored. Exits 0 when
// the change was kept, 1 when the document or the window did not open or the change was
// refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "lists/checks/codechecks.h"
#include "lists/notes/stickynote.h"
#include "model/business/jobs.h"
#include "model/business/product.h"
#include "model/document/docsettings.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/jobs/jobform.h"
#include "setup/jobs/joblist.h"
#include "setup/products/prodform.h"

namespace {

qs_test::KillPoint gKillPoint;
int gStores = 0;

void CountStores() {
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    ++gStores;
    gKillPoint.Reached("store");
    return noErr;
  };
}

template <class Form>
void TypeInto(Form* form, int16_t item, const std::string& text) {
  form->SetFieldString(item, text);
  if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
  form->ItemHit(item);
  gTabbed = true;
  form->ExitTextField(item);
  gTabbed = false;
}

bool SaveJob(const std::string& client, const std::string& note) {
  DocSettings().extendedJobCosting = true;
  InstallJobForm();
  CSelection* selection = CSelection::New(kJobFile, "new job");
  selection->ClearSelection();
  auto* form = new CJobForm;
  form->selection = selection;
  auto* job = new CJob;
  job->IRecord(selection);
  form->record = job;
  DetectDisposal(form);
  gNewestJob[0] = 0;
  if (!form->IForm(CJobForm::kForm, selection, nullptr)) return false;
  TypeInto(form, CJobForm::kClient, client);
  TypeInto(form, CJobForm::kWIPAccount, "1200");
  Str255 text;
  StdToP(note, text);
  CStickyNote* notes = CStickyNote::ForForm(form);
  if (!notes || !notes->AppendNewNote(text, kJobFile, 0, 0, 0)) return false;
  CountStores();
  form->ItemHit(CJobForm::kOK);
  return Disposed(form);
}

bool SaveProduct(const std::string& code, const std::string& count) {
  InstallProductForm();
  CSelection* selection = CSelection::New(kProductFile, "product");
  Str255 p;
  StdToP(code, p);
  selection->Search(kSearchNew, CProduct::kCode, kRelEqual, p);
  if (selection->RecordsInSelection() != 1) return false;
  selection->FirstRecord();
  auto* form = new CProdFormCash;
  form->selection = selection;
  auto* product = new CProduct;
  product->IRecord(selection);
  form->record = product;
  DetectDisposal(form);
  if (!form->IForm(CProdFormCash::kForm, selection, nullptr)) return false;
  TypeInto(form, CProdFormCash::kDescription, code + " counted");
  TypeInto(form, CProdFormCash::kBuyPrice, "6.5");
  form->SetCheck(CProdFormCash::kCounted, true);
  form->ItemHit(CProdFormCash::kCounted);
  TypeInto(form, CProdFormCash::kCount, count);
  CountStores();
  form->ItemHit(CProdFormCash::kOK);
  return Disposed(form);
}

bool DeleteJobsStartingWith(const std::string& prefix) {
  DocSettings().extendedJobCosting = true;
  CSelection* jobs = CSelection::New(kJobFile, "doomed");
  Str255 pattern;
  StdToP(prefix + "@", pattern);
  jobs->Search(kSearchNew, CJob::kCode, kRelEqual, pattern);
  std::vector<uint32_t> sequences;
  for (jobs->FirstRecord(); !jobs->EndSelection(); jobs->NextRecord()) sequences.push_back(jobs->SequenceNumber());
  jobs->Dispose();
  CountStores();
  return DeleteJobs(sequences) == int32_t(sequences.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  const std::string what = argv[2];
  if (!gKillPoint.Parse(argv[5])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  InstallStickyNotes();
  bool done = false;
  if (what == "job") done = SaveJob(argv[3], argv[4]);
  else if (what == "product") done = SaveProduct(argv[3], argv[4]);
  else if (what == "deletejobs") done = DeleteJobsStartingWith(argv[3]);
  else return 2;
  std::printf("%d\n", gStores);
  std::fflush(stdout);
  // Committed to the journal; the document is not saved, as after a crash.
  _exit(done ? 0 : 1);
}
