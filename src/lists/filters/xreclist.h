// CXRecList, a record list pane embedded in a form by item number whose record list is of a
// class given by number (a list pane class of the window factory), so that one form can
// show accounts, products or any table in the list that suits them. CZRecList is the same
// pane with a size box and without a border.
#pragma once

#include <cstdint>

#include "lists/reclist.h"

class CXRecList : public CRecList {
 public:
  // In place of the form's item: the selection (not owned) through the record (owned by the
  // list), the columns of the column set, rows of the pane class's record list.
  void IXRecList(CForm* form, int16_t columnSet, CSelection* selection, int16_t item, int16_t paneClass,
                 CRecord* record);
  // The pane class's record list; a plain one (logged) when the class makes none.
  CRecordList* MakeRecordList() override;

  int16_t paneClass = 0;
};

class CZRecList : public CXRecList {
 public:
  void IZRecList(CForm* form, int16_t columnSet, CSelection* selection, int16_t item, int16_t paneClass,
                 CRecord* record);
};

// The pane class of the plain record list.
inline constexpr int16_t kPlainRecordListClass = 14;
