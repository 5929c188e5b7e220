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

// The name an auto-allocation rule pays to.
constexpr int16_t kRuleMatchName = 13;

template <class Record>
void Rename(int16_t table, int16_t field, const std::string& from, ConstStringPtr to) {
  CodeRecords<Record> records(table);
  Str255 code;
  StdToP(from, code);
  // Exact codes only: a stored "@" in a name code is no wildcard here.
  records.Sel().Search(kSearchNew, field, kRelEqual, code);
  records.Each(true, [&](Record& record) {
    Str255 stored;
    record.GetText(field, stored);
    if (!SameCode(CodeText(stored), from)) return;
    record.SetText(field, to);
    record.CRecord::Write();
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
    Rename<CTransaction>(kTransactionFile, kTransNameCode, from, newCode);
    Rename<CJob>(kJobFile, CJob::kClient, from, newCode);
    Rename<CProduct>(kProductFile, CProduct::kSupplier, from, newCode);
    // An auto-allocation rule for the name would otherwise pay to no name.
    Rename<CSplit>(kAutoSplitFile, kRuleMatchName, from, newCode);
    return true;
  }, why);
}
