// Relational search over a generated book: implicit and explicit joins giving the same
// records as a plain filter, the selection stack, inversion, cached term results, the
// errors (each logged, with no result), the join data against the schema, and MD5Str.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "database/selection.h"
#include "lists/search/dosearch.h"
#include "lists/search/hotjoin.h"
#include "lists/search/searchbook_fixture.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "schema/schema.h"

namespace qs_test {
namespace {

// The three texts are empty, short, and 80 characters long. The last is longer than MD5's 64-byte
// block, so it also exercises carrying the state from one block to the next.
TEST(HotJoinDigest, MD5StrGivesRfc1321sDigests) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    Str255 text, digest;
    StdToP(c.text, text);
    MD5Str(text, digest);
    EXPECT_EQ(PToStd(digest), c.digest) << c.text;
  }
}

// Every path is flattened to one line of text and all the lines are compared at once, in table
// order. Adding, removing or reordering a destination in gJoinTable therefore means changing both
// the count and the list below.
TEST(HotJoinTable, EveryHopNamesTheFieldsItJoins) {
  ischema(gSchema8);
  // The hops of every destination: from table, source field name, to table, field name.
  auto fieldName = [](int16_t table, int16_t field) {
    // Some schema names carry their table as a prefix. "Detail.Account" is cut to "Account" here
    // because the table's name is added separately below; a name without a dot is kept whole.
    std::string name = PToStd(gSchema8.tables[table].fields[field].name);
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
  };
  std::string all;
  int destinations = 0;
  for (int16_t table = 0; table < 31; ++table) {
    if (gJoinTable[table] == nullptr) continue;
    // A table without joins has a null entry, and a destination with no hops ends a table's list.
    for (const tJoinDest* dest = gJoinTable[table]; dest->hopCount > 0; ++dest, ++destinations) {
      // A hop's source field belongs to the table reached so far, so this moves on after each hop.
      // In "Code>Detail.Account;ParentSeq>Transaction.SequenceNumber", ParentSeq is looked up in
      // Detail and not in the starting table.
      int16_t from = table;
      for (int16_t i = 0; i < dest->hopCount; ++i) {
        const tJoinJump& hop = dest->hops[i];
        all += fieldName(from, hop.sourceField) + ">" + PToStd(gSchema8.tables[hop.destTable].name) + "." +
               fieldName(hop.destTable, hop.destField) + (i + 1 < dest->hopCount ? ";" : "\n");
        from = hop.destTable;
      }
    }
  }
  // One summand for each table that has joins, in the order of the list below, 48 in all. A wrong
  // count shows here before the long text comparison fails.
  EXPECT_EQ(destinations, 9 + 3 + 16 + 5 + 3 + 9 + 3);
  // The Payments paths that appear twice are separate destinations with the same hops, so both
  // lines have to stay.
  const char* hops[] = {
      "Code>Detail.Account;ParentSeq>Transaction.SequenceNumber\n",
      "Code>JobSheet.Account\n",
      "Group>Link.Group;Dept>Department.Code\n",
      "Code>Job.WIPAccount\n",
      "Code>Product.SalesAcct\n",
      "Code>Product.COGAcct\n",
      "Code>Product.StockAcct\n",
      "Code>Name.RecAccount\n",
      "Code>Name.PayAccount\n",
      "Code>Detail.Dept;ParentSeq>Transaction.SequenceNumber\n",
      "Code>JobSheet.CostCentre\n",
      "Code>Link.Dept;Group>Account.Group\n",
      "NameCode>Name.Code\n",
      "SequenceNumber>Detail.ParentSeq;StockCode>Product.Code\n",
      "SequenceNumber>Detail.ParentSeq;JobCode>Job.Code\n",
      "SequenceNumber>JobSheet.DestTransSeq\n",
      "SequenceNumber>JobSheet.SourceTransSeq\n",
      "SequenceNumber>Payments.CashTrans;InvoiceID>Transaction.SequenceNumber\n",
      "SequenceNumber>Payments.CashTrans;InvoiceID>Transaction.SequenceNumber\n",
      "SequenceNumber>Payments.InvoiceID;CashTrans>Transaction.SequenceNumber\n",
      "SequenceNumber>Payments.InvoiceID;CashTrans>Transaction.SequenceNumber\n",
      "SequenceNumber>Transaction.BankJNSeq\n",
      "BankJNSeq>Transaction.SequenceNumber\n",
      "SequenceNumber>Detail.ParentSeq;Account>Account.Code\n",
      "SequenceNumber>Detail.ParentSeq;Dept>Department.Code\n",
      "OriginatingOrderSeq>Transaction.SequenceNumber\n",
      "SequenceNumber>Transaction.OriginatingOrderSeq\n",
      "SequenceNumber>Detail.ParentSeq\n",
      "ParentSeq>Transaction.SequenceNumber\n",
      "JobCode>Job.Code\n",
      "StockCode>Product.Code\n",
      "SequenceNumber>Detail.SequenceNumber\n",
      "Account>Account.Code\n",
      "Code>Transaction.NameCode\n",
      "Code>Job.Client\n",
      "Code>Product.Supplier\n",
      "Code>Detail.StockCode;ParentSeq>Transaction.SequenceNumber\n",
      "Code>Detail.StockCode\n",
      "Supplier>Name.Code\n",
      "Code>JobSheet.Resource\n",
      "SalesAcct>Account.Code\n",
      "COGAcct>Account.Code\n",
      "StockAcct>Account.Code\n",
      "SequenceNumber>Build.ProductSeq;PartCode>Product.Code\n",
      "Code>Build.PartCode;ProductSeq>Product.SequenceNumber\n",
      "Code>JobSheet.Job\n",
      "Code>Detail.JobCode;ParentSeq>Transaction.SequenceNumber\n",
      "WIPAccount>Account.Code\n",
  };
  std::string wanted;
  for (const char* hop : hops) wanted += hop;
  EXPECT_EQ(all, wanted);
  EXPECT_EQ(transactionToProductJoinDest.hops[1].destTable, kProductFile);
}

class HotJoinBook : public SearchBookTest {
 protected:
  // Runs the text and gives the sequence numbers found, disposing of the selection HotJoin
  // returns. The remainder is requested, and read back, only when the caller passes somewhere to
  // put it.
  std::set<uint32_t> Joined(const std::string& text, CNameTable* names = nullptr, std::string* left = nullptr) {
    Str255 p, remainder;
    StdToP(text, p);
    CSelection* sel = HotJoin(p, left != nullptr ? remainder : nullptr, names);
    if (left != nullptr) *left = PToStd(remainder);
    // A null result becomes the set holding kNone, so that a failed search differs from one that
    // ran and found nothing, which gives an empty set. The cache test below depends on that
    // difference.
    if (sel == nullptr) return {kNone};
    auto out = SearchSequences(sel);
    sel->Dispose();
    return out;
  }
  static constexpr uint32_t kNone = 0xFFFFFFFF;  // no result
  const std::set<uint32_t> none{kNone};
};

TEST_F(HotJoinBook, ImplicitAndExplicitLinksGiveTheTransactionsOfTheNamesFound) {
  auto ofD1 = SearchFilter(kTransactionFile, [](const SearchRow& r) { return r[kTransNameCode] == "D1"; });
  // Without this, joins that found nothing would match an empty expectation.
  ASSERT_FALSE(ofD1.empty());
  // The four texts name the linking field on both sides, on neither, and on one side at a time.
  for (const char* text : {"[Name:Code = \"D1\"][Transaction]", "[Name.Code:Code = \"D1\"][Transaction.NameCode]",
                           "[Name:Code = \"D1\"][Transaction.NameCode]", "[Name.Code:Code = \"D1\"][Transaction]"}) {
    EXPECT_EQ(Joined(text), ofD1) << text;
  }
  // A search on the joined table narrows it.
  auto invoicesOfD1 = SearchFilter(kTransactionFile, [](const SearchRow& r) {
    return r[kTransNameCode] == "D1" && r[kTransType] == "DI";
  });
  EXPECT_EQ(Joined("[Name:Code = \"D1\"][Transaction:Type = \"DI\"]"), invoicesOfD1);
  // Through DoSearch, on a selection of the result's table only.
  CSelection* sel = CSelection::New(kTransactionFile, "");
  EXPECT_TRUE(SearchText("[Name:Code = \"D1\"][Transaction]", sel, false, true, nullptr, false));
  EXPECT_EQ(SearchSequences(sel), ofD1);
  sel->Dispose();
  CSelection* names = CSelection::New(kNameFile, "");
  // The same text fails here because its result is transactions, while the selection passed in
  // holds names.
  EXPECT_FALSE(SearchText("[Name:Code = \"D1\"][Transaction]", names, false, true, nullptr, false));
  names->Dispose();
}

TEST_F(HotJoinBook, AnAccountReachesTheNamesWhoseReceivableControlItIs) {
  // D1 and D2 take 1100 as their receivable control.
  CSelection* names = CSelection::New(kNameFile, "");
  CRecord* name = MakeNativeRecord(kNameFile);
  name->IRecord(names);
  for (const char* code : {"D1", "D2"}) {
    Str255 p;
    StdToP(std::string("Code = \"") + code + "\"", p);
    ASSERT_TRUE(DoSearch(p, names, false, true, nullptr, false));
    // The search has just left the one name with this code in the selection, so index 0 is that
    // name.
    ASSERT_TRUE(name->ReadAtIndex(0));
    name->SetText(35, std::string_view("1100"));
    name->Write();
  }
  name->Dispose();
  names->Dispose();
  auto expected = SearchFilter(kNameFile, [](const SearchRow& r) { return r[35] == "1100"; });
  // Exactly two also shows that no other name in the book already had 1100 in this field.
  EXPECT_EQ(expected.size(), 2u);
  // The join table lists two paths from Account to Name, by RecAccount and then by PayAccount. The
  // expected set is built from the receivable field alone, so the implicit join has to follow the
  // first.
  EXPECT_EQ(Joined("[Account:Code = \"1100\"][Name]"), expected);
}

TEST_F(HotJoinBook, TheStackUnitesIntersectsAndInverts) {
  auto both = SearchFilter(kTransactionFile, [](const SearchRow& r) {
    return r[kTransType] == "DI" && r[kTransNameCode] == "D2";
  });
  auto either = SearchFilter(kTransactionFile, [](const SearchRow& r) {
    return r[kTransType] == "DI" || r[kTransNameCode] == "C2";
  });
  auto notInvoices = SearchFilter(kTransactionFile, [](const SearchRow& r) { return r[kTransType] != "DI"; });
  ASSERT_FALSE(both.empty());
  // "^" puts the invoices on the stack, the second term is then searched afresh, and "*"
  // intersects the two. The next text gets the same records without the stack, since a second term
  // on the same table narrows the first.
  EXPECT_EQ(Joined("[Transaction:Type = \"DI\"]^[Transaction:NameCode = \"D2\"]*"), both);
  EXPECT_EQ(Joined("[Transaction:Type = \"DI\"][Transaction:NameCode = \"D2\"]"), both);
  // Operators may also stand in brackets of their own.
  EXPECT_EQ(Joined("[Transaction:Type = \"DI\"][^][Transaction:NameCode = \"C2\"][+]"), either);
  EXPECT_EQ(Joined("[Transaction:Type = \"DI\"][!]"), notInvoices);

  ErrorLog log;
  // The message depends on what is absent. "[Transaction]+" has a current selection but an empty
  // stack, while "+" alone has nothing current at all. "[Name]^[Transaction]*" has both, but of
  // different tables.
  struct Case {
    const char* text;
    const char* logged;
  } errors[] = {
      {"[Transaction]+", "bad selection operation"},
      {"[Transaction]*", "bad selection operation"},
      {"^", "bad selection operation"},
      {"+", "no selection for union"},
      {"*", "no selection for intersection"},
      {"[!]", "no selection to invert"},
      {"[Name]^[Transaction]*", "bad selection operation"},
      {"[Nonesuch:Code = \"1\"]", "unknown file Nonesuch"},
      {"[Name.Nonesuch][Transaction]", "unknown field Nonesuch"},
      {"[Name:Nonesuch = 1]", "error in search Nonesuch = 1"},
  };
  for (const auto& c : errors) {
    // Several cases expect the same message, so lines left from the previous case could make this
    // one pass wrongly.
    ErrorLog::Lines().clear();
    EXPECT_EQ(Joined(c.text), none) << c.text;
    EXPECT_TRUE(log.Has(c.logged)) << c.text;
  }
}

TEST_F(HotJoinBook, AMissingPathIsTheUsersReasonAndNotABadSearch) {
  ErrorLog log;
  CSelection* sel = CSelection::New(kTransactionFile, "");
  EXPECT_FALSE(SearchText("[Name][Payments]", sel, false, true, nullptr, false));
  EXPECT_EQ(PToStd(gSearchError),
            "Can't do implicit Related Find from Name to Payments - please supply explicit linking fields in the "
            "form [File.linkField:search]");
  EXPECT_TRUE(log.Has("Can't do implicit Related Find"));
  EXPECT_FALSE(log.Has("bad relational search"));
  // The next search empties it.
  EXPECT_TRUE(SearchText("Type = \"DI\"", sel, false, true, nullptr, false));
  // The first byte of a Str255 is its length, so zero means an empty string.
  EXPECT_EQ(gSearchError[0], 0);
  sel->Dispose();
}

TEST_F(HotJoinBook, EscapedBracketsTheRemainderAndCachedResults) {
  // "\]" does not end the term; the lexer reads it back as "]".
  CSelection* sel = CSelection::New(kTransactionFile, "");
  sel->AllRecords();
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(sel);
  ASSERT_TRUE(record->ReadAtIndex(0));
  record->SetText(kTransOurRef, std::string_view("A]B"));
  record->Write();
  record->Dispose();
  sel->Dispose();
  auto marked = SearchFilter(kTransactionFile, [](const SearchRow& r) { return r[kTransOurRef] == "A]B"; });
  ASSERT_EQ(marked.size(), 1u);
  std::string left;
  // The compiler turns the doubled backslash into one, so the search sees "\]" inside the quotes.
  // The next plain "]" closes the term, and what follows comes back with its leading space.
  EXPECT_EQ(Joined("[Transaction:OurRef = \"A\\]B\"] and the rest", nullptr, &left), marked);
  EXPECT_EQ(left, " and the rest");

  // "^" with nothing current keeps the stack's top under the digest of its search.
  CNameTable* names = new CNameTable;
  names->INameTable(FormulaRoot());
  auto invoices = SearchFilter(kTransactionFile, [](const SearchRow& r) { return r[kTransType] == "DI"; });
  // The first "^" moves the invoices to the stack and leaves nothing current; the second then
  // files that top selection in the name table.
  EXPECT_EQ(Joined("[Transaction:Type = \"DI\"]^^", names), none);  // nothing is current at the end
  Str255 text, digest;
  StdToP("Type = \"DI\"", text);
  MD5Str(text, digest);
  Str255 cacheName;
  // The key is an underscore and the first 30 of the digest's 32 hex digits. The digest covers
  // only the search after the colon, not the brackets or the table's name.
  StdToP("_" + PToStd(digest).substr(0, 30), cacheName);
  auto* cached = dynamic_cast<CVariable*>(names->Lookup(cacheName));
  ASSERT_NE(cached, nullptr);
  auto* held = dynamic_cast<CSelection*>(cached->value.selection);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(SearchSequences(held), invoices);
  // A later term of the same search takes the cached records instead of searching.
  held->ClearSelection();
  EXPECT_EQ(Joined("[Transaction:Type = \"DI\"]", names), std::set<uint32_t>{});
  EXPECT_EQ(Joined("[Transaction:Type = \"DI\"]"), invoices);
  names->DisposeAll();
}

TEST_F(HotJoinBook, JoinAndTheTransactionsOfDetailLines) {
  CSelection* lines = CSelection::New(kDetailFile, "");
  // Taking the account from an existing line guarantees that the search below has something to
  // find.
  std::string account = SearchAllRows(kDetailFile).back()[6];
  ASSERT_TRUE(SearchText("Detail.Account = \"" + account + "\"", lines, false, true, nullptr, false));
  ASSERT_GT(lines->RecordsInSelection(), 0);
  const tJoinJump same{1, kDetailFile, 1};
  // One hop from the detail lines back to themselves gives the same records in a new selection,
  // which has to be disposed of separately.
  CSelection* copy = Join(lines, 1, &same);
  EXPECT_NE(copy, lines);
  EXPECT_EQ(SearchSequences(copy), SearchSequences(lines));
  copy->Dispose();
  // With no hops Join hands back the selection it was given, so disposing of this result as well
  // would dispose of lines twice.
  EXPECT_EQ(Join(lines, 0, &same), lines);

  CSelection* transactions = CSelection::New(kTransactionFile, "");
  FindTransactionsFromDetails(transactions, lines);
  // The first destination from Detail is the single hop from ParentSeq to the transaction's
  // SequenceNumber, which should agree with the two dedicated functions.
  CSelection* viaJoin = Join(lines, 1, &gJoinTable[kDetailFile][0].hops[0]);
  EXPECT_EQ(SearchSequences(transactions), SearchSequences(viaJoin));
  EXPECT_FALSE(SearchSequences(transactions).empty());
  CSelection* again = CSelection::New(kTransactionFile, "");
  // The arguments run the other way round from FindTransactionsFromDetails: here the lines come
  // first and the selection to fill second.
  SelectTransactionsFromDetails(lines, again);
  EXPECT_EQ(SearchSequences(again), SearchSequences(transactions));
  again->Dispose();
  viaJoin->Dispose();
  transactions->Dispose();
  lines->Dispose();
}

}  // namespace
}  // namespace qs_test
