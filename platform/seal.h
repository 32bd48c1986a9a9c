// Sealing small secrets with a symmetric key (authenticated encryption, random nonce).
#pragma once
#include <cstddef>
#include "platform/types.h"

constexpr size_t SEAL_KEY_SIZE = 32;
// A sealed block is the nonce, the tag and the sealed bytes: this many bytes longer than the plain ones.
constexpr size_t SEAL_OVERHEAD = 24 + 16;

// False when the crypto library cannot start (then nothing can be sealed).
bool SealReady();
// out receives size + SEAL_OVERHEAD bytes.
bool SealBytes(const BYTE key[SEAL_KEY_SIZE], const void* plain, size_t size, BYTE* out);
// plain receives sealedSize - SEAL_OVERHEAD bytes; false when the block was not sealed with this
// key or has been altered.
bool OpenSealed(const BYTE key[SEAL_KEY_SIZE], const BYTE* sealed, size_t sealedSize, void* plain);
void RandomBytes(void* out, size_t size);
// Zeroes memory in a way the compiler keeps.
void WipeBytes(void* p, size_t size);
