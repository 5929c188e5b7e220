// The journal's restore window as the program shows it with windows: a question over the
// operations the journal of an unfinished session holds. Restore replays them, Discard
// (confirmed, since they are lost) throws the journal away, Cancel leaves it for the next
// opening and the document unopened. The rollback window is not shown yet: a rollback is
// cancelled.
#pragma once

class JournalWindowBackend;

// The backend the shell installs for the journal's windows.
JournalWindowBackend& RestoreQuestionWindows();
