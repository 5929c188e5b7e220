// The trees over the reports folders: the reports browser's tree of the custom and
// standard reports, a sidebar's "Report on selection..." section of the reports about
// its table, and revealing a folder on the desktop.
#pragma once

#include <cstdint>

class CFileSpec;
class CHierList;
class CHierNavList;

// Walks the custom reports folder (when user is set) and then the standard one (when
// standard is set), three folders deep, into the list; names beginning with "~" are left
// out. False, adding nothing, when neither folder exists.
bool BuildReportsHierList(CHierList* list, bool user, bool standard);
// Appends the table's reports section to a sidebar: the heading, then the custom reports
// and the standard ones kept in the table's folders, as rows that print the report.
// Nothing is added while no report engine can print them.
void AddReportsForFileList(int16_t table, CHierNavList* list);
// Shows the folder in the desktop's file manager.
void RevealFolder(CFileSpec* folder);
