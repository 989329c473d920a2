// Layout of a row-padded image buffer: rows 64-byte aligned in length.
#pragma once

#include <cstddef>

// Step and total byte size for width x height pixels of pixelSize bytes;
// false when either does not fit (the step must fit an int).
bool RowPaddedLayout(int width, int height, size_t pixelSize, size_t& step, size_t& total);

// A malloc'ed block of that layout, its step in *step; null when the layout
// does not fit, step is null or memory runs out.
void* RowPaddedAlloc(int width, int height, size_t pixelSize, int* step);
