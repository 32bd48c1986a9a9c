/*
 * Converts the password field of the saved account record between its stored forms and moves the
 * whole record to and from disk. After ReadAccountFile, GetPasswordForm tells the caller whether
 * to use DecodeLegacyPassword or UnsealPassword; for saving, SealPassword changes the record
 * before WriteAccountFile writes it. A sealed password lives in two places that must agree: the
 * mark in szPassword and the tagged block near the record's end.
 */
#include "lobby/session/account_record.h"

#include <cstdio>
#include <cstring>
#include "base/log.h"
#include "platform/gbk.h"
#include "platform/path.h"

namespace lobby {

const char SEALED_BLOCK_TAG[4] = {'H', 'G', 'S', '1'};

namespace {

constexpr size_t kFieldSize = 17;
constexpr size_t kSealedSize = sizeof SEALED_BLOCK_TAG + SEAL_OVERHEAD + kFieldSize;
// Stops the build if a larger SEAL_OVERHEAD would push the block past the end of the record.
static_assert(SEALED_BLOCK_OFFSET + kSealedSize <= size_t(ACCOUNT_RECORD_SIZE));

// byKeep2 starts at 34 + 17 + 17 = 68, so offset 1060 is its byte 992.
BYTE* SealedBlock(AccountRecord& rec) { return reinterpret_cast<BYTE*>(&rec) + SEALED_BLOCK_OFFSET; }
const BYTE* SealedBlock(const AccountRecord& rec) { return reinterpret_cast<const BYTE*>(&rec) + SEALED_BLOCK_OFFSET; }

}  // namespace

PasswordForm GetPasswordForm(const AccountRecord& rec)
{
  if (rec.szPassword[0] == 0)
    return PasswordForm::Empty;
  // The mark counts only when it stands alone; followed by another byte, the field is read as
  // legacy.
  if (BYTE(rec.szPassword[0]) == SEALED_PASSWORD_MARK && rec.szPassword[1] == 0)
    return PasswordForm::Sealed;
  return PasswordForm::Legacy;
}

void DecodeLegacyPassword(const char field[17], char plain[17])
{
  memset(plain, 0, kFieldSize);
  for (size_t i = 0; i < kFieldSize - 1 && field[i]; ++i) {
    BYTE b = BYTE(field[i]);
    // The cast drops what the shift pushes above eight bits: 0x16 becomes 0x161 and then 0x61, the
    // letter 'a'.
    plain[i] = char(BYTE(b << 4 | b >> 4));
  }
}

bool SealPassword(AccountRecord& rec, const char* password, const BYTE key[SEAL_KEY_SIZE])
{
  // Padded with zeros to the full 17 bytes, so the same amount is sealed for any password; text
  // beyond 16 bytes is cut.
  char field[kFieldSize] = {};
  memcpy(field, password, strnlen(password, kFieldSize - 1));
  BYTE* block = SealedBlock(rec);
  BYTE sealed[SEAL_OVERHEAD + kFieldSize];
  bool ok = SealBytes(key, field, kFieldSize, sealed);
  WipeBytes(field, sizeof field);
  // Cleared before the result is tested: after a failed seal the record reads as Empty and keeps
  // no older password in the field.
  memset(rec.szPassword, 0, kFieldSize);
  if (!ok)
    return false;
  memcpy(block, SEALED_BLOCK_TAG, sizeof SEALED_BLOCK_TAG);
  memcpy(block + sizeof SEALED_BLOCK_TAG, sealed, sizeof sealed);
  rec.szPassword[0] = char(SEALED_PASSWORD_MARK);
  return true;
}

bool UnsealPassword(const AccountRecord& rec, const BYTE key[SEAL_KEY_SIZE], char plain[17])
{
  memset(plain, 0, kFieldSize);
  const BYTE* block = SealedBlock(rec);
  if (memcmp(block, SEALED_BLOCK_TAG, sizeof SEALED_BLOCK_TAG) != 0)
    return false;
  if (!OpenSealed(key, block + sizeof SEALED_BLOCK_TAG, SEAL_OVERHEAD + kFieldSize, plain))
    return false;
  // Guarantees a terminator whatever the sealed bytes held.
  plain[kFieldSize - 1] = 0;
  return true;
}

std::string RecordAccount(const AccountRecord& rec)
{
  // The bound covers a field read from disk without a terminator.
  return std::string(rec.szAccount, strnlen(rec.szAccount, kFieldSize - 1));
}

bool ReadAccountFile(const char* path, AccountRecord& rec)
{
  memset(&rec, 0, sizeof rec);
  FILE* f = OpenFile(path, "rb");
  if (!f) {
    LogPrint(0, "无法打开账号存盘文件");
    return false;
  }
  size_t n = fread(&rec, 1, sizeof rec, f);
  fclose(f);
  // A longer file passes, with only its first 1124 bytes used; a short one must not leave a
  // half-filled record.
  if (n < sizeof rec) {
    LogPrint(0, "无法读取账号存盘文件，读到%d字节，需要%d字节。", int(n), ACCOUNT_RECORD_SIZE);
    memset(&rec, 0, sizeof rec);
    return false;
  }
  LogPrint(0, "读取密码成功！");
  return true;
}

bool WriteAccountFile(const char* path, const void* record, size_t size)
{
  long long written = 0;
  if (!WriteFileAtomic(path, record, size, 0600, &written)) {
    if (written < 0)
      LogPrint(0, "无法打开账号存盘文件，保存密码失败！");
    else
      LogPrint(0, "无法写入账号存盘文件，写入%d字节，需要%d字节。", int(written), int(size));
    return false;
  }
  LogPrint(0, "保存密码成功！");
  return true;
}

std::string AccountCopyPath(const std::string& accountPath)
{
  std::string lower = accountPath;
  GbkToLower(lower);  // same length: only ASCII letters change
  // Only a match that starts on a character boundary counts: a trail byte may be a letter.
  static const char word[] = "vantorgames";
  for (size_t i = 0; i < lower.size(); i += IsGbkLead(BYTE(lower[i])) ? 2 : 1) {
    // The first match wins, and everything from it onward is replaced: a match at index 3 keeps
    // only a start such as "C:\".
    if (lower.compare(i, sizeof word - 1, word) == 0)
      return accountPath.substr(0, i) + "QzGame\\HallGate\\AccountX.bin";
  }
  return {};
}

}  // namespace lobby
