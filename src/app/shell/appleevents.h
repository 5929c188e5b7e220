// The application's Apple events: the dispatch by class and id behind
// CQuillApp::DoAppleEvent, the 'Eval' and 'calP' handlers of the application's own class,
// the reply helpers, and the error texts of list 152. What an event carries comes from
// another process; a parameter that cannot be read as its handler needs answers -1700.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CAppleEvent;
struct AEDesc;

inline constexpr OSType kQuillEventClass = MakeFourCC("QSAP");
inline constexpr OSType kCoreEventClass = MakeFourCC("aevt");
inline constexpr OSType kMiscEventClass = MakeFourCC("misc");
inline constexpr OSType kURLEventClass = MakeFourCC("GURL");
inline constexpr OSType kSystemEventClass = MakeFourCC("syso");
inline constexpr OSType kErrorStringKeyword = MakeFourCC("errs");
inline constexpr OSType kErrorNumberKeyword = MakeFourCC("errn");
inline constexpr OSType kInternationalTextType = MakeFourCC("itxt");

// Event results beside the Apple Event Manager's own.
inline constexpr OSErr kAEModalUpErr = 500;
inline constexpr OSErr kAEUserWouldNotQuitErr = 505;
inline constexpr OSErr kAENoDocumentErr = 506;
inline constexpr OSErr kAEPrivilegeErr = 510;
inline constexpr OSErr kAENotImplementedErr = 513;
inline constexpr OSErr kAENotOpenedErr = 519;
inline constexpr OSErr kAEEvaluationErr = 600;
// An action asked for by a script (a new document, a save, a menu command) did not succeed.
inline constexpr OSErr kAEActionFailedErr = 601;
inline constexpr int16_t kScriptingPrivilege = 43;

// The handlers of later parts of the program; null ones leave their events unhandled.
struct AppleEventHooks {
  OSErr (*importRecords)(CAppleEvent*) = nullptr;  // 'IMPO'
  OSErr (*exportRecords)(CAppleEvent*) = nullptr;  // 'EXPO'
  OSErr (*doReport)(CAppleEvent*) = nullptr;       // 'DRep'
  // A report document of a print-documents event, printed with default parameters.
  void (*printReport)(const std::string& path) = nullptr;
  // 'Post': posts the unposted transactions the search selects; the number posted as the
  // result, or the error with its text.
  OSErr (*postSearched)(const std::string& search, std::string* result, std::string* errorText) = nullptr;
};
extern AppleEventHooks gAppleEventHooks;

// The event's code is set on it; nothing is answered.
void DispatchAppleEvent(CAppleEvent* event);

OSErr AEEvaluate(CAppleEvent* event);
OSErr AECalcPeriod(CAppleEvent* event);
// 'Post': the search as its direct object; the number of transactions posted.
OSErr AEPostSearched(CAppleEvent* event);
// A new document ('NewD', its path), a save ('Save') or a menu command ('Cmnd', its number)
// run as the command-line action of that name runs; 601 with the reason when it fails.
OSErr AERunAction(CAppleEvent* event);

// A 'utxt' descriptor of the UTF-8 text.
OSErr CreateTextDescriptor(const void* text, long length, AEDesc* result);
// Error 0 puts the result in the reply as its direct object; otherwise a 'TEXT' result
// (or the error text given) goes under 'errs' as international text and a 'long' under
// 'errn'. Answers the error, or the put's own failure.
OSErr AddResultToReply(AEDesc* result, AEDesc* reply, int16_t error, const char* errorText);

// Item (code - 499) of list 152; empty when the list has none.
std::string AppleEventErrorText(int code);
// "code: text", or the code alone when list 152 has no text for it.
std::string AppleEventFailureLine(int code);

// Whether files of the type are accounts documents of this application.
bool IsCompatibleFileType(OSType type);

// Hands the event to the application object as the platform does, answers its code.
OSErr HandleAppleEventHere(const AEDesc* event, AEDesc* reply);
// Sends this process an event whose direct object is the text, without waiting for it:
// it is handled at the next urgent pass, and a failure is logged.
void PostAppleEventToSelf(OSType eventClass, OSType eventID, const std::string& text);
