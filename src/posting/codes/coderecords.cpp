// The code helpers of the code changes, and the nested abortable run the name-code and
// security-level rewrites share.
#include "posting/codes/coderecords.h"

#include <exception>

#include "database/fsselection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "model/ledgers/accounts.h"

// Only the bytes a to z are folded, so "sal1" becomes "SAL1" while accented letters stay as they
// are and still differ by case.
std::string FoldedCode(const std::string& code) {
  std::string folded = code;
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return folded;
}

std::string CodeText(ConstStringPtr p) { return PToStd(p); }

std::string AccountPartOf(const std::string& code) {
  Str255 p, account;
  StdToP(code, p);
  ExtractAccount(p, account);
  return CodeText(account);
}

std::string DeptPartOf(const std::string& code) {
  Str255 p, dept;
  StdToP(code, p);
  ExtractDept(p, dept);
  return CodeText(dept);
}

bool RunAbortable(int16_t kind, const std::function<bool(std::string&)>& body, std::string* why) {
  std::string text;
  bool kept = false;
  // The sum is taken before body runs because a refused write raises a counter without stopping
  // body; a different sum afterwards turns even a true answer into a refusal.
  const uint32_t failures = gRecordWriteFailures + gTableWriteFailures;
  StAbortableTransaction transaction(kind);
  try {
    kept = body(text);
    if (kept && gRecordWriteFailures + gTableWriteFailures != failures) {
      text = "A record could not be written: nothing was changed.";
      kept = false;
    }
  } catch (const std::exception& failure) {
    // A thrown std::exception joins the ordinary refusal path, its message replacing whatever text
    // body had set.
    text = failure.what();
    kept = false;
  }
  if (!kept) {
    transaction.Abort();
    // Only a refusal writes to why; on success the caller's string stays untouched.
    if (why) *why = text;
    return false;
  }
  transaction.Commit();
  return true;
}
