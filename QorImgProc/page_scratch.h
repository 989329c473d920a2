// Page-sized working buffers of the image library kept between calls: the
// analysis images and contrast copies of one page are as large as the next
// page's, and memory the kernel has to hand over afresh costs a fault per
// 4 KiB (and its clearing) before a byte is written. Plain malloc blocks,
// so a buffer that is freed instead of given back is no fault either.
#pragma once

#include <stddef.h>

namespace qorimgproc {

// A block of at least `bytes`, contents undefined; null when memory runs out.
void* TakePageScratch(size_t bytes);
// Gives a block back for the next call (null is ignored).
void GivePageScratch(void* block);

}  // namespace qorimgproc
