// Relational search: chains of bracketed terms ("[Name:City = \"Leeds\"][Transaction]")
// searched and joined table after table along the fixed join paths, with a small stack of
// selections for unions ("+") and intersections ("*").
#pragma once

#include <cstdint>

#include "lists/search/searchtables.h"
#include "platform/mactypes.h"

class CNameTable;
class CSelection;

// The selection the chain of terms in `text` gives (the caller's), or null after logging
// why. `remainder` (may be null) receives the text after the last term.
CSelection* HotJoin(ConstStringPtr text, StringPtr remainder, CNameTable* nameTable);
// `sel` carried along `count` hops: a new selection, or `sel` itself for a count below 1.
CSelection* Join(CSelection* sel, int16_t count, const tJoinJump* hops);
// The transactions of the detail lines (replacing what `transactions` held).
void FindTransactionsFromDetails(CSelection* transactions, CSelection* details);
void SelectTransactionsFromDetails(CSelection* details, CSelection* transactions);
// The MD5 digest of the text's characters as 32 lowercase hexadecimal digits.
void MD5Str(ConstStringPtr text, StringPtr out);
