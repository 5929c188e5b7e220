// The script of changes the document life tests make through the shell, shared by the crash
// helper and the tests: operation n renames the company "Change n" and adds an account
// record made from n. What a document holds is summed up so that a restored document can be
// compared with the state after k operations.
#pragma once

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/btree.h"
#include "database/journal_document.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"

namespace qs_test {

// Fields from 4 on of account n: indexed values unique by n, the rest from n.
inline std::vector<unsigned char> LifecycleAccount(uint32_t n) {
  return ScriptRecordFields(kAccountFile, n, 0);
}

inline std::string LifecycleName(int n) {
  return n == 0 ? "" : "Change " + std::to_string(n);
}

// One top-level operation of the open document.
inline bool LifecycleOperation(int n) {
  StSessionTransaction operation(25);
  gGlobals.SetText(7, gtext::kName, LifecycleName(n).c_str());
  CSession::WriteGlobals(kCompanyArea);
  CLFile* table = gIFS->File(kAccountFile);
  std::vector<unsigned char> fields = LifecycleAccount(uint32_t(n));
  table->Seek(0);
  return table->Write(fields.data(), kWriteAllocate, false, 0, 0) == noErr;
}

// The company name and the account records (fields from 4 on) of the open document.
struct LifecycleState {
  std::string name;
  std::multiset<std::vector<unsigned char>> accounts;
  bool operator==(const LifecycleState&) const = default;
};

inline LifecycleState LifecycleExpected(int k) {
  LifecycleState state;
  state.name = LifecycleName(k);
  for (int n = 1; n <= k; ++n) state.accounts.insert(LifecycleAccount(uint32_t(n)));
  return state;
}

inline LifecycleState LifecycleTake() {
  LifecycleState state;
  Str255 text;
  gGlobals.Text(7, gtext::kName, text);
  state.name = PToStd(text);
  CLFile* table = gIFS->File(kAccountFile);
  std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
  CKey* key = table->Key(0);
  tPRec address = 0;
  std::set<tPRec> seen;
  if (key != nullptr && key->First(&address) == noErr) {
    while (address != 0 && seen.insert(address).second) {
      if (key->Next(&address) != noErr) break;
    }
  }
  for (tPRec at : seen) {
    table->Seek(0);
    table->Seek(at);
    if (table->Read(fields.data()) == noErr) state.accounts.insert(fields);
  }
  return state;
}

inline std::string Describe(const LifecycleState& state) {
  return "\"" + state.name + "\" with " + std::to_string(state.accounts.size()) + " accounts";
}

}  // namespace qs_test
