// Look-up in the compiled-in string lists (the table itself is generated from
// resources/strings/ at build time), the P-string handle copy, and the table of built-in
// picture names.
#include "foundation/text/stringlists.h"

#include <cstring>

#include "foundation/text/pstring.h"
#include "platform/memory.h"

namespace {

// Walks the table until the entry whose items are null, so a list with null items ahead of others
// would hide all that follow it. The scan doesn't rely on the entries being in number order, and
// the first of two equal numbers wins.
const tStringList* FindList(const tStringList* table, int16_t list) {
  for (const tStringList* entry = table; entry->items; ++entry)
    if (entry->listNumber == list) return entry;
  return nullptr;
}

struct PictureName {
  const char* key;
  const char* image;
};

// The table is scanned from the top and the first matching key wins, so a new key that differs
// from an earlier one only in ASCII letter case would never be reached.
const PictureName kPictureNames[] = {
    {"sales", "sales"},
    {"purchases", "purchases"},
    {"housekeeping", "housekeeping"},
    {"list", "list"},
    {"add", "add"},
    {"report", "report"},
    {"cal", "cal"},
    {"accounts", "ICON10993"},
    {"products", "ICON10995"},
    {"names", "ICON10997"},
    {"jobs", "ICON10996"},
    {"cash", "ICON10805"},
    {"banking", "ICON10135"},
    {"doc", "ICON10093"},
    {"analysis", "ICON10157"},
    {"chain", "ICON10158"},
    {"form", "ICON10100"},
    {"app", "ICON10094"},
    {"appicon", "ICON32"},
    {"logo", "ICON10090"},
    {"CR", "ICON10102"},
    {"CP", "ICON10103"},
    {"CI", "ICON10104"},
    {"DI", "ICON10105"},
    {"JN", "ICON10106"},
    {"SO", "ICON10107"},
    {"PO", "ICON10108"},
    {"QU", "ICON10109"},
    {"??", "ICON10999"},
    {"enquiry", "ICON10111"},
    {"customer", "ICON10112"},
    {"manual", "ICON10114"},
    {"tutorial", "ICON10115"},
    {"community", "ICON10116"},
    {"help", "ICON10117"},
    {"accenq", "ICON10118"},
    {"reports", "ICON10119"},
    {"fundsxfer", "ICON10120"},
    {"bankrec", "ICON10121"},
    {"qifimport", "ICON10124"},
    {"age", "ICON10129"},
    {"batchrec", "ICON10130"},
    {"swupdate", "ICON10136"},
    {"reminder", "ICON10137"},
    {"statements", "ICON10143"},
    {"bankxfer", "ICON10142"},
    {"allocationrules", "ICON10140"},
    {"backup", "ICON10145"},
    {"indextoreports", "ICON10146"},
    {"padlock", "ICON10147"},
    {"categories", "ICON10131"},
    {"batchpay", "ICON10148"},
    {"budgets", "ICON10149"},
    {"taxrates", "ICON10150"},
    {"bank", "ICON10151"},
    {"overduedebtors", "ICON10152"},
    {"overduecreditors", "ICON10153"},
    {"receivables", "ICON10155"},
    {"payables", "ICON10154"},
    {"greentick", "ICON12099"},
    {"prefs", "ICON10156"},
};

}  // namespace

void GetIndStringFromResource(StringPtr out, int16_t list, int16_t item) {
  GetIndStringFromTable(STRLIST_Resources, out, list, item);
}

void GetIndStringFromTable(const tStringList* table, StringPtr out, int16_t list, int16_t item) {
  // Emptied first, so that each early return below leaves a valid empty P-string.
  out[0] = 0;
  // Bundle string lists are not part of this build; they read as empty.
  if (list >= kFirstBundleStringList) return;
  const tStringList* entry = FindList(table, list);
  // Items count from 1 but the array from 0: with a count of 3, item 3 reads items[2], while items
  // 0 and 4 stop here.
  if (!entry || item < 1 || item > entry->count) return;
  // The cut at 255 is the most a length byte can state, so out needs room for 256 bytes.
  CopyCtoPstr(entry->items[item - 1], out, 255);
}

int16_t GetNumberOfStringsInResource(int16_t list) {
  // Agrees with the look-up, which gives empty text for these lists, so a loop from 1 to the count
  // runs no times.
  if (list >= kFirstBundleStringList) return 0;
  const tStringList* entry = FindList(STRLIST_Resources, list);
  return entry ? entry->count : 0;
}

Handle NewString(ConstStringPtr s) {
  if (!s) return nullptr;
  Handle h = nullptr;
  // The length byte is copied too: "cash" takes 5 bytes and an empty string 1. The caller owns the
  // new handle.
  if (PtrToHand(s, &h, Size(s[0]) + 1) != noErr) return nullptr;
  return h;
}

// Answers a string literal, never null, which the caller must not free.
const char* GetPNGResName(ConstStringPtr key) {
  if (!key) return "";
  for (const PictureName& entry : kPictureNames)
    if (MatchPCStrings(key, entry.key) == 0) return entry.image;
  return "";
}
