// For tests: told each time the session journal has been flushed at the end of a top-level
// operation (its durability point), so that a crash test can stop the process just after
// one. The program sets none.
#pragma once

extern void (*gJournalFlushed)();
