// A name's code changed or merged away: the transactions, jobs and products that carry
// the old code take the new one. Record classes' own write rules are bypassed so that only
// the code changes.
#include "posting/codes/namecodes.h"

#include "model/business/jobs.h"
#include "model/business/product.h"
#include "model/business/servicerecords.h"
#include "model/transactions/transaction.h"
#include "posting/codes/coderecords.h"
#include "schema/schema.h"

namespace {

// With the messages off each record, like each search, lets the event loop run.
template <class Record>
void Rename(int16_t table, int16_t field, const std::string& from, ConstStringPtr to, tCodeChange& change) {
  CodeRecords<Record> records(table);
  Str255 code;
  StdToP(from, code);
  // Exact codes only: a stored "@" in a name code is no wildcard here.
  records.Sel().Search(kSearchNew, field, kRelEqual, code);
  tCodeChange::Expect(records.Count());
  records.Each(true, [&](Record& record) {
    Str255 stored;
    record.GetText(field, stored);
    if (SameCode(CodeText(stored), from)) {
      record.SetText(field, to);
      record.CRecord::Write();
    }
    change.Step();
  });
}

}  // namespace

bool ConvertTransNames(ConstStringPtr oldCode, ConstStringPtr newCode, std::string* why) {
  const std::string from = CodeText(oldCode);
  return RunAbortable(kTransCodeRewrite, [&](std::string& refusal) {
    if (from.empty() || newCode == nullptr || newCode[0] == 0) {
      refusal = "A name code is blank: no transactions were changed.";
      return false;
    }
    tCodeChange change;
    StCodeChangePulse pulse(change);
    Rename<CTransaction>(kTransactionFile, kTransNameCode, from, newCode, change);
    Rename<CJob>(kJobFile, CJob::kClient, from, newCode, change);
    Rename<CProduct>(kProductFile, CProduct::kSupplier, from, newCode, change);
    // An auto-allocation rule for the name would otherwise pay to no name.
    Rename<CSplit>(kAutoSplitFile, CSplit::kMatchName, from, newCode, change);
    return true;
  }, why);
}
