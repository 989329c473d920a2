// Post-filters of the black-and-white unit on two-level pages (0 black,
// 1 white, one byte a pixel): stain removal, coupling and line filters.
#pragma once

namespace binarization {

// Runs the filters the parameter block and mode word ask for from src into
// dst. 0, or -1 when no filter is in force (nothing written), a buffer cannot
// be allocated or a filter fails.
int PostProImage(const unsigned char* src, unsigned char* dst, int height, int width, int* params, int mode,
                 int* result, int flag, int limit);

}  // namespace binarization
