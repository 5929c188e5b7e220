// The built-ins that ask the open document questions spanning many records: record
// counts and joined field texts of a search (Find), totals of a field (SumSelection) and
// of an expression over detail lines (SumDetail), ledger balances, movements and budgets
// (GetBalance, GetMovement), off-ledger balances (GetOffBalance), the age between
// periods, currency conversion and formatting, and the privilege and credential tests of
// scripts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CNameTable;
class CParser;
class CSelection;
struct tParamList;
struct tValue;

// The text of `expression` over the selection's current record, its fields named bare.
// Installed by the record-field layer of expressions; a plain field name is answered
// without it. False when the expression fails.
using tRecordExpressionText = bool (*)(CParser* parser, CSelection* selection,
                                       const std::string& expression, std::string* text);
extern tRecordExpressionText gRecordExpressionText;

// Set while a record list sorts by a calculated column: SumSelection then answers 0 at
// once rather than searching for every row.
extern bool gShortCircuitSumSelection;

// The older stored form of a login password: the hexadecimal MD5 digest of its text, in
// place; the empty password stays empty. Still accepted (foundation/passwords.h); new
// passwords are stored as MakePasswordVerifier makes them.
void OneWayEncryptPassword(StringPtr password);

// Waits between failed credential tests; replaceable so that tests do not wait.
extern void (*gAuthenticateDelay)(uint32_t milliseconds);
// The wait after the n-th failure in a row (n from 1): doubling from 250 ms up to 8 s.
uint32_t AuthenticateFailureDelay(uint32_t failures);
// Forgets the failures counted so far.
void ResetAuthenticateFailures();

// The last search of GetBalance and GetMovement, remembered for their repeated-search
// warning.
void ForgetLastLedgerSearch();

// Inserts the functions that only scripts may call into the scripting language's name
// table: Authenticate and the reference numbers.
void InsertScriptQueryFunctions(CNameTable* table);

void Fn_Find(CParser* parser, tParamList* arguments, tValue* result);
void Fn_SumSelection(CParser* parser, tParamList* arguments, tValue* result);
void Fn_SumDetail(CParser* parser, tParamList* arguments, tValue* result);
void Fn_GetBalance(CParser* parser, tParamList* arguments, tValue* result);
void Fn_GetMovement(CParser* parser, tParamList* arguments, tValue* result);
void Fn_GetOffBalance(CParser* parser, tParamList* arguments, tValue* result);
void Fn_AgeByPeriod(CParser* parser, tParamList* arguments, tValue* result);
void Fn_CurrencyConvert(CParser* parser, tParamList* arguments, tValue* result);
void Fn_CurrencyFormat(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Allowed(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Authenticate(CParser* parser, tParamList* arguments, tValue* result);
