// MNameSpace, the name provider behind every expression editor: the object that knows
// which names an expression written in its context may use. The editor asks it for sample
// variables to check a text against, for the names it offers in its list, and whether an
// unknown name is an error or only a warning.
#pragma once

class CNameTable;
class CFieldList;

class MNameSpace {
 public:
  virtual ~MNameSpace() = default;
  // Inserts the names, with sample values, into the table; the flag is the caller's.
  virtual void AddNamesToNameTable(CNameTable* table, unsigned char flag) = 0;
  // Appends the names the editor offers for picking.
  virtual void AddNamesToStringList(CFieldList* list) = 0;
  // True: an unknown name refuses the expression; false: it is only a warning.
  virtual bool Strict() = 0;
  // The expression editor the provider served has closed.
  virtual void ExpressionDialogClosed() {}
};
