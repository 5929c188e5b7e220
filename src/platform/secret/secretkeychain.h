// The desktop's keychain: generic passwords of the Secret Service (GNOME Keyring, KWallet)
// on the session bus, through libsecret.
#pragma once

#include "platform/keychain.h"

namespace platform {

// The Secret Service store, made on first use. Its calls wait for the service; one that
// fails or finds the service missing answers as a store that holds nothing.
Keychain& SecretServiceKeychain();

}  // namespace platform
