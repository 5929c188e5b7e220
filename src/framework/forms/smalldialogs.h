// The framework's small modal forms, each run on a record its caller owns: the document
// password prompt, the print preview's page prompt, the log's memo prompt, and the long-text
// editors. Each reads its record in Before and writes it back in After, which runs only
// when the form is accepted.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"
#include "framework/forms/form.h"

class CXEditText;

// The password prompt (6943): 2 the password, 3 show password, 6 remember in keyring, 7 the
// prompt. The password never reaches scripts and is wiped from the field when the form goes.
struct PasswordRecord : CObject {
  std::string password;  // at most kPasswordLimit characters
};
class CAccess : public CForm {
 public:
  static constexpr int16_t kForm = 6943;
  static constexpr int32_t kPasswordLimit = 29;
  static std::string prompt;   // shown the next time the prompt opens, then cleared
  static bool addToKeychain;   // the keyring box when the prompt was last accepted
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void Dispose() override;

 private:
  CXEditText* Field();
  PasswordRecord* record_ = nullptr;
};
// Asks for the document's password with the prompt; false when cancelled. remember: the
// user asked for it to be kept in the keyring. Fits the login's askPassword hook.
bool AskDocumentPassword(std::string& typed, bool& remember);

// The page prompt (3002): 1 the title, 4 the page number, 1 to the page count.
struct GotoPageRecord : CObject {
  int32_t pageCount = 0;
  int32_t page = 0;  // in and out
  std::string title;  // empty: none
};
class CGotoPage : public CForm {
 public:
  static constexpr int16_t kForm = 3002;
  void Before(CObject* data) override;
  void After() override;

 private:
  GotoPageRecord* record_ = nullptr;
};

// The memo prompt (12888): three lines of at most 15 characters (2, 5, 6); OK (4) only
// once the first holds text.
struct MemoRecord : CObject {
  std::string lines[3];
};
class CGetMemo : public CForm {
 public:
  static constexpr int16_t kForm = 12888;
  static constexpr int32_t kLineLimit = 15;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;

 private:
  MemoRecord* record_ = nullptr;
};

// The long-text editor (18955): item 1 takes up to 1020 bytes with Return starting a new
// line; its help-text variant (28925) adds a short field (5) of at most 10 characters.
struct TextRecord : CObject {
  std::string text;
  int32_t selStart = 0;  // in and out, in characters
  int32_t selEnd = 0;
  std::string shortText;  // the help-text variant's short field
};
class CTextWindow : public CForm {
 public:
  static constexpr int16_t kForm = 18955;
  static constexpr int32_t kTextLimit = 1020;
  void Before(CObject* data) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void ItemHit(int16_t item) override;
  void After() override;

 protected:
  TextRecord* record_ = nullptr;
};
class CHelpTextWindow : public CTextWindow {
 public:
  static constexpr int16_t kForm = 28925;
  static constexpr int32_t kShortLimit = 10;
  void Before(CObject* data) override;
  void After() override;
};
