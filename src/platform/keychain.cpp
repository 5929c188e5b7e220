// The keychain in use and the headless store.
#include "platform/keychain.h"

#include <string.h>

namespace platform {

namespace {
// Hands out either an installed store or an in-memory one that lives as long as the process.
// Callers reach a store through CurrentKeychain, which uses MemoryKeychain while gKeychain is
// null. That pointer is borrowed, so an installed store must outlive its use.
Keychain* gKeychain = nullptr;
}  // namespace

Keychain& CurrentKeychain() {
  return gKeychain ? *gKeychain : MemoryKeychain::Instance();
}

void SetKeychain(Keychain* keychain) {
  gKeychain = keychain;
}

void WipeSecret(std::string& secret) {
  // explicit_bzero is not optimised away as a plain memset may be, and it must run before clear()
  // sets the size to zero.
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

MemoryKeychain& MemoryKeychain::Instance() {
  static MemoryKeychain store;
  return store;
}

MemoryKeychain::~MemoryKeychain() {
  Clear();
}

bool MemoryKeychain::Find(const std::string& service, const std::string& account, std::string& secret) {
  auto found = secrets_.find({service, account});
  if (found == secrets_.end()) return false;
  secret = found->second;
  return true;
}

bool MemoryKeychain::Store(const std::string& service, const std::string& account, const std::string& secret) {
  // Plain assignment could release the old buffer unwiped, so the old entry goes through Remove
  // first.
  Remove(service, account);
  secrets_[{service, account}] = secret;
  return true;
}

bool MemoryKeychain::Remove(const std::string& service, const std::string& account) {
  auto found = secrets_.find({service, account});
  if (found == secrets_.end()) return false;
  WipeSecret(found->second);
  secrets_.erase(found);
  return true;
}

void MemoryKeychain::Clear() {
  for (auto& entry : secrets_) WipeSecret(entry.second);
  secrets_.clear();
}

}  // namespace platform
