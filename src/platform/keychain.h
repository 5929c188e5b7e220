// The user's keychain: secrets kept by the desktop for a service and an account, such as a
// document's remembered password. The default store is headless and keeps its secrets in
// memory for the life of the process; the program installs the desktop's store (the Secret
// Service, platform/secret) when it has one. A store that cannot be reached answers as one
// that holds nothing, and callers then ask the user.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace platform {

class Keychain {
 public:
  virtual ~Keychain() = default;
  // The secret kept for the service and account; false when there is none or the store
  // cannot be reached.
  virtual bool Find(const std::string& service, const std::string& account, std::string& secret) = 0;
  // Replaces what is kept for the service and account; false when it could not be kept.
  virtual bool Store(const std::string& service, const std::string& account, const std::string& secret) = 0;
  virtual bool Remove(const std::string& service, const std::string& account) = 0;
};

// The store in use; never null. Setting null restores the headless store.
Keychain& CurrentKeychain();
void SetKeychain(Keychain* keychain);

// The headless store; its secrets are wiped as they are replaced, removed or cleared.
class MemoryKeychain : public Keychain {
 public:
  static MemoryKeychain& Instance();
  ~MemoryKeychain() override;
  bool Find(const std::string& service, const std::string& account, std::string& secret) override;
  bool Store(const std::string& service, const std::string& account, const std::string& secret) override;
  bool Remove(const std::string& service, const std::string& account) override;
  size_t Count() const { return secrets_.size(); }
  void Clear();

 private:
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

// Overwrites a secret's bytes before it is let go.
void WipeSecret(std::string& secret);

}  // namespace platform
