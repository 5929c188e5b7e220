// CSticky, the record class of the Stickies table: a short note attached to a record of
// another table (an account, a name, a product, a job, a transaction or a job sheet entry),
// known by that table's number and the record's sequence number.
#pragma once

#include <cstdint>

#include "model/records/record.h"

class CSticky : public CRecord {
 public:
  enum : int16_t {
    kFileNumField = 4,
    kColourField = 5,
    kUserField = 6,
    kOwnerSeqField = 7,
    kMessageField = 8,
    kFlagsField = 9,
    kEditMarkField = 10,  // "#": emptied when the note is edited
  };
  // Flags: shown in the first and in the second context of the entry windows.
  static constexpr int16_t kFirstContext = 1;
  static constexpr int16_t kSecondContext = 2;
  static constexpr int16_t kColours = 5;

  CSticky();
  // A new note shows in both contexts.
  void New() override;
};
