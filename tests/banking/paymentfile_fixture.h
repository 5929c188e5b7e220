// The payment file fixture books: three supplier payments of a New Zealand book and three
// of an Australian one, as the export hands them to the writers. The files under
// tests/fixtures/banking/paymentfiles/ were written by hand from the banks' record layouts
// for exactly these payments (their README lists them); a test that exports the same
// payments from a real document compares against the same files.
#pragma once

#include <string>
#include <vector>

#include "banking/paymentfiles/paymentfiles.h"
#include "foundation/core/dates.h"
#include "support/fixtures.h"

namespace qs_test {

// The day the fixture files were made: the ANZ Direct, BNZ and Kiwibank headers carry it.
inline tDate PaymentFileFixtureToday() {
  return MakeDate(2, 1, 2024);
}

inline tPayFileSettings NZPaymentFileSettings() {
  tPayFileSettings settings;
  settings.ourAccount = "12-3140-0123456-000";
  settings.batch = "DEC23-01";
  settings.ourName = "Kauri Timber & Joinery Ltd";
  settings.date = MakeDate(31, 12, 2023);
  settings.today = PaymentFileFixtureToday();
  return settings;
}

// A long payee and description with punctuation; a blank description with no TheirRef and
// a two-digit suffix; an analysis code; the last dated 31 December 2023.
inline std::vector<tPayFilePayment> NZPaymentFilePayments() {
  tPayFilePayment timber{"CP1001",
                         "TIMBER",
                         "",
                         "Totara Timber Supplies (Northland) Limited",
                         "Invoice #4471, Dec deliveries",
                         "ACC-9921/TK",
                         "01-0242-0123456-000",
                         "Totara Timber Supplies Ltd",
                         1234.56,
                         MakeDate(28, 12, 2023)};
  tPayFilePayment plumb{"CP1002",
                        "PLUMB",
                        "",
                        "Pipe & Drain Co.",
                        "",
                        "",
                        "03-1702-0456789-01",
                        "",
                        89.50,
                        MakeDate(29, 12, 2023)};
  tPayFilePayment sparks{"CP1003",
                         "SPARKS",
                         "Q4/ELEC",
                         "Bright Sparks Electrical",
                         "Rewire: 14 O'Brien St",
                         "BS-000718",
                         "38-9012-0078901-002",
                         "Bright Sparks Elec",
                         25000.00,
                         MakeDate(31, 12, 2023)};
  return {timber, plumb, sparks};
}

inline tPayFileSettings AUPaymentFileSettings() {
  tPayFileSettings settings;
  settings.ourAccount = "083-004-001234567";  // NAB
  settings.batch = "DEC23-01";
  settings.ourName = "Wattle & Gum Pty Ltd.";
  settings.userID = "4321";
  settings.date = MakeDate(31, 12, 2023);
  settings.today = PaymentFileFixtureToday();
  return settings;
}

// A NAB payee; a CBA payee whose number the supplier typed short ("62-0-12345678") with a
// blank description and no TheirRef; a Westpac payee whose account name is longer than
// its field.
inline std::vector<tPayFilePayment> AUPaymentFilePayments() {
  tPayFilePayment gumtree{"CP2001",
                          "GUMTREE",
                          "",
                          "Gumtree Landscaping (NSW) Pty Limited",
                          "Inv 5521 - garden & paving works",
                          "GL/5521-A",
                          "082-001-000567890",
                          "Gumtree Landscaping Pty Ltd",
                          4567.89,
                          MakeDate(28, 12, 2023)};
  tPayFilePayment plumbing{"CP2002",        "ONEILL", "",     "O'Neill's Plumbing",  "", "",
                           "62-0-12345678", "",       120.50, MakeDate(29, 12, 2023)};
  tPayFilePayment coastal{"CP2003",
                          "COASTAL",
                          "",
                          "Coastal Electrical",
                          "Switchboard upgrade, unit 4",
                          "",
                          "032-001-987654",
                          "Coastal Electrical Services & Data Pty Ltd",
                          15000.00,
                          MakeDate(31, 12, 2023)};
  return {gumtree, plumbing, coastal};
}

// The settings and payments of one export.
struct PayFileBook {
  tPayFileSettings settings;
  std::vector<tPayFilePayment> payments;
};

// The fixture book of the country (0 New Zealand, 1 Australia).
inline PayFileBook PaymentFileFixtureBook(int country) {
  return country == 1 ? PayFileBook{AUPaymentFileSettings(), AUPaymentFilePayments()}
                      : PayFileBook{NZPaymentFileSettings(), NZPaymentFilePayments()};
}

// The fixture file of each format, by its menu name.
struct PaymentFileFixture {
  const char* format;
  const char* file;  // under banking/paymentfiles/
  int country;
};
inline const std::vector<PaymentFileFixture>& PaymentFileFixtures() {
  static const std::vector<PaymentFileFixture> fixtures = {
      {"ASB FastNet", "FASTNET.CSV", 0},
      {"National DirectLink", "NBFILE.TXT", 0},
      {"ANZ Direct", "ANZFILE.TXT", 0},
      {"BNZ Cash Management", "BNZFILE.AFI", 0},
      {"WestPac DeskBank", "WESTPAC.TXT", 0},
      {"TSB Bank Access", "TSBFILE.TXT", 0},
      {"Kiwibank", "PAYMENTS.KBB", 0},
      {"ABA balanced", "ABA-balanced.ABA", 1},
      {"ABA non balanced", "ABA-non-balanced.ABA", 1},
  };
  return fixtures;
}

}  // namespace qs_test
