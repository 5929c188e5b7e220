// Placeholder until the engine lands.
#include "lists/search/hotjoin.h"

const tJoinDest* const gJoinTable[31] = {};
namespace {
const tJoinDest kNone{nullptr, 0, 0, nullptr, 0, 0, false};
}
const tJoinDest& transactionToProductJoinDest = kNone;

CSelection* HotJoin(ConstStringPtr, StringPtr, CNameTable*) { return nullptr; }
CSelection* Join(CSelection* sel, int16_t, const tJoinJump*) { return sel; }
void FindTransactionsFromDetails(CSelection*, CSelection*) {}
void SelectTransactionsFromDetails(CSelection*, CSelection*) {}
