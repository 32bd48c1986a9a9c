// The per-user key that seals saved passwords. The desktop's Secret Service keeps it when one
// runs; otherwise a key file (mode 0600) in a folder of the user's.
#pragma once
#include <string>
#include "platform/seal.h"

enum class SealKeyStore { None, SecretService, KeyFile };

// Fetches the key, creating it on first use. keyFolder is in Windows form; *keyFile receives the
// key file's path when one is used. Talks to D-Bus and may block: never call it on the UI thread.
// serviceLimitMs (when not negative) bounds the time given to the Secret Service (a locked
// keyring waits for the player's answer); past it the key file is used and *serviceTimedOut set.
SealKeyStore LoadSealKey(const char* keyFolder, BYTE key[SEAL_KEY_SIZE], std::string* keyFile,
                         int serviceLimitMs = -1, bool* serviceTimedOut = nullptr);

// Tests keep the desktop's Secret Service out of their runs.
void SetSecretServiceAllowed(bool allowed);

// The key file's name inside its folder.
extern const char SEAL_KEY_FILE_NAME[];
