// The auto-allocation rules over a real document: which rule a line finds (text, formula
// and outstanding-invoice rules, priorities, kinds, inactive rules), the outstanding-invoice
// cache and its look-up, the cache and the kept rules belonging to the open document, and
// the entry window's rule hooks as the program installs them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "receivables/autosplit.h"
#include "receivables/splitwindows.h"
#include "transactions/entry/trnentryhooks.h"

namespace qs_test {
namespace {

// A line's kind decides which rules and invoices are tried. CR passes over kNotReceipts rules and
// looks among the DII invoices, while CP passes over kNotPayments rules and looks among the CII
// ones.
constexpr uint16_t kReceipt = TwoLetterCode("CR");
constexpr uint16_t kPayment = TwoLetterCode("CP");

// The tests fill this by position, so the order of the fields matters. Left at its defaults, a
// rule is an active begins-with text rule for every kind, with all of the amount on account 4000.
struct RuleSpec {
  std::string match;
  int32_t flags = 0;
  int16_t priority = 0;
  std::string account1 = "4000";
  double percent = 100;
  std::string account2 = {};
};

// Hands back the address of the caller's buffer so that a conversion can stand inside a setter's
// call. The result lasts only until the next conversion into the same buffer, so each one has to
// be used before that.
Str255* PInto(const std::string& text, Str255& out) {
  StdToP(text, out);
  return &out;
}

// Rules and invoices go in as records, without any window, and Line builds the question that
// FindSplit answers. The kept rules, the invoice cache and gFuzzyInvoiceMatching live outside the
// records, so they are reset on both sides of each test.
class AutoSplitTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    ForgetAutoSplitCaches();
    // One test switches this off to search without the cache; the others count on it being on.
    gFuzzyInvoiceMatching = true;
  }
  void TearDown() override {
    ForgetAutoSplitCaches();
    gFuzzyInvoiceMatching = true;
    PostingFixture::TearDown();
  }

  static uint32_t AddRule(const RuleSpec& spec) {
    return AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
      Str255 text;
      rule.WSplitMatch(*PInto(spec.match, text));
      rule.SetFlags(-1, spec.flags);
      rule.WPriority(spec.priority);
      rule.WSplitAcct1(*PInto(spec.account1, text));
      rule.WSplitAcct2(*PInto(spec.account2, text));
      rule.WSplitPercent(spec.percent);
    });
  }
  // A posted invoice ("DII" or "CII") of the name, its reference and outstanding amount.
  static uint32_t AddInvoice(const std::string& type, const std::string& ourRef, const std::string& name,
                             double gross, double paid = 0, const std::string& status = "P") {
    // Matching goes by gross less paid, so 80 with 20 paid is found by 60 and not by 80. The
    // number returned is what the tests compare with the rule's matchedInvoice.
    return AddRecord<CTransaction>(kTransactionFile, [&](CTransaction& trans) {
      Str255 text;
      trans.WType(*PInto(type, text));
      trans.WOurRef(*PInto(ourRef, text));
      trans.SetText(kTransNameCode, *PInto(name, text));
      trans.WStatus(*PInto(status, text));
      trans.WGross(gross);
      trans.WAmtPaid(paid);
    });
  }
  // The contra is fixed at 1200, which the formula test relies on. The default amount of 100 is
  // not above 100, so a rule asking for "Amount > 100" needs a larger one given.
  static tSplitLine Line(uint16_t kind, const std::string& memo, const std::string& name = {},
                         const std::string& ref = {}, double amount = 100) {
    tSplitLine line;
    line.kind = kind;
    line.memo = memo;
    line.name = name;
    line.ref = ref;
    line.contra = "1200";
    line.amount = amount;
    return line;
  }
  // The match text of the rule found; "-" for none.
  static std::string Found(const tSplitLine& line) {
    // Two rules with the same match text look alike here. Where that matters, as with the four
    // SHOP rules, the test reads the account instead.
    CSplit* rule = FindSplit(line);
    if (!rule) return "-";
    Str255 text;
    rule->RSplitMatch(text);
    return PToStd(text);
  }
};

TEST_F(AutoSplitTest, TextRulesMatchByBeginningOrContainingIgnoringCase) {
  AddRule({"PAYROLL", 0, 5});
  AddRule({"RENT", CSplit::kContains, 4});
  AddRule({"ACME", 0, 3});
  struct Case {
    const char* memo;
    const char* name;
    const char* ref;
    const char* found;
  };
  // Each case fills at most one of memo, name and reference, so a hit shows which of them the rule
  // matched.
  const Case cases[] = {
      {"payroll June", "", "", "PAYROLL"},
      {"June payroll", "", "", "-"},     // begins-with only
      {"June rent", "", "", "RENT"},     // contained, case ignored
      {"", "Acme Ltd", "", "ACME"},      // the payee's name begins with it
      {"", "", "ACME-7", "ACME"},        // and so does the reference
      {"", "", "", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(Line(kReceipt, c.memo, c.name, c.ref)), c.found) << c.memo << c.name;
  // The same rule as contains: both memos match.
  AddRule({"PAYROLL", CSplit::kContains, 9});
  // This memo found nothing above and the begins-with rule is unchanged, so the match comes from
  // the rule added after those searches.
  EXPECT_EQ(Found(Line(kReceipt, "June payroll")), "PAYROLL");
}

TEST_F(AutoSplitTest, PriorityKindAndInactiveDecideWhichRuleIsChosen) {
  AddRule({"SHOP", CSplit::kInactive, 99, "9999"});
  AddRule({"SHOP", CSplit::kNotReceipts, 50, "5000"});
  AddRule({"SHOP", CSplit::kNotPayments, 40, "4000"});
  AddRule({"SHOP", 0, 10, "1000"});
  auto account = [](uint16_t kind) {
    // The memo begins with SHOP, so all four rules fit by their text and only flags and priority
    // can separate them.
    CSplit* rule = FindSplit(Line(kind, "Shop takings"));
    // Starts empty so that finding no rule gives "" and fails the comparison, instead of reading
    // an unset buffer.
    Str255 code = {};
    if (rule) rule->RSplitAcct1(code);
    return PToStd(code);
  };
  EXPECT_EQ(account(kReceipt), "4000");                    // 5000 excludes receipts, 9999 is inactive
  EXPECT_EQ(account(kPayment), "5000");                    // 4000 excludes payments
  // With no kind excluded, 5000 wins on priority: 50 against 40 and 10, the rule at 99 being
  // inactive.
  EXPECT_EQ(account(TwoLetterCode("JN")), "5000");         // other kinds try every rule
  // The kept order follows the table: a new rule of a higher priority is found at once.
  AddRule({"SHOP", 0, 80, "8000"});
  EXPECT_EQ(account(kReceipt), "8000");
}

TEST_F(AutoSplitTest, FormulaRulesReadTheLineAndTheirErrorsMatchNothing) {
  AddRule({"Amount > 100 and PositionInText(NameOrMemo, \"RENT\") > 0", CSplit::kFormula, 3});
  // This rule and the next have priorities 9 and 8, above the two that work at 3 and 2. The search
  // therefore has to go on past a formula that fails instead of stopping there.
  AddRule({"1/0 + \"x\"", CSplit::kFormula, 9});         // an error: no match, not a crash
  AddRule({"\"some text\"", CSplit::kFormula, 8});       // not a number: no match
  AddRule({"Contra = \"1200\" and Ref = \"X1\"", CSplit::kFormula, 2});
  EXPECT_EQ(Found(Line(kReceipt, "office rent", "", "", 150)), "Amount > 100 and PositionInText(NameOrMemo, \"RENT\") > 0");
  EXPECT_EQ(Found(Line(kReceipt, "", "Rent Co", "", 150)), "Amount > 100 and PositionInText(NameOrMemo, \"RENT\") > 0");
  // 90 fails the "Amount > 100" test, and the empty reference fails the X1 rule, so nothing is
  // left.
  EXPECT_EQ(Found(Line(kReceipt, "office rent", "", "", 90)), "-");
  EXPECT_EQ(Found(Line(kReceipt, "other", "", "X1", 90)), "Contra = \"1200\" and Ref = \"X1\"");
}

TEST_F(AutoSplitTest, AFormulaRuleCannotChangeTheDocument) {
  Book book;
  AddAccount("6100", TwoLetterCode("EX"), 0, "", &book);
  AddRule({"SetBudget(\"A\", \"6100\", Today(), 500) + 1", CSplit::kFormula, 1});
  // Taken once the account and the rule are in, so a difference afterwards can come only from the
  // search.
  const std::string before = TablesDigest({kLedgerFile, kAccountFile});
  EXPECT_EQ(Found(Line(kPayment, "anything")), "-");
  EXPECT_TRUE(TablesDigest({kLedgerFile, kAccountFile}) == before) << "the formula changed the ledgers";
}

TEST_F(AutoSplitTest, OutstandingInvoiceRulesFindTheOneInvoiceTheLineNames) {
  const uint32_t ref = AddInvoice("DII", "INV101", "SMITH", 250);
  const uint32_t name = AddInvoice("DII", "INV102", "JONES.NZ", 80, 20);  // 60 outstanding
  AddInvoice("DII", "INV103", "BROWN", 75);
  const uint32_t green = AddInvoice("DII", "INV104", "GREEN", 75);
  const uint32_t creditor = AddInvoice("CII", "B77", "SUPPLY", 75);
  // No other invoice is for 410, so the amount alone would find this one if unposted invoices
  // counted.
  AddInvoice("DII", "INV105", "WHITE", 410, 0, "U");  // not posted
  AddRule({"#Auto-match with outstanding invoice", CSplit::kMatchInvoice, 1});
  GenerateOutstandingInvoiceCache();
  // Six invoices were added; the unposted one stays out. Debtors and creditors share the one
  // cache.
  EXPECT_EQ(OutstandingInvoiceCacheSize(), 5);
  struct Case {
    const char* what;
    uint16_t kind;
    const char* memo;
    const char* name;
    const char* ref;
    double amount;
    uint32_t invoice;
  };
  // Three invoices owe 75: BROWN and GREEN as debtors, SUPPLY as creditor. A receipt of 75 has two
  // candidates and needs a name to choose, while a payment of -75 has just one, matched whatever
  // its sign.
  const Case cases[] = {
      {"reference equal", kReceipt, "deposit", "", "inv101", 250, ref},
      {"reference in the memo", kReceipt, "paying INV101 thanks", "", "", 250, ref},
      {"name without its dots", kReceipt, "from JONESNZ", "", "", 60, name},
      {"the one invoice of the amount", kReceipt, "no clue", "", "", 250, ref},
      {"two of the amount, neither named", kReceipt, "no clue", "", "", 75, 0},
      {"two of the amount, one named", kReceipt, "", "Green", "", 75, green},
      {"a payment looks at creditors", kPayment, "cheque", "", "", -75, creditor},
      {"outstanding, not gross", kReceipt, "JONES.NZ", "", "", 80, 0},
      {"unposted invoices are not owed", kReceipt, "WHITE", "", "", 410, 0},
  };
  for (const Case& c : cases) {
    CSplit* rule = FindSplit(Line(c.kind, c.memo, c.name, c.ref, c.amount));
    EXPECT_EQ(rule ? uint32_t(rule->matchedInvoice) : 0u, c.invoice) << c.what;
  }
}

TEST_F(AutoSplitTest, AnEmptyReferenceOrNameInTheCacheNamesNothing) {
  // The invoice with no reference and no name would be "named" by every text and spoil the
  // match that the other invoice's reference makes.
  AddInvoice("DII", "", "", 120);
  const uint32_t named = AddInvoice("DII", "INV9", "KIWI", 120);
  GenerateOutstandingInvoiceCache();
  // Both invoices owe 120, so the amount leaves two candidates and the memo must decide. INV9
  // settles it; a memo naming neither gives 0. The cache is asked directly, so no rule is needed
  // here.
  EXPECT_EQ(FindMatchingInvoiceInCache(kDI, "for INV9", "", 120), int32_t(named));
  EXPECT_EQ(FindMatchingInvoiceInCache(kDI, "for nothing", "", 120), 0);
}

TEST_F(AutoSplitTest, TheSearchWithoutTheCacheFindsTheSameInvoices) {
  gFuzzyInvoiceMatching = false;
  const uint32_t ref = AddInvoice("DII", "INV101", "SMITH", 250);
  AddInvoice("DII", "INV103", "BROWN", 75);
  const uint32_t green = AddInvoice("DII", "INV104", "GREEN", 75);
  AddRule({"#Auto-match with outstanding invoice", CSplit::kMatchInvoice, 1});
  auto invoice = [](const tSplitLine& line) {
    CSplit* rule = FindSplit(line);
    return rule ? uint32_t(rule->matchedInvoice) : 0u;
  };
  EXPECT_EQ(invoice(Line(kReceipt, "paying INV101", "", "", 250)), ref);
  EXPECT_EQ(invoice(Line(kReceipt, "from", "GREEN", "", 75)), green);
  EXPECT_EQ(invoice(Line(kReceipt, "from nobody", "", "", 75)), 0u);
  // Read as a pattern, INV@ would cover INV103 and INV104, which both owe 75.
  EXPECT_EQ(invoice(Line(kReceipt, "INV@", "", "", 75)), 0u);  // a wildcard names nothing
  // A size of -1 means that no cache is held, so the searches above did not build one.
  EXPECT_EQ(OutstandingInvoiceCacheSize(), -1);
}

TEST_F(AutoSplitTest, TheCacheAndTheRulesBelongToTheDocumentThatMadeThem) {
  const uint32_t a = AddInvoice("DII", "A1", "ALPHA", 99);
  AddRule({"#Auto-match with outstanding invoice", CSplit::kMatchInvoice, 1});
  // This text rule also fits "ALPHA A1", but its priority of 0 puts it behind the invoice rule at
  // 1. If it were still kept after the document closes, the searches below would find it.
  AddRule({"ALPHA", 0, 0, "1111"});
  CSplit* rule = FindSplit(Line(kReceipt, "ALPHA A1", "", "", 99));
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(uint32_t(rule->matchedInvoice), a);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(OutstandingInvoiceCacheSize(), -1);

  // Document B, opened within the cache's ten seconds: its own invoice, none of A's.
  const std::string other = folder.Path("Other.qsd");
  ASSERT_EQ(CreateDocumentFile(other), noErr);
  // Two invoices of 99 are needed: a single one would be matched by its amount alone, and the
  // search below could not expect nothing.
  AddInvoice("DII", "B1", "BETA", 99);
  AddInvoice("DII", "B2", "GAMMA", 99);
  AddRule({"#Auto-match with outstanding invoice", CSplit::kMatchInvoice, 1});
  EXPECT_EQ(FindSplit(Line(kReceipt, "ALPHA A1", "", "", 99)), nullptr);
  EXPECT_EQ(OutstandingInvoiceCacheSize(), 2);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(FindSplit(Line(kReceipt, "ALPHA A1", "", "", 99)), nullptr);  // no document
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
}

TEST_F(AutoSplitTest, TheEntryWindowHooksSplitByTheRuleFoundAndByTheName) {
  TrnEntryHooks saved = gTrnEntryHooks;
  InstallAutoSplitHooks();
  ASSERT_TRUE(gTrnEntryHooks.findSplit);
  ASSERT_TRUE(gTrnEntryHooks.splitAmount);
  AddRule({"POWER", 0, 2, "6100", 60, "6200"});
  AddRule({"IGNORE", CSplit::kSkip, 1});
  TrnSplitQuery query;
  query.type = kPayment;
  query.description = "Power bill";
  query.amount = 200;
  TrnSplitMatch match = gTrnEntryHooks.findSplit(query);
  ASSERT_TRUE(match.found);
  EXPECT_FALSE(match.refused);
  ASSERT_EQ(match.parts.size(), 2u);
  EXPECT_EQ(match.parts[0].account, "6100");
  // The first account gets 60 percent of 200, which is 120, and the second the remaining 80.
  EXPECT_DOUBLE_EQ(match.parts[0].amount, 120);
  EXPECT_EQ(match.parts[1].account, "6200");
  EXPECT_DOUBLE_EQ(match.parts[1].amount, 80);
  query.description = "ignore me";
  match = gTrnEntryHooks.findSplit(query);
  // A kSkip rule counts as found but refused, with no parts. That differs from the next query,
  // where no rule fits and found itself is false.
  EXPECT_TRUE(match.found && match.refused && match.parts.empty());
  query.description = "nothing";
  EXPECT_FALSE(gTrnEntryHooks.findSplit(query).found);

  auto* name = new CName;
  name->IRecord(nullptr);
  name->New();
  Str255 code;
  name->WSplitPercent(25);
  name->WSplitAcct1(*PInto("6100", code));
  name->WSplitAcct2(*PInto("6300", code));
  // The split comes from the name's own fields, not from a rule: 25 percent of 40 is 10 for 6100,
  // and the other 30 goes to 6300.
  const std::vector<TrnSplitPart> parts = gTrnEntryHooks.splitAmount(*name, 40);
  // Disposed of before the ASSERT below, which leaves the test at once when it fails and would
  // skip this call.
  name->Dispose();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].account, "6100");
  EXPECT_DOUBLE_EQ(parts[0].amount, 10);
  EXPECT_EQ(parts[1].account, "6300");
  EXPECT_DOUBLE_EQ(parts[1].amount, 30);
  gTrnEntryHooks = saved;
}

}  // namespace
}  // namespace qs_test

#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"

namespace qs_test {
namespace {

TEST(AutoSplitTemplates, TheRulesListAndRuleWindowPassTheLayoutCheck) {
  for (int16_t number : {CEditSplits::kForm, CSplitForm::kForm}) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    // The entry is dereferenced next, so a missing template has to end the test here.
    ASSERT_NE(entry, nullptr) << number;
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) << number;
    // Comparing with an empty list, not just its size, makes a failure print the layout faults
    // found.
    EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{}) << number;
  }
}

}  // namespace
}  // namespace qs_test
