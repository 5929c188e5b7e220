// A batch entry as the batch list pane shows it: the references of the invoices it pays
// (those it allocates nothing to left out, cut on a whole character), the count of them,
// its other column texts, and a copy that owns its own allocations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/moneytext.h"
#include "foundation/text/numformat.h"
#include "foundation/text/textencoding.h"
#include "posting/receipt_fixture.h"

namespace qs_test {
namespace {

// Checks the texts and starting values a CTempChqInfo batch entry gives, and that a copy is
// independent of it. The reference tests post real invoices first, because an entry holds only
// invoice numbers and amounts and the references shown belong to those invoices. Field and
// InvoiceList turn the entry's Pascal strings into std::string for comparison.
class ReceiptEntry : public ReceiptFixture {
 protected:
  static std::string Field(CTempChqInfo& entry, int16_t field) {
    Str255 text;
    // The buffer is filled beforehand so that a field number Fetch does not handle shows up as
    // text left untouched.
    StdToP("unchanged", text);
    entry.Fetch(field, text);
    return PToStd(text);
  }
  static std::string InvoiceList(const CTempChqInfo& entry) {
    Str255 text;
    entry.GetInvoiceListString(text);
    return PToStd(text);
  }
};

TEST_F(ReceiptEntry, ListsTheInvoicesItPaysAndCountsThem) {
  const uint32_t a = AddPostedInvoice({"INV-A", "ACME", "1100", 300});
  const uint32_t b = AddPostedInvoice({"INV-B", "ACME", "1100", 200});
  const uint32_t c = AddPostedInvoice({"CN-C", "ACME", "1100", -50});
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, double>> allocations;
    std::string ourRefs, theirRefs, count;
  };
  const std::vector<Case> cases = {
      {"A, nothing to B, a credit note C", {{a, 100}, {b, 0}, {c, -20}}, "INV-A, CN-C", "TINV-A, TCN-C", "<2 invoices>"},
      {"one invoice", {{b, 0.01}}, "INV-B", "TINV-B", "<1 invoice>"},
      {"none", {}, "", "", "<0 invoices>"},
      {"only zero amounts", {{a, 0}, {b, 0.00004}}, "", "", "<0 invoices>"},
  };
  for (const Case& c : cases) {
    Entry entry("R1", "ACME", 80);
    for (const auto& [invoice, amount] : c.allocations) entry->AddAllocation(int32_t(invoice), amount);
    EXPECT_EQ(Field(*entry, CTempChqInfo::kOurRefList), c.ourRefs) << c.what;
    EXPECT_EQ(Field(*entry, CTempChqInfo::kTheirRefList), c.theirRefs) << c.what;
    EXPECT_EQ(InvoiceList(*entry), c.count) << c.what;
  }
}

TEST_F(ReceiptEntry, ShowsItsColumnsAndAnInvoiceListTextInPlaceOfTheReferences) {
  const uint32_t a = AddPostedInvoice({"INV-A", "ACME", "1100", 300});
  Entry entry("R000123", "ACME", 1234.5);
  entry->date = 0;
  entry->AddAllocation(int32_t(a), 100);
  Str255 text;
  // The expected date text comes from ShortDate itself, so the check does not depend on how dates
  // are formatted.
  ShortDate(entry->date, text);
  const std::string date = PToStd(text);
  EXPECT_EQ(Field(*entry, CTempChqInfo::kReference), "R000123");
  EXPECT_EQ(Field(*entry, CTempChqInfo::kNameName), "ACME");
  EXPECT_EQ(Field(*entry, CTempChqInfo::kNameName2), "ACME");
  EXPECT_EQ(Field(*entry, CTempChqInfo::kNameCode), "ACME");
  EXPECT_EQ(Field(*entry, CTempChqInfo::kGross), FormatAmountText(1234.5, 1));
  EXPECT_EQ(Field(*entry, CTempChqInfo::kDate), date);
  EXPECT_EQ(Field(*entry, 7), "unchanged");
  EXPECT_EQ(Field(*entry, -1), "unchanged");
  StdToP("Statement of March", text);
  // A text set this way replaces both reference columns, but the count below still comes from the
  // allocations.
  entry->SetInvoiceListText(text);
  EXPECT_EQ(Field(*entry, CTempChqInfo::kOurRefList), "Statement of March");
  EXPECT_EQ(Field(*entry, CTempChqInfo::kTheirRefList), "Statement of March");
  EXPECT_EQ(InvoiceList(*entry), "<1 invoice>");
}

TEST_F(ReceiptEntry, StartsAsANewReceiptInTheHomeCurrency) {
  // Made without the Entry helper so that the values ITempChqInfo sets are seen before anything is
  // filled in; the test must therefore dispose of it itself.
  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  EXPECT_EQ(entry->AllocationCount(), 0);
  // -1 stands for no overpayment record, since the slot otherwise holds a record number.
  EXPECT_EQ(entry->overpaymentSlot, -1);
  EXPECT_EQ(entry->receiptMethodItem, 1);
  EXPECT_EQ(entry->exchangeRate, 0);
  EXPECT_EQ(entry->currency[0], 0);
  // The first byte of a Pascal string is its length, so a sum of zero proves all four are empty.
  EXPECT_EQ(entry->details.bank[0] + entry->details.branch[0] + entry->details.accountName[0] +
                entry->details.particulars[0],
            0);
  entry->WGross(10.006);
  EXPECT_NEAR(entry->RGross(), 10.01, 1e-9) << "stored to the cent";
  entry->Dispose();
}

// References of several bytes a character joined past 255 bytes end on a whole character.
TEST_F(ReceiptEntry, JoinedReferencesEndOnAWholeCharacterAt255Bytes) {
  Entry entry("R1", "ACME", 1);
  // With the separator, the first ten references take 9 bytes each and later ones 10, so 26 of
  // them fill 250 bytes. Byte 255 is then the first half of an é, and a plain cut there would
  // leave invalid UTF-8.
  for (int n = 0; n < 40; ++n) {
    const std::string reference = "\xC3\xA9\xC3\xA9\xC3\xA9" + std::to_string(n);  // "ééé" and a number
    entry->AddAllocation(int32_t(AddPostedInvoice({reference, "ACME", "1100", 10})), 1);
  }
  for (int16_t field : {CTempChqInfo::kOurRefList}) {
    const std::string joined = Field(*entry, field);
    EXPECT_LE(joined.size(), 255u);
    EXPECT_GE(joined.size(), 252u);
    EXPECT_TRUE(IsValidUTF8(joined.data(), int32_t(joined.size()))) << joined;
    // Searching backwards from position 0 tests for a prefix. The literal is split before the 0
    // because that digit would otherwise be read as part of the hex escape.
    EXPECT_EQ(joined.rfind("\xC3\xA9\xC3\xA9\xC3\xA9" "0, ", 0), 0u);
  }
}

TEST_F(ReceiptEntry, ACopyOwnsItsAllocations) {
  Entry entry("R1", "ACME", 80);
  entry->AddAllocation(11, 50, true, false);
  entry->AddAllocation(12, 30);
  auto* copy = static_cast<CTempChqInfo*>(entry->Copy());
  // Changing an allocation, adding one and setting the gross on the copy would each show in the
  // original if the two shared storage.
  copy->Allocations()[0].writeOff = 0;
  copy->AddAllocation(13, 5);
  copy->WGross(1);
  ASSERT_EQ(entry->AllocationCount(), 2);
  EXPECT_EQ(entry->Allocations()[0].writeOff, 1);
  EXPECT_NEAR(CTempChqInfo::AmountOf(entry->Allocations()[1]), 30, 1e-9);
  EXPECT_NEAR(entry->RGross(), 80, 1e-9);
  EXPECT_EQ(copy->AllocationCount(), 3);
  EXPECT_EQ(PText(copy->reference), "R1");
  // The copy is disposed of first, so the count read afterwards also checks that this did not
  // release the original's allocations.
  copy->Dispose();
  EXPECT_EQ(entry->AllocationCount(), 2) << "the original outlives its copy";
}

}  // namespace
}  // namespace qs_test
