// The reference numbers the program proposes: the next invoice, receipt, order, quote,
// journal, cheque and job numbers. Each series keeps its next number in the document (the
// cheque series in their bank account); series that share stay equal. A number handed out
// and then not used goes back to its series when it was the last one issued, else onto a
// put-back stack from which the next request of its series takes it first. Also the
// routines that increment and reformat references and make unique name codes.
#pragma once

#include <cstdint>

#include "model/records/record.h"
#include "platform/mactypes.h"

// References are P-strings of at most 11 characters.
inline constexpr int kMaxReferenceLength = 11;

// Adds k to the number at the end of reference r and answers the old number. A width
// count w pads the number to w + 2 digits (0 keeps its digits). Without `force`, a
// reference without a number is left alone. A next number that would not fit in 11
// characters is refused: r is left as it was, the error logged and `noRoom` set.
int64_t IncrRef(StringPtr r, int16_t w, bool force, int32_t k, bool* noRoom = nullptr);
// Rewrites the number at the end of r padded to n digits (0: plain), shortening the
// prefix when the whole would not fit in 11 characters. A reference whose number is 0
// is left as it was.
void FormatReferenceNumber(StringPtr r, int16_t n);
// The number of decimal digits at the end of a reference.
int16_t CountRefNumDigits(ConstStringPtr r);
// A name code that no name has yet, beginning with base.
void AutoUniqueNameStr(ConstStringPtr base, StringPtr code);

class NumberService {
 public:
  NumberService() = delete;

  // The next number of a series, taken from the put-back stack when it holds one of the
  // series, else from the series, which then advances. False (and an empty reference)
  // when the series cannot move past its next number; false, leaving `ref` as it was,
  // for a series not in the table. The bank account names the cheque series' account.
  static bool GetNextReferenceNumberAndIncrement(uint16_t series, StringPtr ref,
                                                 ConstStringPtr bank);
  static bool GetNextReferenceNumberAndIncrementIfShared(uint16_t series, StringPtr ref,
                                                         ConstStringPtr bank);
  static void IncrementReferenceNumberAlways(uint16_t series, ConstStringPtr bank);
  // Gives a number back: to its series when it was the last one issued, else onto the
  // stack.
  static void PutBackReferenceNumberIfShared(uint16_t series, ConstStringPtr ref,
                                             ConstStringPtr bank);
  static bool TryPutBackReferenceNumberOnServer(uint16_t series, ConstStringPtr ref,
                                                ConstStringPtr bank);
  // Makes ref the series' next number and drops the series' put-back entries; a ref that
  // does not end in a digit is refused and logged.
  static bool ChangeSequence(uint16_t series, ConstStringPtr ref, ConstStringPtr bank);
  static void Reset();
  static int32_t RefNumStackSize();
  static void Debug_DumpStack() {}
  // After a restored session: every series continues after the numbers that the
  // transactions from `sequence` on and the newest job used.
  static void RecoverLatestSequenceNumbers(uint32_t sequence);
  // Whether ref has the prefix of the series' next number.
  static bool SameRefNumPrefix(uint16_t series, ConstStringPtr ref, ConstStringPtr bank);

  // The series' next number as text; false for a series not in the table.
  static bool Int_GetNextReferenceNumber(uint16_t series, StringPtr ref, ConstStringPtr bank);
  static void Int_StoreNumber(uint16_t series, ConstStringPtr ref, ConstStringPtr bank);
  // Advances the series by one; false when it cannot (unknown series, no bank account,
  // or no room for the next number).
  static bool Int_IncrementReferenceNumber(uint16_t series, ConstStringPtr bank, bool noShare);
  static bool Int_TryPutBackNumber(uint16_t series, ConstStringPtr ref, ConstStringPtr bank);
};

// Document globals taken for a change: none while documents are never shared.
void* GetSharedGlobals(const char* purpose, int16_t flag);
// Writes the document globals through the session journal.
void PutSharedGlobals(void* value);
