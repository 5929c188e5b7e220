// Reference numbers: incrementing and reformatting references, the series with their
// sharing partners, numbers put back, cheque series per bank account, the job-code wrap,
// sequence changes, unique name codes, and the series continuing after a restored
// session.
#include "model/transactions/refnumbers.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/log.h"
#include "model/document/docsettings.h"
#include "recorddocument.h"
#include "support/pstr.h"

using qs_test::P;
using qs_test::RecordDocument;

namespace refnumbers_test {
namespace {

// Each constant is the key that the service calls take for a series. PO and CI are separate keys
// that draw on one stored number, nextCIPO, and QU and SO likewise draw on nextQUSO.
constexpr uint16_t kAP = TwoLetterCode("AP"), kBK = TwoLetterCode("BK"), kCI = TwoLetterCode("CI"),
                   kPO = TwoLetterCode("PO"), kCP = TwoLetterCode("CP"), kCQ = TwoLetterCode("CQ"),
                   kCR = TwoLetterCode("CR"), kDI = TwoLetterCode("DI"), kJB = TwoLetterCode("JB"),
                   kJN = TwoLetterCode("JN"), kQU = TwoLetterCode("QU"), kSO = TwoLetterCode("SO"),
                   kRT = TwoLetterCode("RT");

TEST(IncrRef, AddsToTheNumberAtTheEnd) {
  struct Case {
    const char* ref;
    // The padded result has two digits more than this width: 4 turns INV0999 into INV001000, and 3
    // turns R0041 into R00042. Zero keeps the digit count the reference already has, growing it
    // only on a carry such as 99 to 100.
    int16_t width;
    // Decides what happens to a reference with letters but no digits: ABC stays as it is without
    // force and becomes ABC1 with it. An empty reference starts at 1 even without force.
    bool force;
    int32_t k;
    const char* result;
    // The number read before k is added, or 0 when there are no digits. It is 64 bits wide because
    // an eleven-digit reference does not fit in 32.
    int64_t old;
  } cases[] = {
      {"INV0099", 0, false, 1, "INV0100", 99},
      {"99", 0, false, 1, "100", 99},
      {"INV0999", 0, false, 1, "INV1000", 999},
      {"INV0999", 4, false, 1, "INV001000", 999},
      {"A000", 0, true, 1, "A001", 0},
      {"ABC", 0, false, 1, "ABC", 0},
      {"ABC", 0, true, 1, "ABC1", 0},
      {"R0041", 3, false, 1, "R00042", 41},
      {"X-9", 0, false, 5, "X-14", 9},
      {"000", 0, false, 1, "001", 0},
      {"", 0, false, 1, "1", 0},
      {"IN\tV7", 0, false, 1, "INV8", 7},                 // control characters go
      {"ABCDEFGHIJ1234", 0, false, 1, "ABCDEFGHIJ2", 1},  // cut to 11 first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    P ref(c.ref);
    // Starts at the opposite of the expected value, so the check below passes only if IncrRef
    // clears the flag itself on success.
    bool noRoom = true;
    EXPECT_EQ(IncrRef(ref, c.width, c.force, c.k, &noRoom), c.old);
    EXPECT_EQ(ref.str(), c.result);
    EXPECT_FALSE(noRoom);
  }
}

// A reference holds at most 11 characters. Each of these fills all 11 and ends in nines, so adding
// one needs a twelfth: ABCDEFGH999 would become ABCDEFGH1000. The text must come back untouched,
// since a cut number could repeat one already issued.
TEST(IncrRef, ANextNumberThatWouldNotFitIsRefusedNotCut) {
  for (const char* full : {"ABCDEFGH999", "99999999999", "INV99999999"}) {
    SCOPED_TRACE(full);
    P ref(full);
    bool noRoom = false;
    IncrRef(ref, 0, false, 1, &noRoom);
    EXPECT_TRUE(noRoom);
    EXPECT_EQ(ref.str(), full);
    EXPECT_NE(GetLastErrorFromLog().find("no room"), std::string::npos);
  }
  // The plain sum AB12345679 would fit. It is the padding to 9 + 2 digits that pushes the result
  // to 13 characters, so the room check has to count the padding too.
  P padded("AB12345678");
  bool noRoom = false;
  IncrRef(padded, 9, false, 1, &noRoom);  // 11 digits after "AB" do not fit
  EXPECT_TRUE(noRoom);
}

TEST(FormatReferenceNumber, PadsTheNumberAndShortensThePrefixToFit) {
  struct Case {
    const char* ref;
    // Here the width is the exact number of digits, without the two extra that IncrRef adds.
    // Surplus leading zeros are dropped as well as added: R0042 at width 3 gives R042.
    int16_t width;
    const char* result;
  } cases[] = {
      {"R00042", 7, "R0000042"},
      {"R00042", 0, "R00042"},
      {"R0042", 3, "R042"},
      {"RECEIPT42", 5, "RECEIP00042"},
      {"LONGPREFIX42", 5, "LONGPR00042"},
      {"R000", 5, "R000"},  // no number: left alone
      {"X12345678901234567890123", 0, "12345678901234567890123"},
  };
  // When prefix and digits together exceed 11 characters, the prefix loses its tail: RECEIPT42 at
  // width 5 keeps 11 - 5 = 6 letters, giving RECEIP00042. Digits are not cut, so the 23-digit case
  // loses its whole prefix and still stays longer than 11.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    P ref(c.ref);
    FormatReferenceNumber(ref, c.width);
    EXPECT_EQ(ref.str(), c.result);
  }
  // Leading zeros count as digits, so INV0042 has four and not two.
  EXPECT_EQ(CountRefNumDigits(P("INV0042")), 4);
  EXPECT_EQ(CountRefNumDigits(P("1234")), 4);
  EXPECT_EQ(CountRefNumDigits(P("INV")), 0);
  EXPECT_EQ(CountRefNumDigits(P("")), 0);
}

// Gives each test blank settings and an empty put-back stack. The service's calls are static and
// its stack outlives a single test, so without the resets one test's put-backs would be handed out
// in the next.
class Series : public testing::Test {
 protected:
  void SetUp() override {
    settings = {};
    // The service reads and writes the series through this global, which is why tests can set a
    // field directly and see the service's changes in it.
    gDocSettings = &settings;
    NumberService::Reset();
  }
  void TearDown() override {
    NumberService::Reset();
    // The settings are a member of the fixture and die with it, so the global must not go on
    // pointing at them.
    gDocSettings = nullptr;
  }
  std::string Next(uint16_t series, const char* bank = "") {
    // The marker tells two outcomes apart: an unknown series leaves the reference as it was, while
    // a full series or an unknown bank account empties it.
    P ref("(unchanged)");
    NumberService::GetNextReferenceNumberAndIncrement(series, ref, P(bank));
    return ref.str();
  }
  void PutBack(uint16_t series, const char* ref, const char* bank = "") {
    NumberService::PutBackReferenceNumberIfShared(series, P(ref), P(bank));
  }
  static std::string Text(const unsigned char* p) { return PToStd(p); }

  tDocSettings settings;
  RecordDocument doc;
};

// The stored value is the next number to issue, not the last one issued: handing out PAY7 leaves
// PAY8 behind. JN and BK are kept as plain integers and get their two letters and six digits when
// issued, so 0 is a valid number and comes out as BK000000.
TEST_F(Series, EachSeriesHandsOutItsNextNumberAndAdvances) {
  StdToP("INV0099", settings.nextDI);
  StdToP("PAY7", settings.nextAP);
  settings.nextJN = 41;
  settings.nextBK = 0;
  EXPECT_EQ(Next(kDI), "INV0099");
  EXPECT_EQ(Next(kDI), "INV0100");
  EXPECT_EQ(Next(kAP), "PAY7");
  EXPECT_EQ(Text(settings.nextAP), "PAY8");
  EXPECT_EQ(Next(kJN), "JN000041");
  EXPECT_EQ(settings.nextJN, 42);
  EXPECT_EQ(Next(kBK), "BK000000");
  EXPECT_EQ(Next(TwoLetterCode("ZZ")), "(unchanged)");
}

// A number set without the series' padding (typed, or changed by a script) goes on in its own
// style: the width setting does not pad it on the next step.
TEST_F(Series, ASeriesContinuesInTheStyleOfItsPresentNumber) {
  settings.widthDI = 4;  // six digits, as a new document pads its invoices
  settings.widthCIPO = 4;
  settings.widthCR = 2;
  struct Case {
    uint16_t series;
    const char* present;
    const char* issued;
    const char* after;
  };
  const Case cases[] = {
      {kDI, "1012", "1012", "1013"},         {kDI, "000099", "000099", "000100"},
      {kDI, "9999", "9999", "10000"},        {kCI, "PO0099", "PO0099", "PO0100"},
      {kCR, "7", "7", "8"},                  {kCR, "R09", "R09", "R10"},
  };
  // If the width were applied on the step, 1012 in a series of width 4 would be followed by
  // 001013. Each case sets the series anew, because the two Next calls have moved it on.
  for (const Case& c : cases) {
    ASSERT_TRUE(NumberService::ChangeSequence(c.series, P(c.present), nullptr));
    EXPECT_EQ(Next(c.series), c.issued) << c.present;
    EXPECT_EQ(Next(c.series), c.after) << c.present;
  }
  EXPECT_TRUE(NumberService::ChangeSequence(kJN, P("JN000007"), nullptr));
  EXPECT_EQ(Next(kJN), "JN000007");
  EXPECT_EQ(Next(kJN), "JN000008");
}

TEST_F(Series, AFullSeriesRefusesRatherThanRepeat) {
  StdToP("ABCDEFGH999", settings.nextDI);
  // Starts non-empty to show that a refusal clears the caller's reference, so an old number cannot
  // be taken for a new one.
  P ref("x");
  EXPECT_FALSE(NumberService::GetNextReferenceNumberAndIncrement(kDI, ref, nullptr));
  EXPECT_EQ(ref.str(), "");
  EXPECT_EQ(Text(settings.nextDI), "ABCDEFGH999");
  // The refusal leaves the series standing at its full number, so it goes on refusing until the
  // sequence is changed.
  EXPECT_TRUE(NumberService::ChangeSequence(kDI, P("NEW1"), nullptr));
  EXPECT_EQ(Next(kDI), "NEW1");
}

// While a share flag is set, a step in one series is written to its partners as well: QU, DI and
// JB form one group, CR and RT another.
TEST_F(Series, SharingPartnersStayEqual) {
  settings.salesShare = true;
  settings.receiptsShare = true;
  settings.widthCR = 3;
  settings.widthRT = 5;
  StdToP("S100", settings.nextDI);
  StdToP("S100", settings.nextQUSO);
  StdToP("S100", settings.nextJB);
  EXPECT_EQ(Next(kQU), "S100");
  EXPECT_EQ(Text(settings.nextDI), "S101");
  EXPECT_EQ(Text(settings.nextJB), "S101");

  // The series keeps its own style; the partner's copy takes the partner's width.
  StdToP("R0041", settings.nextCR);
  // Moves the series on without issuing a number. CR keeps its four digits although its width of 3
  // would mean five, while the copy for RT is padded to 5 + 2 = 7 digits.
  NumberService::IncrementReferenceNumberAlways(kCR, nullptr);
  EXPECT_EQ(Text(settings.nextCR), "R0042");
  EXPECT_EQ(Text(settings.nextRT), "R0000042");

  // A number stored directly reaches the partner unpadded: T9 stays T9 despite CR's width of 3.
  // The flag is looked at on each store, so clearing it below stops the copying at once.
  NumberService::Int_StoreNumber(kRT, P("T9"), nullptr);
  EXPECT_EQ(Text(settings.nextCR), "T9");
  settings.receiptsShare = false;
  NumberService::Int_StoreNumber(kRT, P("T20"), nullptr);
  EXPECT_EQ(Text(settings.nextCR), "T9");
}

// A number directly below the series' next one steps the series back; another goes onto a stack.
// With INV15 next, INV14 moves the series to INV14, INV11 and INV12 are pushed, and INV13 then
// moves it to INV13. The stack is used up, last in first out, before the series goes on.
TEST_F(Series, ANumberPutBackReturnsToItsSeriesOrTheStack) {
  StdToP("INV10", settings.nextDI);
  for (const char* issued : {"INV10", "INV11", "INV12", "INV13", "INV14"})
    EXPECT_EQ(Next(kDI), issued);
  PutBack(kDI, "INV14");  // the last issued: back to the series
  EXPECT_EQ(Text(settings.nextDI), "INV14");
  EXPECT_EQ(NumberService::RefNumStackSize(), 0);
  PutBack(kDI, "INV11");  // older ones: onto the stack
  PutBack(kDI, "INV12");
  EXPECT_EQ(NumberService::RefNumStackSize(), 2);
  PutBack(kDI, "INV13");  // just before the series' next number again: to the series
  EXPECT_EQ(NumberService::RefNumStackSize(), 2);
  EXPECT_EQ(Next(kDI), "INV12");  // most recently pushed first
  EXPECT_EQ(Next(kDI), "INV11");
  EXPECT_EQ(Next(kDI), "INV13");
  EXPECT_EQ(Next(kDI), "INV14");
  EXPECT_EQ(NumberService::RefNumStackSize(), 0);
}

TEST_F(Series, OrdersAndInvoicesOfSuppliersShareTheirPutBacks) {
  StdToP("P500", settings.nextCIPO);
  EXPECT_EQ(Next(kPO), "P500");
  EXPECT_EQ(Next(kCI), "P501");
  // The next number is P502 by now, so P500 is too old to step the series back and goes onto the
  // stack. There PO and CI count as one, so a CI may take what a PO returned.
  PutBack(kPO, "P500");
  EXPECT_EQ(Next(kCI), "P500");
  EXPECT_EQ(Next(kPO), "P502");
}

TEST_F(Series, SalesOrdersCountAsInvoicesForPutBacksOnlyWhenSalesShare) {
  StdToP("Q1", settings.nextQUSO);
  StdToP("D1", settings.nextDI);
  // Two numbers are drawn so that Q1 is no longer the last one issued. With a single draw, putting
  // it back would only step the series back and leave no stack entry to test.
  Next(kSO);
  Next(kSO);
  PutBack(kSO, "Q1");
  EXPECT_EQ(Next(kDI), "D1");  // not shared: the SO entry stays for SO
  EXPECT_EQ(Next(kSO), "Q1");
}

TEST_F(Series, ChequeNumbersBelongToTheirBankAccount) {
  CAccount& a = doc.AddAccount("1010", TwoLetterCode("CA"), TwoLetterCode("BK"));
  CAccount& b = doc.AddAccount("1020", TwoLetterCode("CA"), TwoLetterCode("BK"));
  // Field 23 of an account holds the next CP number and field 24 the next CQ number, both as text.
  a.SetText(23, std::string_view("100"));
  a.SetText(24, std::string_view("5000"));
  b.SetText(23, std::string_view("900"));
  b.SetText(24, std::string_view("7000"));

  EXPECT_EQ(Next(kCP, "1010"), "100");
  EXPECT_EQ(Next(kCP, "1010"), "101");
  // With 102 next in this account, 100 goes onto the stack together with its bank account. Account
  // 1020 therefore gets its own 900, and 1010 gets 100 back.
  PutBack(kCP, "100", "1010");
  EXPECT_EQ(Next(kCP, "1020"), "900");  // not A's number
  EXPECT_EQ(Next(kCP, "1010"), "100");

  EXPECT_EQ(Next(kCQ, "1010"), "5000");
  EXPECT_EQ(Next(kCQ, "1010"), "5001");
  PutBack(kCQ, "5000", "1010");
  EXPECT_EQ(Next(kCQ, "1020"), "5000");  // CQ put-backs are not kept per account

  EXPECT_EQ(Next(kCP, "9999"), "");  // no such account: nothing to hand out

  a.SetShort(11, 16);  // manual and printed cheques share one series
  a.SetByte(28, 4);
  // The series stood at 102, because reissuing 100 from the stack did not move it. The step gives
  // 103, and the copy in field 24 replaces 5002 and is padded to six digits.
  NumberService::IncrementReferenceNumberAlways(kCP, P("1010"));
  Str255 text;
  a.GetText(23, text);
  EXPECT_EQ(PToStd(text), "103");
  a.GetText(24, text);
  EXPECT_EQ(PToStd(text), "000103");
}

TEST_F(Series, JobCodesSkipTakenCodesAndWrapAtSevenDigits) {
  EXPECT_EQ(Next(kJB), "000001");
  // A code counts as taken whether it belongs to a job in the document or is merely listed as
  // taken. With 000003 and 000004 gone, the series passes from 000002 straight to 000005.
  doc.AddJob("000003");
  doc.takenJobCodes.push_back("000004");
  EXPECT_EQ(Next(kJB), "000002");
  EXPECT_EQ(Next(kJB), "000005");

  settings.salesShare = true;
  StdToP("INV7", settings.nextDI);
  StdToP("9999999", settings.nextJB);
  // One more than 9999999 would need eight digits, so the code restarts at 1 and keeps its seven
  // digits.
  NumberService::IncrementReferenceNumberAlways(kJB, nullptr);
  EXPECT_EQ(Text(settings.nextJB), "0000001");
  EXPECT_EQ(Text(settings.nextDI), "INV7");  // the wrap leaves the partners alone

  StdToP("9999999", settings.nextJB);
  doc.takenJobCodes.push_back("0000001");
  // The skipping of taken codes also applies after the wrap: 0000001 is in use, so the series
  // lands on 0000002.
  NumberService::IncrementReferenceNumberAlways(kJB, nullptr);
  EXPECT_EQ(Text(settings.nextJB), "0000002");

  StdToP("J55", settings.nextJB);
  // A code with a prefix takes the ordinary step, and that one is shared: J56 replaces the INV7
  // that the wrap had left in DI.
  NumberService::IncrementReferenceNumberAlways(kJB, nullptr);
  EXPECT_EQ(Text(settings.nextJB), "J56");
  EXPECT_EQ(Text(settings.nextDI), "J56");
}

TEST_F(Series, ChangingASequenceDropsItsPutBacks) {
  StdToP("INV1", settings.nextDI);
  Next(kDI);
  Next(kDI);
  // INV3 is next by now, so INV1 goes onto the stack. Both refused changes must leave it there;
  // the accepted one has to drop it, or INV1 would be issued ahead of INV200.
  PutBack(kDI, "INV1");
  EXPECT_FALSE(NumberService::ChangeSequence(kDI, P("INV-A"), nullptr));
  EXPECT_NE(GetLastErrorFromLog().find("Refnum sequence change to non-numeric ref ignored: INV-A"),
            std::string::npos);
  EXPECT_FALSE(NumberService::ChangeSequence(kDI, P(""), nullptr));
  EXPECT_EQ(NumberService::RefNumStackSize(), 1);
  EXPECT_TRUE(NumberService::ChangeSequence(kDI, P("INV200"), nullptr));
  EXPECT_EQ(NumberService::RefNumStackSize(), 0);
  EXPECT_EQ(Next(kDI), "INV200");
  EXPECT_TRUE(NumberService::ChangeSequence(kJN, P("JN000500"), nullptr));
  EXPECT_EQ(settings.nextJN, 500);
}

// The comparison stops at the end of the shorter prefix, so IN matches INV while INX does not, and
// the digits play no part. JN and BK accept any prefix, being stored as integers with no prefix to
// compare.
TEST_F(Series, APrefixMatchesUpToTheFirstDigits) {
  StdToP("INV0100", settings.nextDI);
  EXPECT_FALSE(NumberService::SameRefNumPrefix(kDI, P("INX5"), nullptr));
  EXPECT_TRUE(NumberService::SameRefNumPrefix(kDI, P("IN"), nullptr));
  EXPECT_TRUE(NumberService::SameRefNumPrefix(kDI, P("INV9"), nullptr));
  EXPECT_TRUE(NumberService::SameRefNumPrefix(kJN, P("XX1"), nullptr));
  EXPECT_TRUE(NumberService::SameRefNumPrefix(kBK, P("XX1"), nullptr));
}

TEST_F(Series, UniqueNameCodesCountOnFromTheCodesInUse) {
  settings.nameCodeLength = 3;
  Str255 code;
  // A code length of 3 is raised to 5, and the new value is kept in the settings. SMITH fills all
  // five places, which leaves no room for a counter.
  AutoUniqueNameStr(P("SMITH"), code);
  EXPECT_EQ(settings.nameCodeLength, 5);
  EXPECT_EQ(PToStd(code), "SMITH");

  // Seven places leave two digits after JONES. Counting starts at 00 and passes the codes already
  // in the document, so 00, 01 and 02 lead to 03.
  settings.nameCodeLength = 7;
  AutoUniqueNameStr(P("JONES"), code);
  EXPECT_EQ(PToStd(code), "JONES00");
  doc.AddName("JONES00");
  AutoUniqueNameStr(P("JONES"), code);
  EXPECT_EQ(PToStd(code), "JONES01");
  doc.AddName("JONES01");
  doc.AddName("JONES02");
  AutoUniqueNameStr(P("JONES"), code);
  EXPECT_EQ(PToStd(code), "JONES03");

  CName& name = doc.AddName("ACME");
  // The sundry code is filled up with zeros to the code length still set above: four letters and
  // three zeros make seven.
  name.SetSundryNumber();
  name.RCode(code);
  EXPECT_EQ(PToStd(code), "ACME000");
}

TEST_F(Series, SeriesContinueAfterTheTransactionsOfARestoredSession) {
  settings.salesShare = true;
  settings.receiptsShare = true;
  StdToP("INV0100", settings.nextDI);
  StdToP("INV0100", settings.nextQUSO);
  StdToP("P10", settings.nextCIPO);
  StdToP("R10", settings.nextCR);
  StdToP("R10", settings.nextRT);
  StdToP("EFT5", settings.nextAP);
  settings.nextJN = 20;
  settings.nextBK = 3;
  doc.AddJob("000010");
  doc.AddJob("000011");
  // Transactions 1 and 2 were in the document before; 3 on came from the journal.
  doc.transactions = {
      {"INV0500", "DIC", 0, ""}, {"P90", "CIC", 0, ""},     {"INV0101", "DIC", 0, ""}, {"INV0102", "DIC", 0, ""},
      {"P11-", "CIC", 0, ""},    {"P12", "CIC", 0, ""},     {"EFT9", "CPC", 3, ""},    {"EFT99", "CPC", 2, ""},
      {"R12", "CRD", 0, ""},     {"JN000025", "JN", 0, ""}, {"JN000030", "JN", 0, ""}, {"BK000007", "JN", 0, ""},
      {"XYZ9", "DIC", 0, ""},
  };
  // The argument is how many leading transactions to pass over. From the rest, XYZ9 moves nothing
  // because its prefix is not INV, and EFT99 has no bank and is not an electronic payment like
  // EFT9. BK000007 moves the BK series although its type is JN. The newest job alone would put JB
  // at 000012, but sales sharing gives it the invoice number.
  NumberService::RecoverLatestSequenceNumbers(2);

  EXPECT_EQ(Text(settings.nextDI), "INV0103");  // INV0500 is not among the restored
  EXPECT_EQ(Text(settings.nextQUSO), "INV0103");
  EXPECT_EQ(Text(settings.nextJB), "INV0103");  // the sales series share one number
  EXPECT_EQ(Text(settings.nextCIPO), "P13");
  EXPECT_EQ(Text(settings.nextAP), "EFT10");
  EXPECT_EQ(Text(settings.nextRT), "R13");
  EXPECT_EQ(Text(settings.nextCR), "R13");
  EXPECT_EQ(settings.nextJN, 31);
  EXPECT_EQ(settings.secondJournalCounter, 31);
  EXPECT_EQ(settings.nextBK, 8);
}

TEST_F(Series, PaymentsOfEveryMethodMoveTheChequeSeriesTheirNumberCameFrom) {
  CAccount& a = doc.AddAccount("1010", TwoLetterCode("CA"), TwoLetterCode("BK"));
  CAccount& b = doc.AddAccount("1020", TwoLetterCode("CA"), TwoLetterCode("BK"));
  a.SetText(23, std::string_view("000100"));
  a.SetText(24, std::string_view("500010"));
  b.SetText(23, std::string_view("C0020"));
  StdToP("EFT5", settings.nextAP);
  doc.transactions = {
      {"000120", "CPC", 2, "1010"},   // an older manual cheque: the newer one below counts
      {"500011", "CPC", 2, "1010"},   // a printed cheque: nearest the printed series
      {"000130", "CPC", 1, "1010"},   // cash, numbered from the manual cheques
      {"EFT7", "CPC", 3, "1010"},     // electronic: the AP series
      {"000090", "CPC", 4, "1010"},   // before the series: moves nothing
      {"C0025", "CPU", 0, "1020"},    // another account's series
      {"000140-", "CPC", 2, "1010"},  // the second of a pair
      {"000999", "CPC", 2, ""},       // no bank: no series
  };
  // The count of 1 passes over 000120. 500011 is 1 away from the printed series at 500010 and
  // 499911 from the manual one at 000100, so it moves the printed series to 500012. 000130 moves
  // the manual series to 000131. The entry with a trailing dash and the one without a bank leave
  // that result alone.
  NumberService::RecoverLatestSequenceNumbers(1);
  Str255 text;
  a.GetText(23, text);
  EXPECT_EQ(PToStd(text), "000131");
  a.GetText(24, text);
  EXPECT_EQ(PToStd(text), "500012");
  b.GetText(23, text);
  EXPECT_EQ(PToStd(text), "C0026");
  EXPECT_EQ(Text(settings.nextAP), "EFT8");
}

TEST_F(Series, RecoveryWithoutNewTransactionsLeavesTheSeries) {
  StdToP("INV0100", settings.nextDI);
  doc.transactions = {{"INV0500", "DIC", 0, ""}};
  // The count exceeds the single transaction present, so nothing is new and INV0500 must not pull
  // the series forward.
  NumberService::RecoverLatestSequenceNumbers(5);
  EXPECT_EQ(Text(settings.nextDI), "INV0100");
}

TEST_F(Series, RecoveryContinuesTheJobCodesAfterTheNewestJob) {
  doc.AddJob("000010");
  doc.AddJob("000011");
  doc.takenJobCodes.push_back("000012");
  // Job codes are recovered from the jobs themselves, so this works without a single transaction.
  // The newest job is 000011, its successor 000012 is taken, and the series goes on at 000013.
  NumberService::RecoverLatestSequenceNumbers(0);
  EXPECT_EQ(Text(settings.nextJB), "000013");
}

}  // namespace

}  // namespace refnumbers_test
