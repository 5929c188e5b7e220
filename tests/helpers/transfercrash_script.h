// The transfers the transfer crash helper makes, in order, over the transfer tests'
// accounts (tests/posting/transfer_book.h), with the lines each posts: what its tests
// expect to find whole or not at all.
#pragma once

#include <string>
#include <vector>

namespace qs_test {

struct ScriptedTransferLine {
  const char* key;
  double debit, credit;
};

struct ScriptedTransfer {
  const char* reference;
  const char* from;
  const char* to;
  double amountFrom, amountTo;
  std::vector<ScriptedTransferLine> lines;
};

inline const std::vector<ScriptedTransfer> kScriptedTransfers = {
    {"T1", "1000", "1020", 150, 150, {{"1020-", 150, 0}, {"1000-", 0, 150}}},
    {"T2", "1000", "1010", 150, 100,
     {{"1010-", 100, 0}, {"1010-~~DEL", 53.85, 0}, {"4600-", 0, 3.85}, {"1000-", 0, 150}}},
    {"T3", "1010", "1000", 100, 160,
     {{"1000-", 160, 0}, {"1010-", 0, 100}, {"1010-~~DEL", 0, 53.85}, {"4600-", 0, 6.15}}},
    {"T4", "1010", "1030", 100, 80,
     {{"1030-", 80, 0}, {"1030-~~DEL", 80, 0}, {"4600-", 0, 6.15}, {"1010-", 0, 100}, {"1010-~~DEL", 0, 53.85}}},
};

}  // namespace qs_test
