// The one registry of list windows. Each list window class registers here once: the
// command that opens it, the table or kind of list it shows, and its maker. The registry
// alone gives those commands their makers, keeps one window of each class (a second
// command brings the open one forward), and answers for the open list windows wherever
// the rest of the program asks after them: change notices, navigator and hot-link verbs,
// and scripts counting a list's records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CForm;
class CSelection;
enum class tListWindow : int16_t;

// What the registry asks of an open list window. A list window class derives from its
// form class and from this; the window leaves the registry when it is destroyed.
class ListWindow {
 public:
  ListWindow() = default;
  ListWindow(const ListWindow&) = delete;
  ListWindow& operator=(const ListWindow&) = delete;
  virtual ~ListWindow();

  virtual CForm* Form() = 0;
  // The list's own selection, which the window keeps; null while it has none.
  virtual CSelection* Selection() = 0;
  // The record list: its highlighted rows and all the rows it shows.
  virtual int32_t HighlightedCount() = 0;
  virtual int32_t RowCount() = 0;
  // Highlights the record of that record number alone and scrolls it into view.
  virtual void HighlightRecord(int32_t recordNumber) = 0;
  // Draws the rows again after the selection changed underneath.
  virtual void Redraw() = 0;
  // A command to the list pane: highlight all (3006), contents changed (108739).
  virtual void PaneCommand(int32_t command) = 0;
  // A command to the window: new record (3008), close (4). The form's by default.
  virtual void WindowCommand(int32_t command);
  // Tabbed lists choose a tab by its command or its name; other lists have none.
  virtual void SelectTab(int32_t /*tabCommand*/) {}
  virtual void SelectTabNamed(const std::string& /*name*/) {}

  // What the searches ask of the window. The records it has found ("*Found"): its
  // selection by default. Its highlighted records ("*Highlight"): none by default.
  virtual void CopyFound(CSelection* into);
  virtual void CopyHighlighted(CSelection* into);
  // Makes `sel` (of the window's table) hold the records of the current tab: every record
  // of the table for a list without tabs.
  virtual void PerformTabSearch(CSelection* sel);
  // Whether a filter narrows what the window shows (its filter pop-up off its first item).
  virtual bool FilterChosen() { return false; }
  // The window's panes went with a window destroyed from outside the program: the form
  // lets go of them before it goes itself.
  virtual void ForgetPanes() {}

  // Show Related's answer: `related` (of the window's table, the caller's) highlighted
  // among the records of the tab of `tabCommand`, or shown alone in it (Find). A tab
  // command of 0 keeps the current tab. A list window class overrides both; by default
  // only the tab is chosen.
  virtual void SelectMatchingRecords(int32_t tabCommand, CSelection* related);
  virtual void FindMatchingRecords(int32_t tabCommand, CSelection* related);
};

// Makes and opens the window of the command; null when it did not open.
using ListWindowMaker = std::function<ListWindow*(int32_t command)>;

// Registers a list window class for the command, as the list of a table (its plain list,
// 10000 + table, or another list of that table's records) or as one of the kinds the
// change notices name. A command or a kind registered twice is a fault of the program.
void RegisterListWindow(int32_t command, int16_t table, ListWindowMaker maker);
void RegisterListWindow(int32_t command, tListWindow kind, ListWindowMaker maker);

// The window, or null when it was destroyed from outside the program (a window manager's
// kill), its form then gone as a close would have taken it.
ListWindow* LivingListWindow(ListWindow* window);

// Whether a list window class is registered for the command.
bool ListWindowRegistered(int32_t command);
// The open window of the command, or null.
ListWindow* OpenListWindow(int32_t command);
// The open window of the kind, or null.
ListWindow* ListWindowOfKind(tListWindow kind);
// The open list window over the table's records, the most recently opened first: a window
// registered for the table, or any other whose selection is of it. Null for none.
ListWindow* ListWindowOfTable(int16_t table);

// Points the change notices, the navigator's list verbs and the scripts' record counts at
// the registry. The program does it once at start.
void InstallListWindows();
// Forgets every registration and open window, and the hooks (tests).
void ClearListWindows();
