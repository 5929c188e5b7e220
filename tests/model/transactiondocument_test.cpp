// Transactions over a real document: a new transaction written as a new record and read
// back equal after the document is closed and reopened, a change written over it, a
// duplicate taking the document's ageing cycle, and deletion decided by posting while
// the transaction has real detail lines, which go with it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "model/transactions/transaction.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// The first test puts this code in CTransaction::defaultNewType before New() and makes no WType
// call, so the new record's type has to come from there.
constexpr uint16_t kTypeCR = TwoLetterCode("CR");

// Base for tests that write transactions to a real document. Records come from Bound(), which
// notes them in made; Forget() ends them, either at a reopening or at the end of the test.
class TransactionDocumentTest : public qs_test::DocumentFixture {
 protected:
  void SetUp() override {
    // The document has to exist before a test can bind selections to it, so the base is set up
    // first. The periods and defaultNewType are shared by the whole program and are put in a known
    // state for each test.
    DocumentFixture::SetUp();
    gPeriods.SetDefaults();
    CTransaction::defaultNewType = 0;
  }
  void TearDown() override {
    // Goes before the base's TearDown because the records and their selections still work on the
    // open document. defaultNewType is cleared again so that a type chosen by one test does not
    // reach later ones.
    Forget();
    CTransaction::defaultNewType = 0;
    DocumentFixture::TearDown();
  }

  // Ends the transaction objects and their selections, as before a document closes.
  void Forget() {
    for (CTransaction* record : made) {
      // The selection is reached through the record, so its pointer has to be fetched before the
      // record is disposed of.
      CSelection* selection = record->Selection();
      record->Dispose();
      selection->Dispose();
    }
    // Without this, the Forget() in TearDown would dispose a second time of records already ended
    // by ReopenDocument().
    made.clear();
  }
  // Ends the records made so far, so their pointers must not be used afterwards. A test copies
  // what it needs, such as a sequence number or an image, and calls Bound() again.
  void ReopenDocument() {
    Forget();
    Reopen();
  }

  // A transaction object bound to a new selection of every transaction.
  CTransaction* Bound() {
    // The selection is not stored separately: Forget() finds it through the record's Selection().
    // Callers own neither object.
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->AllRecords();
    auto* record = new CTransaction;
    record->IRecord(selection);
    made.push_back(record);
    return record;
  }
  // Detail lines of the transaction with this sequence number.
  static void AddLines(uint32_t parent, int count) {
    CSelection* details = CSelection::New(kDetailFile, "");
    for (int i = 0; i < count; ++i) {
      std::vector<unsigned char> image = BlankImage(kDetailFile);
      // The parent link is the one field set in the otherwise blank image. 16 is taken off because
      // the image starts 16 bytes after the point field offsets count from. memcpy is used since
      // the place in the byte buffer need not be aligned for a uint32_t.
      std::memcpy(image.data() + details->FieldOffset(details->SchemaParentLinkField()) - 16,
                  &parent, sizeof parent);
      // A failed write is reported without leaving the loop, so the selection below is still
      // disposed of.
      EXPECT_EQ(details->CreateAndWrite(image.data()), noErr);
    }
    details->Dispose();
  }
  // Copies the bytes, so the result can still be compared after the record is gone.
  static std::vector<unsigned char> Image(CTransaction* record) {
    return {record->ImageBuffer(), record->ImageBuffer() + record->ImageSize()};
  }

  // The records Bound() handed out that Forget() has yet to dispose of.
  std::vector<CTransaction*> made;
};

TEST_F(TransactionDocumentTest, NewTransactionReadsBackEqualAfterReopening) {
  // Set before New() and never given to the record directly; after the reopening the contra
  // account is expected to read "1-1120".
  StdToP("1-1120", globals.receiptsBankAccount);
  CTransaction::defaultNewType = kTypeCR;
  CTransaction* receipt = Bound();
  receipt->New();
  receipt->WOurRef(P("R000123"));
  receipt->WDebtorCreditor(P("ACME"));
  receipt->WGross(250.75);
  std::string description(600, 'd');  // into the long field's later parts
  receipt->WLongDescription(description.c_str(), int16_t(description.size()));
  receipt->WToFor(P("Acme Ltd\r1 Road"));
  receipt->Write();
  EXPECT_FALSE(receipt->IsNew());
  EXPECT_EQ(receipt->RDatePaid(), receipt->RTransDate());  // a receipt is paid when made
  uint32_t sequence = receipt->Selection()->SequenceNumber();
  EXPECT_NE(sequence, 0u);
  // Taken after Write(), because the reread record must match what was stored, including what
  // writing filled in.
  std::vector<unsigned char> written = Image(receipt);

  ReopenDocument();
  CTransaction* read = Bound();
  // An assertion that stops the test, since the lines below need a record to read.
  ASSERT_EQ(read->Selection()->RecordsInSelection(), 1);
  read->Selection()->FirstRecord();
  read->Read();
  EXPECT_EQ(read->Selection()->SequenceNumber(), sequence);
  EXPECT_EQ(Image(read), written);
  Str255 text;
  EXPECT_EQ(PToStd(read->RContra(text)), "1-1120");
  // The test sets just the gross, 250.75; the amount paid comes from the transaction itself.
  EXPECT_EQ(read->RAmtPaid(), 250.75);
  char whole[1100];
  int16_t length = 0;
  read->RLongDescription(whole, &length, sizeof whole);
  // Built from the returned length, so it also checks that all 600 bytes came back.
  EXPECT_EQ(std::string(whole, size_t(length)), description);

  // A change is written over the record, not beside it.
  read->WTheirRef(P("Cheque 42"));
  read->Write();
  ReopenDocument();
  CTransaction* again = Bound();
  ASSERT_EQ(again->Selection()->RecordsInSelection(), 1);
  again->Selection()->FirstRecord();
  again->Read();
  EXPECT_EQ(PToStd(again->RTheirRef(text)), "Cheque 42");
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(TransactionDocumentTest, DuplicateIsANewRecordInTheCurrentAgeingCycle) {
  CTransaction* invoice = Bound();
  invoice->New();
  invoice->WType(P("DIC"));
  invoice->WStatus(P("P"));
  invoice->WAging(1);
  invoice->Write();
  // Changed after the invoice was written with ageing 1, so a 4 in the copy can come from the
  // document's setting and not from the original.
  globals.settings.agingCycle = 4;
  // Works on the same object: the Write() that follows adds a second record and leaves the first,
  // hence the count of 2.
  invoice->Duplicate();
  invoice->Write();
  EXPECT_EQ(Count(kTransactionFile), 2);

  ReopenDocument();
  CTransaction* read = Bound();
  // In ascending order of field 0 the copy is last. Type DIC has become DII, and status P has
  // become U.
  read->Selection()->SortByKey(0, kAscending);
  read->Selection()->LastRecord();
  read->Read();
  Str255 text;
  EXPECT_EQ(PToStd(read->RType(text)), "DII");
  EXPECT_EQ(PToStd(read->RStatus(text)), "U");
  EXPECT_EQ(read->RAging(), 4);
}

TEST_F(TransactionDocumentTest, PostedTransactionWithLinesStaysAndAnUnpostedOneGoesWithThem) {
  CTransaction* posted = Bound();
  posted->New();
  posted->WType(P("DII"));
  posted->WStatus(P("P"));
  posted->Write();
  uint32_t postedSequence = posted->Selection()->SequenceNumber();
  AddLines(postedSequence, 2);

  CTransaction* unposted = Bound();
  unposted->New();
  unposted->WType(P("DII"));
  unposted->Write();
  uint32_t unpostedSequence = unposted->Selection()->SequenceNumber();
  // Three lines against the posted transaction's two, so the count left after the deletion tells
  // whose lines went.
  AddLines(unpostedSequence, 3);
  ASSERT_EQ(Count(kDetailFile), 5);

  ReopenDocument();
  CTransaction* record = Bound();
  CSelection* selection = record->Selection();
  std::vector<uint32_t> deletable;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    // Moving the selection does not load the record, so Read() comes before IsDeletable() at each
    // position.
    record->Read();
    if (record->IsDeletable()) deletable.push_back(selection->SequenceNumber());
  }
  // Also guards the search below, which has no check for the end of the selection and relies on
  // this sequence number being found.
  ASSERT_EQ(deletable, std::vector<uint32_t>{unpostedSequence});
  for (selection->FirstRecord(); selection->SequenceNumber() != unpostedSequence;)
    selection->NextRecord();
  selection->DeleteRecord();
  EXPECT_EQ(Count(kTransactionFile), 1);
  // The test deletes no lines itself. Of the 5, the 3 of the deleted transaction are gone and the
  // posted one's 2 remain.
  EXPECT_EQ(Count(kDetailFile), 2);
  EXPECT_SOUND_STRUCTURE(*fs);
}

}  // namespace

namespace {

TEST_F(TransactionDocumentTest, RecordsLoadBySequenceNumberAndByAUniqueCode) {
  std::vector<uint32_t> sequences;
  // "B2" is written twice on purpose: it can be told apart by sequence number but not by code.
  for (const char* ref : {"A1", "B2", "B2"}) {
    CTransaction* record = Bound();
    record->New();
    record->WOurRef(P(ref));
    record->Write();
    sequences.push_back(record->Selection()->SequenceNumber());
  }
  const int16_t ourRef = FindFieldNum(kTransactionFile, P("OurRef"));
  ASSERT_GT(ourRef, 0);
  Str255 text;

  CTransaction* reader = Bound();
  CSelection* found = reader->Selection();
  ASSERT_TRUE(found->LoadRecordBySeqnum(int32_t(sequences[1]), nullptr, reader, false));
  EXPECT_EQ(reader->Selection()->SequenceNumber(), sequences[1]);
  EXPECT_EQ(PToStd(reader->ROurRef(text)), "B2");
  // 100 past the last number written, so no record has it and the load must answer false.
  EXPECT_FALSE(found->LoadRecordBySeqnum(int32_t(sequences.back() + 100), nullptr, reader, false));

  EXPECT_TRUE(found->LoadRecordByCode(P("A1"), nullptr, 0, ourRef, reader));
  EXPECT_EQ(reader->Selection()->SequenceNumber(), sequences[0]);
  EXPECT_FALSE(found->LoadRecordByCode(P("B2"), nullptr, 0, ourRef, reader));  // not unique
  EXPECT_FALSE(found->LoadRecordByCode(P("C3"), nullptr, 0, ourRef, reader));
}

}  // namespace
