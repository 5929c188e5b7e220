// The fixed tables of the searches: the join paths between tables, which relational
// search and Show Related follow, and the fields search-as-you-type tries first.
#pragma once

#include <cstdint>

// One hop: the records of the destination table whose destination field equals the source
// field of a record of the current selection.
struct tJoinJump {
  int8_t sourceField;
  uint8_t destTable;
  int8_t destField;
};

// One destination reachable from a table; an entry of 0 hops ends a table's list.
struct tJoinDest {
  const char* label;  // null: the last hop's table name
  int16_t hopCount;
  uint16_t mask;
  const tJoinJump* hops;
  int32_t command;
  int32_t tab;
  bool offered;
};

// The destinations of each table (31 tables), in order, each list ended by a 0-hop entry.
extern const tJoinDest* const gJoinTable[31];
// The Transaction-to-Product destination, for the transactions list.
extern const tJoinDest& transactionToProductJoinDest;

// The fields a list window's search-as-you-type tries first, by table; empty for most.
struct QuickSearchFields {
  const char* const* names;
  int16_t count;
};
QuickSearchFields QuickSearchFieldsOf(int16_t table);
