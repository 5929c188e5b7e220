// tRecordLayout: what a cleared record of a table looks like, worked out from its schema
// once: the record's length and where its two- and four-letter codes lie, which a cleared
// record holds as blanks. The open table keeps one, so that a selection made on it, and
// each clear of a record, need not walk the table's fields again.
#pragma once

#include <cstdint>

struct tFileSchema;

struct tRecordLayout {
  static constexpr int kMostBlankCodes = 16;
  const tFileSchema* schema = nullptr;  // the table it was taken from
  uint16_t recordSize = 0;              // header included
  // -1: more codes than the room lists, so that a clear walks the fields.
  int16_t blankCodes = -1;
  uint16_t blankCodeAt[kMostBlankCodes] = {};  // offset - 16
  uint8_t blankCodeWidth[kMostBlankCodes] = {};

  void Take(const tFileSchema& table);
  // The record's fields (recordSize - 16 bytes) as a cleared record holds them.
  void Clear(void* fields) const;
};
