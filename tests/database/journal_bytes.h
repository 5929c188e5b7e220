// Walking a journal's bytes entry by entry, for tests that damage, cut or rewrite them: the
// ends of its entries, resealing every checksum after a deliberate change, and turning a
// journal of this version into one of the earlier version without checksums.
#pragma once

#include <cstddef>
#include <vector>

#include "database/byteorder.h"
#include "database/journal.h"

namespace qs_test {

// The end of each entry, in order (the last may lie past the bytes of a cut journal).
inline std::vector<size_t> JournalEntryEnds(const std::vector<unsigned char>& bytes, bool checked = true) {
  std::vector<size_t> ends;
  size_t at = 0;
  while (at + kJournalCommonSize <= bytes.size()) {
    tJournalEntry e;
    LoadJournalCommon(&bytes[at], &e);
    if (JournalHeaderSize(e.kind) == 0 || at + JournalHeaderSize(e.kind) > bytes.size()) break;
    LoadJournalHeaderRest(&bytes[at], &e);
    at += JournalEntrySize(e, checked);
    ends.push_back(at);
  }
  return ends;
}

// Every entry's checksum made right again, as a change that damage happens to match would be.
inline void ResealJournal(std::vector<unsigned char>& bytes) {
  size_t from = 0;
  for (size_t end : JournalEntryEnds(bytes)) {
    if (end > bytes.size()) break;
    tJournalEntry e;
    LoadJournalCommon(&bytes[from], &e);
    LoadJournalHeaderRest(&bytes[from], &e);
    uint32_t header = JournalHeaderSize(e.kind), data = JournalKindHasData(e.kind) ? e.words * 2u : 0;
    unsigned char* trailer = &bytes[end - kJournalChecksumSize - kJournalTrailerSize];
    StoreJournalChecksum(JournalEntryChecksum(&bytes[from], header, &bytes[from + header], data, trailer),
                         trailer + kJournalTrailerSize);
    from = end;
  }
}

// The same journal as the earlier version wrote it: no checksums, version 28 in the session
// entries.
inline std::vector<unsigned char> UncheckedJournal(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> out;
  size_t from = 0;
  for (size_t end : JournalEntryEnds(bytes)) {
    if (end > bytes.size()) break;
    size_t start = out.size();
    out.insert(out.end(), bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(end - kJournalChecksumSize));
    if (out[start + 4] == kEntryStartSession || out[start + 4] == kEntryEndSession)
      StoreLittleEndian16(&out[start + 14], kJournalVersionUnchecked);
    from = end;
  }
  return out;
}

}  // namespace qs_test
