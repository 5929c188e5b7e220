// The transaction record on its image: new and duplicated transactions, the accessors
// with rules of their own, which fields may still change, whether it may be deleted, the
// composed texts and the order-processing pop-up.
#include "model/transactions/transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "model/document/currentuser.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periods.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

using qs_test::P;

namespace {

// Turns a length-prefixed string into a std::string, so that EXPECT_EQ compares contents rather
// than addresses and prints readable text on failure.
std::string Str(ConstStringPtr p) {
  return PToStd(p);
}

// A detached transaction over a document whose current period is 203 (ending 30 June
// 2020), with 201 closed, 202 and 203 open and 202 locked.
class TransactionTest : public testing::Test {
 protected:
  // The period table is filled and handed to gPeriods first, because PerToBalIndex and SetPerName
  // below work through gPeriods. The globals must be in place before the transaction is created
  // and used.
  void SetUp() override {
    periods = {};
    periods.PeriodsPerYear = 12;
    periods.CurrentPeriod = 203;
    periods.OpenCount = 2;
    periods.ClosedCount = 1;
    periods.LockedCount = 1;
    gPeriods.IPeriods(&periods);
    // Periods 201 to 203 become April to June 2020. For 203 the start is MakeDate(1, 6, 2020) and
    // the end MakeDate(0, 7, 2020), where day 0 means the last day of the month before, 30 June.
    for (tPeriod p = 201; p <= 203; ++p) {
      int16_t slot = gPeriods.PerToBalIndex(p);
      periods.OpenedDates[slot] = MakeDate(1, int16_t(p - 197), 2020);
      periods.EndDates[slot] = MakeDate(0, int16_t(p - 196), 2020);
    }
    // Period 203 is the third of its year, so its name goes in slot 3. The full-text test expects
    // to find "Jun" for it.
    gPeriods.SetPerName(3, P("Jun"));
    gDocGlobals = &globals;
    trans = new CTransaction;
    trans->IRecord(nullptr);
    // The default type is static and outlives a test, so it is reset here and again in TearDown;
    // otherwise one test's choice would decide what New creates in the next.
    CTransaction::defaultNewType = 0;
  }
  // The transaction is disposed of while the globals and periods are still installed. Both global
  // pointers are then cleared, because they point at fixture members that die with the test.
  void TearDown() override {
    trans->Dispose();
    CTransaction::defaultNewType = 0;
    gDocGlobals = nullptr;
    gPeriods.IPeriods(nullptr);
  }

  std::string Type() {
    Str255 text;
    return Str(trans->RType(text));
  }

  // gPeriods and gDocGlobals refer to these two members directly, so a test can change settings or
  // accounts here and the transaction sees the change at once.
  tPerData periods;
  tDocGlobals globals;
  CTransaction* trans = nullptr;
};

// Both bank accounts are filled in to show that the fallback to a receipt leaves the contra empty
// by rule, not for want of an account.
TEST_F(TransactionTest, NewTransactionWithoutDefaultTypeIsAReceiptWithNoBank) {
  StdToP("1-1110", globals.paymentsBankAccount);
  StdToP("1-1120", globals.receiptsBankAccount);
  trans->New();
  Str255 text;
  EXPECT_EQ(Type(), "CR");
  EXPECT_EQ(Str(trans->RContra(text)), "");
  EXPECT_EQ(Str(trans->RStatus(text)), "U");
  EXPECT_EQ(trans->RPriceCode(), 'A');
  EXPECT_EQ(trans->RPeriod(), 203);
  EXPECT_EQ(trans->REnterDate(), CurrentDate());
  EXPECT_EQ(trans->RDueDate(), CurrentDate());
  // Today is past the current period's end, so the date is held at that end.
  EXPECT_EQ(trans->RTransDate(), MakeDate(30, 6, 2020));
  EXPECT_TRUE(trans->IsNew());

  // A default type that was really chosen also picks the contra: CP takes the payments account and
  // CR the receipts account. CR here differs from the fallback CR above only in having its bank.
  CTransaction::defaultNewType = TwoLetterCode("CP");
  trans->New();
  EXPECT_EQ(Type(), "CP");
  EXPECT_EQ(Str(trans->RContra(text)), "1-1110");
  CTransaction::defaultNewType = TwoLetterCode("CR");
  trans->New();
  EXPECT_EQ(Str(trans->RContra(text)), "1-1120");
  // An unknown type is treated like no type at all: a receipt with an empty contra.
  CTransaction::defaultNewType = TwoLetterCode("??");
  trans->New();
  EXPECT_EQ(Type(), "CR");
  EXPECT_EQ(Str(trans->RContra(text)), "");
}

TEST_F(TransactionTest, DuplicateStartsAnUnpaidUnpostedCopy) {
  // The copy's aging is taken from the document's current setting, not from the transaction being
  // duplicated, so a distinctive 7 is used.
  globals.settings.agingCycle = 7;
  trans->WType(P("DIC"));
  trans->WStatus(P("P"));
  trans->WGross(112);
  trans->WAmtPaid(112);
  trans->WPayAmount(112);
  trans->WOrderTotal(50);
  trans->WDatePaid(MakeDate(1, 5, 2020));
  trans->WPostedBy(P("JB"));
  trans->WExchangeRate(1.5);
  trans->WPrinted(1);
  trans->WEmailed(1);
  trans->WEnterDate(MakeDate(1, 1, 2019));
  // Three of these flags describe what happened to the original (cancelled, written off, scanned)
  // and must be dropped. The others, and the journal type 3 held from bit 8 up, describe the kind
  // of transaction and must survive.
  trans->WFlags(fTrans_Cancelled | fTrans_WrittenOff | fTrans_HasScan | fTrans_IsDeposit |
                fTrans_IsDiscountCreditNote | fTrans_UpdateOrderLinesFn | (3 << 8));
  trans->Duplicate();
  Str255 text;
  // The completed DIC goes back to the incomplete DII, the reverse of what SetComplete does.
  EXPECT_EQ(Type(), "DII");
  EXPECT_EQ(Str(trans->RStatus(text)), "U");
  EXPECT_EQ(trans->RAmtPaid(), 0);
  EXPECT_EQ(trans->RPayAmount(), 0);
  EXPECT_EQ(trans->RGross(), 112);
  EXPECT_EQ(trans->ROrderTotal(), 50);
  EXPECT_EQ(trans->RDatePaid(), 0u);
  EXPECT_EQ(Str(trans->RPostedBy(text)), "");
  EXPECT_EQ(trans->RExchangeRate(), 0);
  EXPECT_EQ(trans->RPrinted(), 0);
  EXPECT_EQ(trans->REmailed(), 0);
  EXPECT_EQ(trans->RAging(), 7);
  EXPECT_EQ(trans->REnterDate(), CurrentDate());
  EXPECT_EQ(trans->RFlags(),
            fTrans_IsDeposit | fTrans_IsDiscountCreditNote | fTrans_UpdateOrderLinesFn | (3 << 8));
  EXPECT_EQ(trans->RJournalType(), 3);
  EXPECT_TRUE(trans->IsNew());

  trans->WType(P("QU"));
  trans->Duplicate();
  EXPECT_EQ(Type(), "QU");
  trans->WType(P("CPC"));
  trans->Duplicate();
  EXPECT_EQ(Type(), "CPC");
}

// WGross looks at the type at the moment of the call, so the type has to be written first. New
// clears the amounts left by the receipt before the invoice is tried.
TEST_F(TransactionTest, GrossOfAReceiptOrPaymentIsAlsoWhatIsPaid) {
  trans->WType(P("CRD"));
  trans->WGross(100);
  EXPECT_EQ(trans->RAmtPaid(), 100);
  EXPECT_EQ(trans->RPayAmount(), 100);
  trans->New();
  trans->WType(P("DII"));
  trans->WGross(100);
  EXPECT_EQ(trans->RAmtPaid(), 0);
  EXPECT_EQ(trans->RPayAmount(), 0);
}

TEST_F(TransactionTest, AccessorsWithRulesOfTheirOwn) {
  // The hold is stored even when the type does not show it: it reads false under CPC and comes
  // back when the type becomes CP. The type therefore governs the reading, not the stored value.
  trans->WHold(true);
  trans->WType(P("CPC"));
  EXPECT_FALSE(trans->RHold());
  trans->WType(P("CP"));
  EXPECT_TRUE(trans->RHold());

  // F is accepted while G reads back as A. Stash puts an empty text straight into the field, which
  // shows that the reader also falls back to A when nothing is stored.
  trans->WPriceCode('G');
  EXPECT_EQ(trans->RPriceCode(), 'A');
  trans->WPriceCode('F');
  EXPECT_EQ(trans->RPriceCode(), 'F');
  trans->Stash(kTransProdPriceCode, P(""));
  EXPECT_EQ(trans->RPriceCode(), 'A');

  // The printed field is a counter: a nonzero write adds one whatever its value, so writing 5
  // twice gives 2. Emailing counts as a printing too, making 3, and writing 0 starts the count
  // again.
  trans->WPrinted(5);
  trans->WPrinted(5);
  EXPECT_EQ(trans->RPrinted(), 2);
  trans->WEmailed(1);
  EXPECT_EQ(trans->REmailed(), 1);
  EXPECT_EQ(trans->RPrinted(), 3);
  trans->WPrinted(0);
  EXPECT_EQ(trans->RPrinted(), 0);

  // The journal type shares the flags word, from bit 8 up. Writing 5 adds 5 << 8, which is 1280,
  // and must leave the scan flag alone.
  trans->WFlags(fTrans_HasScan);
  trans->WJournalType(5);
  EXPECT_EQ(trans->RJournalType(), 5);
  EXPECT_EQ(trans->RFlags(), fTrans_HasScan | (5 << 8));

  trans->WType(P("DII"));
  EXPECT_FALSE(trans->IsComplete());
  trans->SetComplete();
  EXPECT_EQ(Type(), "DIC");
  EXPECT_TRUE(trans->IsComplete());
  EXPECT_EQ(trans->RDatePaid(), CurrentDate());

  // A type holds at most three letters; a fourth is a failure, which the test support turns into
  // an exception.
  EXPECT_THROW(trans->WType(P("DIIX")), qs_test::FailCalled);
}

// An unset date or amount must show as blank, not as a formatted zero. The last check asks only
// for some text, leaving the number format open.
TEST_F(TransactionTest, EmptyPromptPaymentFieldsFetchAsEmptyTexts) {
  Str255 text;
  trans->Fetch(kTransPromptPaymentDate, text);
  EXPECT_EQ(Str(text), "");
  trans->Fetch(kTransPromptPaymentAmt, text);
  EXPECT_EQ(Str(text), "");
  trans->WPromptPaymentGross(12.5);
  trans->Fetch(kTransPromptPaymentAmt, text);
  EXPECT_NE(Str(text), "");
}

TEST_F(TransactionTest, DescriptionWritesTheFirstPartAndEmptiesTheRest) {
  std::string longText(600, 'x');
  trans->WLongDescription(longText.c_str(), int16_t(longText.size()));
  // The 600 characters fill parts of 255, 255 and 90 bytes. If only the first part were replaced,
  // the whole description would read "short" followed by the remaining 345 x's.
  trans->WDescription(P("short"));
  char whole[1100];
  int16_t length = 0;
  trans->RLongDescription(whole, &length, sizeof whole);
  EXPECT_EQ(std::string(whole, size_t(length)), "short");
  EXPECT_TRUE(trans->HasDescription());
}

TEST_F(TransactionTest, DescriptionsFirstPartNeverEndsInsideACharacter) {
  // 254 bytes, then "é" split by the part boundary.
  std::string text = std::string(254, 'a') + "\xC3\xA9" + "tail";
  trans->WLongDescription(text.c_str(), int16_t(text.size()));
  Str255 first;
  trans->RDescription(first);
  // Byte 0 is the length. A plain cut at 255 would keep the first byte of the two-byte character;
  // the part stops at 254 instead, and the whole text below shows that nothing is lost.
  EXPECT_EQ(first[0], 254);
  char whole[1100];
  int16_t length = 0;
  trans->RLongDescription(whole, &length, sizeof whole);
  EXPECT_EQ(std::string(whole, size_t(length)), text);
}

TEST_F(TransactionTest, ReceiptWrittenWithoutADatePaidTakesItsDate) {
  trans->WType(P("CR"));
  trans->WTransDate(MakeDate(3, 6, 2020));
  // Detached, the write itself stops; the date is set before it.
  EXPECT_THROW(trans->Write(), qs_test::FailCalled);
  EXPECT_EQ(trans->RDatePaid(), MakeDate(3, 6, 2020));
  // The date given to the receipt is cleared first, so the zero afterwards proves that Write
  // leaves an invoice's date paid alone.
  trans->WType(P("DI"));
  trans->WDatePaid(0);
  EXPECT_THROW(trans->Write(), qs_test::FailCalled);
  EXPECT_EQ(trans->RDatePaid(), 0u);
}

// One proposed edit: the field, the text to put in it, whether the transaction is posted, and
// whether the edit should be allowed.
struct Mutability {
  int16_t field;
  const char* text;
  bool posted;
  bool allowed;
};

// Deriving from TransactionTest gives each case its own fresh transaction and the same three
// periods.
class TransactionMutability : public TransactionTest,
                              public testing::WithParamInterface<Mutability> {};

TEST_P(TransactionMutability, FollowsTheFieldAndThePostedState) {
  const Mutability& m = GetParam();
  trans->WStatus(P(m.posted ? "P" : "U"));
  Str255 proposed;
  StdToP(m.text, proposed);
  EXPECT_EQ(trans->TestMutability(m.field, proposed), m.allowed);
}

// The cases pair up to show which condition decides. References, transaction dates and periods are
// fixed by posting, while due date, flag, hold, colour and description stay open. Single-line
// fields refuse tabs and returns; descriptions and addresses take line breaks. A period must be
// open and unlocked, and 213 would be the thirteenth in a year of 12. XY is refused as an approval
// because no user with those initials is set up here.
INSTANTIATE_TEST_SUITE_P(
    Fields, TransactionMutability,
    testing::Values(
        Mutability{kTransOurRef, "INV-1", false, true},
        Mutability{kTransOurRef, "INV-1", true, false},
        Mutability{kTransOurRef, "IN\tV", false, false},
        Mutability{kTransSalesperson, "JB", false, true},
        Mutability{kTransTransDate, "3/4/2020", false, true},
        Mutability{kTransTransDate, "3/4/2020", true, false},
        Mutability{kTransTransDate, "nonsense", false, false},
        Mutability{kTransDueDate, "3/4/2020", true, true},
        Mutability{kTransPeriod, "203", false, true}, Mutability{kTransPeriod, "203", true, false},
        Mutability{kTransPeriod, "202", false, false},  // locked
        Mutability{kTransPeriod, "201", false, false},  // closed
        Mutability{kTransPeriod, "213", false, false}, Mutability{kTransFlag, "X", true, true},
        Mutability{kTransAnalysis, "a\rb", true, false}, Mutability{kTransHold, "True", true, true},
        Mutability{kTransDescription, "line 1\rline 2\n", true, true},
        Mutability{kTransToFrom, "tab\there", true, false},
        Mutability{kTransMailingAddress, "a\vb", true, true},
        Mutability{kTransColour, "Red", true, true}, Mutability{kTransColour, "Puce", true, false},
        Mutability{kTransApprovedBy1, "", true, true},
        Mutability{kTransApprovedBy2, "XY", true, false},
        Mutability{kTransGross, "10", false, false}, Mutability{kTransType, "DI", false, false},
        Mutability{kTransTaggedText, "x", false, false}, Mutability{3, "x", false, false},
        Mutability{65, "1", false, false}));

// An approval is the logged-in user's own initials, letter case ignored, or nothing.
TEST_F(TransactionTest, OnlyTheLoggedInUserApproves) {
  trans->WStatus(P("P"));
  gCurrentUserHooks.initials = [](StringPtr out) { StdToP("XY", out); };
  for (const char* text : {"XY", "xy", ""}) {
    Str255 proposed;
    StdToP(text, proposed);
    EXPECT_TRUE(trans->TestMutability(kTransApprovedBy1, proposed)) << text;
  }
  Str255 other;
  StdToP("AB", other);
  EXPECT_FALSE(trans->TestMutability(kTransApprovedBy2, other));
  // The hooks are global, so they are put back; otherwise XY would remain the logged-in user for
  // later tests.
  gCurrentUserHooks = CurrentUserHooks();
}

// Status and field must both qualify: an unposted transaction is not marked, nor is a posted one
// whose flag text changed.
TEST_F(TransactionTest, ChangingAPostedTransactionsAddressesIsMarked) {
  trans->WStatus(P("U"));
  trans->ReplacedField(kTransDescription);
  EXPECT_EQ(trans->RFlags(), 0);
  trans->WStatus(P("P"));
  trans->ReplacedField(kTransFlag);
  EXPECT_EQ(trans->RFlags(), 0);
  for (int16_t field : {kTransDueDate, kTransDescription, kTransToFrom, kTransMailingAddress,
                        kTransDeliveryAddress}) {
    // Clearing the flags each time makes every field set the mark by itself rather than inherit it
    // from the field before.
    trans->WFlags(0);
    trans->ReplacedField(field);
    EXPECT_EQ(trans->RFlags(), fTrans_ChangedAfterPosting) << field;
  }
}

TEST_F(TransactionTest, OrdersWithDepositsOrStockToReceiveStay) {
  trans->WType(P("SOI"));
  trans->WStatus(P("U"));
  EXPECT_TRUE(trans->IsDeletable());
  trans->WOrderDeposit(50);
  EXPECT_FALSE(trans->IsDeletable());
  trans->WOrderDeposit(0);
  trans->WFlags(fTrans_HasOutstandingStockReceipts);
  EXPECT_FALSE(trans->IsDeletable());
  // The outstanding-receipts flag is still set, yet an invoice may be deleted: the flag holds back
  // orders only. Posting then blocks the invoice as well.
  trans->WType(P("DII"));
  EXPECT_TRUE(trans->IsDeletable());
  trans->WStatus(P("P"));
  EXPECT_FALSE(trans->IsDeletable());
}

// The name is cut at the first return, and the three bytes E2 80 A6, an ellipsis, show that lines
// were left out. A one-line name gets none. A journal shows its description alone, although the
// name is still stored.
TEST_F(TransactionTest, NameAndDescriptionShowTheFirstLineAndTheDescription) {
  trans->WType(P("DII"));
  trans->WToFor(P("Acme Ltd\r1 Main St"));
  trans->WDescription(P("Widgets"));
  Str255 text;
  EXPECT_EQ(Str(trans->RNameAndDesc(text)), "Acme Ltd\xE2\x80\xA6 (Widgets)");
  trans->WDescription(P(""));
  EXPECT_EQ(Str(trans->RNameAndDesc(text)), "Acme Ltd\xE2\x80\xA6");
  trans->WToFor(P("Acme Ltd"));
  EXPECT_EQ(Str(trans->RNameAndDesc(text)), "Acme Ltd");
  trans->WType(P("JN"));
  trans->WDescription(P("Accruals"));
  EXPECT_EQ(Str(trans->RNameAndDesc(text)), "Accruals");
  // A long description is cut so that the closing parenthesis fits.
  trans->WType(P("DI"));
  trans->WDescription(P(std::string(255, 'd')));
  trans->RNameAndDesc(text);
  // "Acme Ltd (" takes 10 bytes and the parenthesis 1, so 244 of the 255 d's fit in the 255-byte
  // limit.
  EXPECT_EQ(text[0], 255);
  EXPECT_EQ(text[255], ')');
}

TEST_F(TransactionTest, AddressesComeFromTheTransactionTheCompanyOrTheOtherParty) {
  StdToP("Quill Ltd", globals.companyName);
  StdToP("1 Pen Lane", globals.delivery1);
  StdToP("Inkton", globals.delivery3);
  StdToP("NSW", globals.deliveryState);
  StdToP("2000", globals.deliveryPostcode);
  StdToP("Australia", globals.delivery4);
  Str255 text;
  // The second delivery line is left unset and must not produce a blank line. Town, state and
  // postcode share one line, joined by blanks.
  ConcatCompanyAddress(text);
  EXPECT_EQ(Str(text), "Quill Ltd\r1 Pen Lane\rInkton NSW 2000\rAustralia");

  // On a CI the goods come to the company, so its own address is the delivery address, while mail
  // goes to the other party. On the DI below, delivery goes to the other party too. A special
  // address written on the transaction overrides either one.
  trans->WType(P("CI"));
  trans->WToFor(P("Supplier Co"));
  EXPECT_EQ(Str(trans->RDeliveryString(text)),
            Str(P("Quill Ltd\r1 Pen Lane\rInkton NSW 2000\rAustralia")));
  EXPECT_EQ(Str(trans->RMailingString(text)), "Supplier Co");
  trans->WSpecialMailing(P("PO Box 1"));
  EXPECT_EQ(Str(trans->RMailingString(text)), "PO Box 1");
  trans->Fetch(kTransMailingAddress, text);
  EXPECT_EQ(Str(text), "PO Box 1");
  trans->WType(P("DI"));
  EXPECT_EQ(Str(trans->RDeliveryString(text)), "Supplier Co");
  trans->WSpecialDelivery(P("Dock 4"));
  EXPECT_EQ(Str(trans->RDeliveryString(text)), "Dock 4");
}

// Period and gross are set to zero so that neither adds its text. The remaining blank is the one
// that also leads the joined text in the next test.
TEST_F(TransactionTest, FullTextOfAnEmptyTransactionIsOneBlank) {
  trans->WPeriod(0);
  trans->WGross(0);
  std::string text = trans->SearchableFullText(false);
  EXPECT_EQ(text, " ");
}

// The period appears by name and colour 2 as "Red", and the return inside the name becomes a
// blank, so a search can match across the lines of an address. The hold is added as the word
// #hold.
TEST_F(TransactionTest, FullTextJoinsTheSearchedFieldsAndTheHold) {
  trans->WType(P("DI"));
  trans->WPeriod(203);
  trans->WTheirRef(P("PO-77"));
  trans->WToFor(P("Acme\rLtd"));
  trans->WGross(12.5);
  trans->WHold(true);
  trans->WColour(2);
  EXPECT_EQ(trans->SearchableFullText(false), " PO-77 Jun Red Acme Ltd 12.50  #hold");
}

// Mode numbers are shared by the order types, but item positions belong to each type's own pop-up:
// item 3 is mode 4 for SO and mode 8 for QU. An item without a mode, or a type without a pop-up,
// gives 0.
TEST(ProcessModes, PopUpItemsAndModesConvertBothWays) {
  const uint16_t so = TwoLetterCode("SO"), qu = TwoLetterCode("QU"), po = TwoLetterCode("PO");
  EXPECT_EQ(GetProcessModeFromMenuItem(so, 3), 4);
  EXPECT_EQ(GetProcessModeFromMenuItem(so, 5), 1);
  EXPECT_EQ(GetProcessModeFromMenuItem(so, 4), 0);
  EXPECT_EQ(GetProcessModeFromMenuItem(qu, 3), 8);
  EXPECT_EQ(GetProcessModeFromMenuItem(po, 10), 5);
  EXPECT_EQ(GetProcessModeFromMenuItem(TwoLetterCode("DI"), 3), 0);
  EXPECT_EQ(GetMenuItemForProcessMode(so, 0), 1);
  EXPECT_EQ(GetMenuItemForProcessMode(so, 4), 3);
  EXPECT_EQ(GetMenuItemForProcessMode(qu, 8), 3);
  // Each PO mode must survive the trip to its item and back. Mode 2 is left out because PO has no
  // item for it; unlike an unknown item, an unknown mode is a failure, not 0.
  for (int16_t mode : {0, 1, 3, 4, 5, 6, 7})
    EXPECT_EQ(GetProcessModeFromMenuItem(po, GetMenuItemForProcessMode(po, mode)), mode) << mode;
  EXPECT_THROW(GetMenuItemForProcessMode(po, 2), qs_test::FailCalled);
  EXPECT_THROW(GetMenuItemForProcessMode(TwoLetterCode("DI"), 0), qs_test::FailCalled);
}

}  // namespace
