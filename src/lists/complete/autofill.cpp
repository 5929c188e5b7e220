// The auto-fill entry points: what entry windows call as the user types into a code field
// (a table's completion), an account field (accounts, then ledgers after the '-'), a
// history field, and an e-mail field (completed in place from the address book).
#include "lists/complete/autofill.h"

#include <algorithm>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/bureaucrat.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autocomplete.h"
#include "model/records/record.h"
#include "schema/schema.h"

// Offers completions for the text in a field, by two routes. Table, account and history fields go
// through a floater: the text is read, the floater is removed when no completion is due, and
// otherwise it is set up for the source and its matcher given the text. E-mail fields are
// completed in place from an address book that is built on first use and kept in this file's
// globals until ForgetAddressBook. There the first address beginning with the typed word replaces
// it, with the untyped rest selected.
AddressBookHooks gAddressBookHooks;

namespace {

constexpr int16_t kNameEmail = 53;
constexpr int16_t kNameEmail2 = 59;
constexpr size_t kEmailWordLimit = 60;

std::string gAddressBook;
// Kept apart from the text because a book can be empty; testing the text alone would rebuild such
// a book on every call.
bool gAddressBookBuilt = false;

// Completion is offered in a field entered empty, or typed back to one character since.
bool MayComplete(CXEditText* field) { return field->freshEntry != 0 && !field->exiting; }

bool IsWordBreak(char c) { return c == ' ' || c == ',' || c == ';'; }

// Byte offset of character n (from 0) of a UTF-8 text, and back.
size_t ByteOfChar(const std::string& text, int32_t n) {
  // Steps over whole characters by skipping continuation bytes (10xxxxxx): after one two-byte
  // letter, character 1 is at byte 2. An n past the end gives the text's size.
  size_t at = 0;
  for (int32_t i = 0; i < n && at < text.size(); ++i) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

int32_t CharOfByte(const std::string& text, size_t byte) {
  int32_t n = 0;
  for (size_t i = 0; i < byte && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// Carriage returns inside an address become blanks because they separate the book's entries; an
// address of nothing but blanks adds no entry.
void AppendAddress(std::string& book, std::string address) {
  for (char& c : address)
    if (c == '\r' || c == '\n' || c == '\t' || c == '\v') c = ' ';
  size_t first = address.find_first_not_of(' ');
  if (first == std::string::npos) return;
  size_t last = address.find_last_not_of(' ');
  book += '\r';
  book.append(address, first, last - first + 1);
}

}  // namespace

void AutoFill(CXEditText* field, CSelection* selection, int16_t, std::string filter) {
  if (!field) return;
  field->entryFlags |= kEditAtTabs;  // an '@' at the end moves on, to the choices
  if (!(field->entryFlags & kEditModified) || !gGlobals.app.autoComplete) return;
  Str255 text;
  field->GetPString(text, 32);
  // text[0] is the length of the P-string, so text[text[0]] is its last byte.
  if (!selection || text[0] == 0 || text[text[0]] == '@' || !MayComplete(field)) {
    KillAutoCompletionFloater();
    return;
  }
  InstantiateAutoCompletionFloater(field, selection->FileNum(), std::move(filter));
  if (CAutoComplete* matcher = TheAutoComplete()) matcher->UpdateMatches(text);
}

void AutoFillAcctOrAccDept(CXEditText* field, unsigned char minusContinues) {
  if (!field) return;
  Str255 text;
  field->GetPString(text, 32);
  if (Position(text, '-', 1) == 0) {
    AutoFill(field, gAccounts, 4, GetUserSecFilterStr());
    if (minusContinues)
      if (CAutoComplete* matcher = TheAutoComplete(); matcher && matcher->field == field)
        matcher->accountMode = true;
    return;
  }
  field->freshEntry = 1;  // the department part completes afresh
  AutoFill(field, gLedgers, 4, GetUserSecFilterStr());
}

void AutoFillHistory(CXEditText* field, int16_t source, const char* filter) {
  if (!field) return;
  Str255 text;
  field->GetPString(text, 256);
  // Sources outside -3 to -1 are no history kinds and take the floater away, as an emptied field
  // does.
  if (!gGlobals.app.autoComplete || text[0] == 0 || !MayComplete(field) || source > -1 || source < -3) {
    KillAutoCompletionFloater();
    return;
  }
  InstantiateAutoCompletionFloater(field, source, filter ? filter : "");
  if (CAutoComplete* matcher = TheAutoComplete()) matcher->UpdateMatches(text);
}

std::string GetAddressBook() {
  std::string book;
  // Without an open document the names are skipped and the book holds the system's addresses
  // alone.
  if (CSelection* names = gIFS ? CSelection::New(kNameFile, "") : nullptr) {
    names->AllRecords();
    CRecord* record = MakeNativeRecord(kNameFile);
    record->IRecord(names);
    for (int32_t i = 0; i < names->RecordsInSelection(); ++i) {
      if (!record->ReadAtIndex(i)) continue;
      Str255 address;
      record->Fetch(kNameEmail, address);
      AppendAddress(book, PToStd(address));
      record->Fetch(kNameEmail2, address);
      AppendAddress(book, PToStd(address));
    }
    record->Dispose();  // and the selection
  }
  if (gAddressBookHooks.systemAddresses) {
    std::string system = gAddressBookHooks.systemAddresses();
    size_t at = 0;
    while (at < system.size()) {
      // Either line end separates addresses; a CR LF pair yields an empty piece, which
      // AppendAddress drops.
      size_t end = system.find_first_of("\r\n", at);
      if (end == std::string::npos) end = system.size();
      AppendAddress(book, system.substr(at, end - at));
      at = end + 1;
    }
  }
  return book;
}

void ForgetAddressBook() {
  gAddressBook.clear();
  gAddressBookBuilt = false;
}

void AutoFillEmail(CXEditText* field) {
  if (!field || !gGlobals.app.autoCompleteEmails || CBureaucrat::GetGopher() != field) return;
  if (!gAddressBookBuilt) {
    gAddressBook = GetAddressBook();
    gAddressBookBuilt = true;
  }
  // Completing after a deletion would put back what the user has just removed.
  if (gLastKeyWasDelete) return;
  std::string text = field->GetString();
  if (text.empty()) return;
  int32_t selStart = 0, selEnd = 0;
  field->GetSelect(selStart, selEnd);
  // The selection counts characters while the string is indexed in bytes, hence the conversions
  // here and below.
  size_t caret = ByteOfChar(text, selStart);
  size_t start = caret;
  while (start > 0 && !IsWordBreak(text[start - 1])) --start;
  size_t end = caret;
  while (end < text.size() && !IsWordBreak(text[end])) ++end;
  // Only the part before the caret is looked up, but the word up to end is what gets replaced.
  std::string word = text.substr(start, caret - start);
  if (word.empty()) return;
  if (word.size() > kEmailWordLimit) word.resize(kEmailWordLimit);
  // Every address follows a carriage return, the first one too.
  std::string key = "\r" + FoldLettersASCII(word);
  // Folding A to Z changes no lengths, so an offset found in the folded copy is valid in
  // gAddressBook, which keeps the original capitals.
  std::string folded = FoldLettersASCII(gAddressBook);
  size_t found = folded.find(key);
  if (found == std::string::npos) return;
  size_t addressEnd = gAddressBook.find('\r', found + 1);
  if (addressEnd == std::string::npos) addressEnd = gAddressBook.size();
  std::string address = gAddressBook.substr(found + 1, addressEnd - found - 1);
  // A longer address would not fit the Str255 used for the insertion.
  if (address.size() > 255) return;
  int32_t wordStart = CharOfByte(text, start);
  // Selecting the word first makes the insertion replace it.
  field->SetSelect(wordStart, CharOfByte(text, end));
  Str255 insert;
  StdToP(address, insert);
  field->InsString(insert);
  field->SetChanged(true);
  std::string now = field->GetString();
  int32_t typedEnd = wordStart + CharOfByte(address, word.size());
  int32_t addressChars = wordStart + CharOfByte(address, address.size());
  // The rest is selected so that further typing overwrites it: for a word starting at character 5
  // with 2 typed and an address of 12, that is 7 to 17. The length test covers a field that took
  // less than the whole address.
  if (CharOfByte(now, now.size()) >= addressChars) field->SetSelect(typedEnd, addressChars);
}
