// Exports every posted supplier payment of a New Zealand document whose reference begins
// with "X" through the bank payment file dialog, batch "CRASH", into the given file, ending
// itself with SIGKILL at a chosen point, so that the tests can check what the file and the
// reopened document hold.
//
//   test_helper_paymentfilecrash <document> <file> <format> <point>
//
// The format is a built-in format's name, or "custom" for a payment-file report whose text
// is one line a payment. The point is "writing" (the moment a new file appears in the
// file's folder: the temporary sibling being written), "written" (the file in place, the
// marking not begun) or "store" (a record about to be stored while marking), with the
// occurrence to die at: "store:7"; "none" never kills. Exits 0 when the export was done, 1
// when the document could not be opened or the dialog did not close, 2 for bad arguments.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/transfer/banktransfer.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/country.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "model/transactions/transaction.h"
#include "platform/panels.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gPaymentFileKillPoint;

void PaymentFilePoint(const char* where) { gPaymentFileKillPoint.Reached(where); }

// Dies as soon as anything is created in the folder.
void KillOnCreation(const std::string& folder) {
  const int watch = inotify_init();
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) return;
  std::thread([watch] {
    char event[4096];
    if (read(watch, event, sizeof event) > 0) kill(getpid(), SIGKILL);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string file = argv[2], format = argv[3], point = argv[4];
  const bool writing = point == "writing";
  if (!writing && !gPaymentFileKillPoint.Parse(point)) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  gCountryCode = kCountryNewZealand;

  CSelection* all = CSelection::New(kTransactionFile, "");
  CSelection* payments = CSelection::New(kTransactionFile, "");
  payments->ClearSelection();
  auto* record = new CTransaction;
  record->IRecord(all);
  all->AllRecords();
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    record->Read();
    Str255 ref;
    if (PToStd(record->ROurRef(ref)).rfind("X", 0) == 0) payments->AddToSelection(all->RecordNumber());
  }
  record->IRecord(payments);

  const std::string folder = std::filesystem::path(file).parent_path().string();
  const std::string scripts = std::filesystem::path(argv[1]).parent_path().string() + "/Scripts";
  if (format == "custom") {
    std::filesystem::create_directories(scripts);
    {
      FILE* report = std::fopen((scripts + "/N.Bank.Crash Format.crep").c_str(), "wb");
      if (!report) return 1;
      std::fputs("report", report);
      std::fclose(report);
    }
    gUserScriptsFolderSpec.Specify(scripts.c_str());
    gPaymentFileHooks.runTextReport = [](const tPaymentFileReport& run) -> std::optional<std::string> {
      std::string text;
      auto* t = new CTransaction;
      t->IRecord(run.payments);
      for (run.payments->FirstRecord(); !run.payments->EndSelection(); run.payments->NextRecord()) {
        t->Read();
        Str255 ref;
        text += PToStd(t->ROurRef(ref)) + "," + std::to_string(t->RGross()) + "\r\n";
      }
      t->Dispose();
      return text;
    };
  }

  tBankTransferPB block;
  block.payments = record;
  StdToP("1000", block.bankAccount);
  StdToP("CRASH", block.batch);
  block.date = CurrentDate();
  auto* window = new CBankTransfer;
  DetectDisposal(window);
  if (!window->IForm(CBankTransfer::kForm, &block, nullptr)) return 1;
  window->SelectMenuItemStr(CBankTransfer::kFormat, format == "custom" ? "Crash Format" : format);
  platform::HeadlessPanels::Instance().QueueSave(folder, std::filesystem::path(file).filename().string());

  gBankTransferPoint = PaymentFilePoint;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    PaymentFilePoint("store");
    return noErr;
  };
  if (writing) KillOnCreation(folder);
  window->HitDefault();
  gRecordStoreFault = nullptr;
  gBankTransferPoint = nullptr;
  if (!Disposed(window)) return 1;
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
