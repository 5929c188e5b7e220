// The bus object of the application's events and the call that sends one.
#include "app/shell/eventbus.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "app/shell/appleevents.h"
#include "platform/aedesc.h"

// At -1 callers must run under this process's own uid; a value of 0 or more replaces that uid as
// the one MethodCalled accepts.
int64_t gEventsBusAcceptedUid = -1;

namespace {

// GDBus checks incoming arguments against these signatures before MethodCalled runs, so the format
// strings there and in SendEventOverBus have to change together with this text.
constexpr const char* kIntrospection =
    "<node><interface name='org.quillstack.Quillstack.Events'>"
    "<method name='Send'>"
    "<arg type='s' name='class' direction='in'/><arg type='s' name='id' direction='in'/>"
    "<arg type='a{sv}' name='params' direction='in'/>"
    "<arg type='i' name='code' direction='out'/><arg type='a{sv}' name='reply' direction='out'/>"
    "</method></interface></node>";

// Packs exactly four bytes, first byte highest: "errs" becomes 0x65727273. Length is counted in
// bytes, so a non-ASCII character in UTF-8 uses up more than one. On failure the code is left
// untouched.
bool FourCC(const char* text, FourCharCode* code) {
  if (!text || std::strlen(text) != 4) return false;
  *code = FourCharCode(uint8_t(text[0])) << 24 | FourCharCode(uint8_t(text[1])) << 16 |
          FourCharCode(uint8_t(text[2])) << 8 | FourCharCode(uint8_t(text[3]));
  return true;
}

// Picks the descriptor type from the variant's type and answers errAECoercionFail for a type
// without a mapping. The caller keeps its reference to the value.
OSErr PutValue(AEDesc* event, AEKeyword keyword, GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    gsize length = 0;
    const char* text = g_variant_get_string(value, &length);
    return AEPutParamPtr(event, keyword, typeChar, text, Size(length));
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
    AEDesc list;
    AECreateList(nullptr, 0, false, &list);
    gsize count = 0;
    // The array is ours to free, but the strings in it still belong to the variant, so only the
    // array goes to g_free.
    const gchar** paths = g_variant_get_strv(value, &count);
    for (gsize i = 0; i < count; ++i)
      AEPutPtr(&list, 0, typeChar, paths[i], Size(std::strlen(paths[i])));
    g_free(paths);
    OSErr error = AEPutParamDesc(event, keyword, &list);
    AEDisposeDesc(&list);
    return error;
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
    int32_t number = g_variant_get_int32(value);
    return AEPutParamPtr(event, keyword, typeSInt32, &number, sizeof number);
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT16)) {
    int16_t number = g_variant_get_int16(value);
    return AEPutParamPtr(event, keyword, typeSInt16, &number, sizeof number);
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    // gboolean is as wide as an int, while the descriptor holds a single byte, the size
    // DescVariant expects when it reads one back.
    uint8_t flag = g_variant_get_boolean(value) ? 1 : 0;
    return AEPutParamPtr(event, keyword, typeBoolean, &flag, sizeof flag);
  }
  return errAECoercionFail;
}

// The item as UTF-8 text; false for a kind that has none.
bool DescText(const AEDesc& desc, std::string* text) {
  const auto& data = desc.data;
  switch (desc.descriptorType) {
    // The bytes are taken as they are, without a check that they form UTF-8; DescVariant validates
    // the result before GLib sees it.
    case typeChar:
      text->assign(data.begin(), data.end());
      return true;
    // International text starts with a script code and a language code, two bytes each, which are
    // skipped. An item of exactly four bytes is therefore an empty text.
    case MakeFourCC("itxt"):
      if (data.size() < 4) return false;
      text->assign(data.begin() + 4, data.end());
      return true;
    case typeUnicodeText: {
      // UTF-16 takes two bytes a unit: 6 bytes give 3 units, and an odd size cannot be whole text.
      if (data.size() % 2 != 0) return false;
      // An empty text is a value; GLib refuses to convert an empty buffer.
      if (data.empty()) {
        text->clear();
        return true;
      }
      std::vector<gunichar2> units(data.size() / 2);
      if (!units.empty()) std::memcpy(units.data(), data.data(), data.size());
      gchar* utf8 = g_utf16_to_utf8(units.data(), glong(units.size()), nullptr, nullptr, nullptr);
      // Malformed UTF-16, such as an unpaired surrogate, makes the conversion fail, and the item
      // then counts as having no text.
      if (!utf8) return false;
      *text = utf8;
      g_free(utf8);
      return true;
    }
    default:
      return false;
  }
}

// Returns a floating reference that the caller must sink or hand to a builder, or null when the
// item has no counterpart on the bus.
GVariant* DescVariant(const AEDesc& desc) {
  std::string text;
  if (DescText(desc, &text)) {
    // With an explicit length the check also refuses embedded NUL bytes, so c_str() below cannot
    // cut the text short.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return nullptr;
    return g_variant_new_string(text.c_str());
  }
  const auto& data = desc.data;
  if (desc.descriptorType == typeSInt32 && data.size() == 4) {
    int32_t number;
    std::memcpy(&number, data.data(), 4);
    return g_variant_new_int32(number);
  }
  if (desc.descriptorType == typeSInt16 && data.size() == 2) {
    int16_t number;
    std::memcpy(&number, data.data(), 2);
    // Short integers are widened to 32 bits, so the receiver has one integer type to handle;
    // SendEventOverBus looks for INT32 alone.
    return g_variant_new_int32(number);
  }
  if (desc.descriptorType == typeBoolean && data.size() == 1)
    return g_variant_new_boolean(data[0] != 0);
  if (desc.descriptorType == typeAEList) {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE_STRING_ARRAY);
    for (const AEKeyDesc& item : desc.items) {
      // Entries without valid text are left out rather than failing the list: text, number, text
      // arrives as an array of two strings.
      if (!DescText(item.descContent, &text) ||
          !g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        continue;
      g_variant_builder_add(&items, "s", text.c_str());
    }
    return g_variant_builder_end(&items);
  }
  return nullptr;
}

// The caller's uid on a message bus, or of the peer on a direct connection; -1 unknown.
int64_t CallerUid(GDBusMethodInvocation* invocation) {
  GDBusConnection* connection = g_dbus_method_invocation_get_connection(invocation);
  const char* sender = g_dbus_method_invocation_get_sender(invocation);
  // A direct connection has no bus daemon to name senders, so the peer's own credentials are asked
  // for. They belong to the connection and are not released here.
  if (!sender) {
    GCredentials* credentials = g_dbus_connection_get_peer_credentials(connection);
    if (!credentials) return -1;
    uid_t uid = g_credentials_get_unix_user(credentials, nullptr);
    // The unsigned "unknown" value is mapped by hand; widened directly to 64 bits it would become
    // 4294967295 and look like a real uid.
    return uid == uid_t(-1) ? -1 : int64_t(uid);
  }
  // On a message bus the daemon knows which user owns the sender's name. The call blocks for up to
  // five seconds, and a failure counts as unknown.
  GVariant* answer = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!answer) return -1;
  guint32 uid = 0;
  g_variant_get(answer, "(u)", &uid);
  g_variant_unref(answer);
  return uid;
}

// Checks the caller, turns the arguments into an event, has it handled and sends the reply. Each
// path must answer the invocation exactly once, because answering gives up ownership of it.
void MethodCalled(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer) {
  int64_t accepted = gEventsBusAcceptedUid >= 0 ? gEventsBusAcceptedUid : int64_t(getuid());
  // An unknown caller is -1 and the accepted uid is never negative, so a failed lookup ends in
  // refusal.
  if (CallerUid(invocation) != accepted) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "events are taken from this user only");
    return;
  }
  if (std::strcmp(method, "Send") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "no such method");
    return;
  }
  const char* eventClass = nullptr;
  const char* eventID = nullptr;
  GVariant* params = nullptr;
  // The two strings are borrowed from the parameters, but the dictionary comes with its own
  // reference, released once the event is built.
  g_variant_get(parameters, "(&s&s@a{sv})", &eventClass, &eventID, &params);
  AEDesc event;
  AEDesc reply;
  // Created before the conversion so that ReplyToVariant has a reply to read even when the event
  // could not be built.
  AECreateAppleEvent(0, 0, nullptr, 0, 0, &reply);
  OSErr code = AppleEventFromVariants(eventClass, eventID, params, &event);
  g_variant_unref(params);
  // A conversion or handler error travels in the code of a normal answer, not as a D-Bus error, so
  // the sender still counts the event as delivered.
  if (code == noErr) code = HandleAppleEventHere(&event, &reply);
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(i@a{sv})", int32_t(code), ReplyToVariant(reply)));
}

// While an instance starts, its name is on the bus before its object.
constexpr gint64 kStartingMicroseconds = 10'000'000;
// With the ten-second limit above, this allows roughly 100 tries when each is refused at once.
constexpr gulong kStartingRetryMicroseconds = 100'000;

// These errors mean that nothing took the call, so sending again cannot run the event twice. A
// timeout is not among them, since the event may already have been handled. A null error matches
// none.
bool NotThereYet(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

const GDBusInterfaceVTable kVTable = {MethodCalled, nullptr, nullptr, {}};

// Parsed on first use and kept for the life of the process; null if the XML does not parse, which
// ExportEventsObject checks.
GDBusNodeInfo* Introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

}  // namespace

// Reverses FourCC. The result has four bytes whatever the code, but need not be valid UTF-8.
std::string FourCCText(FourCharCode code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Clears the target first and fills it only when each parameter has converted; after an error it
// stays empty instead of holding part of an event.
OSErr AppleEventFromVariants(const char* eventClass, const char* eventID, GVariant* params,
                             AEDesc* event) {
  AEDisposeDesc(event);
  FourCharCode classCode = 0;
  FourCharCode idCode = 0;
  if (!FourCC(eventClass, &classCode) || !FourCC(eventID, &idCode) || !params ||
      !g_variant_is_of_type(params, G_VARIANT_TYPE("a{sv}")))
    return errAECoercionFail;
  AEDesc made;
  AECreateAppleEvent(classCode, idCode, nullptr, 0, 0, &made);
  GVariantIter iter;
  g_variant_iter_init(&iter, params);
  const char* key = nullptr;
  GVariant* value = nullptr;
  OSErr error = noErr;
  // The error is tested before the next entry is fetched, so no value is taken that would miss its
  // unref below. The key is borrowed from params.
  while (error == noErr && g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    AEKeyword keyword = 0;
    error = FourCC(key, &keyword) ? PutValue(&made, keyword, value) : OSErr(errAECoercionFail);
    g_variant_unref(value);
  }
  if (error != noErr) {
    AEDisposeDesc(&made);
    return error;
  }
  *event = std::move(made);
  return noErr;
}

GVariant* ReplyToVariant(const AEDesc& reply) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const AEKeyDesc& item : reply.items) {
    GVariant* value = DescVariant(item.descContent);
    if (!value) continue;
    std::string key = FourCCText(item.descKey);
    if (!g_utf8_validate(key.data(), gssize(key.size()), nullptr)) {
      // The value is still floating and no builder has taken it, so it is sunk first and then
      // released.
      g_variant_unref(g_variant_ref_sink(value));
      continue;
    }
    g_variant_builder_add(&builder, "{sv}", key.c_str(), value);
  }
  return g_variant_builder_end(&builder);
}

// Returns the registration id, or 0 for any failure. The sender addresses kEventsInterface, which
// must match the interface name in the XML.
unsigned ExportEventsObject(GDBusConnection* connection) {
  GDBusNodeInfo* info = Introspection();
  if (!connection || !info) return 0;
  return g_dbus_connection_register_object(connection, kEventsObjectPath, info->interfaces[0],
                                           &kVTable, nullptr, nullptr, nullptr);
}

void UnexportEventsObject(GDBusConnection* connection, unsigned registration) {
  if (connection && registration) g_dbus_connection_unregister_object(connection, registration);
}

void ExportEventsOnApplicationBus() {
  GApplication* application = g_application_get_default();
  // Only the registered primary instance offers the object. Registration is tested first because
  // GLib can answer the remote question only after it.
  if (!application || !g_application_get_is_registered(application) ||
      g_application_get_is_remote(application))
    return;
  static unsigned registration = 0;
  // Repeated calls export once; a failed attempt leaves 0, so a later call tries again.
  if (registration == 0)
    registration = ExportEventsObject(g_application_get_dbus_connection(application));
}

// False also covers a failed or timed-out query. True does not yet mean that the events object is
// there, which is why SendEventOverBus retries.
bool BusNameHasOwner(GDBusConnection* connection, const char* busName) {
  if (!connection || !busName) return false;
  GVariant* answer = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", busName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!answer) return false;
  gboolean owned = FALSE;
  g_variant_get(answer, "(b)", &owned);
  g_variant_unref(answer);
  return owned;
}

SentEvent SendEventOverBus(GDBusConnection* connection, const char* busName,
                           const std::string& eventClass, const std::string& eventID,
                           const std::vector<EventParameter>& params, int timeoutMilliseconds) {
  SentEvent sent;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const EventParameter& param : params)
    g_variant_builder_add(&builder, "{sv}", param.keyword.c_str(),
                          g_variant_new_string(param.text.c_str()));
  // Sinking the reference keeps the arguments alive across retries; a floating one would be
  // consumed by the first call.
  GVariant* arguments = g_variant_ref_sink(g_variant_new(
      "(ss@a{sv})", eventClass.c_str(), eventID.c_str(), g_variant_builder_end(&builder)));
  // G_MAXINT means no timeout to GDBus, whereas passing a negative value through would select its
  // default limit.
  int timeout = timeoutMilliseconds < 0 ? G_MAXINT : timeoutMilliseconds;
  // Limits only how long refused calls are repeated; a call already waiting for its answer is
  // bound by the timeout alone.
  gint64 giveUp = g_get_monotonic_time() + kStartingMicroseconds;
  GError* error = nullptr;
  GVariant* answer = nullptr;
  for (;;) {
    answer = g_dbus_connection_call_sync(connection, busName, kEventsObjectPath, kEventsInterface,
                                         "Send", arguments, G_VARIANT_TYPE("(ia{sv})"),
                                         G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, &error);
    if (answer || !NotThereYet(error) || g_get_monotonic_time() >= giveUp) break;
    // GLib needs an empty error pointer for the next try. The last error is kept, since the loop
    // ends before this line, and becomes the failure text.
    g_clear_error(&error);
    g_usleep(kStartingRetryMicroseconds);
  }
  g_variant_unref(arguments);
  if (!answer) {
    sent.failure = error ? error->message : "no answer";
    if (error) g_error_free(error);
    return sent;
  }
  // Delivered means that the receiver answered; whether the event succeeded is told by the code.
  sent.delivered = true;
  gint32 code = 0;
  GVariant* reply = nullptr;
  g_variant_get(answer, "(i@a{sv})", &code, &reply);
  sent.code = code;
  // The direct object is the event's result, turned into text: the integer 42 becomes "42". Other
  // types, such as a string array, leave the result unset.
  GVariant* value = g_variant_lookup_value(reply, "----", nullptr);
  if (value) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) sent.result = g_variant_get_string(value, nullptr);
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) sent.result = std::to_string(g_variant_get_int32(value));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) sent.result = g_variant_get_boolean(value) ? "true" : "false";
    g_variant_unref(value);
  }
  if (GVariant* text = g_variant_lookup_value(reply, "errs", G_VARIANT_TYPE_STRING)) {
    sent.errorText = g_variant_get_string(text, nullptr);
    g_variant_unref(text);
  }
  g_variant_unref(reply);
  g_variant_unref(answer);
  return sent;
}
