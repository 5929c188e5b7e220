// The compiled-in string lists: alert messages, progress texts, record kind names, script
// error texts and the program's other numbered vocabulary, fetched by list number and
// item number (items count from 1). The texts are authored in resources/strings/ and
// compiled in at build time. Also the names of the built-in PNG images.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// One compiled-in list: its number, its item count and its NUL-terminated UTF-8 texts.
struct tStringList {
  int16_t listNumber;
  int16_t count;
  const char* const* items;
};

// Ordered by list number and ended by an entry whose items are null.
extern const tStringList STRLIST_Resources[];

// Lists from this number up are string-list resources of the application bundle.
constexpr int16_t kFirstBundleStringList = 3000;

// The item as a P-string of at most 255 bytes, cut on a whole UTF-8 character; the empty
// text for an item or list that does not exist.
void GetIndStringFromResource(StringPtr out, int16_t list, int16_t item);
// The same look-up in a given table, ended as STRLIST_Resources is.
void GetIndStringFromTable(const tStringList* table, StringPtr out, int16_t list, int16_t item);
// The item count of a compiled-in list; 0 when there is no such list.
int16_t GetNumberOfStringsInResource(int16_t list);

// A new platform handle holding a copy of the P-string (length byte included); null for
// a null argument or when memory fails.
Handle NewString(ConstStringPtr s);

// The image name of a built-in picture key, compared ignoring ASCII letter case; the
// empty text when the table does not hold the key.
const char* GetPNGResName(ConstStringPtr key);
