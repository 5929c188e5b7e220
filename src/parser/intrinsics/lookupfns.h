// Looking up one field of one record by its code (Lookup, and the services under it that
// report variables and enquiries use too), and the labels a document gives its fields
// (FieldLabel).
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CParser;
struct tParamList;
struct tValue;

// "Table.Field" to numbers, -1 for either not found; a reference without "." gives 0 and
// 0. A Detail field may be named with or without its "Detail." prefix.
void FindFileAndFieldNum(ConstStringPtr reference, int16_t* table, int16_t* field);
// The field of the record with the code into the buffer, raw as the table stores it;
// answers the length (the buffer's first byte unless the table says otherwise). A code
// that finds no record leaves the buffer as it was.
int32_t LookupByNameEx(int16_t table, int16_t field, ConstStringPtr code, void* buffer,
                       int32_t size);
int32_t LookupByName(int16_t table, int16_t field, ConstStringPtr code, void* buffer);
// Joins a buffer of four 256-byte P-string slots in place into one NUL-terminated text;
// answers its length.
int32_t DecodeQuadPStringsInPlace(unsigned char* buffer);

// The document's own label of a category, custom, user, analysis or sell-price field
// (empty when it gives none), from its globals; installed while a document is open.
using tDocumentFieldLabel = void (*)(int16_t table, int16_t field, StringPtr label);
extern tDocumentFieldLabel gDocumentFieldLabel;
// The name of contact role n; installed by the names layer.
using tContactRoleName = void (*)(int16_t role, StringPtr name);
extern tContactRoleName gContactRoleName;
// The three texts of the newest audit-log entry of an event; false when there is none.
// Installed by whoever keeps the open document's log; null, the Log table answers nothing.
using tLastLogInfo = bool (*)(uint32_t event, StringPtr info1, StringPtr info2, StringPtr info3);
extern tLastLogInfo gLastLogInfo;
// Whether the document keeps a label for the field (the fields gDocumentFieldLabel answers).
bool HasDocumentLabel(int16_t table, int16_t field);

void Fn_Lookup(CParser* parser, tParamList* arguments, tValue* result);
// Lookup of two text constants of a call, into `result` (the number 1 on entry), as
// Fn_Lookup answers them: what the texts alone decide is worked out once for the texts and
// kept. False, having changed nothing, when either is not a text.
bool LookupWithConstantTexts(CParser* parser, const tValue* code, const tValue* reference,
                             tValue* result);
void Fn_FieldLabel(CParser* parser, tParamList* arguments, tValue* result);
