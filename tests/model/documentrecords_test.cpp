// Names, contacts, jobs and transactions answered by a real document: name codes found
// and suggested through the code index, contacts of a role in their order, job updates
// and the newest job, the series recovered from the transactions of a restored session,
// and a purge that deletes finished transactions with their lines, payments and images
// and leaves a sound document behind it, before and after reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "foundation/files/imagefiles.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docsettings.h"
#include "model/document/documentservices.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/ledgers/periodops.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace documentrecords_test {
namespace {

using qs_test::P;

// The two-letter type with which the recovery test draws a number from the series held in nextDI.
constexpr uint16_t kDI = TwoLetterCode("DI");

// Adds the document services and the number service to the open document. The base SetUp runs
// first because the services are bound to its fs; TearDown goes the other way round, so that they
// are unbound while that object still exists.
class DocumentRecords : public qs_test::DocumentFixture {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    gDocSettings = nullptr;
    BindDocumentServices(fs);
    // The number service is reached without an object, so what it holds would outlast a test. It
    // is reset at both ends, and no test sees another's numbers.
    NumberService::Reset();
  }
  void TearDown() override {
    NumberService::Reset();
    UnbindDocumentServices();
    DocumentFixture::TearDown();
  }

  // Reopens the document and binds its answers again, as opening a document does.
  void ReopenBound() {
    // Reopen disposes of the file system object and makes a new one, so the services let go of the
    // old pointer first and take the new one afterwards.
    UnbindDocumentServices();
    Reopen();
    BindDocumentServices(fs);
  }

  // The settings inside the fixture's own globals: a test puts a starting value here and reads
  // back what the code under test made of it.
  tDocSettings& Settings() { return globals.settings; }

  // Writes a new record of the class made by `fill`; answers its sequence number.
  template <class Record, class Fill>
  static uint32_t Add(int16_t table, Fill fill) {
    // The record works through this selection, so both live until the sequence number has been
    // read, and the record is disposed of first.
    CSelection* selection = CSelection::New(table, "");
    auto* record = new Record;
    record->IRecord(selection);
    record->New();
    // Runs after New, so the values a test gives have the last word over whatever New put in the
    // record.
    fill(*record);
    record->Write();
    const uint32_t sequence = selection->SequenceNumber();
    record->Dispose();
    selection->Dispose();
    return sequence;
  }

  static uint32_t AddName(const std::string& code) {
    return Add<CName>(kNameFile, [&](CName& name) { name.WCode(P(code)); });
  }
  // Only asks for a code and stores nothing; a test that wants the code taken has to add the name
  // itself.
  static std::string Suggest(const std::string& base) {
    Str255 code;
    AutoUniqueNameStr(P(base), code);
    return PToStd(code);
  }
};

// ---- Name codes -----------------------------------------------------------------------------

TEST_F(DocumentRecords, NameCodesWithAPrefixComeFromTheCodeIndexIgnoringCase) {
  Str255 code;
  // With no name stored both lookups have to answer false.
  EXPECT_FALSE(Records().FirstNameCodeWithPrefix(P("AB"), code));
  EXPECT_FALSE(Records().GreatestNameCodeWithPrefix(P("AB"), P("AB999"), code));
  // Stored out of order, so that a right answer can't come from the order of the records. In the
  // order of the index they are AB, ABC01, ABC02, ABC7, ABD10, B100, ZED: codes compare character
  // by character, not as numbers, which puts ABC7 above ABC02.
  for (const char* stored : {"ABD10", "ABC02", "ZED", "ABC01", "ABC7", "AB", "B100"})
    AddName(stored);

  // One prefix asked both ways. The limit bears only on the greatest code, not on the first.
  struct Case {
    const char* prefix;
    const char* limit;
    const char* first;     // empty: none
    const char* greatest;  // empty: none
  };
  for (const Case& c : std::vector<Case>{
           {"ABC", "ABC99", "ABC01", "ABC7"},
           {"abc", "ABC05", "ABC01", "ABC02"},  // letter case ignored; the limit keeps ABC7 out
           {"AB", "AB999", "AB", "AB"},  // letters sort above digits: ABC7 and ABD10 are above
           {"ABC", "ABC00", "ABC01", ""},  // every code with the prefix is above the limit
           {"ABE", "ABE99", "", ""},
           {"", "B", "AB", "ABD10"},  // any code; "B100" is above the limit
       }) {
    SCOPED_TRACE(std::string(c.prefix) + " / " + c.limit);
    // An empty expectation means that the lookup answers false and also leaves the code empty. The
    // buffer is shared by all the rows, so a miss has to clear it: for ABC with limit ABC00 the
    // first lookup leaves ABC01 there, and the second must wipe it.
    EXPECT_EQ(Records().FirstNameCodeWithPrefix(P(c.prefix), code), *c.first != 0);
    EXPECT_EQ(PToStd(code), c.first);
    EXPECT_EQ(Records().GreatestNameCodeWithPrefix(P(c.prefix), P(c.limit), code), *c.greatest != 0);
    EXPECT_EQ(PToStd(code), c.greatest);
  }
}

TEST_F(DocumentRecords, SuggestedNameCodesCountOnPastTheStoredCodes) {
  // Starts below the length of the stored codes, which all have five characters. The length has to
  // grow to 5 on the way: XY is padded to XY000, where a length of 3 would give XY0.
  Settings().nameCodeLength = 3;
  for (const char* stored : {"ABC01", "ABC02", "SMITH", "K0009"}) AddName(stored);

  struct Case {
    const char* base;
    const char* suggested;
  };
  // For ABC the first stored code, ABC01, counts on to ABC02, which is taken; the greatest, ABC02,
  // then counts on to ABC03. K0009 becomes K0010 with its zeros kept. Suggestions are not stored,
  // so no row takes a code from a later one.
  for (const Case& c : std::vector<Case>{
           {"ABC", "ABC03"},     // the first with the prefix, counted on, is taken: the greatest is
           {"XY", "XY000"},      // no code with the prefix: padded to the code length
           {"K", "K0010"},       // the first with the prefix counted on within the code length
           {"SMITH", "SMITH1"},  // a taken base as long as the code length grows a number
       }) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(Suggest(c.base), c.suggested);
  }
  EXPECT_EQ(Settings().nameCodeLength, 5);

  // Each suggestion is free: taking it makes the next one differ.
  std::set<std::string> taken;
  // SMITH is taken throughout, and each suggestion is stored before the next is asked for, so the
  // number has to move on from SMITH1 to SMITH4.
  for (int i = 0; i < 4; ++i) {
    const std::string code = Suggest("SMITH");
    EXPECT_FALSE(Records().NameCodeExists(P(code))) << code;
    EXPECT_TRUE(taken.insert(code).second) << code;
    AddName(code);
  }
  EXPECT_EQ(taken, (std::set<std::string>{"SMITH1", "SMITH2", "SMITH3", "SMITH4"}));
}

// ---- Contacts -------------------------------------------------------------------------------

class DocumentContacts : public DocumentRecords {
 protected:
  // ACME has two contacts within its own name record, with roles 1 and 2, and three more in the
  // contacts table. Those are added out of their order and with another name's contact among them,
  // so neither the place of a record nor its role alone gives the right answer.
  void SetUp() override {
    DocumentRecords::SetUp();
    const uint32_t acme = Add<CName>(kNameFile, [](CName& name) {
      name.WCode(P("ACME"));
      name.WContact(P("Ann"));
      name.WEmail(P("ann@acme.test"));
      name.SetShort(CName::kRole, 1);
      name.WContact2(P("Bob"));
      name.WEmail2(P("bob@acme.test"));
      name.SetShort(CName::kRole2, 2);
    });
    const uint32_t other = AddName("OTHER");
    AddContact(acme, 3, 4, "Carol", "carol@acme.test");
    // Order 0 with roles 4 and 8 would put Zed ahead of Dave in each of those lists if the parent
    // were not checked.
    AddContact(other, 0, 4 | 8, "Zed", "zed@other.test");
    AddContact(acme, 1, 4 | 8, "Dave", "dave@acme.test");
    // An email that holds a comma is already a list. It is expected in the answers as it stands,
    // without the name and angle brackets that the others get.
    AddContact(acme, 2, 8, "Erin", "erin, sales@acme.test");
  }

  // The contact belongs to its name through the name's sequence number, not its code. Role is a
  // set of bits, so 4 | 8 gives one person two roles, and order settles who comes first.
  static void AddContact(uint32_t parent, int16_t order, int16_t role, const char* name,
                         const char* email) {
    Add<CPerson>(kContactsFile, [&](CPerson& person) {
      person.SetLong(CPerson::kParentSeq, int32_t(parent));
      person.SetShort(CPerson::kOrder, order);
      person.SetShort(CPerson::kRole, role);
      person.SetText(CPerson::kContact, P(name));
      person.SetText(CPerson::kEmail, P(email));
    });
  }

  // What the lookups give for ACME, read from its stored record and, detached, by code.
  void ExpectAcmeContacts() {
    // Both copies have to give the same answers. The bound one stands on its stored record; the
    // detached one has the same image but no selection behind it.
    bool read = Records().ReadName(P("ACME"), [](CName& bound) {
      auto* detached = new CName;
      detached->IRecord(nullptr);
      std::memcpy(detached->ImageBuffer(), bound.ImageBuffer(), size_t(bound.ImageSize()));
      for (CName* name : {&bound, detached}) {
        SCOPED_TRACE(name == &bound ? "bound" : "detached");
        tContactPerson contact = {};
        // Carol was added before Dave, but her order is 3 and his is 1.
        EXPECT_TRUE(name->GetContactForRole(4, contact));
        EXPECT_EQ(PToStd(contact.Contact), "Dave");  // the lowest Order of the role
        EXPECT_EQ(contact.Order, 1);
        EXPECT_EQ(name->GetAllContactEmailsForRole(4), "Dave <dave@acme.test>, Carol <carol@acme.test>");
        EXPECT_EQ(name->GetAllContactEmailsForRole(8), "Dave <dave@acme.test>, erin, sales@acme.test");
        // A contact matches when it has one of the bits asked for. Bob, from the name record
        // itself, comes before those of the contacts table, and nobody is listed twice.
        EXPECT_EQ(name->GetAllContactEmailsForRole(2 | 8),
                  "Bob <bob@acme.test>, Dave <dave@acme.test>, erin, sales@acme.test");
        // The struct still holds Dave from the lookup above, so a miss has to empty it as well as
        // answer false.
        EXPECT_FALSE(name->GetContactForRole(16, contact));
        EXPECT_EQ(contact.Contact[0], 0);
        EXPECT_EQ(name->GetAllContactEmailsForRole(16), "");
      }
      detached->Dispose();
    });
    // The checks above run only inside the callback. Without this line a lookup that did not find
    // ACME would let the test pass.
    EXPECT_TRUE(read);
  }
};

TEST_F(DocumentContacts, ContactsOfARoleComeInOrderFromTheNamesOwnRecords) {
  ExpectAcmeContacts();
  // The second round reads the same contacts from the file, through a new file system object and
  // newly bound services.
  ReopenBound();
  ExpectAcmeContacts();
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(DocumentContacts, ANameNotYetStoredHasNoFurtherContacts) {
  auto* name = new CName;
  name->IRecord(nullptr);
  name->New();
  name->WCode(P("NEWCO"));
  // The mask has all sixteen role bits set, so the empty answer comes from the name having no
  // stored record and not from a role that fails to match.
  EXPECT_TRUE(Records().ContactsOf(*name, 0xFFFF).empty());
  name->WCode(P("OTHER"));  // a detached copy of a stored name finds that name's contacts
  std::vector<tContactPerson> found = Records().ContactsOf(*name, 8);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(PToStd(found[0].Email), "zed@other.test");
  name->Dispose();
}

// ---- Jobs -----------------------------------------------------------------------------------

class DocumentJobs : public DocumentRecords {
 protected:
  static uint32_t AddJob(const char* code, uint16_t status) {
    return Add<CJob>(kJobFile, [&](CJob& job) {
      job.WCode(P(code));
      job.WStatus(status);
    });
  }
  // An entry names its job by code, and no job with that code need exist; one test uses this for
  // an entry of a job that is not stored.
  static void AddEntry(const char* job, uint16_t status) {
    Add<CJobEntry>(kJobSheetFile, [&](CJobEntry& entry) {
      entry.WJob(P(job));
      entry.SetTwoLetter(CJobEntry::kStatus, status);
    });
  }
  // The job's status and end date as stored.
  static std::pair<uint16_t, tDate> Stored(const char* code) {
    // The zeros stay when the callback is not run, as for a code that no job has.
    std::pair<uint16_t, tDate> found = {0, 0};
    Records().UpdateJob(P(code), [&](CJob& job) {
      found = {job.RStatus(), job.REndDate()};
      // Answering false leaves the record unwritten, so an update serves here as a plain read.
      return false;
    });
    return found;
  }
};

TEST_F(DocumentJobs, StatusChangesAreWrittenOnlyToTheOneJobWithTheCode) {
  AddJob("J1", kJobActive);
  AddJob("J2", kJobCompleted);
  // J2 gets an end date that differs from today's, so the test can tell a date that was kept from
  // one that was set anew.
  Records().UpdateJob(P("J2"), [](CJob& job) {
    job.WEndDate(MakeDate(1, 2, 2024));
    return true;
  });

  ChangeJobStatus(P("J1"), kJobCompleted, false);
  ChangeJobStatus(P("J2"), kJobActive, true);  // a completed job stays completed
  ChangeJobStatus(P("J9"), kJobActive, false);  // no such job: nothing
  ReopenBound();
  // J1 had no end date, so completing it sets today's. J2 keeps the one it was given.
  EXPECT_EQ(Stored("J1"), std::make_pair(kJobCompleted, CurrentDate()));
  EXPECT_EQ(Stored("J2"), std::make_pair(kJobCompleted, MakeDate(1, 2, 2024)));
  ChangeJobStatus(P("J2"), kJobCompleted, false);  // completing keeps an end date it has
  EXPECT_EQ(Stored("J2"), std::make_pair(kJobCompleted, MakeDate(1, 2, 2024)));
  // The change asked for J9 must not have created a job.
  EXPECT_EQ(Count(kJobFile), 2);
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(DocumentJobs, AJobWhoseLockIsRefusedIsNotChanged) {
  AddJob("J1", kJobActive);
  // Refuses the lock on a record of the job file and grants the rest, including requests with a
  // negative record number.
  LockGrantFunc previous = SetLockGrant([](const CSelection* selection, int32_t record) {
    return record < 0 || selection->FileNum() != kJobFile;
  });
  bool changed = false;
  // The callback would both set the flag and ask for a write. The flag staying false shows that a
  // refused lock keeps the callback from running at all.
  EXPECT_FALSE(Records().UpdateJob(P("J1"), [&](CJob&) { return changed = true; }));
  ChangeJobStatus(P("J1"), kJobCompleted, false);
  // Put back before Stored is called, since that reads through UpdateJob and would be refused the
  // lock too.
  SetLockGrant(previous);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Stored("J1").first, kJobActive);
}

TEST_F(DocumentJobs, ACompletedJobWithAPendingEntryStaysWithExtendedJobCosting) {
  Settings().extendedJobCosting = true;
  AddJob("DONE", kJobCompleted);
  AddJob("BILLED", kJobCompleted);
  // One pending entry is enough to hold DONE, though its other entry is processed. The pending
  // entry of OTHER must not count for BILLED.
  AddEntry("DONE", kEntryProcessed);
  AddEntry("DONE", kEntryPending);
  AddEntry("BILLED", kEntryProcessed);
  AddEntry("OTHER", kEntryPending);
  EXPECT_TRUE(Records().JobHasPendingEntries(P("DONE")));
  EXPECT_FALSE(Records().JobHasPendingEntries(P("BILLED")));
  EXPECT_FALSE(Records().JobHasPendingEntries(P("")));
  for (const char* code : {"DONE", "BILLED"}) {
    Records().UpdateJob(P(code), [&](CJob& job) {
      // Both jobs are completed, so it is the pending entry that makes the difference, not the
      // status.
      EXPECT_EQ(job.IsDeletable(), std::string(code) == "BILLED") << code;
      return false;
    });
  }
}

TEST_F(DocumentJobs, TheJobSeriesContinuesAfterTheNewestJobPastCodesInUse) {
  Str255 code;
  EXPECT_FALSE(Records().NewestJobCode(code));
  AddJob("000001", kJobQuoted);
  AddJob("000010", kJobQuoted);
  AddJob("000011", kJobQuoted);
  CSelection* jobs = CSelection::New(kJobFile, "");
  jobs->AllRecords();
  jobs->FirstRecord();
  jobs->DeleteRecord();  // 000001's place is free for the next job
  jobs->Dispose();
  AddJob("000009", kJobQuoted);  // the newest, neither the last in place nor the greatest code
  ASSERT_TRUE(Records().NewestJobCode(code));
  EXPECT_EQ(PToStd(code), "000009");
  NumberService::RecoverLatestSequenceNumbers(1);
  // The newest job is 000009. Counting on from it, 000010 and 000011 are in use, so 000012 is the
  // first free code.
  EXPECT_EQ(PToStd(Settings().nextJB), "000012");
}

// ---- Transactions ---------------------------------------------------------------------------

class DocumentTransactions : public DocumentRecords {
 protected:
  // One detail line. A statement other than 0 marks a line on a bank account as reconciled; 0
  // leaves it open.
  struct Line {
    const char* account;
    const char* dept;
    int32_t statement;
  };
  // The tests fill this by position and leave off the tail, so a new member belongs at the end
  // with a default. The defaults give a transaction of the closed period 101 in tax cycle 1,
  // without lines.
  struct Trans {
    const char* ref;
    const char* type;
    tPeriod period = 101;
    int16_t taxCycle = 1;
    int32_t flags = 0;
    bool recurring = false;
    std::vector<Line> lines = {};
    int16_t paymentMethod = 0;
  };

  // The transaction is written first because its lines carry its sequence number as their parent.
  // The same number is answered for the tests to use in payments and in the names of image files.
  static uint32_t AddTransaction(const Trans& t) {
    const uint32_t sequence = Add<CTransaction>(kTransactionFile, [&](CTransaction& record) {
      record.SetText(kTransOurRef, P(t.ref));
      record.SetText(kTransType, P(t.type));
      record.SetText(kTransStatus, P("P"));
      record.SetShort(kTransPeriod, t.period);
      record.SetShort(kTransTaxCycle, t.taxCycle);
      record.SetLong(kTransFlags, t.flags);
      record.SetBool(kTransRecurring, t.recurring);
      record.SetShort(kTransPaymentMethod, t.paymentMethod);
    });
    int16_t sort = 1;
    for (const Line& line : t.lines) {
      Add<CDetail>(kDetailFile, [&](CDetail& detail) {
        detail.SetLong(CDetail::kParentSeq, int32_t(sequence));
        detail.SetShort(CDetail::kSort, sort++);
        detail.SetText(CDetail::kAccount, P(line.account));
        detail.SetText(CDetail::kDept, P(line.dept));
        detail.SetLong(CDetail::kStatement, line.statement);
      });
    }
    return sequence;
  }
};

// Sequence numbers from `from` on came from the journal; the older ones were saved before.
TEST_F(DocumentTransactions, RecoveryReadsOnlyTheTransactionsOfTheRestoredSession) {
  StdToP("INV0100", Settings().nextDI);
  StdToP("P10", Settings().nextCIPO);
  Settings().nextJN = 20;
  // Both numbers are far above the later ones. If recovery read these two, the series would go on
  // from INV0501 and 91.
  AddTransaction({"INV0500", "DIC"});
  AddTransaction({"JN000090", "JN"});
  CSelection* table = CSelection::New(kTransactionFile, "");
  // The number that the next transaction will get, so INV0101 below is the first of the restored
  // ones and the bound includes it.
  const uint32_t from = table->NextSequenceNumber();
  table->Dispose();
  AddTransaction({"INV0101", "DIC"});
  AddTransaction({"P12", "CIC"});
  AddTransaction({"INV0120", "DIC"});
  AddTransaction({"JN000025", "JN"});
  AddTransaction({"P11", "CIC"});

  std::vector<tReferenceUse> uses = Records().TransactionsFrom(from);
  std::vector<std::string> refs;
  for (const tReferenceUse& use : uses) refs.push_back(use.ourRef + " " + use.type);
  // Newest first, the reverse of the order in which they were added.
  EXPECT_EQ(refs, (std::vector<std::string>{"P11 CIC", "JN000025 JN", "INV0120 DIC", "P12 CIC",
                                            "INV0101 DIC"}));

  NumberService::RecoverLatestSequenceNumbers(from);
  EXPECT_EQ(PToStd(Settings().nextDI), "INV0121");
  // P11 was added last and counts on to P12. Going by the greatest reference, P12, would give P13.
  EXPECT_EQ(PToStd(Settings().nextCIPO), "P12");  // only the newest purchase counts
  EXPECT_EQ(Settings().nextJN, 26);
  Str255 ref;
  // Hands out the recovered number itself, so none is skipped.
  NumberService::GetNextReferenceNumberAndIncrement(kDI, ref, nullptr);
  EXPECT_EQ(PToStd(ref), "INV0121");
}

// Period 101 is closed and purged; 102 is open. Every transaction of 101 that a purge
// keeps says why in its reference.
class DocumentPurge : public DocumentTransactions {
 protected:
  void SetUp() override {
    DocumentTransactions::SetUp();
    // A purge deletes image files, so the images folder is pointed at a temporary one of the
    // test's own.
    ASSERT_TRUE(pictures.Made());
    gTransactionImagesFolderSpec.SpecifyExistingFolder(pictures.Root().c_str());
    // One open period ending at 102 and one closed before it makes 101 the period to purge.
    globals.periods.PeriodsPerYear = 12;
    globals.periods.CurrentPeriod = 102;
    globals.periods.OpenCount = 1;
    globals.periods.ClosedCount = 1;
    // Three accounts for the test of bank lines: 1000 is a bank account, 1100 has the same system
    // code but a flag that takes it out, and 4000 has no system code set here.
    Add<CAccount>(kAccountFile, [](CAccount& account) {
      account.WCode(P("1000"));
      account.WSystem(TwoLetterCode("BK"));
    });
    Add<CAccount>(kAccountFile, [](CAccount& account) {  // a bank account that is no bank
      account.WCode(P("1100"));
      account.WSystem(TwoLetterCode("BK"));
      account.SetShort(CAccount::kFlags, 1);
    });
    Add<CAccount>(kAccountFile, [](CAccount& account) { account.WCode(P("4000")); });
  }
  void TearDown() override {
    // The folder specification is a global and would otherwise go on naming a folder that goes
    // away with this fixture.
    gTransactionImagesFolderSpec.IFileSpec();
    DocumentTransactions::TearDown();
  }

  // Both sides are sequence numbers of transactions, but the invoice may also be 0 or negative,
  // and the tests use both.
  static void AddPayment(int32_t invoice, uint32_t cash) {
    CSelection* selection = CSelection::New(kPaymentsFile, "");
    auto* payment = new CGenericRecord(kPaymentsFile);
    payment->IRecord(selection);
    payment->SetLong(kInvoiceID, invoice);
    payment->SetLong(kCashTrans, int32_t(cash));
    payment->Write();
    payment->Dispose();
    selection->Dispose();
  }
  // The stored payments as (InvoiceID, CashTrans).
  static std::set<std::pair<int32_t, int32_t>> StoredPayments() {
    // A set lets the tests compare without regard to the order of records; equal rows would show
    // as one.
    std::set<std::pair<int32_t, int32_t>> payments;
    CSelection* selection = CSelection::New(kPaymentsFile, "");
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      int32_t invoice = 0, cash = 0;
      selection->FetchField(kInvoiceID, &invoice, 4);
      selection->FetchField(kCashTrans, &cash, 4);
      payments.insert({invoice, cash});
    }
    selection->Dispose();
    return payments;
  }

  // The references of the stored transactions.
  static std::set<std::string> StoredRefs() {
    // The references within a test have to differ, since equal ones would merge and the size would
    // no longer be the number of transactions.
    std::set<std::string> refs;
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      Str255 ref = {};
      selection->FetchField(kTransOurRef, ref, 12);
      refs.insert(PToStd(ref));
    }
    selection->Dispose();
    return refs;
  }

  static constexpr int16_t kInvoiceID = 4, kCashTrans = 5;
  qs_test::TempFolder pictures{"pictures"};
};

}  // namespace

TEST_F(DocumentPurge, PurgeDeletesFinishedTransactionsWithTheirLinesPaymentsAndImages) {
  // A bank line matched to statement 5, a bank line on no statement, and a line on an account that
  // is not a bank.
  const Line reconciled = {"1000", "", 5}, open = {"1000", "", 0}, sales = {"4000", "", 0};
  const uint32_t invoice = AddTransaction(
      {"INV1", "DIC", 101, 1, fTrans_HasScan, false, {sales, {"4000", "A", 0}}});
  const uint32_t receipt = AddTransaction({"R1", "CRD", 101, 1, 0, false, {reconciled, sales}});
  AddTransaction({"BILL1", "CIC", 101, 1, 0, false, {sales}});
  // Has the same open bank line that keeps k-openbank, but goes because it is a CPC with flag
  // 0x40.
  const uint32_t writeOff = AddTransaction({"CP-WO", "CPC", 101, 1, 0x40, false, {open}});
  // The bank line is on no statement, but the department ~~DEL keeps it from holding the journal
  // back.
  AddTransaction({"JN-DEL", "JN", 101, 1, 0, false, {{"1000", "~~DEL", 0}, reconciled}});
  // The line on 1100 is open too, but that account's flag means it does not count as a bank line.
  AddTransaction({"JN-NOBANK", "JN", 101, 1, 0, false, {{"1100", "", 0}, sales}});
  AddTransaction({"k-openbank", "CRD", 101, 1, 0, false, {sales, open}});
  AddTransaction({"k-incompl", "DII", 101, 1, 0, false, {sales}});
  AddTransaction({"k-order", "SOD", 101, 1, 0, false, {sales}});
  AddTransaction({"k-quote", "QUD", 101, 1, 0, false, {sales}});
  // Differs from an invoice that goes only in being recurring, as the next one does only in its
  // tax cycle of 0.
  AddTransaction({"k-recur", "DIC", 101, 1, 0, true, {sales}});
  AddTransaction({"k-nocycle", "DIC", 101, 0, 0, false, {sales}});
  AddTransaction({"k-unknown", "XX", 101, 1, 0, false, {sales}});
  const uint32_t later = AddTransaction({"k-later", "DIC", 102, 1, fTrans_HasScan, false, {sales}});
  // Its one line is reconciled, so nothing in the transaction itself keeps it. The payment with
  // invoice -7 below does.
  const uint32_t advance = AddTransaction({"k-advance", "CRD", 101, 1, 0, false, {reconciled}});
  AddPayment(int32_t(invoice), receipt);   // the receipt paid the invoice: goes
  AddPayment(int32_t(later), receipt);     // goes with the receipt
  AddPayment(0, writeOff);                 // goes with the payment
  AddPayment(-7, advance);                 // an advance: keeps its receipt
  AddPayment(int32_t(later), 999);         // not of a purged transaction
  for (uint32_t sequence : {invoice, later, receipt})
    pictures.MakeFile(std::to_string(sequence) + ".jpg");

  const uint32_t before = Operations();
  PurgePeriod(101);
  EXPECT_EQ(Operations() - before, 1u);  // the whole purge is one change of the journal
  // With 101 purged no closed period is left.
  EXPECT_EQ(globals.periods.ClosedCount, 0);

  auto check = [&] {
    EXPECT_EQ(StoredRefs(),
              (std::set<std::string>{"k-openbank", "k-incompl", "k-order", "k-quote",
                                     "k-recur", "k-nocycle", "k-unknown",
                                     "k-later", "k-advance"}));
    // Two lines of k-openbank and one for each of the other eight kept transactions.
    EXPECT_EQ(Count(kDetailFile), 10);  // the kept transactions' lines alone
    EXPECT_EQ(StoredPayments(), (std::set<std::pair<int32_t, int32_t>>{
                                    {-7, int32_t(advance)}, {int32_t(later), 999}}));
  };
  check();
  EXPECT_FALSE(std::filesystem::exists(pictures.Path(std::to_string(invoice) + ".jpg")));
  // Only a transaction flagged as having an image loses its file.
  EXPECT_TRUE(std::filesystem::exists(pictures.Path(std::to_string(receipt) + ".jpg")));
  // This one is flagged as having an image, but its transaction is kept and so is its file.
  EXPECT_TRUE(std::filesystem::exists(pictures.Path(std::to_string(later) + ".jpg")));
  EXPECT_SOUND_STRUCTURE(*fs);
  ReopenBound();
  check();
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(DocumentPurge, PurgeWithTaxSuppressedTakesTransactionsOfEveryTaxCycle) {
  // Tax cycle 0 keeps k-nocycle in the test above. With tax processing suppressed it no longer
  // holds a transaction back.
  globals.gstProcessingSuppressed = true;
  AddTransaction({"INV1", "DIC", 101, 0});
  AddTransaction({"keep", "DIC", 102, 0});
  const uint32_t before = Operations();
  EXPECT_TRUE(Purge_Delete_Trans(101, 0));
  EXPECT_EQ(Operations() - before, 1u);  // each transaction goes as one change
  EXPECT_EQ(StoredRefs(), std::set<std::string>{"keep"});
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(DocumentPurge, APurgeAskedForAnOpenPeriodTakesOnlyTheClosedOnes) {
  AddTransaction({"INV1", "DIC", 101});
  AddTransaction({"INV2", "DIC", 102});
  // 102 is still open, so the request is cut down to 101, and the open period keeps its count and
  // its transaction.
  PurgePeriod(102);
  EXPECT_EQ(globals.periods.ClosedCount, 0);
  EXPECT_EQ(globals.periods.OpenCount, 1);
  EXPECT_EQ(StoredRefs(), std::set<std::string>{"INV2"});
}

namespace {

// A progress window that the user stops after a number of steps.
struct StoppingProgress {
  static inline int steps = 0, stopAfter = 0, opened = 0, closed = 0;
  static inline int16_t message = 0;
  static inline bool stoppable = false;
  StoppingProgress() : saved(gProgressHooks) {
    // stopAfter is not reset here, so a test sets it itself.
    steps = opened = closed = 0;
    stoppable = false;
    gProgressHooks = ProgressHooks{};
    gProgressHooks.open = [](int16_t m, int32_t) { ++opened, message = m; };
    gProgressHooks.setStoppable = [](bool on) { stoppable = on; };
    gProgressHooks.update = [] { ++steps; };
    // 0 means that the user never stops. With 2 the stop is reported once two updates have been
    // counted.
    gProgressHooks.stopped = [] { return stopAfter > 0 && steps >= stopAfter; };
    gProgressHooks.close = [] { ++closed; };
  }
  ~StoppingProgress() { gProgressHooks = saved; }
  ProgressHooks saved;
};

}  // namespace

TEST_F(DocumentPurge, APurgeStoppedMidwayLeavesASoundDocumentAndTheNextPurgeFinishesIt) {
  for (const char* ref : {"INV1", "INV2", "INV3", "INV4", "INV5"})
    AddTransaction({ref, "DIC", 101, 1, 0, false, {{"4000", "", 0}}});
  AddTransaction({"keep", "DIC", 102, 1});
  StoppingProgress progress;
  StoppingProgress::stopAfter = 2;
  PurgePeriod(101);
  EXPECT_EQ(StoppingProgress::message, 69);  // "Purging..."
  EXPECT_TRUE(StoppingProgress::stoppable);
  EXPECT_EQ(StoppingProgress::opened, 1);
  // The window is closed once even though the purge was cut short.
  EXPECT_EQ(StoppingProgress::closed, 1);
  // Six were stored and two steps took one each, leaving three of the INV transactions and keep.
  EXPECT_EQ(StoredRefs().size(), 4u);  // two gone, three left and the later one
  // Each INV transaction has one line and keep has none, so a deleted transaction must have taken
  // its line with it.
  EXPECT_EQ(Count(kDetailFile), 3);
  EXPECT_SOUND_STRUCTURE(*fs);

  // The steps go on counting from the first purge, which does no harm now that no stop is asked
  // for.
  StoppingProgress::stopAfter = 0;
  // The stopped purge must have left period 101 open to another purge, or the remaining three
  // would stay.
  PurgePeriod(101);
  EXPECT_EQ(StoredRefs(), std::set<std::string>{"keep"});
  EXPECT_EQ(Count(kDetailFile), 0);
  EXPECT_SOUND_STRUCTURE(*fs);
  ReopenBound();
  EXPECT_EQ(StoredRefs(), std::set<std::string>{"keep"});
  EXPECT_SOUND_STRUCTURE(*fs);
}

}  // namespace documentrecords_test
