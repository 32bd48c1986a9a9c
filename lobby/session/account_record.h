// The saved account: the 1124-byte record of "Account.bin" (and its copy "AccountX.bin").
#pragma once
#include <string>
#include "platform/seal.h"
#include "platform/types.h"

#pragma pack(push, 1)
struct AccountRecord {
  BYTE byKeep1[34];      // not ours: written back as read
  char szAccount[17];
  char szPassword[17];   // legacy form, or the mark of a sealed password (below)
  BYTE byKeep2[1056];    // not ours, apart from the sealed block at its end
};
#pragma pack(pop)

namespace lobby {
constexpr int ACCOUNT_RECORD_SIZE = 1124;
static_assert(sizeof(AccountRecord) == ACCOUNT_RECORD_SIZE);

// A sealed password: the password field holds just the mark byte, and the last bytes of the
// record hold a tag, the nonce, the seal and the 17-byte field sealed whole (so its length
// does not show). No legacy field can start with the mark: that would be a typed control
// character 0x10 with its halves exchanged.
constexpr BYTE SEALED_PASSWORD_MARK = 0x01;
constexpr int SEALED_BLOCK_OFFSET = 1060;  // 4-byte tag + SEAL_OVERHEAD + 17 bytes, up to 1121
extern const char SEALED_BLOCK_TAG[4];

enum class PasswordForm { Empty, Legacy, Sealed };
PasswordForm GetPasswordForm(const AccountRecord& rec);

// The legacy form: each byte up to the terminator has its two halves exchanged.
void DecodeLegacyPassword(const char field[17], char plain[17]);
// Seals password (at most 16 bytes) into the record.
bool SealPassword(AccountRecord& rec, const char* password, const BYTE key[SEAL_KEY_SIZE]);
// False when the block is damaged or was sealed under another key (another user's).
bool UnsealPassword(const AccountRecord& rec, const BYTE key[SEAL_KEY_SIZE], char plain[17]);

// The account name, never longer than its field.
std::string RecordAccount(const AccountRecord& rec);

// Reads "Account.bin" (Windows-form path); false (and rec cleared) when it is missing or short.
bool ReadAccountFile(const char* path, AccountRecord& rec);
// Replaces the file atomically with mode 0600: a failed write keeps the previous file. Logs
// the outcome: saved, the file could not be made, or how many of the bytes were written.
bool WriteAccountFile(const char* path, const void* record, size_t size);
inline bool WriteAccountFile(const char* path, const AccountRecord& rec) { return WriteAccountFile(path, &rec, sizeof rec); }
// The second copy's path when the record's path lies in the "VantorGames" tree, else empty.
std::string AccountCopyPath(const std::string& accountPath);

}  // namespace lobby
