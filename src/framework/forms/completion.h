// The completion matcher an edit field consults while the user types a code, a name or a
// description: the entry aids of the lists fill it in. One matcher at a time, serving one
// field; the field takes its highlighted match on leaving, hands it the vertical arrows,
// and in account mode takes the match on '-' to go on with a department.
#pragma once

#include <string>

class CXEditText;

class MCompletionMatcher {
 public:
  virtual ~MCompletionMatcher() = default;
  // The field the matcher serves.
  virtual CXEditText* CompletingField() const = 0;
  // Whether the floater is on screen.
  virtual bool IsShowing() const = 0;
  // Up and down arrows (30, 31) move the highlight; true when the key was taken.
  virtual bool DoKey(char key) = 0;
  // The highlighted match; empty when the floater is hidden or nothing is highlighted.
  virtual std::string GetSelectedMatch() = 0;
  // '-' takes the highlighted account and goes on with its department.
  virtual bool InAccountMode() const = 0;
};

// The matcher of the current field, null when none.
extern MCompletionMatcher* gAutoComplete;

// Closes the floater (gWindowHooks.closeAutoCompletion); nothing when none is installed.
void CloseAutoCompletion();
