// Generic passwords in the Secret Service. Items carry the program's own schema with the
// service and account as attributes, and go to the default collection.
#include "platform/secret/secretkeychain.h"

#include <libsecret/secret.h>


namespace platform {

namespace {

// Find, Store and Remove all pass this schema, so they address the same items. The entry with the
// null name ends the attribute list.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.quillstack.Quillstack.Password",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The failure's text goes to the log; the secret never does.
bool Failed(GError* error, const char* what) {
  // Takes over the error and frees it, so callers must not touch it afterwards. Null means the
  // call went through.
  if (!error) return false;
  g_message("keychain: cannot %s: %s", what, error->message);
  g_error_free(error);
  return true;
}

class SecretService : public Keychain {
 public:
  bool Find(const std::string& service, const std::string& account, std::string& secret) override {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &error, "service", service.c_str(),
                                               "account", account.c_str(), nullptr);
    // No error and no result means that no item matches. In either case the caller's string keeps
    // its old value.
    if (Failed(error, "read the keyring") || !found) return false;
    secret = found;
    secret_password_free(found);  // wipes it
    return true;
  }

  bool Store(const std::string& service, const std::string& account, const std::string& secret) override {
    // The result is ignored because having nothing to remove is normal for a new account.
    Remove(service, account);
    std::string label = service + " (" + account + ")";
    GError* error = nullptr;
    bool stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                             nullptr, &error, "service", service.c_str(), "account",
                                             account.c_str(), nullptr);
    // Failed stands first so that an error is logged and freed whatever the call returned.
    return !Failed(error, "write to the keyring") && stored;
  }

  bool Remove(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    bool removed = secret_password_clear_sync(Schema(), nullptr, &error, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
    // False covers both a failure and no matching item; only the failure is logged.
    return !Failed(error, "change the keyring") && removed;
  }
};

}  // namespace

Keychain& SecretServiceKeychain() {
  // Built on the first call; the language makes that safe from several threads.
  static SecretService store;
  return store;
}

}  // namespace platform
