// The application's events on the session bus: the object /org/quillstack/Quillstack with
// the interface org.quillstack.Quillstack.Events and its one method
//   Send(s class, s id, a{sv} params) -> (i code, a{sv} reply)
// whose keys are four-character keywords and whose values are 's' (text), 'as' (paths),
// 'i', 'n' or 'b'. The call becomes an Apple event handed to the application object; the
// reply goes when the handler ends. Calls from another user's processes are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mactypes.h"

struct AEDesc;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

inline constexpr const char* kEventsObjectPath = "/org/quillstack/Quillstack";
inline constexpr const char* kEventsInterface = "org.quillstack.Quillstack.Events";

// The four characters of a code.
std::string FourCCText(FourCharCode code);

// The event of the method's arguments; -1700 for a class, id or key that is no
// four-character code, or a value of another type.
OSErr AppleEventFromVariants(const char* eventClass, const char* eventID, GVariant* params,
                             AEDesc* event);
// The reply's parameters as a new a{sv} (floating): text of any kind as 's', numbers as
// 'i', booleans as 'b', lists of text as 'as'; others are left out.
GVariant* ReplyToVariant(const AEDesc& reply);

// The uid whose calls are taken; the process's own unless a test sets another.
extern int64_t gEventsBusAcceptedUid;
// Exports the object on the connection: its registration id, 0 when it failed.
unsigned ExportEventsObject(GDBusConnection* connection);
void UnexportEventsObject(GDBusConnection* connection, unsigned registration);
// On the session bus of the running application, when it owns its bus name.
void ExportEventsOnApplicationBus();

// What came back from a call.
struct SentEvent {
  bool delivered = false;  // false: no answer (failure says why)
  int code = 0;
  std::string result;  // the reply's direct object as text
  std::string errorText;
  std::string failure;
};
struct EventParameter {
  std::string keyword;
  std::string text;
};
// How long a caller waits for the answer: events that may ask the user something (a close,
// a quit) wait as long as the user takes.
inline constexpr int kEventAnswerMilliseconds = 120'000;
inline constexpr int kEventAnswerWhenUserAnswers = -1;
// Calls Send on the object of the bus name; text parameters only. An instance owns its
// name a moment before its object is there: a call that finds no object yet is tried
// again for a few seconds.
SentEvent SendEventOverBus(GDBusConnection* connection, const char* busName,
                           const std::string& eventClass, const std::string& eventID,
                           const std::vector<EventParameter>& params,
                           int timeoutMilliseconds = kEventAnswerMilliseconds);
// Whether the bus name has an owner on the session bus.
bool BusNameHasOwner(GDBusConnection* connection, const char* busName);
