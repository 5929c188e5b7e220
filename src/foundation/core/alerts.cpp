// Alerts over the platform's alert backend: the simple and numbered alerts, the yes/no
// question, the delete confirmation, and the message parameters.
#include "foundation/core/alerts.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "foundation/text/stringlists.h"
#include "platform/alert.h"

// While set, _SimpleAlert prints to the console and answers 0, so the yes/no questions come out as
// false.
bool gNoGUI = false;
// A count, not a flag, so that an alert raised while another is showing keeps it above zero until
// both are gone.
int32_t gAlertIsUp = 0;
// Cleared before an alert is shown and set if that one times out, so it has to be read before the
// next alert. Console output leaves it alone.
bool gAlertTimedOut = false;
int32_t alertEventSuppression = 0;
// Holds the help key only while _SimpleAlert runs; both ways out of that function empty it.
char gHelpSearchKey[256] = "";
// Any hook may be unset; each is tested before it is called.
AlertHooks gAlertHooks;

namespace {

// Guards params. Readers copy a text out through GetParamText, so the lock is not held while a
// message is being expanded.
std::mutex paramMutex;
Str255 params[4] = {};

// The fixed replacements of "^4" to "^9".
const char* const kFixedParams[6] = {
    "Quillstack",                      // ^4 product name
    "Quillstack 9 Standard Plug-Ins",  // ^5 standard plug-ins folder
    "Quillstack Custom Plug-Ins",      // ^6 custom plug-ins folder
    "Option",                          // ^7
    "www.vantrel.com",                 // ^8 the maker's web host
    "Quillstack Lumo",                 // ^9 application name
};

// kNoButton is recognised by its address, not by its text.
bool NoButton(const char* title) { return !title || title == kNoButton || !*title; }

// A button title: cut to 32 bytes at a whole character, then expanded.
std::string ExpandedButton(const char* title) {
  // The cut comes before the expansion, so a title with a parameter in it can end up longer than
  // 32 bytes.
  Str255 p;
  CopyCtoPstr(title, p, 32);
  InsertParams(p);
  return PToStd(p);
}

std::string Expanded(const char* text) {
  Str255 p;
  CopyCtoPstr(text ? text : "", p, 255);
  InsertParams(p);
  return PToStd(p);
}

platform::AlertStyle StyleOf(int16_t kind) {
  switch (kind) {
    case 0: return platform::AlertStyle::Critical;
    case 1: return platform::AlertStyle::Informational;
    case 2: return platform::AlertStyle::Warning;
    default: return platform::AlertStyle::Default;
  }
}

// Numbered messages live in five lists; a message's item is its number less the base.
struct MessageList {
  int16_t base;
  int16_t list;
};
// The highest base must come first, because StdAlertText takes the first range whose base lies
// below the number: 120 is item 20 of list 141, while 100 itself is item 50 of list 140.
constexpr MessageList kMessageLists[] = {{200, 153}, {150, 150}, {100, 141}, {50, 140}, {0, 139}};

// The American spellings, replaced in this order.
struct Spelling {
  const char* british;
  const char* american;
};
// Most stems leave out the first letter so that one entry serves both cases: "olour" matches
// "Colour" and "colour". "Enquir" needs two entries because the letter that changes is the first
// one.
constexpr Spelling kAmericanSpellings[] = {
    {"heque", "heck"},       {"ustomise", "ustomize"},
    {"inalise", "inalize"},  {"ecognise", "ecognize"},
    {"ealise", "ealize"},    {"epartmentalise", "epartmentalize"},
    {"isation", "ization"},  {"olour", "olor"},
    {"Enquir", "Inquir"},    {"enquir", "inquir"},
    {"entre", "enter"},      {"nalyse", "nalyze"},
};

// The delete confirmation's nouns and reasons.
constexpr int16_t kDeleteWordsList = 132;

// Standard alert kinds name alert styles by other numbers.
int16_t AlertKindOfStdKind(int16_t kind) {
  switch (kind) {
    case 2: return 0;  // critical
    case 3: return 2;  // warning
    case 4: return 1;  // informational
    // StyleOf has no case for 3, so this gives the default style.
    default: return 3;
  }
}

// An item of a string list as a P-string (empty when there is no such item).
void ListItem(int16_t list, int item, StringPtr out) {
  // Emptied first, so an item number too large for 16 bits leaves an empty string. The item is an
  // int because ConfirmDelete adds 1 or 2 to a 16-bit kind.
  out[0] = 0;
  if (item <= std::numeric_limits<int16_t>::max())
    GetIndStringFromResource(out, list, static_cast<int16_t>(item));
}

// Replaces bytes [at, at + count) of a P-string by the replacement, if it fits in 255.
bool SpliceP(StringPtr s, int at, int count, const char* replacement, int length) {
  // at counts from the length byte, so the first character is at 1. When the result is too long
  // the string is left untouched and the caller decides what to do instead.
  int newLength = s[0] - count + length;
  if (newLength > 255) return false;
  // The tail moves before the replacement is copied in, which would otherwise overwrite it when
  // the text grows. With 5 characters, at = 2 and count = 2, the tail is 5 - 4 + 1 = 2 bytes.
  std::memmove(s + at + length, s + at + count, size_t(s[0] - (at + count) + 1));
  std::memcpy(s + at, replacement, size_t(length));
  s[0] = static_cast<unsigned char>(newLength);
  return true;
}

// Every occurrence, case-sensitively; the search goes on after each replacement.
void AmericanSpellings(StringPtr text) {
  for (const Spelling& spelling : kAmericanSpellings) {
    int british = int(std::strlen(spelling.british));
    int american = int(std::strlen(spelling.american));
    BoyerMooreSearch search(spelling.british, uint32_t(british), false);
    int at = 0;  // offset from the first text byte
    // The length is read again on each pass because replacements may shorten the text. In
    // "Colour", "olour" is found at 1, the text becomes "Color", and at = 0 + 1 + 4 = 5 ends the
    // search.
    while (at < text[0]) {
      int32_t found = search.Find(text + 1 + at, uint32_t(text[0] - at));
      if (found < 0) break;
      // Never longer than the word replaced, so it always fits.
      SpliceP(text, 1 + at + found, british, spelling.american, american);
      at += found + american;
    }
  }
}

// The button, from 0, that Return chooses: the first but for NoYesAlert's question.
size_t gDefaultButton = 0;

}  // namespace

// Shows title and text as they are; callers expand their parameters first. Answers 1, 2 or 3 for
// the chosen button, or 0 when there is no GUI.
int16_t _SimpleAlert(const char* title, const char* text, int16_t kind, const char* helpKey,
                     const char* button1, const char* button2, const char* button3,
                     int32_t timeoutSeconds) {
  if (gAlertHooks.endBusyCursor) gAlertHooks.endBusyCursor();
  // The last byte of the array is never written and stays 0 from its initialisation, so a key that
  // is too long is cut but still terminated.
  std::strncpy(gHelpSearchKey, helpKey ? helpKey : "", sizeof gHelpSearchKey - 1);
  if (gNoGUI) {
    ConsoleOutput("%s %s", title ? title : "", text ? text : "");
    gHelpSearchKey[0] = '\0';
    return 0;
  }

  platform::AlertSpec alert;
  alert.messageText = title ? title : "";
  alert.informativeText = text ? text : "";
  alert.style = StyleOf(kind);
  alert.showsHelp = gHelpSearchKey[0] != '\0';
  alert.timeoutSeconds = timeoutSeconds;
  auto addButton = [&](std::string buttonTitle) {
    platform::AlertButton button{std::move(buttonTitle), ""};
    // The size before the push is the new button's index. This test comes first, so a "Cancel"
    // that is the default gets Return and not Escape.
    if (alert.buttons.size() == gDefaultButton) {
      button.keyEquivalent = "\r";
    } else if (button.title == "Cancel") {
      button.keyEquivalent = "\x1b";
    } else if (!button.title.empty()) {
      // tolower is undefined for negative values other than EOF, which a plain char gives for
      // non-ASCII bytes, hence the cast.
      button.keyEquivalent = std::string(1, char(std::tolower(uint8_t(button.title[0]))));
    }
    alert.buttons.push_back(std::move(button));
  };
  // A title left out leaves no gap: without button1, button2 goes in first and takes index 0.
  if (!NoButton(button1)) addButton(ExpandedButton(button1));
  if (!NoButton(button2)) addButton(ExpandedButton(button2));
  if (!NoButton(button3)) addButton(button3);

  gAlertTimedOut = false;
  ++gAlertIsUp;
  platform::Beep();
  if (gAlertHooks.dimMenusModal) gAlertHooks.dimMenusModal(true);
  int chosen = platform::RunModalAlert(alert);
  // Asked after the alert has closed: if a modal form is still up, the menus must stay dimmed for
  // it.
  bool modalForm = gAlertHooks.modalFormIsUp && gAlertHooks.modalFormIsUp();
  if (gAlertHooks.dimMenusModal && !modalForm) gAlertHooks.dimMenusModal(false);
  --gAlertIsUp;
  if (chosen == platform::kAlertTimedOut) gAlertTimedOut = true;
  gHelpSearchKey[0] = '\0';
  // Every result other than 0 and 2 answers 2, which YesNoAlert reads as no.
  if (chosen == 0) return 1;
  if (chosen == 2) return 3;
  return 2;
}

int16_t SimpleAlert(const char* title, const char* text, int16_t kind, const char* helpKey,
                    const char* button1, const char* button2, const char* button3,
                    int32_t timeoutSeconds) {
  std::string expandedTitle = Expanded(title);
  std::string expandedText = Expanded(text);
  return _SimpleAlert(expandedTitle.c_str(), expandedText.c_str(), kind, helpKey, button1,
                      button2, button3, timeoutSeconds);
}

bool YesNoAlert(const char* title, const char* text, const char* helpKey, const char* yes,
                const char* no, int16_t kind, int32_t timeoutSeconds) {
  return SimpleAlert(title, text ? text : "", kind, helpKey, yes ? yes : "Yes", no ? no : "No",
                     nullptr, timeoutSeconds) == 1;
}

bool NoYesAlert(const char* title, const char* text, const char* helpKey, const char* yes,
                const char* no, int16_t kind, int32_t timeoutSeconds) {
  // The safe answer is the one Return gives.
  struct SecondIsDefault {
    // The destructor puts the default back on every way out, so later alerts have their first
    // button as default again.
    SecondIsDefault() { gDefaultButton = 1; }
    ~SecondIsDefault() { gDefaultButton = 0; }
  } secondIsDefault;
  return YesNoAlert(title, text, helpKey, yes, no, kind, timeoutSeconds);
}

std::string StdAlertText(int16_t number) {
  Str255 message;
  message[0] = 0;
  for (const MessageList& range : kMessageLists) {
    // The last range has base 0 and takes whatever is left, zero and negative numbers included,
    // with the number itself as the item.
    if (number > range.base || range.base == 0) {
      GetIndStringFromResource(message, range.list, static_cast<int16_t>(number - range.base));
      break;
    }
  }
  InsertParams(message);
  return PToStd(message);
}

int16_t StdAlert(int16_t kind, int16_t number) {
  // Expanded once only, so that a parameter holding "^1" or a backslash (a document name,
  // say) shows as it is.
  std::string title = StdAlertText(number);
  return _SimpleAlert(title.c_str(), "", AlertKindOfStdKind(kind), nullptr, nullptr, nullptr,
                      nullptr, 0);
}

bool ConfirmDelete(int16_t kind, int32_t inUse, int32_t deletable) {
  Str255 noun, reason, text;
  ListItem(kDeleteWordsList, kind, noun);
  if (kind == 0 || noun[0] == 0) StdToP("Record", noun);
  // Added in 64 bits so that two large counts cannot overflow. One in use and two deletable make
  // 3, hence the plural.
  if (int64_t(inUse) + deletable >= 2) Pluralise(noun);
  reason[0] = 0;
  // The reasons follow their noun in the list: for kind 5, item 6 when exactly one record is in
  // use, otherwise item 7.
  if (kind != 0) ListItem(kDeleteWordsList, kind + (inUse == 1 ? 1 : 2), reason);

  if (deletable > 0) {
    if (inUse > 0)
      psprintf(text,
               "%d of the selected %#s cannot be deleted because %#s or the records are busy. "
               "Do you want to delete the remaining %d?",
               inUse, noun, reason, deletable);
    else
      psprintf(text, "Are you sure you want to delete the selected %#s?", noun);
    // Drops a UTF-8 character left incomplete at the end of the text.
    UTF8TruncatePartialPstr(text);
    // Without a GUI this is false, so nothing is confirmed for deletion.
    return YesNoAlert(PToStd(text).c_str(), "", nullptr, "Delete", "Don't Delete", 0);
  }
  psprintf(text, "The selected %#s cannot be deleted because %#s or the records are busy", noun,
           reason);
  UTF8TruncatePartialPstr(text);
  SimpleAlert(PToStd(text).c_str(), "", 1);
  return false;
}

int16_t LockFailedAlert(const char*, const char*) { return 1; }
void SuppressAlertEventProcessing() { ++alertEventSuppression; }
void XResetAlertStage() {}
void PostNotification() {}

// A null argument keeps the parameter's earlier text; an empty string clears it.
void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3) {
  std::lock_guard<std::mutex> lock(paramMutex);
  ConstStringPtr given[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i)
    if (given[i]) CopyPString(given[i], params[i]);
}

// Sets all four, since an empty view becomes an empty string and not a null. The lock is left to
// ParamText, because a std::mutex must not be locked twice by one thread.
void SetAlertParams(std::string_view p0, std::string_view p1, std::string_view p2,
                    std::string_view p3) {
  Str255 texts[4];
  std::string_view given[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i) StdToP(given[i], texts[i]);
  ParamText(texts[0], texts[1], texts[2], texts[3]);
}

void GetParamText(StringPtr p0, StringPtr p1, StringPtr p2, StringPtr p3) {
  std::lock_guard<std::mutex> lock(paramMutex);
  StringPtr out[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i)
    if (out[i]) CopyPString(params[i], out[i]);
}

void InsertParams(StringPtr text) {
  // A colon as second character marks a path such as "C:\dir", whose backslashes are kept;
  // elsewhere they become spaces. Decided before any insertion can move the characters.
  bool isPath = text[0] >= 2 && text[2] == ':';
  // Backwards, so that inserted texts are never expanded again.
  for (int i = text[0]; i >= 1; --i) {
    if (text[i] == '\\') {
      if (!isPath) text[i] = ' ';
      continue;
    }
    // A "^" in last place has no digit after it, and reading one would go past the text.
    if (text[i] != '^' || i == text[0] || !std::isdigit(text[i + 1])) continue;
    int digit = text[i + 1] - '0';
    if (digit <= 3) {
      Str255 param;
      GetParamText(digit == 0 ? param : nullptr, digit == 1 ? param : nullptr,
                   digit == 2 ? param : nullptr, digit == 3 ? param : nullptr);
      // An empty parameter, or one that would bring the sum to 254 or more, is not cut; its marker
      // is just removed. For a text of 100 bytes, 153 more go in and 154 do not.
      bool fits = param[0] > 0 && param[0] + text[0] < 254;
      if (!fits || !SpliceP(text, i, 2, reinterpret_cast<const char*>(param + 1), param[0]))
        SpliceP(text, i, 2, "", 0);
    } else {
      const char* fixed = kFixedParams[digit - 4];
      if (!SpliceP(text, i, 2, fixed, int(std::strlen(fixed)))) SpliceP(text, i, 2, "", 0);
    }
  }

  // Choice braces: "{first,second}" keeps the first alternative.
  for (int open = 1; open <= text[0]; ++open) {
    if (text[open] != '{') continue;
    int close = open + 1;
    while (close <= text[0] && text[close] != '}') ++close;
    if (close > text[0]) break;
    // Fewer than three bytes between the braces cannot hold two alternatives and a comma, so they
    // stay as they are.
    if (close - open <= 3) continue;
    int comma = open + 1;
    while (comma < close && text[comma] != ',') ++comma;
    if (comma == close) continue;
    // The later part goes first, as removing the brace would shift the comma: "{file,files}"
    // becomes "{file", then "file".
    SpliceP(text, comma, close - comma + 1, "", 0);
    SpliceP(text, open, 1, "", 0);
    // One choice is resolved per text; further braces stay.
    break;
  }

  if (gCountryCode != kCountryNewZealand && gCountryCode != kCountryAustralia)
    ReplaceGSTWithTaxName(text);
  // Comes last, so the respelling covers inserted texts and the kept alternative as well.
  if (gCountryCode == kCountryUSA) AmericanSpellings(text);
}
