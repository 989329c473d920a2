// Every byte of a buffer through a 256-entry table, 64 bytes at a time with
// byte permutes where the processor has them (AVX-512 VBMI), else byte by
// byte. Both give the same bytes; the byte loop is the reference.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace bytetable {

// dst[i] = table[src[i]] for i below count; src and dst may be the same
// buffer (not otherwise overlapping). `plainOnly` forces the byte loop.
void MapBytes(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table, bool plainOnly = false);

// Whether this processor runs the permute loop.
bool HasBytePermutes();

}  // namespace bytetable
