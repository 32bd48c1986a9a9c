/*
 * Encrypts and opens byte blocks with libsodium's secretbox; the nonce travels in front of the tag
 * and ciphertext, so opening needs only the key and the block.
 */
#include "platform/seal.h"

#include <sodium.h>

static_assert(SEAL_KEY_SIZE == crypto_secretbox_KEYBYTES);
static_assert(SEAL_OVERHEAD == crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);

bool SealReady()
{
  // sodium_init gives 1 when already started, so only a negative result counts as failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool SealBytes(const BYTE key[SEAL_KEY_SIZE], const void* plain, size_t size, BYTE* out)
{
  if (!SealReady())
    return false;
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  return crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, static_cast<const unsigned char*>(plain), size,
                               out, key) == 0;
}

bool OpenSealed(const BYTE key[SEAL_KEY_SIZE], const BYTE* sealed, size_t sealedSize, void* plain)
{
  // Below 24 bytes the size passed on would wrap around to a huge one.
  if (!SealReady() || sealedSize < SEAL_OVERHEAD)
    return false;
  return crypto_secretbox_open_easy(static_cast<unsigned char*>(plain), sealed + crypto_secretbox_NONCEBYTES,
                                    sealedSize - crypto_secretbox_NONCEBYTES, sealed, key) == 0;
}

void RandomBytes(void* out, size_t size)
{
  SealReady();
  randombytes_buf(out, size);
}

void WipeBytes(void* p, size_t size)
{
  sodium_memzero(p, size);
}
