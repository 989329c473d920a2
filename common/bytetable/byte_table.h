// Every byte of a buffer through a 256-entry table: 64 bytes at a time with
// byte permutes at the avx512 level (AVX-512 VBMI, rowcode/row_code.h), 32 at
// a time with byte shuffles and blends at the avx2 level, else byte by byte.
// At the avx2 and plain levels a chunk that repeats the chunk before it (a
// run of one colour) takes that chunk's result. All give the same bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace bytetable {

// dst[i] = table[src[i]] for i below count; src and dst may be the same
// buffer (not otherwise overlapping).
void MapBytes(const uint8_t* src, uint8_t* dst, size_t count, const uint8_t* table);

}  // namespace bytetable
