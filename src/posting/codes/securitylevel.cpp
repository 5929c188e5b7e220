// The security level of an account's postings. A transaction is seen only up to the
// level its user is allowed; its level is the lowest of its own lines' (system lines
// aside), so raising an account's level hides only transactions made of its lines alone.
#include "posting/codes/securitylevel.h"

#include <algorithm>

#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "posting/codes/coderecords.h"
#include "schema/schema.h"

namespace {

// The level of a transaction without lines of its own.
constexpr int16_t kNoLinesLevel = 32767;

int16_t TransactionLevel(CodeRecords<CDetail>& lines, uint32_t sequence) {
  lines.Sel().Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(sequence));
  int16_t level = kNoLinesLevel;
  lines.Each(false, [&](CDetail& line) {
    if ((uint16_t(line.GetShort(CDetail::kFlags)) & fDetail_system) == 0)
      level = std::min(level, line.GetShort(CDetail::kSecurityLevel));
  });
  return level;
}

}  // namespace

bool UpdateSecurityLevel(ConstStringPtr account, int16_t level, std::string* why) {
  const std::string code = CodeText(account);
  return RunAbortable(kTransCodeRewrite, [&](std::string& refusal) {
    if (code.empty() || code.find_first_of("-@") != std::string::npos) {
      refusal = "No account was named: no security level was changed.";
      return false;
    }
    // With the messages off each record, like each search, lets the event loop run.
    tCodeChange change;
    StCodeChangePulse pulse(change);
    CodeRecords<CDetail> lines(kDetailFile);
    lines.Where(CDetail::kAccount, code + "-@");
    CodeRecords<CTransaction> transactions(kTransactionFile);
    transactions.Sel().JoinFrom(&lines.Sel(), true, -1, -1);
    tCodeChange::Expect(lines.Count() + transactions.Count());
    lines.Each(true, [&](CDetail& line) {
      line.SetShort(CDetail::kSecurityLevel, level);
      line.CRecord::Write();
      change.Step();
    });
    CodeRecords<CDetail> own(kDetailFile);
    transactions.Each(false, [&](CTransaction& trans) {
      const int16_t wanted = TransactionLevel(own, transactions.Sel().SequenceNumber());
      if (trans.GetShort(kTransSecurityLevel) != wanted) {
        trans.ReadWithLock();
        trans.SetShort(kTransSecurityLevel, wanted);
        trans.CRecord::Write();
      }
      change.Step();
    });
    return true;
  }, why);
}
