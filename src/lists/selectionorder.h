// A sorted list's selection kept in order as records join it, and a few fields of chosen
// members read straight from the packed records: what a list needs to take in a saved
// record or total its highlighted rows without sorting or reading every record whole.
#pragma once

#include <cstdint>

#include "database/selection.h"

class CSet;

// The order a list sorted its selection in: up to two fields of its own table, each with
// its direction; no fields for the order of the selection's key alone.
struct tSelectionOrder {
  int16_t count = 0;
  int16_t fields[2] = {};
  tDirection directions[2] = {kAscending, kAscending};
};

// Puts the live record into the selection where a sort in that order would place it,
// equal values ordered as the sort orders them (by record number, in the direction of
// the selection's walk when it follows a key). A selection walked in the field's own
// index takes it there when few members lie past it (counted through the index); any
// other is tabulated and searched. Its list position, or -1 with nothing changed when it
// cannot be placed (already a member, no such record, a field the table lacks).
int32_t InsertInOrder(CSelection* selection, const tSelectionOrder& order, int32_t recordNumber);

// Reads the listed fields (4 onward) of the members at the positions (walk positions of
// the selection) from the packed records as they lie, each record's fields decoded into
// image (the selection's record buffer) and the visitor called; it answers false to stop
// (the answer is then true). False, having visited nothing or not every position, when
// the table is not packed, a position lies outside or a record cannot be read: the caller
// then reads the records whole.
using MemberFieldsVisitor = bool (*)(uint32_t recordNumber, void* reference);
bool ReadFieldsAtPositions(CSelection* selection, const CSet& positions, const int16_t* fields, int count,
                           void* image, MemberFieldsVisitor visit, void* reference);
