// A journal of the table files that ends the process with SIGKILL right after its n-th
// call, so that a test's child process dies part-way through a save and the parent checks
// what reopening restores.
#pragma once

#include <signal.h>
#include <unistd.h>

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

}  // namespace qs_test
