// A journal of the table files that ends the process with SIGKILL right after its n-th
// call, so that a test's child process dies part-way through a save and the parent checks
// what reopening restores.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/app_journal.h"
#include "database/session.h"
#include "database/tablefile.h"

namespace qs_test {

// Forwards every call of the table files to the session's journal and ends the process
// right after the n-th one.
class KillingJournal : public CTableFileJournal {
 public:
  KillingJournal(CTableFileJournal* real, int after) : real_(real), left_(after) {}
  void BeginTransaction(int16_t kind, const char* name) override {
    real_->BeginTransaction(kind, name);
    Count();
  }
  void AddRecord(const void* data, uint32_t length, int16_t table, tPRec address, uint32_t sequence) override {
    real_->AddRecord(data, length, table, address, sequence);
    Count();
  }
  void ModifyRecord(const void* data, uint32_t length, int16_t table, tPRec address, uint32_t sequence) override {
    real_->ModifyRecord(data, length, table, address, sequence);
    Count();
  }
  void DeleteRecord(int16_t table, tPRec address, uint32_t sequence) override {
    real_->DeleteRecord(table, address, sequence);
    Count();
  }
  void EndTransaction() override {
    real_->EndTransaction();
    Count();
  }

 private:
  void Count() {
    if (--left_ == 0) kill(getpid(), SIGKILL);
  }
  CTableFileJournal* real_;
  int left_;
};

// Runs the action in a child process over the document opened as the shell opens it, the
// child killed after the journal's n-th call (0: never). True when the child ended as
// planned: killed, or done without a kill.
inline bool RunKilledChild(const std::string& path, int killAfter, const std::function<void()>& action) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    AppJournalDocument crashing(path);
    if (!crashing.Open() || !gSession->SessionBegin()) _exit(4);
    KillingJournal killing(gTableFileJournal, killAfter);
    if (killAfter) gTableFileJournal = &killing;
    action();
    _exit(killAfter ? 3 : 0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return killAfter ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL : WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qs_test
