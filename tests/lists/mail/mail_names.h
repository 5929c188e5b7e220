// The names the address dialog's tests add to the sample company: Jo's first contact holds
// role 2 (bit 4), Mary's second contact has an address of its own, and one name has none.
#pragma once

#include "lists/complete/complete_fixture.h"
#include "model/business/names.h"

namespace qs_test {

inline void AddMailNames() {
  AddCompletionRecord(kNameFile, {{CName::kCode, "AAJB"}, {CName::kName, "AA Bloggs Ltd"},
                                  {CName::kContact, "Jo Bloggs"}, {CName::kEmail, "jo@bloggs.example"},
                                  {CName::kRole, "4"}});
  AddCompletionRecord(kNameFile, {{CName::kCode, "AAMQ"}, {CName::kName, "AA Quant Co"},
                                  {CName::kContact, "Mary Quant"}, {CName::kEmail, "mary@quant.example"},
                                  {CName::kContact2, "Ann Quant"}, {CName::kEmail2, "ann@quant.example"}});
  AddCompletionRecord(kNameFile, {{CName::kCode, "AANO"}, {CName::kName, "AA No Mail"}});
}

}  // namespace qs_test
