// The two checks of the Diagnostics window that look below the records, at the document
// file itself: the blocks (their kinds, the numbering of each table's blocks, the slot
// numbers of fixed-slot records, the free space of packed blocks, the free-block chain)
// and the indexes (every indexed value of every live record has its entry, pointing back
// at that record). Neither changes the document; bad indexes are mended by a reindex, which
// a save asks of the next open once the index check has found them (gIndexesFoundBad).
//
// A damaged document is exactly what these are run on: every block is read without the
// checksum alert, every count, offset and number read from a block is checked before it
// is used, and damage is a line in the log and the error verdict, never the end of the
// program.
#pragma once

class CFileSys;
class MDiagnosticFeedback;

// Checks every block of the open document's file (gIFS). Reports through the feedback,
// sets and clears its holdLog, reads its verbose and tests Stopped after every block.
void DoBlockIntegrity(MDiagnosticFeedback* feedback);

// Checks the indexes of the given file system (the open document's). The caller sets the
// progress maximum to the number of blocks; Stopped is tested after every block.
void DoIndexIntegrity(MDiagnosticFeedback* feedback, CFileSys* fileSys);
