// Built-ins through which scripts change single records of the open document or ask it for
// a fresh code: a ledger's budget for a period, a transaction's has-image flag, and a name
// code that no name uses yet.
#pragma once

#include "parser/values.h"

class CParser;

// SetBudget(budget letter "A" or "B", account code, date, amount): stores the amount,
// rounded to a whole number, as the budget of the date's period in the account's ledger
// without department (or the one its code names). Answers 0.
void Fn_SetBudget(CParser* parser, tParamList* arguments, tValue* result);
// SuggestNameCode(name): a name code built from the name's first three characters that
// no name has yet.
void Fn_SuggestNameCode(CParser* parser, tParamList* arguments, tValue* result);
// SyncTransactionImage(sequence number): sets the transaction's has-image flag when its
// image file exists and clears it when not; answers 1 or 0, or error 24 when the
// transaction cannot be found or locked.
void Fn_SyncTransactionImage(CParser* parser, tParamList* arguments, tValue* result);
