// Methods of name and product records in expressions: a formula over names asks for a
// contact by role (GetContactForRole), one over products for stock and stocktake counts
// at a location, a price level's net price and the unpromised stock of a batch. Each is
// an object function bound to the record, so it answers for the record's current image;
// a table built with a prefix names them "prefix.Method".
#pragma once

#include "parser/values.h"

class CNameTable;
class CParser;
class CRecord;
class CVariable;

// Inserts the methods of the record's table (none for tables without methods), bound to
// the record and, when given, to the variable that stands for it (a report's loop
// variable). `prefix` (a P-string or null) qualifies their names.
void AddRecordMethods(CNameTable* table, CRecord* record, const unsigned char* prefix,
                      CVariable* variable = nullptr);

// Whether the implementation is one of the methods below: calls of them are never folded
// into constants.
bool IsRecordMethod(tBuiltInFunction implementation);

// The methods; each finds its record through the parser's pending call and answers error
// 26 when that is no record of its table.

// (mask [, field]): with no field, the e-mails of the contacts of the role mask; "*",
// every field of them; a Contacts field name, that field of the first contact found.
void FnGetContactForRole_Method(CParser* parser, tParamList* arguments, tValue* result);
// (location): the stocktake's counted and starting quantities of every batch there.
void FnGetLocNewQty_Method(CParser* parser, tParamList* arguments, tValue* result);
void FnGetLocQty_Method(CParser* parser, tParamList* arguments, tValue* result);
// (location): the stock on hand there; an empty location is the stock held at none.
void FnGetSOHForLocation_Method(CParser* parser, tParamList* arguments, tValue* result);
// (price code): the net unit price of the level, price A unless one letter A to F.
void FnSellPriceForPriceCode_Method(CParser* parser, tParamList* arguments, tValue* result);
// (identifier, location, transaction sequence number or 0): the batch's stock at the
// location not promised to incomplete sales orders other than that transaction's.
void FnAvailForBatch_Method(CParser* parser, tParamList* arguments, tValue* result);
