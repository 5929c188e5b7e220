// The transactions list window's tests, headless: the list windows as the program installs
// them, over a copy of the sample company, with the transactions' subsystem installed.
#pragma once

#include <gtest/gtest.h>

#include "app/sample_company.h"
#include "lists/windows/filelist_fixture.h"
#include "support/tempfolder.h"
#include "transactions/transactions.h"
#include "transactions/transhooks.h"

namespace qs_test {

class TransListFixture : public FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    InstallTransactions();
  }
  void TearDown() override {
    gTransListHooks = {};
    FileListFixture::TearDown();
  }

  TempFolder folder;
};

}  // namespace qs_test
