// The Statement marks the reconciliation writes on the account's detail lines: Save for
// later and finalising walk the candidates once, in record order, and write only the lines
// whose mark changes.
#pragma once

#include <cstdint>
#include <functional>

#include <map>

class CList;
class CSelection;

inline constexpr uint8_t kSaveForLaterKind = 9, kFinaliseKind = 10;
// Progress messages: saving for later, the marks before posting, the finalised marks.
inline constexpr int16_t kSaveForLaterMessage = 29, kUnpostedMarksMessage = 56, kFinalMarksMessage = 24;

// Locks, reads and writes every candidate whose mark differs from mark(record number).
// Throws what the record layer throws; the caller's database transaction undoes it.
void WriteBankRecMarks(CSelection* candidates, int16_t message, const std::function<int32_t(int32_t)>& mark);

// Record number to position from 1 of the reconciliation's statement items (tick order).
std::map<int32_t, int32_t> BankRecPositions(const CList& items);
