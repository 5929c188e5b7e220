// Transactions made for the deletion tests in a real document with its journal: each with
// two lines, a sticky note, and as asked recurrence messages and an attachment in the
// document's own pictures folder; and what of each the document and the folder hold.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "app/document/plugins.h"
#include "app/document/startup.h"
#include "database/session.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "model/business/servicerecords.h"
#include "model/records/sticky.h"
#include "posting/posting_fixture.h"
#include "transactions/transaction_lookup.h"
#include "transactions/list/transdelete.h"

namespace qs_test {

struct MadeTransaction {
  uint32_t sequence = 0;
  int messages = 0;
  bool file = false;
};

// What the document and the pictures folder hold of one transaction.
struct HeldParts {
  int records = 0, lines = 0, messages = 0, notes = 0;
  bool file = false;
};

class TransDeleteFixture : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    InstallTransactionDeletion();  // as the program does at start
    ASSERT_TRUE(CreateUserPlugInsHierarchy());
    ASSERT_TRUE(gTransactionImagesFolderSpec.Good());
    CFileSpec folder;
    folder.Specify(&gTransactionImagesFolderSpec);
    pictures = folder.GetNativePathString();
  }
  void TearDown() override {
    gStartupHooks.removeLeftoverAttachments = nullptr;
    PostingFixture::TearDown();
  }

  static int32_t Count(int16_t table, int16_t field, int32_t value, int16_t ownerTable = -1) {
    CSelection* found = CSelection::New(table, "count");
    found->AllRecords();
    found->Search(kSearchNarrow, field, kRelEqual, value);
    if (ownerTable >= 0) found->Search(kSearchNarrow, CSticky::kFileNumField, kRelEqual, int(ownerTable));
    const int32_t count = found->RecordsInSelection();
    found->Dispose();
    return count;
  }
  std::string FilePath(uint32_t sequence) const { return pictures + "/" + std::to_string(sequence) + ".jpg"; }
  HeldParts Held(uint32_t sequence) const {
    HeldParts held;
    held.records = Count(kTransactionFile, 1, int32_t(sequence));
    held.lines = Count(kDetailFile, int16_t(gSchema8.tables[kDetailFile].linkField), int32_t(sequence));
    held.messages = Count(kMessageFile, CMessage::kRef, int32_t(sequence));
    held.notes = Count(kStickiesFile, CSticky::kOwnerSeqField, int32_t(sequence), kTransactionFile);
    held.file = access(FilePath(sequence).c_str(), F_OK) == 0;
    return held;
  }
  // Whole: everything made is there; gone: nothing of it is.
  static bool Whole(const HeldParts& held, const MadeTransaction& made) {
    return held.records == 1 && held.lines == 2 && held.messages == made.messages && held.notes == 1 &&
           held.file == made.file;
  }
  static bool Gone(const HeldParts& held) {
    return held.records == 0 && held.lines == 0 && held.messages == 0 && held.notes == 0 && !held.file;
  }

  template <typename Change>
  static void Update(uint32_t sequence, Change change) {
    ChangeTransaction(sequence, change);
  }

  static void AddRecordOf(int16_t table, uint32_t owner, const char* text) {
    CSelection* selection = CSelection::New(table, "add");
    CRecord* record = MakeNativeRecord(table);
    record->IRecord(selection);
    record->New();
    Str255 p;
    StdToP(text, p);
    if (table == kMessageFile) {
      static_cast<CMessage*>(record)->WReference(int32_t(owner));
      static_cast<CMessage*>(record)->WMessage(p);
    } else {
      record->SetShort(CSticky::kFileNumField, kTransactionFile);
      record->SetLong(CSticky::kOwnerSeqField, int32_t(owner));
      record->SetText(CSticky::kMessageField, p);
    }
    record->Write();
    record->Dispose();
    selection->Dispose();
  }

  // An unposted transaction of the type with two lines and a note; recurring with two
  // messages, and with an attachment, as asked.
  MadeTransaction Make(const std::string& ref, const std::string& type, bool recurring, bool file) {
    const tPeriod period = gPeriods.CurrentPeriod();
    MadeTransaction made;
    made.sequence = AddTransaction(ref, type, period, "", "1000", 10, {{"1000", period, 10, 0}, {"2000", period, 0, 10}});
    Update(made.sequence, [&](CTransaction* trans) {
      trans->WRecurring(recurring);
      if (file) trans->WFlags(trans->RFlags() | fTrans_HasScan);
    });
    if (recurring) {
      AddRecordOf(kMessageFile, made.sequence, "every month");
      AddRecordOf(kMessageFile, made.sequence, "reminder");
      made.messages = 2;
    }
    AddRecordOf(kStickiesFile, made.sequence, "note");
    if (file) {
      const int fd = open(FilePath(made.sequence).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      EXPECT_GE(fd, 0);
      if (fd >= 0) {
        EXPECT_EQ(write(fd, "scan", 4), 4);
        close(fd);
      }
      made.file = true;
    }
    return made;
  }

  std::string pictures;  // the document's transaction pictures folder
};

}  // namespace qs_test
