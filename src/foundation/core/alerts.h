// Everything the program shows the user as an alert: the numbered standard alerts, the
// simple alert with up to three buttons, the yes/no question, the delete confirmation,
// and the message parameters "^0" to "^9" that alert texts carry. Alerts are
// application-modal; without a user interface (gNoGUI) nothing is shown, the text is
// logged and every alert answers 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mactypes.h"

extern bool gNoGUI;
extern int32_t gAlertIsUp;           // alerts up now
extern bool gAlertTimedOut;          // the last alert closed by its time-out
extern int32_t alertEventSuppression;  // only grows; idle work stops while non-zero
extern char gHelpSearchKey[256];     // help key of the alert being shown

// Hooks the application layer fills in; each defaults to doing nothing.
struct AlertHooks {
  void (*dimMenusModal)(bool dim) = nullptr;
  bool (*modalFormIsUp)() = nullptr;
  void (*endBusyCursor)() = nullptr;
};
extern AlertHooks gAlertHooks;

// A button title of kNoButton (an all-ones pointer) means no first button.
inline const char* const kNoButton = reinterpret_cast<const char*>(~uintptr_t(0));

// kind: 0 critical, 1 informational, 2 warning, 3 and above the default style.
// Answers 1 for the first button, 3 for the third, 2 for anything else (second button,
// time-out), 0 without a user interface.
int16_t _SimpleAlert(const char* title, const char* text, int16_t kind, const char* helpKey,
                     const char* button1, const char* button2, const char* button3,
                     int32_t timeoutSeconds);
// As _SimpleAlert after expanding "^0"-"^9" in title and text (each cut to 255 bytes).
int16_t SimpleAlert(const char* title, const char* text, int16_t kind = 3,
                    const char* helpKey = nullptr, const char* button1 = nullptr,
                    const char* button2 = nullptr, const char* button3 = nullptr,
                    int32_t timeoutSeconds = 0);
bool YesNoAlert(const char* title, const char* text, const char* helpKey = nullptr,
                const char* yes = nullptr, const char* no = nullptr, int16_t kind = 3,
                int32_t timeoutSeconds = 0);
bool NoYesAlert(const char* title, const char* text, const char* helpKey = nullptr,
                const char* yes = nullptr, const char* no = nullptr, int16_t kind = 3,
                int32_t timeoutSeconds = 0);
// Numbered message n: 1-50 list 139, 51-100 list 140, 101-150 list 141, 151-200 list 150,
// above 200 list 153 (item n less the list's base), placeholders expanded. Kind 2 shows a
// critical alert, 3 a warning, 4 an informational one, any other the default style. A
// message that does not exist is shown empty. Answers as _SimpleAlert.
int16_t StdAlert(int16_t kind, int16_t number);
// The text StdAlert shows for message n, placeholders expanded.
std::string StdAlertText(int16_t number);
// Asks before deleting records of a kind (an item of list 132; 0, or a kind the list has
// no noun for, names them "Record"), given how many cannot be deleted and how many can;
// true to go ahead. When none can be
// deleted it only tells the user why, and answers false.
bool ConfirmDelete(int16_t kind, int32_t inUse, int32_t deletable);
// Record locks always succeed here, so there is never anything to show.
int16_t LockFailedAlert(const char* title, const char* text);
void SuppressAlertEventProcessing();
void XResetAlertStage();
void PostNotification();

// Message parameters.
void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3);
// Sets all four parameters at once (each cut to 255 bytes), so an alert never shows a
// parameter left over from an earlier one; unused ones are empty.
void SetAlertParams(std::string_view p0 = {}, std::string_view p1 = {}, std::string_view p2 = {},
                    std::string_view p3 = {});
void GetParamText(StringPtr p0, StringPtr p1, StringPtr p2, StringPtr p3);
void InsertParams(StringPtr text);
